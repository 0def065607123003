#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

// From memory blocks kept for reuse (each with its `size` in bytes), the smallest that holds `bytes`,
// taken out of `free`; none when none does.
template <class Block>
std::optional<Block> takeSmallestFitting(std::vector<Block>& free, std::size_t bytes)
{
    auto best = free.end();
    for (auto it = free.begin(); it != free.end(); ++it)
        if (it->size >= bytes && (best == free.end() || it->size < best->size))
            best = it;
    if (best == free.end())
        return std::nullopt;
    std::optional<Block> block(std::move(*best));
    free.erase(best);
    return block;
}

} // namespace platform
