#pragma once

// The figures every benchmark reports.

#include <algorithm>
#include <vector>

namespace bench {

// The middle value, or the mean of the middle two for an even count; -1, which no time or size
// can be, when nothing was measured, so that a missing figure never reads as a quick one.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    const size_t half = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + half, values.end());
    const double upper = values[half];
    if (values.size() % 2)
        return upper;
    return (*std::max_element(values.begin(), values.begin() + half) + upper) / 2;
}

} // namespace bench
