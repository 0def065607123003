/*
 * Converts colours and tools from raw values and passes a mark's geometry on to the shape it
 * holds. The calls go through std::visit, so a new kind of shape compiles only if it offers
 * bounds, handlePoints, hits, move and reshape.
 */
#include "markup/Mark.h"

namespace markup {

QString rawValue(MarkColor color)
{
    switch (color) {
    case MarkColor::orange: return QStringLiteral("orange");
    case MarkColor::red: return QStringLiteral("red");
    case MarkColor::blue: return QStringLiteral("blue");
    case MarkColor::green: return QStringLiteral("green");
    }
    return {};
}

std::optional<MarkColor> markColorFromRaw(const QString& raw)
{
    // Compares against rawValue, so the names are spelled in one place. The match is exact and
    // case-sensitive: "red" is found, "Red" is not.
    for (MarkColor c : {MarkColor::orange, MarkColor::red, MarkColor::blue, MarkColor::green})
        if (rawValue(c) == raw)
            return c;
    return std::nullopt;
}

std::optional<MarkTool> markToolFromRaw(int raw)
{
    // Relies on number being the lowest tool and crop the highest, with no gaps between them; a
    // tool added outside that range would be rejected.
    if (raw < static_cast<int>(MarkTool::number) || raw > static_cast<int>(MarkTool::crop))
        return std::nullopt;
    return static_cast<MarkTool>(raw);
}

bool isColored(const MarkShape& shape)
{
    return !std::holds_alternative<BlurShape>(shape);
}

Mark::Mark(Shape shape, MarkColor color) : Mark(QUuid::createUuid(), std::move(shape), color) {}

Mark::Mark(const QUuid& id, Shape shape, MarkColor color) : d(new Data)
{
    d->id = id;
    d->shape = std::move(shape);
    d->color = color;
}

QRectF Mark::bounds(double unit) const
{
    return std::visit([unit](const auto& s) { return s.bounds(unit); }, d->shape);
}

QList<QPointF> Mark::handlePoints() const
{
    return std::visit([](const auto& s) { return s.handlePoints(); }, d->shape);
}

bool Mark::hits(QPointF p, double tolerance, double unit) const
{
    return std::visit([&](const auto& s) { return s.hits(p, tolerance, unit); }, d->shape);
}

Mark Mark::moved(QPointF by) const
{
    // The change is made to a copy, which keeps the id and colour, so the result can replace this
    // mark in a document.
    Mark mark = *this;
    std::visit([by](auto& s) { s.move(by); }, mark.d->shape);
    return mark;
}

Mark Mark::reshaped(int handle, QPointF p, double unit) const
{
    Mark mark = *this;
    std::visit([&](auto& s) { s.reshape(handle, p, unit); }, mark.d->shape);
    return mark;
}

bool Mark::operator==(const Mark& other) const
{
    // Marks that share one data object are equal at once, which spares comparing their shapes.
    return d == other.d || (d->id == other.d->id && d->color == other.d->color && d->shape == other.d->shape);
}

} // namespace markup
