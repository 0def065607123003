/*
 * Builds repeatable inputs for the markup tests: pictures, single marks and whole documents.
 * withBadges composes the badge and document builders, so a test can start from one call and then
 * change just the part it checks.
 */
#pragma once

#include "markup/MarkupDocument.h"

#include <QImage>
#include <QList>

#include <random>

namespace markup::fixtures {

// Grain in every pixel, so that a mark that smudges, shifts or recolours anything shows.
inline QImage noisyPicture(QSize size, bool withAlpha = false)
{
    QImage image(size, withAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    // The fixed seed gives the same grain on every run. qRgb sets alpha to 255, so the picture is
    // opaque even in the format with alpha.
    std::mt19937 random(4);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(int(random() % 256), int(random() % 256), int(random() % 256));
    }
    return image;
}

inline QImage filled(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

inline Mark badge(QPointF at, std::optional<QPointF> pointer = std::nullopt)
{
    // Number 0 is a placeholder until the document numbers its badges.
    return Mark(NumberShape{0, at, pointer});
}

inline Mark box(const QRectF& rect)
{
    return Mark(BoxShape{rect}, MarkColor::red);
}

inline MarkupDocument document(QSizeF size = QSizeF(1000, 800), double unit = 1)
{
    MarkupDocument d;
    d.size = size;
    d.unit = unit;
    return d;
}

// The numbers of the badges in list order.
inline QList<int> numbers(const MarkupDocument& d)
{
    QList<int> out;
    for (const Mark& m : d.marks)
        if (const NumberShape* b = m.as<NumberShape>())
            out.append(b->number);
    return out;
}

inline MarkupDocument withBadges(int count, int firstNumber = 1, QSizeF size = QSizeF(1000, 800))
{
    MarkupDocument d = document(size);
    d.firstNumber = firstNumber;
    // Thirty badges to a row, 30 units apart: index 0 sits at (20, 20), index 29 at (890, 20) and
    // index 30 at (20, 50).
    for (int i = 0; i < count; ++i)
        d.addMark(badge(QPointF(20 + i % 30 * 30, 20 + i / 30 * 30)));
    return d;
}

} // namespace markup::fixtures
