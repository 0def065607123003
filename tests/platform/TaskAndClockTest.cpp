/*
 * Tests work handed to another thread, and timers on a fake and on the real clock. Answers from
 * the pool and from SystemClock arrive through the event loop, so those tests turn it with
 * qWaitFor or processEvents before they count. FakeClock fires its timers inside advance and
 * suspend, so its tests check right after the call.
 */
#include "fakes/FakeClock.h"
#include "platform/Task.h"
#include "platform/linux/SystemClock.h"

#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(RunOffMain, WorksOnThePoolAndAnswersQueuedOnTheOwnersThread)
{
    QObject owner;
    QThread* workedOn = nullptr;
    std::optional<int> answer;
    platform::runOffMain(
        &owner,
        [&](const platform::CancelToken&) {
            workedOn = QThread::currentThread();
            return 41 + 1;
        },
        [&](int value) {
            EXPECT_EQ(QThread::currentThread(), owner.thread());
            answer = value;
        });
    // Holds even if the work is already done: the answer is queued and this thread has not yet
    // turned its event loop.
    EXPECT_FALSE(answer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    EXPECT_EQ(*answer, 42);
    EXPECT_NE(workedOn, owner.thread());
}

TEST(RunOffMain, NoAnswerAfterCancelOrWhenTheOwnerIsGone)
{
    int answers = 0;
    {
        auto owner = std::make_unique<QObject>();
        platform::runOffMain(
            owner.get(), [](const platform::CancelToken&) { return 1; }, [&](int) { ++answers; });
        owner.reset();
        QObject other;
        auto handle = platform::runOffMain(
            &other, [](const platform::CancelToken&) { return 2; }, [&](int) { ++answers; });
        handle.cancel();
        EXPECT_TRUE(handle.isCancelled());
        // The pool must be idle before the events are processed, or an answer posted later would
        // escape the count.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(answers, 0);
}

TEST(FakeClock, FiresDueTimersInOrderAndHonoursCancelAndOwner)
{
    fakes::FakeClock clock;
    QObject owner;
    std::vector<int> fired;
    auto late = clock.after(2s, &owner, [&] { fired.push_back(2); });
    auto early = clock.after(1s, &owner, [&] { fired.push_back(1); });
    auto cancelled = clock.after(1s, &owner, [&] { fired.push_back(99); });
    std::unique_ptr<platform::Timer> chained;
    // Fires at 1500ms and asks for 500ms more, so the inner timer is due at 2000ms together with
    // the late one, which was set earlier and goes first. It fires within the same advance only if
    // the clock reads 1500ms, not the end of the advance, while the callback runs.
    auto chain = clock.after(1500ms, &owner, [&] { chained = clock.after(500ms, &owner, [&] { fired.push_back(3); }); });
    auto gone = std::make_unique<QObject>();
    auto orphan = clock.after(1s, gone.get(), [&] { fired.push_back(98); });
    gone.reset();
    cancelled->cancel();

    clock.advance(999ms);
    EXPECT_TRUE(fired.empty());
    const QDateTime before = clock.now();
    // Lands exactly on 2000ms, so a timer due at the very instant reached must fire.
    clock.advance(1001ms);
    EXPECT_EQ(fired, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(before.msecsTo(clock.now()), 1001);
    EXPECT_FALSE(late->isActive());
}

TEST(FakeClock, SleepMovesTheBootClockOnly)
{
    fakes::FakeClock clock;
    QObject owner;
    bool monotonicFired = false, bootFired = false;
    auto mono = clock.after(600s, platform::Clock::Kind::monotonic, &owner, [&] { monotonicFired = true; });
    auto boot = clock.after(600s, platform::Clock::Kind::boot, &owner, [&] { bootFired = true; });
    // Longer than both waits of 600s, so only the kind of clock decides which one fires.
    clock.suspend(900s);
    EXPECT_TRUE(bootFired);
    EXPECT_FALSE(monotonicFired);
    EXPECT_EQ(clock.monotonic(), 0s);
    EXPECT_EQ(clock.boot(), 900s);
}

TEST(SystemClock, BothKindsOfWaitFireQueuedOnTheOwnersThread)
{
    platform::linuxos::SystemClock clock;
    QObject owner;
    int fired = 0;
    auto a = clock.after(0ms, platform::Clock::Kind::monotonic, &owner, [&] { ++fired; });
    auto b = clock.after(1ms, platform::Clock::Kind::boot, &owner, [&] { ++fired; });
    // Adds 100 so that a cancelled timer that fired would stand out from the two expected steps of
    // 1.
    auto c = clock.after(1ms, platform::Clock::Kind::boot, &owner, [&] { fired += 100; });
    c->cancel();
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired == 2; }, 5000));
    // One more turn after the count has reached 2, to let a surplus firing show itself.
    QCoreApplication::processEvents();
    EXPECT_EQ(fired, 2);
    EXPECT_FALSE(b->isActive());
    EXPECT_GE(clock.boot(), clock.monotonic());
}
