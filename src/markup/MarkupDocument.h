#pragma once

#include "capture/NumberTrail.h"
#include "markup/Backdrop.h"
#include "markup/Mark.h"

#include <QList>
#include <QSizeF>

#include <optional>

namespace markup {

// What one markup window edits: the marks over the captured picture (in its pixels, origin at the
// top-left), the first step number, the crop and the backdrop. A plain value; copies share their marks.
struct MarkupDocument {
    QSizeF size;
    // Pixels per layout unit, so that badges and tolerances look alike on every picture.
    double unit = 1;
    QList<Mark> marks;
    int firstNumber = 1;
    std::optional<QRectF> crop;
    Backdrop backdrop;
    bool backdropOn = false;

    static constexpr int highestNumber = 99;

    // A new document for a picture of this many pixels taken at this scale (pixels per point).
    static MarkupDocument forPicture(QSizeF pixels, double scale, const Backdrop& backdrop);
    static double unitFor(QSizeF pixels, double scale);

    std::optional<Mark> findMark(const std::optional<QUuid>& id) const;
    // Appends the mark, numbering a number mark; false (and unchanged) when its number would pass 99.
    bool addMark(Mark mark);
    // Puts the mark where the stored one with its id is; a badge keeps its number.
    void replaceMark(Mark mark);
    void removeMark(const QUuid& id);
    int numberMarkCount() const;
    void renumber();
    int firstNumberLimit() const;
    // What Copy keeps of the picture: the crop, or the whole picture when there is none.
    QRectF keptArea() const { return crop.value_or(QRectF(QPointF(0, 0), size)); }

    // The marks that Copy's picture shows: those that reach into the kept area.
    int shownMarkCount() const;

    // The topmost mark within tolerance pixels of p.
    std::optional<Mark> hitTest(QPointF p, double tolerance) const;

    // Step numbering across captures: the number of the last badge reaching into the kept area.
    std::optional<int> lastKeptNumber() const;
    // Continuing the trail of the last copied picture, with how long ago it was made.
    struct Offer {
        int number = 0;
        QString age;
        bool operator==(const Offer&) const = default;
    };
    std::optional<Offer> continuationOffer(const QDateTime& now, const capture::NumberTrail& trail) const;

    bool operator==(const MarkupDocument& other) const;
};

} // namespace markup
