/*
 * Builds and runs the window in which one captured frame is marked up, from opening to the
 * hand-over of the result. The frame arithmetic sits in free functions that take rectangles and
 * touch no widget; MarkupWindow feeds them screen areas and applies what they return. MarkupPanel
 * filters input for the whole window and reports key presses and closing through callbacks that
 * MarkupWindow installs. Two flags steer the endings: `copying` holds the window between copy()
 * and copyFinished(), and `finished_` makes cancel() and copy() do nothing once the window has
 * ended.
 */
#include "markup/window/MarkupWindow.h"

#include "look/GlassBackdrop.h"
#include "look/Palette.h"
#include "look/TextBlock.h"
#include "markup/MarkupCanvas.h"
#include "markup/MarkupEditor.h"
#include "markup/render/MarkRendering.h"
#include "markup/window/BackdropColorPanel.h"
#include "markup/window/BackdropViews.h"
#include "markup/window/BarFaces.h"
#include "markup/window/MarkupFooter.h"
#include "markup/window/MarkupToolbar.h"
#include "platform/Beeper.h"
#include "platform/PanelWindows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace markup {

namespace Palette = look::Palette;

namespace {

constexpr qreal chrome = 114; // toolbar, footer and both separators
constexpr qreal margins = 40; // the canvas's margin on both sides
constexpr qreal sideWidth = BackdropPanel::width;
constexpr qreal grownHeight = 714;
const QRectF noScreen(0, 0, 1440, 900);

QRectF screenArea(const QScreen* screen)
{
    return screen ? QRectF(screen->availableGeometry()) : noScreen;
}

// The side panel's place: its faint fill and the line along its leading edge.
class SideFrame final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(255, 255, 255, 6));
        p.fillRect(QRectF(0, 0, 1, height()), Palette::fill12().resolve(this));
    }
};

} // namespace

// The scale starts at 1 and is only ever lowered, so a small picture is not enlarged. For a 2000 x
// 1000 picture in 1440 x 900, the width allows (1320 - 40) / 2000 = 0.64 and the height 666 /
// 1000, so 0.64 wins and the window is 1320 x 794.
QRectF markupWindowFrame(const QRectF& visible, QSizeF p, qreal leastWidth)
{
    const QRectF v = visible;
    qreal z = 1;
    if (p.width() > 0)
        z = std::min(z, (std::min(v.width() - 80, 1320.0) - margins) / p.width());
    if (p.height() > 0)
        z = std::min(z, (v.height() - 80 - chrome - margins) / p.height());
    const qreal w = std::min(std::max(p.width() * z + margins, leastWidth), v.width());
    const qreal c = p.height() * z + margins;
    // 474 is 360 plus the chrome, so a flat or empty picture still leaves the canvas 360 of
    // height.
    const qreal h = c >= 360 ? std::min(c + chrome, v.height()) : std::min(474.0, v.height());
    return QRectF(v.center().x() - w / 2, v.center().y() - h / 2, w, h);
}

BackdropGrowth growForBackdrop(const QRectF& f, const QRectF& v)
{
    const qreal gw = std::min(std::max(v.width() - f.width(), 0.0), sideWidth);
    // A window already taller than 714 gets no extra height; one 474 tall in a 900 area gets
    // min(426, 240) = 240.
    const qreal gh = std::min(std::max(v.height() - f.height(), 0.0), std::max(grownHeight - f.height(), 0.0));
    const qreal w = f.width() + gw;
    const qreal h = f.height() + gh;
    // Half the growth goes to each side, then the frame is pushed back inside the visible area if
    // it sticks out.
    const qreal x = std::min(v.right() - w, std::max(v.left(), f.left() - gw / 2));
    const qreal y = std::min(v.bottom() - h, std::max(v.top(), f.top() - gh / 2));
    return {QRectF(x, y, w, h), QSizeF(gw, gh)};
}

QRectF shrinkAfterBackdrop(const QRectF& f, QSizeF g)
{
    return QRectF(f.left() + g.width() / 2, f.top() + g.height() / 2, f.width() - g.width(), f.height() - g.height());
}

MarkupPanel::MarkupPanel() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::Tool)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("Mark Up"));
    // The filter sits on the application because input goes to the child widgets, and a filter on
    // the panel alone would not see it.
    qApp->installEventFilter(this);
    look::keepShapedToPlate(this, cornerRadius);
}

MarkupPanel::~MarkupPanel()
{
    qApp->removeEventFilter(this);
}

bool MarkupPanel::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    if (!press && type != QEvent::KeyPress && type != QEvent::Wheel && type != QEvent::ShortcutOverride)
        return false;
    // Qt also sends input to the QWindow behind a widget; the cast fails for that, so a key press
    // is not handled twice on its way in.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return false;
    if (copying)
        return true;
    // When onKey returns true the key is consumed before the focused widget gets it.
    if (type == QEvent::KeyPress)
        return onKey(static_cast<QKeyEvent*>(event));
    return false;
}

void MarkupPanel::closeEvent(QCloseEvent* event)
{
    // The window stays while its copy is delivered, as Cancel does.
    if (copying) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    // Qt hides a closing window only after this event, so closeAndHandBack() can still see whether
    // the panel was visible and active.
    onClose();
}

MarkupWindow::MarkupWindow(const platform::Services& services, capture::CapturedFrame frame, QString destination,
                           std::optional<capture::NumberTrail> trail, std::optional<qint64> origin, Finish finish,
                           QObject* parent)
    : QObject(parent), services_(services), origin_(origin), finish_(std::move(finish))
{
    panel_ = std::make_unique<MarkupPanel>();
    thumbnail_ = std::make_unique<BackdropThumbnail>();
    // The editor and the thumbnail must exist before the toolbar, footer, canvas and backdrop
    // panel, which are constructed with references to them.
    editor_ = std::make_unique<MarkupEditor>(services_, std::move(frame), std::move(trail));
    const QPointer<MarkupWindow> self(this);

    auto* container = new QWidget;
    toolbar_ = new MarkupToolbar(*editor_, services_.clock);
    footer_ = new MarkupFooter(
        *editor_, destination,
        [self] {
            if (self)
                self->cancel();
        },
        [self] {
            if (self)
                self->copy();
        });
    canvas_ = new MarkupCanvas(*editor_);
    side_ = new SideFrame;
    backdropPanel_ = new BackdropPanel(*editor_, *thumbnail_, services_.clock, side_);
    look::pinToEdges(backdropPanel_, side_);
    side_->setFixedWidth(0);
    // Hidden explicitly, because scheduleThumbnail() and refreshThumbnail() use isHidden() to skip
    // rendering while the backdrop panel is closed.
    side_->hide();

    // On a screen narrower than the bars, the window keeps to the screen and the bars are cut.
    toolbar_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    footer_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(container);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(toolbar_);
    column->addWidget(new look::Rule(Palette::fill12()));
    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    middle->addWidget(canvas_, 1);
    middle->addWidget(side_);
    column->addLayout(middle, 1);
    column->addWidget(new look::Rule(Palette::fill12()));
    column->addWidget(footer_);

    auto* backdrop = look::makeGlassBackdrop(container, Palette::noteBackground(), Palette::windowBackground(), false,
                                             MarkupPanel::cornerRadius);
    look::pinToEdges(backdrop, panel_.get());

    connect(&editor_->choices(), &MarkupChoices::showingBackdropChanged, this, [self] {
        if (self)
            self->showBackdropPanel(self->editor_->choices().showingBackdrop());
    });
    connect(editor_.get(), &MarkupEditor::changed, this, &MarkupWindow::scheduleThumbnail);

    panel_->onKey = [self](QKeyEvent* event) { return self && self->forwardKey(event); };
    canvas_->setOnCopy([self] {
        if (self)
            self->copy();
    });
    canvas_->setOnCancel([self] {
        if (self)
            self->cancel();
    });
    panel_->onClose = [self] {
        if (self && !self->finished_)
            self->cancel();
    };
    pointerArea = [] {
        const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        return screenArea(screen ? screen : QGuiApplication::primaryScreen());
    };
    visibleArea = [](const QRectF& at) {
        const QScreen* screen = QGuiApplication::screenAt(at.center().toPoint());
        // For a frame whose centre is on no screen, the frame itself is the visible area, so
        // growForBackdrop() finds no room and adds nothing.
        return screen ? QRectF(screen->availableGeometry()) : at;
    };
}

MarkupWindow::~MarkupWindow()
{
    // The QPointer in the callback is still set while this destructor runs, so the callback is
    // replaced rather than left to its guard.
    panel_->onClose = [] {};
    BackdropColorPanel::shared().close();
}

QWidget* MarkupWindow::panel() const
{
    return panel_.get();
}

QAbstractButton* MarkupWindow::copyButton() const
{
    return footer_->copyButton();
}

QAbstractButton* MarkupWindow::cancelButton() const
{
    return footer_->cancelButton();
}

const std::optional<capture::NumberTrail>& MarkupWindow::numberTrail() const
{
    return editor_->facts().trail();
}

void MarkupWindow::setFrame(const QRectF& frame)
{
    const QRect r = frame.toRect();
    panel_->setGeometry(r);
}

void MarkupWindow::show()
{
    const QSizeF pixels = editor_->frame().image.size();
    // Dividing pixels by the scale gives points: 2880 x 1800 at scale 2 opens as 1440 x 900. A
    // scale that is not positive counts as 1.
    const qreal scale = editor_->frame().scale > 0 ? editor_->frame().scale : 1.0;
    // At least wide enough for the toolbar's texts in the desktop's font.
    setFrame(markupWindowFrame(pointerArea(), pixels / scale, std::max(920, toolbar_->wholeWidth())));
    panel_->show();
    services_.panelWindows.setAbove(panel_.get(), true);
    panel_->raise();
    services_.panelWindows.activate(panel_.get(), 0);
    panel_->activateWindow();
    canvas_->setFocus();
}

bool MarkupWindow::forwardKey(QKeyEvent* event)
{
    return canvas_->handleKey(*event);
}

void MarkupWindow::cancel()
{
    if (panel_->copying || finished_)
        return;
    // Set before the callback, so a cancel() or copy() made from inside it returns at once. The
    // callback must not delete this object, whose members are used again right after it.
    finished_ = true;
    finish_(std::nullopt);
    BackdropColorPanel::shared().close();
    closeAndHandBack();
}

void MarkupWindow::copy()
{
    if (panel_->copying || finished_)
        return;
    // Text still being typed has to be committed before the document is read, or it would be
    // absent from the copy.
    canvas_->commitTextField();
    const MarkupDocument doc = editor_->document();
    std::optional<QImage> flat = flattenMarkup(doc, editor_->frame().image);
    if (flat && doc.backdropOn)
        flat = composeOnBackdrop(*flat, doc.backdrop, editor_->backdrop().edgeBrightness(),
                                 editor_->backdrop().cornerRadius(), editor_->frame().scale);
    // A failed render leaves the window open and both flags unset, and `finish_` is not called, so
    // the user can try again.
    if (!flat || flat->isNull()) {
        services_.beeper.beep();
        return;
    }
    BackdropColorPanel::shared().close();
    // Set before `finish_`, since copyFinished() ignores calls while `copying` is false and the
    // receiver may answer from within the callback.
    panel_->copying = true;
    capture::CapturedFrame result;
    result.image = std::move(*flat);
    result.scale = editor_->frame().scale;
    result.source = editor_->frame().source;
    result.marks = doc.shownMarkCount();
    result.lastNumber = doc.lastKeptNumber();
    finish_(std::move(result));
}

// Ends the wait begun by copy(). On failure the window stays open with `finished_` still false, so
// input works again and both Copy and Cancel remain possible.
void MarkupWindow::copyFinished(bool ok)
{
    if (!panel_->copying)
        return;
    panel_->copying = false;
    if (!ok)
        return;
    finished_ = true;
    BackdropColorPanel::shared().close();
    closeAndHandBack();
}

void MarkupWindow::closeAndHandBack()
{
    const bool visible = panel_->isVisible();
    // Read before hiding, because a hidden panel is no longer the active window. If the user has
    // moved on to another application, activation is not handed back over it.
    const bool active = visible
                        && (panel_->isActiveWindow() || QGuiApplication::applicationState() == Qt::ApplicationActive);
    panel_->onClose = [] {};
    panel_->hide();
    // Emptying `origin_` as it is read lets activation be handed back at most once.
    const std::optional<qint64> origin = std::exchange(origin_, std::nullopt);
    if (active && origin)
        handBack(*origin);
}

void MarkupWindow::showBackdropPanel(bool show)
{
    // The side must be shown before refreshThumbnail() below, which returns early while it is
    // hidden.
    side_->setVisible(show);
    side_->setFixedWidth(show ? int(sideWidth) : 0);
    const QRectF f = panel_->geometry();
    if (show) {
        const BackdropGrowth growth = growForBackdrop(f, visibleArea(f));
        grown_ = growth.grown;
        thumbnailOf_.reset();
        refreshThumbnail();
        setFrame(growth.frame);
    } else {
        BackdropColorPanel::shared().close();
        // Works from the frame the window has now, not the one it had before opening, so moving it
        // in the meantime is respected.
        setFrame(shrinkAfterBackdrop(f, std::exchange(grown_, QSizeF())));
    }
}

void MarkupWindow::scheduleThumbnail()
{
    if (side_->isHidden() || thumbnailDue_)
        return;
    thumbnailDue_ = true;
    // After the change that asked for it, and once for a burst of changes.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<MarkupWindow>(this)] {
            if (!self)
                return;
            // Cleared before rendering, so a change that arrives during the refresh can queue
            // another one.
            self->thumbnailDue_ = false;
            self->refreshThumbnail();
        },
        Qt::QueuedConnection);
}

void MarkupWindow::refreshThumbnail()
{
    // The backdrop settings are blanked in the key, so changing only those does not render the
    // thumbnail again.
    MarkupDocument key = editor_->document();
    key.backdrop = Backdrop();
    key.backdropOn = false;
    if (side_->isHidden() || (thumbnailOf_ && *thumbnailOf_ == key))
        return;
    // Recorded before rendering, so a render that yields nothing is shown as a null image and not
    // repeated until the document changes or the panel is reopened.
    thumbnailOf_ = key;
    thumbnail_->setImage(canvas_->renderThumbnail(160).value_or(QImage()));
}

} // namespace markup
