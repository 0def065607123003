#include "markup/window/MarkupFooter.h"

#include "look/LineLabel.h"
#include "look/Palette.h"
#include "look/TextBlock.h"
#include "markup/MarkupEditor.h"
#include "markup/window/BackdropViews.h"
#include "markup/window/BarFaces.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>
#include <array>

namespace markup {

namespace Palette = look::Palette;
using look::systemFont;
using Kind = capture::CaptureSource::Kind;

QString MarkupFooter::sizeLabel(QSizeF size)
{
    return QStringLiteral("%1 × %2 px").arg(qint64(size.width())).arg(qint64(size.height()));
}

MarkupFooter::MarkupFooter(MarkupEditor& editor, const QString& destination, std::function<void()> cancel,
                           std::function<void()> copy, QWidget* parent)
    : QWidget(parent), editor_(editor)
{
    setFixedHeight(56);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(9);

    const capture::CaptureSource& source = editor_.frame().source;
    icon_ = new QLabel;
    icon_->setFixedSize(18, 18);
    if (source.appIcon)
        icon_->setPixmap(source.appIcon->pixmap(QSize(18, 18), devicePixelRatioF()));
    icon_->setVisible(source.appIcon.has_value());
    row->addWidget(icon_);

    const bool window = source.kind == Kind::window;
    name_ = new LineLabel(QString(), systemFont(13, QFont::Medium), Palette::textPrimary(), Qt::ElideRight);
    name_->setText(window ? source.detail : source.title);
    QString second = window ? (source.title == source.detail ? QString() : source.title) : source.detail;
    second_ = new LineLabel(QString(), systemFont(13), Palette::textSecondary(), Qt::ElideMiddle);
    second_->setText(second);
    second_->setVisible(!second.isEmpty());
    QFont digits = systemFont(13);
    size_ = new LineLabel(QString(), digits, Palette::textPrimary(), Qt::ElideNone);
    size_->setEqualDigits(true);
    // The size keeps its width first, then the source name; the second name and the destination give way.
    row->addWidget(name_);
    row->addWidget(second_);
    row->addWidget(size_);
    row->addSpacing(12 - 9);
    row->addStretch(1);

    destination_ = new LineLabel(QString(), systemFont(11.5), Palette::textSecondary(), Qt::ElideRight);
    destination_->setText(destination);
    row->addWidget(destination_);
    row->addSpacing(5);

    row->addWidget(new BackdropButton(editor_));
    cancel_ = new ExitButton(QStringLiteral("Cancel"), QStringLiteral("esc"), false);
    copy_ = new ExitButton(QStringLiteral("Copy"), QStringLiteral("↩"), true);
    row->addWidget(cancel_);
    row->addWidget(copy_);
    connect(cancel_, &QAbstractButton::clicked, this, std::move(cancel));
    connect(copy_, &QAbstractButton::clicked, this, std::move(copy));

    connect(&editor_, &MarkupEditor::changed, this, &MarkupFooter::refresh);
    refresh();
}

void MarkupFooter::refresh()
{
    size_->setText(sizeLabel(editor_.backdrop().outputSize()));
    fitTexts();
}

void MarkupFooter::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitTexts();
}

// A row of boxes shares a shortage among all that may shrink; here the texts give way one after the
// other: the second name first (another program's title, of any length), then the destination, the
// source name last. The size never does.
void MarkupFooter::fitTexts()
{
    const auto whole = [](const LineLabel* text) { return text->isHidden() ? 0 : text->sizeHint().width(); };
    const auto least = [](const LineLabel* text) { return text->isHidden() ? 0 : text->minimumSizeHint().width(); };
    const std::array<LineLabel*, 3> order{second_, destination_, name_};
    // How far the row at its natural width, these texts whole, overruns the footer.
    int shortage = layout()->sizeHint().width() - width();
    for (const LineLabel* text : order)
        shortage += whole(text) - std::min(whole(text), text->maximumWidth());
    for (LineLabel* text : order) {
        const int given = std::clamp(shortage, 0, std::max(0, whole(text) - least(text)));
        shortage -= given;
        text->setMaximumWidth(given > 0 ? whole(text) - given : QWIDGETSIZE_MAX);
    }
}

} // namespace markup
