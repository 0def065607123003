#pragma once

#include "look/DynamicColor.h"

#include <QCheckBox>

#include <chrono>
#include <memory>

namespace platform {
class Clock;
class Timer;
} // namespace platform

namespace look {

// The switch's four colours, chosen by the view that places it.
struct QuietSwitchStyle {
    DynamicColor track; // on
    DynamicColor knob;  // on
    DynamicColor offTrack;
    DynamicColor offKnob;
};

// A compact on/off switch: a capsule track with a round knob. Its label is not drawn; assistive
// technologies see an ordinary check box by that name.
class QuietSwitch final : public QCheckBox {
    Q_OBJECT
public:
    static constexpr QSize trackSize{30, 18};
    static constexpr qreal knobDiameter = 14;
    static constexpr std::chrono::milliseconds animationLength{160};
    static constexpr qreal disabledOpacity = 0.5;

    QuietSwitch(const QString& label, QuietSwitchStyle style, platform::Clock& clock, QWidget* parent = nullptr);
    ~QuietSwitch() override;

    bool isOn() const { return isChecked(); }
    void setOn(bool on) { setChecked(on); }

    // Where the knob is drawn: 0 at the leading end (off), 1 at the trailing end (on).
    qreal knobPosition() const { return position_; }
    bool isAnimating() const;

    QSize sizeHint() const override { return trackSize; }
    QSize minimumSizeHint() const override { return trackSize; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void nextCheckState() override;

private:
    void animateTo(qreal target);
    void step();

    QuietSwitchStyle style_;
    platform::Clock& clock_;
    qreal position_ = 0;
    qreal from_ = 0;
    qreal target_ = 0;
    std::chrono::nanoseconds started_{0};
    std::unique_ptr<platform::Timer> frame_;
};

} // namespace look
