#pragma once

#include <QImage>
#include <QWidget>

namespace look {

// The maker's round photo, size × size points: the program's picture ":/Ozry.png" filling a circle
// with a hairline along it. Without that picture the widget keeps its size and draws nothing.
class OzryPhoto final : public QWidget {
    Q_OBJECT
public:
    static inline const QString resourcePath = QStringLiteral(":/Ozry.png");

    explicit OzryPhoto(qreal size, QWidget* parent = nullptr);

    // The picture, read once and shared by every photo; null when the program has none.
    static const QImage& image();
    // Tests show the photo with and without a picture: the next image() reads `path` instead.
    static void usePicture(const QString& path);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal size_;
};

// Draws `picture` scaled to cover `square` (aspect kept, overflow cropped), clipped
// to the circle, with a 1-point `border` drawn inside its edge.
void paintRoundPhoto(QPainter& painter, const QImage& picture, const QRectF& square, const QColor& border);

} // namespace look
