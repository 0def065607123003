#pragma once

#include <QtGlobal>

namespace markup {

// SplitMix64: small, and the same on every platform, so that a mark's seed draws the same pattern
// on every drawing. Each draw advances the state by the increment, then mixes it.
class SplitMix64 {
public:
    explicit SplitMix64(quint64 seed) : state_(seed) {}
    quint64 next()
    {
        state_ += 0x9E3779B97F4A7C15ull;
        quint64 z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // In [0, 1): the top 53 bits.
    double nextUnit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

private:
    quint64 state_;
};

} // namespace markup
