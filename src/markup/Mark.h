#pragma once

#include "markup/marks/AreaShapes.h"
#include "markup/marks/ArrowShape.h"
#include "markup/marks/NumberShape.h"

#include <QSharedData>
#include <QUuid>

#include <optional>
#include <variant>

namespace markup {

enum class MarkColor { orange, red, blue, green };
QString rawValue(MarkColor color);
std::optional<MarkColor> markColorFromRaw(const QString& raw);

// The tools in toolbar order; the first six draw the six shapes in their order.
enum class MarkTool { number = 1, arrow, box, highlight, text, blur, crop };
std::optional<MarkTool> markToolFromRaw(int raw);

using MarkShape = std::variant<NumberShape, ArrowShape, BoxShape, HighlightShape, TextShape, BlurShape>;

// Blur ignores the mark's colour.
bool isColored(const MarkShape& shape);

// One mark on the picture. Immutable data shared between copies until one of them changes, so that
// the history's snapshots hold references to unchanged marks rather than the marks themselves.
class Mark {
public:
    using Shape = MarkShape;

    // A new mark with a fresh id.
    explicit Mark(Shape shape, MarkColor color = MarkColor::orange);
    Mark(const QUuid& id, Shape shape, MarkColor color);

    const QUuid& id() const { return d->id; }
    const Shape& shape() const { return d->shape; }
    MarkColor color() const { return d->color; }
    void setShape(Shape shape) { d->shape = std::move(shape); }
    void setColor(MarkColor color) { d->color = color; }

    template <class S>
    const S* as() const
    {
        return std::get_if<S>(&d->shape);
    }
    bool isNumber() const { return as<NumberShape>() != nullptr; }

    QRectF bounds(double unit) const;
    QList<QPointF> handlePoints() const;
    bool hits(QPointF p, double tolerance, double unit) const;
    Mark moved(QPointF d) const;
    Mark reshaped(int handle, QPointF p, double unit) const;

    // Whether two marks share their data: then they are certainly equal.
    bool isSharedWith(const Mark& other) const { return d == other.d; }
    bool operator==(const Mark& other) const;

private:
    struct Data : QSharedData {
        QUuid id;
        Shape shape;
        MarkColor color = MarkColor::orange;
    };
    QSharedDataPointer<Data> d;
};

} // namespace markup
