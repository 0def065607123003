#pragma once

#include <QColor>

#include <gtest/gtest.h>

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

} // namespace testsupport
