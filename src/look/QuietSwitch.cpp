/*
 * Turns a check box into a sliding switch whose knob is animated against a clock passed in by the
 * caller. A change of state, by click or from code, reaches animateTo through the toggled signal;
 * that either jumps to the end or notes a start and a target and runs step, which reschedules
 * itself until the time is up. Painting takes both the knob's place and the colour blend from
 * position_, so the two stay in step. The clock is held by reference and must outlive the switch.
 */
#include "look/QuietSwitch.h"

#include "look/Motion.h"
#include "look/Plate.h"
#include "platform/Clock.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>

namespace look {

namespace {

constexpr qreal knobPadding = 2;

// Blends each channel, alpha included, in a straight line: 0 gives `from`, 1 gives `to`, and
// alphas 0.2 and 0.6 at 0.5 give 0.4.
QColor mix(const QColor& from, const QColor& to, qreal t)
{
    const auto lerp = [t](float a, float b) { return a + (b - a) * float(t); };
    return QColor::fromRgbF(lerp(from.redF(), to.redF()), lerp(from.greenF(), to.greenF()),
                            lerp(from.blueF(), to.blueF()), lerp(from.alphaF(), to.alphaF()));
}

QRectF trackRect(const QWidget& w)
{
    const QSizeF size(QuietSwitch::trackSize);
    // In a widget 40 wide, the 30-wide track starts at 5.
    return QRectF(QRectF(w.rect()).center() - QPointF(size.width() / 2, size.height() / 2), size);
}

} // namespace

QuietSwitch::QuietSwitch(const QString& label, QuietSwitchStyle style, platform::Clock& clock, QWidget* parent)
    : QCheckBox(label, parent), style_(std::move(style)), clock_(clock)
{
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Changes made from code move the knob the same way as clicks.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) { animateTo(on ? 1 : 0); });
}

QuietSwitch::~QuietSwitch() = default;

bool QuietSwitch::isAnimating() const
{
    return frame_ && frame_->isActive();
}

void QuietSwitch::nextCheckState()
{
    // Emits toggled, and that signal starts the animation; nothing here moves the knob directly.
    setChecked(!isChecked());
}

void QuietSwitch::animateTo(qreal target)
{
    // Drops the frame still pending from an earlier run, which would otherwise go on stepping
    // after a jump to the end.
    frame_.reset();
    target_ = target;
    // Nothing to watch while hidden: a switch being set up shows its state at once.
    if (reduceMotion() || !isVisible()) {
        position_ = target;
        update();
        return;
    }
    // Starts from where the knob is now, so a switch flipped back at 0.4 returns from 0.4 without
    // a jump. The way back still takes the full animationLength.
    from_ = position_;
    started_ = clock_.monotonic();
    step();
}

void QuietSwitch::step()
{
    const qreal t = animationProgress(clock_, started_, animationLength);
    // Computed from the elapsed time, not added up frame by frame, so late frames do not stretch
    // the animation. Going from 0.4 to 0 with an eased progress of 0.75, the knob is at 0.1.
    position_ = from_ + (target_ - from_) * easeOut().valueForProgress(t);
    update();
    if (t < 1)
        frame_ = clock_.after(frameInterval, this, [this] { step(); });
    else
        frame_.reset();
}

bool QuietSwitch::hitButton(const QPoint& pos) const
{
    const QRectF track = trackRect(*this);
    // Only the capsule takes clicks: the corners outside its round ends, and any room around the
    // track, do not.
    QPainterPath capsule;
    capsule.addRoundedRect(track, track.height() / 2, track.height() / 2);
    return capsule.contains(QPointF(pos));
}

void QuietSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // A switch that cannot be changed keeps showing its value, dimmed as a whole.
    paintAtOpacity(p, QRectF(rect()), isEnabled() ? 1.0 : disabledOpacity, [this](QPainter& layer, const QRectF&) {
        layer.setRenderHint(QPainter::Antialiasing);
        // The layer covers the widget's own rect, which starts at 0,0, so widget coordinates hold
        // on the layer too and the rect passed in is not needed.
        const QRectF track = trackRect(*this);
        layer.setPen(Qt::NoPen);
        layer.setBrush(mix(style_.offTrack.resolve(this), style_.track.resolve(this), position_));
        layer.drawRoundedRect(track, track.height() / 2, track.height() / 2);

        // 30 - 14 - 4 leaves 12 to travel: the knob's left edge runs from 2 to 14 inside the
        // track, and the other way round in right-to-left layouts.
        const qreal travel = track.width() - knobDiameter - 2 * knobPadding;
        const qreal along = isRightToLeft() ? 1 - position_ : position_;
        const QRectF knob(track.left() + knobPadding + travel * along, track.center().y() - knobDiameter / 2,
                          knobDiameter, knobDiameter);
        // A soft shadow one point below the knob.
        layer.setBrush(QColor(0, 0, 0, 38));
        // Grown by 1 all round and overlaid by the second ellipse, which makes the shadow fainter
        // at its rim.
        layer.drawEllipse(knob.translated(0, 1).adjusted(-1, -1, 1, 1));
        layer.setBrush(QColor(0, 0, 0, 38));
        layer.drawEllipse(knob.translated(0, 1));
        layer.setBrush(mix(style_.offKnob.resolve(this), style_.knob.resolve(this), position_));
        layer.drawEllipse(knob);
    });
}

} // namespace look
