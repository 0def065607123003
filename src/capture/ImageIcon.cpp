/*
 * Wraps one image in an icon engine that makes a pixmap only when one is asked for. Both pixmap()
 * and paint() take their size from actualSize(); pixmap() keeps its last result, while paint()
 * draws the image itself, centred in the rectangle, and leaves the kept pixmap alone.
 */
#include "capture/ImageIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

namespace capture {

namespace {

class ImageIconEngine final : public QIconEngine {
public:
    explicit ImageIconEngine(QImage image) : image_(std::move(image)) {}

    // Scaled down to fit, never up, as icons of pixmaps are.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        // A 64x32 picture asked for at 32x32 answers 32x16; asked for at 128x128 it stays 64x32.
        const QSize own = image_.size();
        return own.width() <= size.width() && own.height() <= size.height() ? own
                                                                            : own.scaled(size, Qt::KeepAspectRatio);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        const QSize wanted = actualSize(size, mode, state);
        if (wanted.isEmpty())
            return {};
        // Only the last size is kept, so a new size replaces it. Mode and state need no part in
        // the test because they do not change the pixels.
        if (cached_.size() != wanted)
            cached_ = QPixmap::fromImage(wanted == image_.size()
                                             ? image_
                                             : image_.scaled(wanted, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        return cached_;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const QSize size = actualSize(rect.size(), mode, state);
        QRect target(QPoint(0, 0), size);
        target.moveCenter(rect.center());
        painter->drawImage(target, image_);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {image_.size()}; }
    bool isNull() override { return image_.isNull(); }
    QString key() const override { return QStringLiteral("capture.image"); }
    QIconEngine* clone() const override { return new ImageIconEngine(image_); }

private:
    QImage image_;
    QPixmap cached_;
};

} // namespace

QIcon imageIcon(QImage image)
{
    return QIcon(new ImageIconEngine(std::move(image)));
}

} // namespace capture
