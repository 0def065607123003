/*
 * These tests run shell::Paster against a live X server and window manager and look at what a
 * separate X client receives. The fixture puts a picker window in front of a target window;
 * armAndCopy aims the paster at the target, and a test then activates the target, or waits too
 * long, or changes the keyboard first. Once the paster is idle, the key presses recorded by the
 * target show whether a paste was posted. The clipboard is a fake, so only the keystroke is under
 * test.
 */
#include "KeyboardX11Stack.h"
#include "PasteTestClient.h"
#include "fakes/FakeClipboard.h"
#include "look/KeyFace.h"
#include "platform/x11/X11PasteTargetSystem.h"
#include "shell/PasteTarget.h"
#include "shell/Paster.h"

#include <QProcess>

#include <unistd.h>

namespace {

// Goes through the layout's keycodeFor before it is compared with recorded events, which carry X
// keycodes.
constexpr quint32 keyV = 9;

// Both windows are made by this process, but the target claims the process ID of a sleeping helper
// and the picker claims ours. That is how the system under test sees two applications.
struct PasteX11 : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(stack.isReady());
        requests = platform::x11::Connection::open();
        ASSERT_TRUE(requests);
        system = std::make_unique<platform::x11::X11PasteTargetSystem>(*stack.events, *requests, *stack.layout);
        paster = std::make_unique<shell::Paster>(*system, clipboard, stack.clock, stack.layout.get());
        // The target runs as a process of its own.
        helper.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        ASSERT_TRUE(helper.waitForStarted());
        const QByteArray display = testsupport::sharedXServer->display().toLatin1();
        target = std::make_unique<PasteTestClient>(display, helper.processId(), "gedit", "Gedit");
        picker = std::make_unique<PasteTestClient>(display, getpid(), "quillbox", "Quillbox");
        ASSERT_TRUE(target->isConnected() && picker->isConnected());
        ASSERT_TRUE(activate(*picker));
    }
    void TearDown() override
    {
        helper.kill();
        // Waits for the end so that the QProcess is not destroyed while its child still runs.
        helper.waitForFinished();
    }
    // Repeats the request until the system under test itself reports the window as active, since a
    // window manager may act late on one.
    bool activate(const PasteTestClient& client)
    {
        const auto id = QString::number(client.window());
        return QTest::qWaitFor(
            [&] {
                if (system->activeWindow() == client.window())
                    return true;
                KeyboardX11Stack::run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), id});
                return system->activeWindow() == client.window();
            },
            5000);
    }
    // Arms for the target while the picker is in front, then copies the capture.
    void armAndCopy(qint64 capture = 1)
    {
        // The window is found from the process ID alone, while the picker is active.
        const auto pasteTarget = shell::PasteTarget::forApplication(platform::RunningApplication{helper.processId()},
                                                                    *system);
        ASSERT_TRUE(pasteTarget);
        ASSERT_EQ(pasteTarget->window, target->window());
        paster->arm(pasteTarget->app, pasteTarget->window, capture);
        ASSERT_TRUE(paster->plan);
        paster->plan->clipboard = clipboard.clearContents();
        // Forgets earlier activations, so that activeSince gives the one that follows the arming.
        target->resetRecords();
    }
    bool waitUntilIdle()
    {
        // Idle means that the operation is over, whether it pasted or gave up; the target's
        // records tell which.
        return QTest::qWaitFor([&] { return !paster->operation; }, 5000);
    }
    std::vector<PasteTestClient::Key> presses(xcb_keycode_t keycode)
    {
        // Without the drain, a key still on its way would look like no key at all.
        EXPECT_TRUE(target->drain());
        std::vector<PasteTestClient::Key> out;
        for (const auto& key : target->keys())
            if (key.press && key.keycode == keycode)
                out.push_back(key);
        return out;
    }

    KeyboardX11Stack stack;
    std::unique_ptr<platform::x11::Connection> requests;
    std::unique_ptr<platform::x11::X11PasteTargetSystem> system;
    fakes::FakeClipboard clipboard;
    std::unique_ptr<shell::Paster> paster;
    QProcess helper;
    std::unique_ptr<PasteTestClient> target;
    std::unique_ptr<PasteTestClient> picker;
};

} // namespace

TEST_F(PasteX11, OneCtrlVReachesTheTargetOnceItSettled)
{
    EXPECT_EQ(system->frontProcessID(), getpid());
    armAndCopy();
    ASSERT_TRUE(activate(*target));
    ASSERT_TRUE(waitUntilIdle());
    const auto v = presses(stack.layout->keycodeFor(keyV));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_TRUE(v[0].state & XCB_MOD_MASK_CONTROL);
    // Neither Shift, Mod1 nor Mod4 may be down, or the target would get a different shortcut.
    EXPECT_FALSE(v[0].state & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_1 | XCB_MOD_MASK_4));
    const auto since = target->activeSince();
    ASSERT_TRUE(since);
    // Both times are server milliseconds, so delays in this process do not count. Active at 1000
    // and pressed at 1120 passes; 1119 fails. A press before the activation wraps to a huge
    // unsigned number, which passes here and fails the upper bound below.
    EXPECT_GE(v[0].time - *since, 120u) << "posted " << v[0].time - *since << " ms after the target came to the front";
    EXPECT_LT(v[0].time - *since, 1500u);
}

TEST_F(PasteX11, NothingWhileShiftIsHeld)
{
    ASSERT_TRUE(KeyboardX11Stack::run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("shift")}));
    armAndCopy();
    ASSERT_TRUE(activate(*target));
    // Kept in a variable so that Shift is released before a timeout can end the test; the server
    // is shared.
    const bool idle = waitUntilIdle();
    ASSERT_TRUE(KeyboardX11Stack::run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("shift")}));
    ASSERT_TRUE(idle);
    EXPECT_TRUE(presses(stack.layout->keycodeFor(keyV)).empty());
}

TEST_F(PasteX11, NothingAfterTheDeadline)
{
    armAndCopy();
    ASSERT_TRUE(waitUntilIdle()); // the picker stayed in front for 1.5 s
    // The target comes to the front only after the operation has ended, so a late activation must
    // not revive it.
    ASSERT_TRUE(activate(*target));
    EXPECT_TRUE(presses(stack.layout->keycodeFor(keyV)).empty());
}

TEST_F(PasteX11, UnderACyrillicLayoutThePasteUsesTheVKey)
{
    USLayoutAtEnd restore(stack);
    // Read before the switch, so the expectation does not depend on what keycodeFor answers under
    // the new layout.
    const xcb_keycode_t vKey = stack.layout->keycodeFor(keyV);
    ASSERT_TRUE(KeyboardX11Stack::run(QStringLiteral("setxkbmap"), {QStringLiteral("ru")}));
    // setxkbmap changes the server; this waits until our layout object has noticed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return look::isNonASCIIInputSource(stack.layout.get()); }, 5000));
    armAndCopy();
    ASSERT_TRUE(activate(*target));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(presses(vKey).size(), 1u);
}

TEST_F(PasteX11, TerminalsAreNeverTargets)
{
    QProcess terminalProcess;
    terminalProcess.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(terminalProcess.waitForStarted());
    PasteTestClient terminal(testsupport::sharedXServer->display().toLatin1(), terminalProcess.processId(), "xterm",
                             "XTerm");
    ASSERT_TRUE(activate(terminal));
    // This check and the next show that the window and its class are found, so the refusal below
    // is not due to a missing window.
    EXPECT_EQ(system->frontWindowNumber(terminalProcess.processId()), terminal.window());
    EXPECT_EQ(system->windowClass(terminal.window()), (QStringList{QStringLiteral("xterm"), QStringLiteral("XTerm")}));
    EXPECT_FALSE(shell::PasteTarget::forApplication(platform::RunningApplication{terminalProcess.processId()}, *system));
    terminalProcess.kill();
    terminalProcess.waitForFinished();
}

TEST_F(PasteX11, AProcessIDBeyondTheSystemsRangeIsNotRunning)
{
    // _NET_WM_PID is any 32-bit value a client writes; as a pid_t 0xFFFFFFFF is -1, "every process".
    EXPECT_TRUE(system->isRunning(getpid()));
    // The second value keeps our own process ID in its low 32 bits: for 4242 it is 4294971538. A
    // check that narrowed it first would find this running process.
    for (qint64 pid : {qint64(0xFFFFFFFFu), (qint64(1) << 32) + getpid()})
        EXPECT_FALSE(system->isRunning(pid)) << pid;
}
