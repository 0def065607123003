/*
 * Holds three appearance values in memory and answers the platform interface from them. Each
 * setter stores its value before it emits changed(), so a slot that reads the appearance back gets
 * the new one.
 */
#pragma once

#include "platform/Appearance.h"

namespace fakes {

// An appearance that tests set by hand; every setter announces a change.
class FakeAppearance final : public platform::Appearance {
    Q_OBJECT
public:
    explicit FakeAppearance(platform::ColorScheme scheme = platform::ColorScheme::light, bool reduceMotion = false,
                            bool reduceTransparency = false)
        : scheme_(scheme), reduceMotion_(reduceMotion), reduceTransparency_(reduceTransparency)
    {
    }

    platform::ColorScheme scheme() const override { return scheme_; }
    bool reduceMotion() const override { return reduceMotion_; }
    bool reduceTransparency() const override { return reduceTransparency_; }

    // The old value isn't compared: setting the same scheme twice emits changed() twice.
    void setScheme(platform::ColorScheme s)
    {
        scheme_ = s;
        Q_EMIT changed();
    }
    void setReduceMotion(bool on)
    {
        reduceMotion_ = on;
        Q_EMIT changed();
    }
    void setReduceTransparency(bool on)
    {
        reduceTransparency_ = on;
        Q_EMIT changed();
    }

private:
    platform::ColorScheme scheme_;
    bool reduceMotion_;
    bool reduceTransparency_;
};

} // namespace fakes
