/*
 * Opens and closes a floating panel for a small button. Pointer entry and clicks lead to showInfo,
 * which builds the panel, places it with panelOrigin and starts two watches: an application-wide
 * event filter and a subscription to outside presses. Those watches, the timer from scheduleClose
 * and the button's own hiding or reparenting end in close, which undoes what showInfo set up. The
 * flags pinned_, hovered_ and overInfo_ decide whether a timed close may start, and info_ tells
 * whether a panel is open.
 */
#include "look/InfoControl.h"

#include "look/Symbol.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace look {

namespace {

constexpr qreal screenMargin = 6;
constexpr qreal gap = 5;

// The edges count as inside, so a panel that exactly fills the area still fits.
bool inside(const QRectF& outer, const QPointF& origin, const QSizeF& size)
{
    return origin.x() >= outer.left() && origin.y() >= outer.top() && origin.x() + size.width() <= outer.right()
           && origin.y() + size.height() <= outer.bottom();
}

// The top-level widget an event goes to, whether it is addressed to the widget or to its window.
QWidget* topLevelOf(QObject* receiver)
{
    if (receiver->isWidgetType())
        return static_cast<QWidget*>(receiver)->window();
    if (receiver->isWindowType()) {
        // A QWindow has no public way back to its widget, so the top-level widgets are searched by
        // handle.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowHandle() == receiver)
                return w;
    }
    return nullptr;
}

} // namespace

// The clock and the pointer watch are kept by reference and must outlive the button. The default
// factory makes an empty widget, so a panel can open before setContents is called.
InfoControl::InfoControl(const QString& label, platform::Clock& clock, platform::PointerWatch& outsideClicks,
                         QWidget* parent)
    : QAbstractButton(parent), label_(label), clock_(clock), outsideClicks_(outsideClicks),
      contents_([] { return new QWidget; })
{
    setAccessibleName(label_);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, &InfoControl::toggleInfo);
}

InfoControl::~InfoControl()
{
    // The panel is a child of the host window, not of the button, and would stay behind without
    // this.
    close();
}

void InfoControl::setContentTintColor(std::optional<DynamicColor> tint)
{
    tint_ = std::move(tint);
    update();
}

// Example for a screen of 1000 × 800 at (0, 0), a panel of 200 × 50 and the bottom edge: a 16 × 16
// button at (100, 100) gives (8, 121). With the button at (100, 780), below would end at 851, past
// the limit of 794, so above is taken at y = 725.
QPointF InfoControl::panelOrigin(const QRectF& a, const QRectF& screenArea, const QSizeF& size, Qt::Edge preferred)
{
    const QRectF v = screenArea.adjusted(screenMargin, screenMargin, -screenMargin, -screenMargin);
    const qreal w = size.width();
    const qreal h = size.height();
    // If the panel is wider than the area the two bounds cross; the outer min then wins and the
    // right edge stays in view.
    const qreal centredX = std::min(v.right() - w, std::max(v.left(), a.center().x() - w / 2));
    const qreal centredY = std::min(v.bottom() - h, std::max(v.top(), a.center().y() - h / 2));
    const QPointF below(centredX, a.bottom() + gap);
    const QPointF above(centredX, a.top() - gap - h);
    const QPointF right(a.right() + gap, centredY);
    const QPointF left(a.left() - gap - w, centredY);

    std::array<QPointF, 4> candidates;
    switch (preferred) {
    case Qt::RightEdge: candidates = {right, left, below, above}; break;
    case Qt::TopEdge: candidates = {above, below, right, left}; break;
    case Qt::BottomEdge:
    case Qt::LeftEdge: candidates = {below, above, right, left}; break;
    }
    for (const QPointF& origin : candidates)
        if (inside(v, origin, size))
            return origin;
    // No side fits: the panel opens below whatever the preferred edge, and may reach past the
    // area.
    return below;
}

void InfoControl::showInfo()
{
    QWidget* host = window();
    // Without a parent the button is its own window and there is no host. An open panel is left as
    // it is, so toggleInfo can pin one that hovering has opened.
    if (info_ || host == this || !host->isVisible() || !host->windowHandle() || !host->windowHandle()->screen())
        return;

    // A panel of its own that floats above the button's window and never takes the focus.
    auto* panel = new QWidget(host, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    // Clear around the contents where a compositing manager can show it; opaque otherwise, where
    // clear pixels would show black.
    panel->setAttribute(Qt::WA_TranslucentBackground, !reduceTransparency());
    panel->setAccessibleName(label_);
    // setContents may have stored an empty function, and calling that would throw.
    QWidget* contents = contents_ ? contents_() : new QWidget;
    auto* layout = new QGridLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(contents, 0, 0);
    // Its fitting size, within the size limits it sets itself.
    QSize size = contents->sizeHint().boundedTo(contents->maximumSize()).expandedTo(contents->minimumSize());
    if (contents->hasHeightForWidth())
        size.setHeight(contents->heightForWidth(size.width()));

    const QRectF button(QPointF(mapToGlobal(QPoint(0, 0))), QSizeF(this->size()));
    const QRectF screenArea = host->windowHandle()->screen()->availableGeometry();
    const QPointF origin = panelOrigin(button, screenArea, QSizeF(size), preferredEdge_);
    panel->setGeometry(QRect(origin.toPoint(), size));

    // Set before the filter is installed and the panel shown, because monitor compares the
    // receivers of events with info_ and host_.
    info_ = panel;
    host_ = host;
    qApp->installEventFilter(this);
    monitoring_ = true;
    QPointer<InfoControl> self(this);
    outsideWatch_ = outsideClicks_.watchOutsidePresses(this, [self] {
        if (self)
            self->close();
    });
    panel->show();
    panel->raise();
}

// With no panel open this only drops a pending timer and resets flags. hovered_ is kept, since the
// pointer may still be on the button; the panel then stays closed until the next entry or click.
void InfoControl::close()
{
    pendingClose_.reset();
    if (monitoring_) {
        qApp->removeEventFilter(this);
        monitoring_ = false;
    }
    outsideWatch_.reset();
    if (QWidget* panel = info_.data()) {
        // Cleared before hiding, so that a nested call finds no panel to close.
        info_ = nullptr;
        panel->hide();
        // Not at once: the panel may be in the middle of handling the event that closes it.
        panel->deleteLater();
    }
    host_ = nullptr;
    pinned_ = false;
    overInfo_ = false;
}

// A click on a panel opened by hovering only pins it; the next click closes it.
void InfoControl::toggleInfo()
{
    if (pinned_) {
        close();
        return;
    }
    pinned_ = true;
    // The timer's callback calls close without looking at pinned_, so a running timer must be
    // dropped here.
    pendingClose_.reset();
    showInfo();
}

// Each call starts the delay afresh. On the way from button to panel, leaveEvent starts the timer
// and the panel's Enter event cancels it, which lets the pointer cross the gap.
void InfoControl::scheduleClose()
{
    pendingClose_.reset();
    if (pinned_ || hovered_ || overInfo_)
        return;
    pendingClose_ = clock_.after(closeDelay, platform::Clock::Kind::boot, this, [this] { close(); });
}

void InfoControl::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    hovered_ = true;
    pendingClose_.reset();
    showInfo();
}

void InfoControl::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    hovered_ = false;
    scheduleClose();
}

bool InfoControl::event(QEvent* event)
{
    // Moved to another window, or hidden with its part of the window: nothing is left to point at.
    if (event->type() == QEvent::ParentAboutToChange || event->type() == QEvent::Hide)
        close();
    return QAbstractButton::event(event);
}

// Compared in global coordinates, as the press may be addressed to a window or to another widget.
bool InfoControl::isInsideButton(const QPointF& global) const
{
    return QRectF(QPointF(mapToGlobal(QPoint(0, 0))), QSizeF(size())).contains(global);
}

bool InfoControl::eventFilter(QObject* watched, QEvent* event)
{
    if (monitoring_ && monitor(watched, event))
        return true;
    return QAbstractButton::eventFilter(watched, event);
}

bool InfoControl::monitor(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    // ShortcutOverride comes before KeyPress. Closing already there would remove the filter, and
    // the key press would go through to the window.
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape)
            return false;
        // Escape is ours while the panel is open: no shortcut and no window sees it.
        key->accept();
        if (event->type() == QEvent::KeyPress)
            close();
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        QWidget* target = topLevelOf(watched);
        if (!target || target == info_)
            return false;
        // Closing on this press would clear pinned_, and the click that follows on release would
        // open the panel again.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A click on the button itself is left to toggleInfo.
        if (target == host_ && isInsideButton(mouse->globalPosition()))
            return false;
        // The press is not swallowed, so it still acts on whatever was clicked.
        close();
        return false;
    }
    case QEvent::Enter:
    case QEvent::Leave:
        // Only events of the panel itself count, not those of the widgets within it. scheduleClose
        // cancels the timer on Enter and may start it on Leave.
        if (watched == info_) {
            overInfo_ = event->type() == QEvent::Enter;
            scheduleClose();
        }
        return false;
    case QEvent::Hide:
        if (watched == host_)
            close();
        return false;
    default: return false;
    }
}

void InfoControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor color = tint_ ? tint_->resolve(this) : palette().color(QPalette::WindowText);
    // The symbol at 14 points, centred in the 16-point control.
    const QRectF symbol(QRectF(rect()).center() - QPointF(7, 7), QSizeF(14, 14));
    drawTemplate(p, symbolPath(QStringLiteral("info.circle")), symbol, color);
}

} // namespace look
