#include "picker/PeekOverlay.h"

#include "look/DynamicColor.h"
#include "look/Palette.h"
#include "look/TextBlock.h"
#include "picker/PeekGeometry.h"
#include "platform/Task.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>

#include <cmath>

namespace picker {

namespace {

QFont captionFont()
{
    return look::systemFont(12, QFont::Medium);
}

// The picture's corner radius and the reach of the marks and plate beyond the picture, for repaints.
constexpr qreal pictureRadius = 8;
constexpr qreal marksReach = 9 + 2;

// The part of the image that fills `target` at its aspect ratio, centred.
QRectF aspectFillSource(const QSizeF& image, const QSizeF& target)
{
    if (target.isEmpty() || image.isEmpty())
        return {QPointF(0, 0), image};
    const qreal s = std::max(target.width() / image.width(), target.height() / image.height());
    const QSizeF part(target.width() / s, target.height() / s);
    return {QPointF((image.width() - part.width()) / 2, (image.height() - part.height()) / 2), part};
}

} // namespace

PeekStage::PeekStage(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PeekStage::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setClipRegion(event->region());
    const bool opaqueStill = !scene.still.isNull() && !scene.stillBlurred;
    if (opaqueStill) {
        p.drawImage(QRectF(rect()), scene.still);
    } else {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    p.setOpacity(scene.opacity);
    if (!scene.still.isNull() && scene.stillBlurred) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(rect()), scene.still);
    }
    // The backdrop's dimming (black at 0.6 over a plain still, a lighter tint over the blur) and the
    // stage's own black at 0.3, in one fill.
    const qreal backdrop = opaqueStill ? 0.6 : 0.35;
    p.fillRect(rect(), QColor(0, 0, 0, int(std::lround(255 * (1 - (1 - backdrop) * 0.7)))));

    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = scene.pictureRect;
    if (!scene.picture.isNull() && !r.isEmpty()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform, !scene.moving);
        QPainterPath clip;
        clip.addRoundedRect(r, pictureRadius, pictureRadius);
        p.save();
        p.setClipPath(clip, Qt::IntersectClip);
        p.drawImage(r, scene.picture, aspectFillSource(scene.picture.size(), r.size()));
        p.restore();
        p.setPen(QPen(QColor(255, 255, 255, 51), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), pictureRadius, pictureRadius);

        QPen marks(scene.marks, 2);
        marks.setCapStyle(Qt::SquareCap);
        marks.setJoinStyle(Qt::MiterJoin);
        p.setPen(marks);
        for (const peek::Bracket& b : peek::cornerMarks(r))
            p.drawPolyline(b.data(), int(b.size()));
    }
    if (!scene.plate.isEmpty()) {
        const QRectF plate = scene.plate;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 140));
        p.drawRoundedRect(plate, plate.height() / 2, plate.height() / 2);
        p.setPen(Qt::white);
        p.setFont(captionFont());
        const QRectF text = plate.adjusted(12, 4, -12, -4);
        // Window titles come from other programs: plain text only.
        p.drawText(text, Qt::AlignCenter | Qt::TextSingleLine,
                   QFontMetricsF(captionFont()).elidedText(scene.caption, Qt::ElideMiddle, text.width()));
    }
}

void PeekStage::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    onClick();
}

PeekOverlay::PeekOverlay(platform::Clock& clock, QObject* parent)
    : QObject(parent), clock_(clock), rect_(clock, this, [this] { frame(); }), alpha_(clock, this, [this] { frame(); })
{
    // Left alone by the window manager (no frame, no focus, no place in its stacking) and never
    // focused: the picker panel keeps the keyboard while the peek is open.
    window_ = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint
                                                     | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                                                     | Qt::NoDropShadowWindowHint);
    window_->setAttribute(Qt::WA_TranslucentBackground);
    window_->setAttribute(Qt::WA_ShowWithoutActivating);
    window_->setWindowTitle(QStringLiteral("Peek"));
    stage_ = new PeekStage(window_.get());
}

PeekOverlay::~PeekOverlay() = default;

QRectF PeekOverlay::pictureRect() const
{
    return rect_.value();
}

qreal PeekOverlay::opacity() const
{
    return alpha_.value();
}

QRectF PeekOverlay::fitted() const
{
    return peek::fittedRect(visible_, natural_);
}

void PeekOverlay::place(QScreen* screen)
{
    ++generation_;
    open_ = true;
    const QRect frame = screen->geometry();
    // The backdrop is a still of the screen: as it is where nothing shows through a window (no
    // compositing manager), blurred where something does. It is taken off the main thread, and the
    // peek appears once it is there. A closing peek still on screen keeps the still it has.
    if (!window_->isVisible()) {
        stage_->scene.still = QImage();
        window_->setGeometry(frame);
        stage_->setGeometry(0, 0, frame.width(), frame.height());
        if (takeStill) {
            awaitingStill_ = true;
            const QPointer<PeekOverlay> self(this);
            const int generation = generation_;
            const bool blur = !look::reduceTransparency();
            takeStill(screen, [self, generation, blur](QImage still) {
                if (!self || self->generation_ != generation)
                    return;
                if (!blur || still.isNull())
                    return self->stillArrived(generation, std::move(still), false);
                platform::runOffMain(
                    self, [still](const platform::CancelToken&) { return peek::blurredStill(still); },
                    [self, generation](QImage blurred) {
                        if (self)
                            self->stillArrived(generation, std::move(blurred), true);
                    });
            });
        }
    }
    visible_ = QRectF(screen->availableGeometry()).translated(-QPointF(frame.topLeft()));
    stage_->scene.marks = look::Palette::accentText().resolve(window_.get());
}

void PeekOverlay::layOutCaption(const QString& text)
{
    stage_->scene.caption = text;
    if (text.isEmpty()) {
        stage_->scene.plate = {};
        return;
    }
    const QFontMetricsF metrics(captionFont());
    stage_->scene.plate = peek::captionPlate(QSizeF(metrics.horizontalAdvance(text), metrics.height()), visible_,
                                             fitted());
}

void PeekOverlay::animate(const QRectF& target, Motion::Duration duration)
{
    rect_.moveTo(target, duration, peekCurve());
}

void PeekOverlay::show(QScreen* screen, const QImage& image, qreal scale, const QString& caption, const QRectF& row)
{
    if ((!shown_.isNull() && image.cacheKey() == shown_.cacheKey()) || image.width() <= 0 || image.height() <= 0
        || !(scale > 0))
        return;
    const bool wasOpen = open_;
    const bool reduceMotion = look::reduceMotion();
    if (!wasOpen) {
        if (!screen)
            return;
        place(screen);
    }
    shown_ = image;
    home_ = row.translated(-QPointF(window_->geometry().topLeft()));
    natural_ = QSizeF(image.width() / scale, image.height() / scale);
    stage_->scene.picture = image;
    layOutCaption(caption);
    // Still waiting for the backdrop: the peek appears with the picture it has by then.
    if (awaitingStill_)
        return;
    if (!wasOpen)
        return appear();
    if (reduceMotion)
        rect_.jump(fitted());
    else
        animate(fitted(), moveDuration);
    painted_ = {};
    frame();
}

void PeekOverlay::stillArrived(int generation, QImage still, bool blurred)
{
    if (generation != generation_ || !open_ || !awaitingStill_)
        return;
    awaitingStill_ = false;
    stage_->scene.still = std::move(still);
    stage_->scene.stillBlurred = blurred;
    appear();
}

void PeekOverlay::appear()
{
    const bool reduceMotion = look::reduceMotion();
    rect_.jump(reduceMotion ? fitted() : home_);
    alpha_.jump(reduceMotion ? 1 : 0);
    if (!window_->isVisible())
        window_->show();
    window_->raise();
    if (!reduceMotion) {
        alpha_.moveTo(1, fadeInDuration);
        animate(fitted(), openDuration);
    }
    painted_ = {};
    frame();
}

void PeekOverlay::hide(bool animated)
{
    if (!open_)
        return;
    open_ = false;
    shown_ = QImage();
    ++generation_;
    // A peek that never appeared has nothing to shrink back.
    if (std::exchange(awaitingStill_, false)) {
        removeFromScreen();
        return;
    }
    if (animated && !look::reduceMotion()) {
        const int g = generation_;
        animate(home_, closeDuration);
        alpha_.moveTo(0, closeDuration);
        removal_ = clock_.after(removalDelay, this, [this, g] {
            if (generation_ == g)
                removeFromScreen();
        });
        return;
    }
    removeFromScreen();
}

void PeekOverlay::removeFromScreen()
{
    window_->hide();
    rect_.stop();
    alpha_.stop();
    stage_->scene = PeekScene{};
    painted_ = {};
}

void PeekOverlay::frame()
{
    PeekScene& scene = stage_->scene;
    const qreal alpha = opacity();
    scene.pictureRect = pictureRect();
    scene.moving = rect_.running();
    QRectF reach = scene.pictureRect.adjusted(-marksReach, -marksReach, marksReach, marksReach) | scene.plate;
    // While only the picture moves, only where it was and where it is now is drawn again.
    if (alpha != scene.opacity || painted_.isEmpty())
        stage_->update();
    else
        stage_->update((reach | painted_).toAlignedRect().adjusted(-1, -1, 1, 1));
    scene.opacity = alpha;
    painted_ = reach;
}

} // namespace picker
