/*
 * Shows one shared picture cropped to a circle. The widgets read it through image, which loads it
 * on first use, and paintRoundPhoto does the drawing for a given square.
 */
#include "look/OzryPhoto.h"

#include "look/Palette.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <optional>

namespace look {

OzryPhoto::OzryPhoto(qreal size, QWidget* parent) : QWidget(parent), size_(size)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(image().isNull() ? QString() : QStringLiteral("Ozry"));
}

namespace {

// An empty optional means not read yet; a null image means reading failed, and is not retried.
struct Picture {
    QString path = OzryPhoto::resourcePath;
    std::optional<QImage> image;
};

Picture& picture()
{
    static Picture shared;
    return shared;
}

} // namespace

const QImage& OzryPhoto::image()
{
    Picture& p = picture();
    if (!p.image)
        p.image = QImage(p.path);
    return *p.image;
}

// Replaces the stored image, so references from earlier image() calls must not be used afterwards.
void OzryPhoto::usePicture(const QString& path)
{
    picture() = Picture{path, std::nullopt};
}

QSize OzryPhoto::sizeHint() const
{
    const int side = int(std::ceil(size_));
    return {side, side};
}

void OzryPhoto::paintEvent(QPaintEvent*)
{
    // paintRoundPhoto divides by the picture's width and height, so a null image must not reach
    // it.
    if (image().isNull())
        return;
    QPainter p(this);
    const QRectF square(QRectF(rect()).center() - QPointF(size_ / 2, size_ / 2), QSizeF(size_, size_));
    paintRoundPhoto(p, image(), square, Palette::fill12().resolve(this));
}

void paintRoundPhoto(QPainter& p, const QImage& picture, const QRectF& square, const QColor& border)
{
    p.save();
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(square);
    p.setClipPath(circle);
    // Cover the square: the shorter side fills it, the longer one overflows evenly on both ends.
    const qreal scale = std::max(square.width() / picture.width(), square.height() / picture.height());
    // A 200 × 100 picture in a square of 50 is scaled by 0.5 to 100 × 50, losing 25 at either end.
    const QSizeF drawn(picture.width() * scale, picture.height() * scale);
    p.drawImage(QRectF(square.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), picture);
    p.setClipping(false);
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    // Half a point inwards keeps the 1-point pen within the square.
    p.drawEllipse(square.adjusted(0.5, 0.5, -0.5, -0.5));
    p.restore();
}

} // namespace look
