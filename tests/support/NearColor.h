#pragma once

#include <QColor>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace testsupport {

// Each channel of `actual`, alpha too, within `tolerance` of `expected`: pixels that blending,
// antialiasing or a lossy codec rounded. A QRgb counts as opaque. A failure names both colours.
inline ::testing::AssertionResult nearColor(const QColor& actual, const QColor& expected, int tolerance)
{
    const auto within = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
    if (within(actual.red(), expected.red()) && within(actual.green(), expected.green())
        && within(actual.blue(), expected.blue()) && within(actual.alpha(), expected.alpha()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.name(QColor::HexArgb).toStdString() << " is not within " << tolerance
                                         << " of " << expected.name(QColor::HexArgb).toStdString();
}

// WCAG's contrast of two opaque colours: 1 for the same, 21 for black on white.
inline double contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace testsupport
