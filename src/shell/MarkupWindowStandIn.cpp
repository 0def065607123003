/*
 * Puts one captured picture in a window with Copy and Cancel and reports the user's choice through
 * finish_. Copy passes the frame and leaves the window waiting with copying_ set until the owner
 * answers through copyFinished(); Cancel passes no frame and hides the window at once. A failed
 * copy opens both ways out again, while a good one hides the panel and hands activation back. The
 * two flags copying_ and finished_ keep further clicks from reporting twice.
 */
#include "shell/MarkupWindowStandIn.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace shell {

namespace {

// Closing the window by its title bar is a cancel.
class MarkupPanel final : public QWidget {
public:
    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        QWidget::closeEvent(event);
        if (onClose)
            onClose();
    }
};

} // namespace

MarkupWindow::MarkupWindow(capture::CapturedFrame frame, QString destination,
                           std::optional<capture::NumberTrail> trail, std::optional<qint64> origin, Finish finish,
                           QObject* parent)
    : QObject(parent), frame_(std::move(frame)), trail_(std::move(trail)), origin_(origin), finish_(std::move(finish))
{
    auto panel = std::make_unique<MarkupPanel>();
    panel->setWindowTitle(QStringLiteral("Mark Up"));
    panel->onClose = [this] { cancel(); };
    auto* layout = new QVBoxLayout(panel.get());
    auto* picture = new QLabel;
    picture->setObjectName(QStringLiteral("markupPicture"));
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Points, not pixels: a free area of 1920 × 1040 leaves 1344 × 728 for the picture.
    const QSize room = screen ? screen->availableGeometry().size() * 0.7 : QSize(800, 600);
    QPixmap pixmap = QPixmap::fromImage(frame_.image);
    pixmap.setDevicePixelRatio(frame_.scale > 0 ? frame_.scale : 1.0);
    const QSize points = (QSizeF(pixmap.size()) / pixmap.devicePixelRatio()).toSize();
    // room is in points but scaled() counts pixels, hence the factor. At scale 2, 3000 × 2000
    // pixels are 1500 × 1000 points; the bound becomes 2688 × 1456 pixels and the picture 2184 ×
    // 1456. Only this preview shrinks, frame_ keeps its full size for Copy.
    if (points.width() > room.width() || points.height() > room.height())
        pixmap = pixmap.scaled(room * pixmap.devicePixelRatio(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    picture->setPixmap(pixmap);
    picture->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture, 1);
    auto* footer = new QHBoxLayout;
    auto* line = new QLabel(destination);
    line->setTextFormat(Qt::PlainText);
    footer->addWidget(line, 1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    copy_ = new QPushButton(QStringLiteral("Copy"));
    copy_->setDefault(true);
    footer->addWidget(cancel_);
    footer->addWidget(copy_);
    layout->addLayout(footer);
    connect(copy_, &QPushButton::clicked, this, &MarkupWindow::copy);
    connect(cancel_, &QPushButton::clicked, this, &MarkupWindow::cancel);
    panel_ = std::move(panel);
}

MarkupWindow::~MarkupWindow()
{
    // The callback holds a plain `this`, so a close event during teardown must no longer reach
    // cancel().
    if (auto* panel = static_cast<MarkupPanel*>(panel_.get()))
        panel->onClose = nullptr;
}

void MarkupWindow::show()
{
    panel_->adjustSize();
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame(QPoint(), panel_->sizeHint());
        frame.moveCenter(screen->availableGeometry().center());
        panel_->move(frame.topLeft());
    }
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
    copy_->setFocus();
}

void MarkupWindow::copy()
{
    if (finished_ || copying_)
        return;
    // Set before the callback, because copyFinished() ignores an answer that comes while no copy
    // is running, even one given from inside finish_.
    copying_ = true;
    copy_->setEnabled(false);
    finish_(frame_);
}

void MarkupWindow::cancel()
{
    if (finished_ || copying_)
        return;
    finished_ = true;
    panel_->hide();
    finish_(std::nullopt);
}

void MarkupWindow::copyFinished(bool ok)
{
    if (!copying_)
        return;
    copying_ = false;
    copy_->setEnabled(true);
    if (!ok)
        return;
    finished_ = true;
    panel_->hide();
    // The exchange empties origin_ first, so activation is handed back at most once.
    if (const auto origin = std::exchange(origin_, std::nullopt))
        handBack(*origin);
}

} // namespace shell
