/*
 * Paints the parts of the guide's scene and makes its dark glass. The two stacked pictures carry
 * the only changing state: setTucked() either jumps to the end value or records a start value and
 * time, after which step() works out the opacity, repaints, signals it and books the next frame
 * until the fade is done. The marks, the badge and the footprint paint fixed content and look up
 * palette colours while painting.
 */
#include "setup/SceneViews.h"

#include "look/GlassBackdrop.h"
#include "look/Motion.h"
#include "look/PawMark.h"
#include "look/Symbol.h"
#include "look/TextBlock.h"
#include "platform/Clock.h"
#include "setup/SceneImage.h"
#include "setup/ScenePalette.h"

#include <QEasingCurve>
#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace setup {

ForestCamScene::ForestCamScene(std::optional<QPixmap> captured, std::optional<QPixmap> tucked, platform::Clock& clock,
                               QWidget* parent)
    : QWidget(parent), captured_(std::move(captured)), tuckedPicture_(std::move(tucked)), clock_(clock)
{
    setFixedSize(fixedSize);
    // setTucked() returns early when the state stays the same, so the name of the untucked start
    // has to be given here.
    setAccessibleName(untuckedLabel);
}

ForestCamScene::ForestCamScene(platform::Clock& clock, qreal devicePixelRatio, QWidget* parent)
    : ForestCamScene(loadSceneImage(QStringLiteral("Captured"), devicePixelRatio),
                     loadSceneImage(QStringLiteral("Tucked"), devicePixelRatio), clock, parent)
{
}

ForestCamScene::~ForestCamScene() = default;

void ForestCamScene::setTucked(bool tucked, bool animated)
{
    if (tucked == tucked_)
        return;
    tucked_ = tucked;
    setAccessibleName(tucked ? tuckedLabel : untuckedLabel);
    frame_.reset();
    // Without a fade the end value is set at once and still signalled, as a follower of the
    // opacity gets no step() to hear it from.
    if (!animated || look::reduceMotion()) {
        opacity_ = tucked ? 1 : 0;
        update();
        Q_EMIT tuckedOpacityChanged(opacity_);
        return;
    }
    // A fade turned round halfway starts from the opacity now on screen, not from 0 or 1, so the
    // picture does not jump.
    from_ = opacity_;
    started_ = clock_.monotonic();
    step();
}

void ForestCamScene::step()
{
    static const QEasingCurve easeInOut(QEasingCurve::InOutQuad);
    const double t = look::animationProgress(clock_, started_, fadeLength);
    const qreal target = tucked_ ? 1 : 0;
    // Example: at t = 0.25 the curve gives 0.125, so a fade in from 0 stands at 0.125 and a fade
    // out from 0.5 at 0.5 - 0.5 * 0.125 = 0.4375.
    opacity_ = from_ + (target - from_) * easeInOut.valueForProgress(t);
    update();
    Q_EMIT tuckedOpacityChanged(opacity_);
    if (t < 1)
        frame_ = clock_.after(look::frameInterval, this, [this] { step(); });
    else
        frame_.reset();
}

void ForestCamScene::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ScenePalette::sceneFill().resolve(this));
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (captured_)
        p.drawPixmap(pictureFrame, *captured_, QRectF(QPointF(), captured_->size()));
    // The captured picture stays fully painted below, so the fade needs only this one opacity.
    if (tuckedPicture_ && opacity_ > 0) {
        p.setOpacity(opacity_);
        p.drawPixmap(pictureFrame, *tuckedPicture_, QRectF(QPointF(), tuckedPicture_->size()));
    }
}

CaptureMarks::CaptureMarks(QWidget* parent) : QWidget(parent)
{
    setFixedSize(fixedSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CaptureMarks::paintEvent(QPaintEvent*)
{
    const qreal w = fixedSize.width(), h = fixedSize.height();
    QPainterPath path;
    const auto corner = [&path](QPointF a, QPointF b, QPointF c) {
        path.moveTo(a);
        path.lineTo(b);
        path.lineTo(c);
    };
    // The middle point is the corner itself: the first mark runs from (16, 0) through (0, 0) to
    // (0, 16).
    corner({arm, 0}, {0, 0}, {0, arm});
    corner({arm, h}, {0, h}, {0, h - arm});
    corner({w - arm, 0}, {w, 0}, {w, arm});
    corner({w - arm, h}, {w, h}, {w, h - arm});
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(ScenePalette::frameMarks().resolve(this), 2.5, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    p.setPen(pen);
    p.drawPath(path);
}

namespace {

constexpr qreal dotSide = 7;
constexpr qreal badgeSpacing = 8;
constexpr QSizeF badgePadding{12, 6};

QFont badgeFont()
{
    return look::systemFont(12, QFont::Medium);
}

} // namespace

LiveBadge::LiveBadge(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LiveBadge::sizeHint() const
{
    const QFontMetricsF m(badgeFont());
    const qreal width = 2 * badgePadding.width() + dotSide + badgeSpacing + m.horizontalAdvance(text);
    const qreal height = 2 * badgePadding.height() + std::max(dotSide, m.height());
    // toSize() rounds to the nearest, which could cut the text; the extra 1 makes up for it.
    // Example: an advance of 95.3 gives 39 + 95.3 = 134.3, rounded to 134, then 135.
    return QSizeF(width, height).toSize() + QSize(1, 0);
}

void LiveBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect());
    const qreal radius = frame.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0.055f, 0.078f, 0.094f, 0.62f));
    p.drawRoundedRect(frame, radius, radius);
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.22f), 1));
    p.setBrush(Qt::NoBrush);
    // Moved in by half the pen's width, so that the 1 wide outline lies inside the widget.
    p.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);

    const QRectF dot(badgePadding.width(), frame.center().y() - dotSide / 2, dotSide, dotSide);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0.38f, 0.773f, 0.329f));
    p.drawEllipse(dot);
    p.setFont(badgeFont());
    p.setPen(ScenePalette::text().resolve(this));
    p.drawText(QRectF(dot.right() + badgeSpacing, 0, frame.width(), frame.height()), Qt::AlignLeft | Qt::AlignVCenter,
               text);
}

// The picture is chosen once, here; a file that appears later is not picked up.
FootprintArt::FootprintArt(qreal side, QWidget* parent)
    : QWidget(parent),
      picture_(QFile::exists(look::PawMark::footprintPath) ? look::PawMark::footprintPath
                                                           : look::symbolPath(QStringLiteral("pawprint.fill")))
{
    setFixedSize(QSizeF(side, side).toSize());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FootprintArt::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    look::drawTemplate(p, picture_, QRectF(rect()), ScenePalette::accent().resolve(this));
}

QWidget* makeSceneGlass(qreal radius, QWidget* parent)
{
    auto* glass = new look::GlassBackdrop(radius, ScenePalette::glassTint(), ScenePalette::glassSolid(), true, parent);
    look::setAppearance(glass, look::ColorScheme::dark);
    return glass;
}

} // namespace setup
