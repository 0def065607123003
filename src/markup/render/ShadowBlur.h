#pragma once

#include <QImage>

namespace markup {

// A soft shadow of an opaque mask: the mask's alpha blurred by a Gaussian of the given deviation
// (three box blurs each way, which come within a few percent of it), in black at `opacity`. The
// result is `margin` pixels larger on every side than the mask, margin being three deviations.
struct Shadow {
    QImage image;
    int margin = 0;
};
Shadow blurredShadow(const QImage& alphaMask, double deviation, double opacity);

} // namespace markup
