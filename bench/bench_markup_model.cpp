// The markup history's cost: 2,000 edits on a document of 200 marks, with the memory the history holds
// (marks shared between snapshots) and the time of one edit.
#include "Stats.h"
#include "markup/MarkupHistory.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

using namespace markup;

namespace {

constexpr int kMarks = 200;
constexpr int kEdits = 2000;

// Bytes malloc has handed out and not yet had back. One reading means little alone, so main
// subtracts a reading taken at its start.
size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// Builds a mark whose kind cycles with i, so six consecutive values give six kinds. Position comes
// from the generator, and the blur case draws once more for its last field, so the sequence of
// calls decides what later draws return.
Mark someMark(int i, std::mt19937_64& random)
{
    const double x = double(random() % 2400), y = double(random() % 1400);
    switch (i % 6) {
    case 0:
        // The second point is present for i = 0, 12, 24 and absent for 6, 18, 30.
        return Mark(NumberShape{0, QPointF(x, y), i % 12 == 0 ? std::optional(QPointF(x + 80, y + 40)) : std::nullopt});
    case 1: return Mark(ArrowShape{QPointF(x, y), QPointF(x + 120, y + 60)}, MarkColor::red);
    case 2: return Mark(BoxShape{QRectF(x, y, 200, 90)}, MarkColor::blue);
    case 3: return Mark(HighlightShape{QRectF(x, y, 300, 24)}, MarkColor::green);
    case 4: return Mark(TextShape{QStringLiteral("Click Save, then wait for the upload"), QRectF(x, y, 320, 40), 28});
    default:
        return Mark(BlurShape{QRectF(x, y, 400, 120),
                              {QRectF(x + 8, y + 10, 380, 22), QRectF(x + 8, y + 50, 300, 22)},
                              i % 2 == 0,
                              random()});
    }
}

} // namespace

int main()
{
    // A fixed seed repeats the same marks and targets on every run, so figures can be compared.
    std::mt19937_64 random(20);
    const size_t before = heapInUse();

    MarkupDocument document = MarkupDocument::forPicture(QSizeF(2880, 1800), 2, Backdrop{});
    for (int i = 0; i < kMarks; ++i)
        document.addMark(someMark(i, random));
    MarkupHistory history(std::move(document));
    // Read after the move, so the history's own starting cost is included.
    const size_t documentBytes = heapInUse() - before;

    std::vector<double> micros;
    // Reserving up front keeps push_back from reallocating during the run. These 16,000 bytes do
    // count towards historyBytes.
    micros.reserve(kEdits);
    std::optional<QUuid> added;
    for (int i = 0; i < kEdits; ++i) {
        // Drawn before the clock starts, and on each pass, even when the edit ignores it.
        const qsizetype target = qsizetype(random() % kMarks);
        const auto start = std::chrono::steady_clock::now();
        // Of every 100 edits, number 50 adds a mark and 51 removes it, so the count returns to
        // 200. This test must precede the one for multiples of 10, which 50 would also match. Over
        // the run that makes 20 adds, 20 removals, 180 recolourings and 1,780 moves.
        if (i % 100 == 50) {
            history.record(std::nullopt, [&](MarkupDocument& d) {
                Mark mark = someMark(i, random);
                added = mark.id();
                d.addMark(std::move(mark));
            });
        } else if (i % 100 == 51 && added) {
            history.record(std::nullopt, [&](MarkupDocument& d) { d.removeMark(*added); });
        } else if (i % 10 == 0) {
            history.record(std::nullopt, [&](MarkupDocument& d) {
                Mark mark = d.marks.at(target);
                // Picks a colour the mark does not have, so the edit is a real change.
                mark.setColor(mark.color() == MarkColor::orange ? MarkColor::blue : MarkColor::orange);
                d.replaceMark(std::move(mark));
            });
        } else {
            history.record(std::nullopt,
                           [&](MarkupDocument& d) { d.replaceMark(d.marks.at(target).moved(QPointF(1, 1))); });
        }
        const auto end = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    const size_t historyBytes = heapInUse() - before;
    // The figures assume one step per edit; merged or dropped steps would make the history look
    // cheaper than it is.
    if (history.past.size() != kEdits) {
        std::fprintf(stderr, "expected %d steps, got %lld\n", kEdits, static_cast<long long>(history.past.size()));
        return 1;
    }

    // Every snapshot whole, unshared, for comparison.
    const double unsharedMB = double(documentBytes) * (kEdits + 1) / (1024.0 * 1024.0);
    // The percentiles below index into sorted times: p10 is element 200, p90 element 1800.
    std::sort(micros.begin(), micros.end());
    const double mb = double(historyBytes) / (1024.0 * 1024.0);
    std::printf("document of %d marks: %.1f KB; %d snapshots would take %.0f MB unshared\n", kMarks,
                documentBytes / 1024.0, kEdits + 1, unsharedMB);
    std::printf("edits: %d, p10 %.2f us, p90 %.2f us, max %.1f us\n", kEdits, micros[kEdits / 10],
                micros[kEdits * 9 / 10], micros.back());
    std::printf("history_mb=%.2f edit_us=%.2f\n", mb, bench::median(micros));
    return 0;
}
