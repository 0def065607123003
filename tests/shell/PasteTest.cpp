/*
 * Drives the automatic paste into a target application with fakes for the system, clipboard, clock
 * and keyboard layout. PastePlan::step is tried alone, as a table of single decisions, and
 * PasteTarget and PasteAccess get a test each. The Paster tests share one fixture: arming names
 * the target, its window and the capture, the copy then supplies the clipboard change count, and
 * advancing the fake clock runs the polls until a paste is recorded or the plan is dropped. Order
 * matters there, because the 1.5 s deadline counts from arming and the 0.12 s of settling from the
 * poll that first sees the target.
 */
#include "fakes/FakeClipboard.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeKeyboardLayout.h"
#include "fakes/FakePasteTargetSystem.h"
#include "prefs/PasteAccess.h"
#include "shell/PastePlan.h"
#include "shell/PasteTarget.h"
#include "shell/Paster.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using shell::PastePlan;
using shell::Paster;

namespace {

// Process ids and window ids do not overlap, so a window passed where a process belongs cannot
// match by chance.
constexpr qint64 ownProcess = 100, target = 200, other = 300;
constexpr quint32 targetWindow = 20, otherTargetWindow = 21;

// One call of PastePlan::step: the plan before it, what is observed at that moment, the expected
// answer and the two flags afterwards. The answer has three states: true means paste now, false
// means keep waiting, and no value means the paste is off.
struct StepCase {
    const char* name;
    PastePlan plan;
    std::optional<qint64> front;
    std::optional<quint32> frontWindow;
    qint64 changeCount;
    bool noModifier;
    bool longEnough;
    std::optional<bool> result;
    bool reached;
    bool interrupted;
};

// A clipboard without a value stands for a copy that has not been made yet. The two flags set up a
// plan that has already seen its target or has already been interrupted.
PastePlan planWith(std::optional<qint64> clipboard, bool reached = false, bool interrupted = false)
{
    return PastePlan{target, ownProcess, targetWindow, clipboard, reached, interrupted};
}

} // namespace

TEST(PastePlan, StepDecidesInOrder)
{
    // The rows fix which check wins when several apply. In clipboardMoved the plan expects count 5
    // and sees 6: the target is in front with its right window, yet reached stays false, so the
    // clipboard is compared before the front application is noted. In notCopiedYet the count 9 has
    // nothing to be compared with, so the plan waits but does record that the target was reached.
    const StepCase cases[] = {
        {"interrupted", planWith(5, true, true), target, targetWindow, 5, true, true, std::nullopt, true, true},
        {"clipboardMoved", planWith(5), target, targetWindow, 6, true, true, std::nullopt, false, true},
        {"noFront", planWith(5), std::nullopt, std::nullopt, 5, true, true, std::nullopt, false, true},
        {"pasteNow", planWith(5), target, targetWindow, 5, true, true, true, true, false},
        {"notCopiedYet", planWith(std::nullopt), target, targetWindow, 9, true, true, false, true, false},
        {"modifierHeld", planWith(5), target, targetWindow, 5, false, true, false, true, false},
        {"notSettled", planWith(5), target, targetWindow, 5, true, false, false, true, false},
        {"otherWindow", planWith(5), target, otherTargetWindow, 5, true, true, std::nullopt, true, true},
        {"noWindow", planWith(5), target, std::nullopt, 5, true, true, std::nullopt, true, true},
        {"ownBeforeTarget", planWith(5), ownProcess, std::nullopt, 5, true, true, false, false, false},
        {"ownAfterTarget", planWith(5, true), ownProcess, std::nullopt, 5, true, true, std::nullopt, true, true},
        {"thirdApp", planWith(5), other, std::nullopt, 5, true, true, std::nullopt, false, true},
    };
    for (const StepCase& c : cases) {
        // step changes the flags of the plan it is called on, so it works on a copy of the const
        // row.
        PastePlan plan = c.plan;
        EXPECT_EQ(plan.step(c.front, c.frontWindow, c.changeCount, c.noModifier, c.longEnough), c.result) << c.name;
        EXPECT_EQ(plan.reached, c.reached) << c.name;
        EXPECT_EQ(plan.interrupted, c.interrupted) << c.name;
    }
}

TEST(PasteTarget, TerminalsAndWindowlessApplicationsGetNoTarget)
{
    fakes::FakePasteTargetSystem system;
    // Processes 300 and 400 own windows whose classes belong to terminals, and 500 has no entry at
    // all, which gives one process for each way to be refused by window.
    system.frontWindows = {{target, targetWindow}, {other, 30}, {400, 40}};
    system.classes = {{targetWindow, {QStringLiteral("gedit"), QStringLiteral("Gedit")}},
                      {30, {QStringLiteral("gnome-terminal-server"), QStringLiteral("Gnome-terminal")}},
                      {40, {QStringLiteral("kitty"), QStringLiteral("kitty")}}};
    const auto app = [](qint64 pid, QString bundle = {}) {
        return platform::RunningApplication{pid, std::move(bundle)};
    };
    const auto taken = shell::PasteTarget::forApplication(app(target), system);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->app.processID, target);
    EXPECT_EQ(taken->window, targetWindow);
    EXPECT_FALSE(shell::PasteTarget::forApplication(std::nullopt, system));
    EXPECT_FALSE(shell::PasteTarget::forApplication(app(other), system));
    EXPECT_FALSE(shell::PasteTarget::forApplication(app(400), system));
    // This window's class is gedit's, which was accepted above, so the refusal comes from the
    // bundle name alone.
    EXPECT_FALSE(shell::PasteTarget::forApplication(app(target, QStringLiteral("org.wezfurlong.wezterm")), system));
    EXPECT_FALSE(shell::PasteTarget::forApplication(app(500), system)) << "no window on screen";
}

// Holds a Paster wired to fakes. Time moves only when a test advances the clock, so statements
// between two advances happen at the same instant.
struct PasterTest : ::testing::Test {
    void SetUp() override
    {
        system.own = ownProcess;
        system.frontWindows = {{target, targetWindow}, {other, 30}, {ownProcess, 10}};
        system.front = ownProcess;
        layout.useUSLetters();
    }
    // Arms for the target while the picker (this program) is in front, then copies the capture.
    void armAndCopy(qint64 capture = 1)
    {
        paster.arm(platform::RunningApplication{target}, targetWindow, capture);
        ASSERT_TRUE(paster.plan);
        // Stores the change count of our own clearing as the one the plan expects. A later foreign
        // change moves the count away from it and ends the plan.
        paster.plan->clipboard = clipboard.clearContents();
    }
    // Advances in small steps; the monotonic time at the first paste.
    std::optional<fakes::FakeClock::Duration> runUntilPaste(fakes::FakeClock::Duration limit)
    {
        const auto end = clock.monotonic() + limit;
        while (clock.monotonic() < end) {
            // The 5 ms step limits how exact the returned time is: a paste may have happened up to
            // 5 ms earlier. A paste still listed from before ends the loop after its first step,
            // so a test that waits for a second one clears the list first.
            clock.advance(5ms);
            if (!system.pastes.empty())
                return clock.monotonic();
        }
        return std::nullopt;
    }
    bool isIdle() const
    {
        // Idle means that nothing is left of an arming: no operation, no plan, nothing pending and
        // no listening for activations.
        return !paster.operation && !paster.plan && !paster.pending && !paster.observesActivations();
    }

    // Members are built in this order and destroyed in reverse, so the fakes exist before the
    // Paster that is given them and outlive it.
    fakes::FakeClock clock;
    fakes::FakeClipboard clipboard;
    fakes::FakePasteTargetSystem system;
    fakes::FakeKeyboardLayout layout;
    Paster paster{system, clipboard, clock, &layout};
};

TEST_F(PasterTest, PastesOnceAfterTheTargetSettled)
{
    armAndCopy();
    clock.advance(50ms);
    const auto back = clock.monotonic();
    system.activate(target);
    const auto pasted = runUntilPaste(2s);
    ASSERT_TRUE(pasted);
    // The first poll after the switch sees it; the paste waits 0.12 s from there.
    EXPECT_GE(*pasted - back, 120ms);
    // The upper bound adds one poll interval, since the switch may fall just after a poll, and the
    // 5 ms step of runUntilPaste.
    EXPECT_LE(*pasted - back, 120ms + Paster::pollInterval + 5ms);
    ASSERT_EQ(system.pastes.size(), 1u);
    EXPECT_EQ(system.pastes[0].keyCode, 9u);
    EXPECT_EQ(system.pastes[0].window, targetWindow);
    EXPECT_TRUE(isIdle());
    // Goes well past the deadline to show that no second paste follows and no timer stays behind.
    clock.advance(3s);
    EXPECT_EQ(system.pastes.size(), 1u);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(PasterTest, AMomentWithNoWindowInFrontIsNotASwitch)
{
    armAndCopy();
    clock.advance(20ms);
    // Between two windows the desktop has none active for a moment, and says nothing of it.
    system.front = std::nullopt;
    clock.advance(60ms);
    // PastePlan::step on its own ends the plan when no application is in front, but the Paster
    // rides out such a gap as long as no activation is announced. Compare the nothingInFront case
    // further down, where the same state is announced and ends it.
    EXPECT_FALSE(isIdle());
    system.activate(target);
    ASSERT_TRUE(runUntilPaste(2s));
    EXPECT_EQ(system.pastes.size(), 1u);

    // Nothing in front until the deadline: nothing is posted.
    armAndCopy(2);
    system.front = std::nullopt;
    clock.advance(2s);
    EXPECT_TRUE(isIdle());
    EXPECT_EQ(system.pastes.size(), 1u);
}

TEST_F(PasterTest, UsesTheKeyThatTypesVOrTheVPosition)
{
    // Key 9 now types k and key 47 types v, so the letter decides and 47 is sent.
    layout.setLetter(9, QStringLiteral("k"));
    layout.setLetter(47, QStringLiteral("v"));
    armAndCopy();
    system.activate(target);
    ASSERT_TRUE(runUntilPaste(1s));
    EXPECT_EQ(system.pastes.back().keyCode, 47u);

    // With a Cyrillic letter on 47 and k still on 9, neither key types v, and the paste falls back
    // to key 9.
    layout.setLetter(47, QStringLiteral("м"));
    system.pastes.clear();
    // The second round needs our own process in front again, because that is where arming starts
    // from.
    system.activate(ownProcess);
    armAndCopy(2);
    system.activate(target);
    ASSERT_TRUE(runUntilPaste(1s));
    EXPECT_EQ(system.pastes.back().keyCode, 9u);
}

TEST_F(PasterTest, WaitsForShiftToBeReleasedUntilTheDeadline)
{
    system.held = true;
    armAndCopy();
    system.activate(target);
    // The 0.12 s of settling is long over by now, so only the held modifier keeps the paste back
    // and its release lets it through within 100 ms.
    clock.advance(600ms);
    EXPECT_TRUE(system.pastes.empty());
    system.held = false;
    ASSERT_TRUE(runUntilPaste(100ms));

    system.activate(ownProcess);
    system.held = true;
    armAndCopy(2);
    system.activate(target);
    // The clock stood still between arming and this line, so 1499 ms plus 1 ms is exactly the 1.5
    // s deadline.
    clock.advance(1499ms);
    EXPECT_FALSE(isIdle());
    clock.advance(1ms);
    EXPECT_TRUE(isIdle()) << "given up at 1.5 s after arming";
    system.held = false;
    clock.advance(1s);
    // The one paste is from the first round; letting go after the deadline does not revive the
    // second.
    EXPECT_EQ(system.pastes.size(), 1u);
}

TEST_F(PasterTest, GivesUpWhenSomethingElseComesFirst)
{
    // Each meanwhile runs right after arming and copying, and has to end the plan by itself.
    struct Case {
        const char* name;
        std::function<void(PasterTest&)> meanwhile;
    } cases[] = {
        {"anotherApplication",
         [](PasterTest& t) {
             t.system.activate(other);
             t.system.activate(target);
         }},
        {"anotherApplicationUnseenByPolls",
         [](PasterTest& t) {
             // Only the notice tells: the polls never see the other application.
             Q_EMIT t.system.applicationActivated(other);
             t.system.activate(target);
         }},
        {"anotherWindowOfTheTarget",
         [](PasterTest& t) {
             // The window is swapped before the target comes forward, so the right process shows
             // up with window 21 where the plan expects 20.
             t.system.frontWindows[target] = otherTargetWindow;
             t.system.activate(target);
         }},
        {"clipboardTakenByAnother",
         [](PasterTest& t) {
             t.system.activate(target);
             t.clipboard.foreignChange();
         }},
        {"nothingInFront", [](PasterTest& t) { t.system.activate(std::nullopt); }},
        {"backToUsAfterTheTarget",
         [](PasterTest& t) {
             t.system.activate(target);
             // The target has to be seen in front first. Our own process in front is normal before
             // that and means waiting; after it, it means that the user has left the target.
             t.clock.advance(30ms);
             t.system.held = true;
             t.clock.advance(30ms);
             t.system.activate(ownProcess);
         }},
    };
    for (const Case& c : cases) {
        // The cases share one fixture, so front application, window and modifier are put back
        // before each round.
        system.activate(ownProcess);
        system.frontWindows[target] = targetWindow;
        system.held = false;
        armAndCopy();
        c.meanwhile(*this);
        system.held = false;
        // At most 100 ms have passed since arming, far below the deadline, so being idle here
        // comes from the interruption and not from time running out.
        clock.advance(40ms);
        EXPECT_TRUE(isIdle()) << c.name;
        system.frontWindows[target] = targetWindow;
        // Brings back everything a paste would need, to show that a plan once given up stays given
        // up.
        system.activate(target);
        clock.advance(2s);
        EXPECT_TRUE(system.pastes.empty()) << c.name;
    }
}

TEST_F(PasterTest, ArmedOverAThirdApplicationGivesUpAtOnce)
{
    system.front = other;
    paster.arm(platform::RunningApplication{target}, targetWindow, 1);
    // Checked without advancing the clock: arm itself must refuse, not a later poll.
    EXPECT_TRUE(isIdle());
    EXPECT_EQ(clock.pendingTimers(), 0);

    system.terminated.insert(target);
    system.front = ownProcess;
    paster.arm(platform::RunningApplication{target}, targetWindow, 2);
    EXPECT_TRUE(isIdle()) << "the target is gone";
    paster.arm(std::nullopt, targetWindow, 3);
    EXPECT_TRUE(isIdle());
}

TEST_F(PasterTest, WithoutTheCopyTheDeadlineEndsIt)
{
    paster.arm(platform::RunningApplication{target}, targetWindow, 1);
    // The target is in front with the right window, but the plan never gets a change count, so
    // each poll only waits.
    system.activate(target);
    clock.advance(1499ms);
    EXPECT_TRUE(paster.plan);
    clock.advance(1ms);
    EXPECT_TRUE(isIdle());
    EXPECT_TRUE(system.pastes.empty());
}

TEST_F(PasterTest, CancelledWhileWaitingPostsNothing)
{
    armAndCopy();
    clock.advance(60ms);
    // Cancelling clears the state at once, without a poll in between.
    paster.cancel();
    EXPECT_TRUE(isIdle());
    system.activate(target);
    clock.advance(2s);
    EXPECT_TRUE(system.pastes.empty());
    EXPECT_EQ(clock.pendingTimers(), 0);

    // A reset from outside lets the loop end at its next poll.
    armAndCopy(2);
    paster.reset();
    clock.advance(2s);
    EXPECT_TRUE(system.pastes.empty());
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(PasterTest, ASecondArmingOwnsThePaster)
{
    armAndCopy(1);
    clock.advance(30ms);
    armAndCopy(2);
    // operation carries the capture number of the latest arming, which is how the two rounds are
    // told apart.
    EXPECT_EQ(paster.operation, 2);
    clock.advance(40ms); // the first loop wakes, finds itself cancelled and leaves the second alone
    EXPECT_EQ(paster.operation, 2);
    ASSERT_TRUE(paster.plan);
    system.activate(target);
    ASSERT_TRUE(runUntilPaste(1s));
    clock.advance(2s);
    EXPECT_EQ(system.pastes.size(), 1u);
}

TEST_F(PasterTest, NothingIsPostedWithoutPermissionOrTarget)
{
    system.postingAllowed = false;
    armAndCopy();
    system.activate(target);
    clock.advance(2s);
    EXPECT_TRUE(system.pastes.empty());
    EXPECT_TRUE(isIdle());

    system.postingAllowed = true;
    system.activate(ownProcess);
    armAndCopy(2);
    system.activate(target);
    // 100 ms is less than the 0.12 s of settling, so the target ends before its paste is due.
    clock.advance(100ms);
    system.terminated.insert(target);
    clock.advance(2s);
    EXPECT_TRUE(system.pastes.empty());
    EXPECT_TRUE(isIdle());
}

TEST(PasteAccess, FollowsTheSystem)
{
    fakes::FakePasteTargetSystem system;
    system.postingAllowed = false;
    prefs::PasteAccess access(system);
    EXPECT_FALSE(access.allowed());
    QSignalSpy spy(&access, &prefs::PasteAccess::allowedChanged);
    system.postingAllowed = true;
    // The changed permission is picked up by refresh, which signals the change once.
    access.refresh();
    EXPECT_TRUE(access.allowed());
    EXPECT_EQ(spy.count(), 1);
}
