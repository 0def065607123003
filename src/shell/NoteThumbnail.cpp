/*
 * Makes a note's small picture: scales to cover the target, crops the middle and tags the result
 * with its pixel ratio.
 */
#include "shell/Note.h"

#include <cmath>

namespace shell {

NoteThumbnail::NoteThumbnail(const QImage& picture, qreal pixelRatio)
{
    const qreal ratio = pixelRatio > 0 ? pixelRatio : 1.0;
    const QSize pixels(int(std::lround(size.width() * ratio)), int(std::lround(size.height() * ratio)));
    if (picture.isNull()) {
        image_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        image_.fill(Qt::transparent);
    } else {
        // 1920 × 1080 at ratio 2: the target is 124 × 84, the scaled picture 149 × 84, cropped
        // from x = 12.
        const QImage filled = picture.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        image_ = filled.copy((filled.width() - pixels.width()) / 2, (filled.height() - pixels.height()) / 2,
                             pixels.width(), pixels.height());
    }
    image_.setDevicePixelRatio(ratio);
}

} // namespace shell
