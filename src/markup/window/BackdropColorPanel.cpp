/*
 * Keeps one colour dialog for the process and passes its changes to the callback of the latest
 * open call. open, changed and close meet in apply_: while it is empty, a change goes nowhere.
 */
#include "markup/window/BackdropColorPanel.h"

#include <QColorDialog>
#include <QColorSpace>

#include <cmath>

namespace markup {

BackdropColorPanel& BackdropColorPanel::shared()
{
    // Never deleted, so no destructor runs for it at exit.
    static BackdropColorPanel* panel = new BackdropColorPanel;
    return *panel;
}

QColor BackdropColorPanel::colorOf(quint32 rgb)
{
    return QColor::fromRgb(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

std::optional<quint32> BackdropColorPanel::valueOf(const QColor& color)
{
    if (!color.isValid())
        return std::nullopt;
    // Extended colours may lie outside 0...1 in sRGB; each component is clamped on its own.
    const QColor srgb = color.toExtendedRgb();
    const auto part = [](float c) -> quint32 {
        // The negated test sends NaN to 0 as well; 0.5 becomes 128.
        if (!(c > 0))
            return 0;
        return quint32(std::lround(std::min(c, 1.0f) * 255.0));
    };
    return (part(srgb.redF()) << 16) | (part(srgb.greenF()) << 8) | part(srgb.blueF());
}

void BackdropColorPanel::open(quint32 rgb, Apply apply, QWidget* over)
{
    // Dropped first, so the previous listener hears nothing of the switch.
    apply_ = nullptr;
    QWidget* window = over ? over->window() : nullptr;
    // A dialog belongs to one window; deleting it clears the QPointer, and the next test builds
    // another.
    if (dialog_ && dialog_->parentWidget() != window)
        delete dialog_;
    if (!dialog_) {
        // A child window of the markup window stays in front of it.
        dialog_ = new QColorDialog(window);
        dialog_->setWindowFlag(Qt::Tool);
        dialog_->setOptions(QColorDialog::DontUseNativeDialog | QColorDialog::NoButtons);
        dialog_->setWindowTitle(QStringLiteral("Colours"));
        connect(dialog_, &QColorDialog::currentColorChanged, this, &BackdropColorPanel::changed);
    }
    dialog_->setOption(QColorDialog::ShowAlphaChannel, false);
    {
        // Setting the starting colour must not count as a pick.
        const QSignalBlocker quiet(dialog_);
        const QColor color = colorOf(rgb);
        dialog_->setCurrentColor(color.isValid() ? color : QColor(Qt::gray));
    }
    apply_ = std::move(apply);
    dialog_->show();
    dialog_->raise();
}

void BackdropColorPanel::close()
{
    if (!apply_)
        return;
    apply_ = nullptr;
    if (dialog_)
        dialog_->hide();
}

void BackdropColorPanel::changed(const QColor& color)
{
    const std::optional<quint32> value = valueOf(color);
    if (value && apply_)
        apply_(*value);
}

} // namespace markup
