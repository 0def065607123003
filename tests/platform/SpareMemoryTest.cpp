#include "platform/SpareMemory.h"
#include "fakes/FakeClock.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;
using platform::SpareMemory;

namespace {

// Two keepers over one fake clock, each counting its give-backs.
struct Keepers {
    fakes::FakeClock clock;
    SpareMemory spare{clock};
    int segmentDrops = 0;
    int cropDrops = 0;
    std::shared_ptr<SpareMemory::Keeper> segments = spare.keeper([this] { ++segmentDrops; });
    std::shared_ptr<SpareMemory::Keeper> crops = spare.keeper([this] { ++cropDrops; });
};

} // namespace

TEST(SpareMemory, EveryKeeperGivesBackOnceTheProgramHasRestedAfterTheLastUse)
{
    // Uses at the given times (from the start), then: the time of the give-back.
    struct Case {
        const char* name;
        std::vector<std::chrono::milliseconds> uses;
        std::chrono::milliseconds givenBackAt;
    };
    const std::vector<Case> cases{
        {"one use", {0ms}, 5000ms},
        {"a burst of captures", {0ms, 300ms, 700ms, 1200ms}, 6200ms},
        {"a use just before the wait would end", {0ms, 4999ms}, 9999ms},
        {"a second sitting after a pause", {0ms, 4000ms, 8000ms}, 13000ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Keepers k;
        std::chrono::milliseconds now{0};
        for (size_t i = 0; i < c.uses.size(); ++i) {
            k.clock.advance(c.uses[i] - now);
            now = c.uses[i];
            // Either keeper's use counts for both.
            (i % 2 ? k.crops : k.segments)->used();
            EXPECT_EQ(k.segmentDrops + k.cropDrops, 0);
        }
        k.clock.advance(c.givenBackAt - now - 1ms);
        EXPECT_EQ(k.segmentDrops + k.cropDrops, 0);
        EXPECT_TRUE(k.spare.waiting());
        k.clock.advance(1ms);
        EXPECT_EQ(k.segmentDrops, 1);
        EXPECT_EQ(k.cropDrops, 1);
        EXPECT_FALSE(k.spare.waiting());
        // Resting on gives nothing back again; the next use starts another wait.
        k.clock.advance(1h);
        EXPECT_EQ(k.segmentDrops, 1);
        k.spare.used();
        k.clock.advance(SpareMemory::keepTime);
        EXPECT_EQ(k.segmentDrops, 2);
        EXPECT_EQ(k.cropDrops, 2);
    }
}

// A keeper whose drop lets go of something that another keeper then keeps (a picture whose segment
// goes back to the pool), in either order of the keepers: all of it is given back in the same rest.
TEST(SpareMemory, WhatOneDropHandsToAnotherKeeperGoesInTheSameRest)
{
    for (const bool holderFirst : {true, false}) {
        SCOPED_TRACE(holderFirst ? "holder first" : "pool first");
        fakes::FakeClock clock;
        SpareMemory spare{clock};
        bool held = true;
        int pooled = 0;
        std::shared_ptr<SpareMemory::Keeper> pool, holder;
        const auto makePool = [&] { pool = spare.keeper([&] { pooled = 0; }); };
        const auto makeHolder = [&] {
            holder = spare.keeper([&] {
                if (!held)
                    return;
                held = false;
                ++pooled;
                pool->used();
            });
        };
        if (holderFirst) {
            makeHolder();
            makePool();
        } else {
            makePool();
            makeHolder();
        }
        spare.used();
        clock.advance(SpareMemory::keepTime);
        EXPECT_FALSE(held);
        EXPECT_EQ(pooled, 0);
        EXPECT_FALSE(spare.waiting());
    }
}

// A keeper that takes something back at every give-back (it never settles) does not hold the rest
// in a loop: what it took waits for the next rest.
TEST(SpareMemory, AKeeperThatNeverSettlesWaitsForTheNextRest)
{
    fakes::FakeClock clock;
    SpareMemory spare{clock};
    int drops = 0;
    std::shared_ptr<SpareMemory::Keeper> restless;
    restless = spare.keeper([&] {
        ++drops;
        restless->used();
    });
    spare.used();
    clock.advance(SpareMemory::keepTime);
    const int firstRest = drops;
    EXPECT_GE(firstRest, 1);
    EXPECT_LE(firstRest, 3);
    EXPECT_TRUE(spare.waiting());
    clock.advance(SpareMemory::keepTime);
    EXPECT_GT(drops, firstRest);
}

TEST(SpareMemory, AUseOnAWorkerThreadRestartsTheWaitOnceItArrives)
{
    Keepers k;
    k.segments->used();
    k.clock.advance(4s);
    std::thread worker([&] { k.crops->used(); });
    worker.join();
    QCoreApplication::processEvents();
    k.clock.advance(4s);
    EXPECT_EQ(k.segmentDrops, 0);
    k.clock.advance(1s);
    EXPECT_EQ(k.segmentDrops, 1);
    EXPECT_EQ(k.cropDrops, 1);
}

TEST(SpareMemory, AKeeperThatHasGoneIsNotCalledAndAHandleMayOutliveTheWait)
{
    Keepers k;
    k.crops->used();
    k.crops.reset();
    k.clock.advance(SpareMemory::keepTime);
    EXPECT_EQ(k.segmentDrops, 1);
    EXPECT_EQ(k.cropDrops, 0);

    int drops = 0;
    std::shared_ptr<SpareMemory::Keeper> outliving;
    {
        fakes::FakeClock clock;
        SpareMemory spare(clock);
        outliving = spare.keeper([&] { ++drops; });
        outliving->used();
    }
    outliving->used();
    outliving.reset();
    EXPECT_EQ(drops, 0);
}
