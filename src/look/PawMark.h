#pragma once

#include <QWidget>

namespace look {

// The product's paw-print mark, size × size points in the accent colour. Decoration: it has no
// accessible name.
class PawMark final : public QWidget {
    Q_OBJECT
public:
    static inline const QString footprintPath = QStringLiteral(":/Footprint.svg");

    explicit PawMark(qreal size, QWidget* parent = nullptr);
    // `footprint`: the product picture to prefer; the "pawprint.fill" symbol stands in without it.
    PawMark(qreal size, const QString& footprint, QWidget* parent = nullptr);

    qreal markSize() const { return size_; }
    // The picture that is drawn.
    const QString& picture() const { return picture_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal size_;
    QString picture_;
};

} // namespace look
