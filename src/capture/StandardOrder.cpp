/*
 * Orders names by walking both strings at once with a separate index for each, since equal numbers
 * may differ in length. Where both sides stand at a digit, whole runs are compared as numbers;
 * elsewhere single case-folded UTF-16 units decide.
 */
#include "capture/StandardOrder.h"

namespace capture {
namespace {

// The end of the run of decimal digits that starts at i.
qsizetype digitRunEnd(QStringView s, qsizetype i)
{
    while (i < s.size() && s[i].isDigit())
        ++i;
    return i;
}

// Compares two runs of digits by value, whatever their length.
int compareNumbers(QStringView a, QStringView b)
{
    // Drops leading zeros but keeps the last digit, so "000" becomes "0".
    auto significant = [](QStringView run) {
        qsizetype i = 0;
        while (i + 1 < run.size() && run[i].digitValue() == 0)
            ++i;
        return run.mid(i);
    };
    const QStringView x = significant(a);
    const QStringView y = significant(b);
    // Without leading zeros the longer run is the larger number: "007" against "12" is one digit
    // against two, giving -1. Nothing is converted to an integer, so long runs cannot overflow.
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    for (qsizetype i = 0; i < x.size(); ++i) {
        const int dx = x[i].digitValue();
        const int dy = y[i].digitValue();
        if (dx != dy)
            return dx < dy ? -1 : 1;
    }
    return 0;
}

} // namespace

int standardCompare(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            const qsizetype endA = digitRunEnd(a, i);
            const qsizetype endB = digitRunEnd(b, j);
            if (const int c = compareNumbers(a.mid(i, endA - i), b.mid(j, endB - j)))
                return c;
            // For "a01b" and "A1c" the indexes move to 3 and 2, and then b against c gives -1.
            i = endA;
            j = endB;
            continue;
        }
        const char16_t x = a[i].toCaseFolded().unicode();
        const char16_t y = b[j].toCaseFolded().unicode();
        if (x != y)
            return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    // Everything up to here was equal, so the name with text left over sorts last.
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

} // namespace capture
