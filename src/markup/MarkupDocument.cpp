/*
 * Keeps the marks, crop and backdrop of one picture and answers questions about them. Marks lie in
 * the list from bottom to top. Adding a badge gives it the next number, replacing one keeps its
 * number, and removing any mark numbers the badges again from firstNumber in list order.
 */
#include "markup/MarkupDocument.h"

#include "markup/MarkupGeometry.h"

#include <algorithm>

namespace markup {

MarkupDocument MarkupDocument::forPicture(QSizeF pixels, double scale, const Backdrop& backdrop)
{
    MarkupDocument document;
    document.size = pixels;
    document.unit = unitFor(pixels, scale);
    document.backdrop = backdrop;
    return document;
}

double MarkupDocument::unitFor(QSizeF pixels, double scale)
{
    // The unit grows with large pictures but never falls below the scale: 3200 pixels on the
    // longer side at scale 1 gives 2, while 1000 pixels gives 1.
    return std::max(scale, std::max(pixels.width(), pixels.height()) / 1600);
}

std::optional<Mark> MarkupDocument::findMark(const std::optional<QUuid>& id) const
{
    if (!id)
        return std::nullopt;
    for (const Mark& mark : marks)
        if (mark.id() == *id)
            return mark;
    return std::nullopt;
}

// Returns false and leaves the list as it was when the badge would pass the highest number.
// Whatever number the badge came with is overwritten.
bool MarkupDocument::addMark(Mark mark)
{
    if (const NumberShape* badge = mark.as<NumberShape>()) {
        const int n = firstNumber + numberMarkCount();
        if (n > highestNumber)
            return false;
        NumberShape numbered = *badge;
        numbered.number = n;
        mark.setShape(numbered);
    }
    marks.append(std::move(mark));
    return true;
}

void MarkupDocument::replaceMark(Mark mark)
{
    // Searched through const iterators, so an unknown id returns without detaching a shared list.
    const auto stored = std::find_if(marks.cbegin(), marks.cend(), [&](const Mark& m) { return m.id() == mark.id(); });
    if (stored == marks.cend())
        return;
    const NumberShape* old = stored->as<NumberShape>();
    const NumberShape* badge = mark.as<NumberShape>();
    if (old && badge && badge->number != old->number) {
        NumberShape kept = *badge;
        kept.number = old->number;
        mark.setShape(kept);
    }
    marks[stored - marks.cbegin()] = std::move(mark);
}

void MarkupDocument::removeMark(const QUuid& id)
{
    marks.removeIf([&](const Mark& m) { return m.id() == id; });
    renumber();
}

// Counts the marks whose bounds reach into the kept area, clipped to the picture. With an area
// from 0 to 100, a level line at 0 counts and one at 100 does not.
int MarkupDocument::shownMarkCount() const
{
    const auto kept = geometry::intersection(geometry::integral(keptArea()), QRectF(QPointF(0, 0), size));
    if (!kept)
        return 0;
    // A flat mark (a level arrow) still shows along its line; touching the edge from outside does not.
    const auto reaches = [](double low, double high, double from, double to) {
        return low == high ? from <= low && low < to : low < to && from < high;
    };
    return int(std::count_if(marks.begin(), marks.end(), [&](const Mark& mark) {
        const QRectF b = geometry::standardized(mark.bounds(unit));
        return reaches(b.left(), b.right(), kept->left(), kept->right())
               && reaches(b.top(), b.bottom(), kept->top(), kept->bottom());
    }));
}

int MarkupDocument::numberMarkCount() const
{
    return static_cast<int>(std::count_if(marks.cbegin(), marks.cend(), [](const Mark& m) { return m.isNumber(); }));
}

void MarkupDocument::renumber()
{
    int next = firstNumber;
    for (qsizetype i = 0; i < marks.size(); ++i) {
        // Read through at(), which does not detach the list; only the write below does.
        const NumberShape* badge = marks.at(i).as<NumberShape>();
        if (!badge)
            continue;
        // Only a badge whose number changes gets data of its own.
        if (badge->number != next) {
            NumberShape numbered = *badge;
            numbered.number = next;
            marks[i].setShape(numbered);
        }
        ++next;
    }
}

// The highest first number that keeps the last badge at 99 or below: three badges allow 97, for
// 97, 98 and 99. No badges count as one, and from 99 badges on the limit is 1.
int MarkupDocument::firstNumberLimit() const
{
    const int c = numberMarkCount();
    return c < 100 ? 100 - std::max(1, c) : 1;
}

// Goes from the end of the list, so the topmost of overlapping marks is found.
std::optional<Mark> MarkupDocument::hitTest(QPointF p, double tolerance) const
{
    for (auto it = marks.crbegin(); it != marks.crend(); ++it)
        if (it->hits(p, tolerance, unit))
            return *it;
    return std::nullopt;
}

bool MarkupDocument::operator==(const MarkupDocument& other) const
{
    using geometry::same;
    return same(size, other.size) && same(unit, other.unit) && marks == other.marks && firstNumber == other.firstNumber
           && same(crop, other.crop) && backdrop == other.backdrop && backdropOn == other.backdropOn;
}

} // namespace markup
