#include "platform/linux/ProcessMemory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace {

// Kept where the optimiser cannot see through, so that no allocation below is left out.
void* volatile kept = nullptr;

// What a frame freed leaves behind: the next, smaller frame must still be mapped on its own, not carved
// from the heap where its pages would stay. Exits 0 when it is, 1 when not.
[[noreturn]] void allocateFramesAndExit()
{
    platform::linuxos::returnLargeBuffersToTheSystem();
    const std::size_t larger = std::size_t(16) << 20, frame = std::size_t(6) << 20;
    void* first = std::malloc(larger);
    std::memset(first, 1, larger);
    kept = first;
    std::free(kept);

    const std::size_t mappedBefore = mallinfo2().hblkhd;
    void* next = std::malloc(frame);
    std::memset(next, 1, frame);
    kept = next;
    const std::size_t mapped = mallinfo2().hblkhd - mappedBefore;
    std::free(kept);
    std::fprintf(stderr, "mapped %zu of %zu, %zu left mapped\n", mapped, frame, mallinfo2().hblkhd - mappedBefore);
    std::exit(mapped >= frame && mallinfo2().hblkhd == mappedBefore ? 0 : 1);
}

// In a process of its own, whose heap earlier tests have not shaped.
TEST(ProcessMemoryDeathTest, AFrameAfterALargerOneFreedIsStillMappedOnItsOwn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(allocateFramesAndExit(), testing::ExitedWithCode(0), "");
}

} // namespace
