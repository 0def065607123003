#include "platform/linux/ProcessMemory.h"

#include <malloc.h>

namespace platform::linuxos {

void returnLargeBuffersToTheSystem()
{
    // glibc raises its mapping threshold to the size of each mapped block that is freed (up to 32 MB):
    // after the first capture every frame and encoded picture comes from the heap instead, whose freed
    // holes stay resident and grow with each capture. A fixed threshold keeps them mapped, so each one
    // leaves with its free(); a fixed trim threshold gives back a freed top of the heap as well.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024);
    // Each thread that allocates takes an arena of its own (up to eight per core), and each arena
    // keeps a few hundred KB of small blocks resident even after a trim: the workers, which allocate
    // little and rarely at once, share one instead of some twenty.
    mallopt(M_ARENA_MAX, 2);
}

void giveBackFreeHeap()
{
    malloc_trim(0);
}

} // namespace platform::linuxos
