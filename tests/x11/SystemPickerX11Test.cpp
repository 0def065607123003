/*
 * These tests drive SystemCapturePicker with xdotool input on a live X server. The fixture opens
 * the real system services with settings in a temporary folder, starts a client program with one
 * coloured window, and keeps a separate connection as a probe. A test presents the picker, waits
 * until the probe finds the pointer taken, sends a click or key, and examines the outcome
 * collected by the callback. The probe is then used to check that pointer and keyboard were let
 * go.
 */
#include "capture/CaptureEngine.h"
#include "platform/system/SystemServices.h"
#include "platform/x11/XConnection.h"
#include "screenaccess/SystemCapturePicker.h"
#include "support/BuildPaths.h"
#include "x11support/SharedXServer.h"
#include "x11support/TestClient.h"
#include "x11support/X11Helpers.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using screenaccess::SystemCapturePicker;
using testsupport::eventually;

namespace {

// False both when the command fails and when rc was never set.
bool xdotool(const QStringList& args)
{
    int rc = -1;
    testsupport::sharedXServer->run(QStringLiteral("xdotool"), args, &rc);
    return rc == 0;
}

// Whether another client could take the pointer, or the keyboard, now.
bool pointerFree(platform::x11::Connection& c)
{
    // Tries a real grab and drops it at once: the server refuses while another client holds the
    // pointer. It must therefore be asked on a connection other than the holder's, since a client
    // may grab again what it already holds.
    auto pointer = platform::x11::takeReply<xcb_grab_pointer_reply>(
        c.get(), xcb_grab_pointer(c.get(), 0, c.root(), 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                                  XCB_CURRENT_TIME));
    // Harmless when the grab was refused, because it releases only this client's own grab. The
    // sync after it makes sure the server has let go before another connection tries.
    xcb_ungrab_pointer(c.get(), XCB_CURRENT_TIME);
    c.sync();
    return pointer && pointer->status == XCB_GRAB_STATUS_SUCCESS;
}

// The same trial for the keyboard; no reply counts as not free.
bool keyboardFree(platform::x11::Connection& c)
{
    auto keyboard = platform::x11::takeReply<xcb_grab_keyboard_reply>(
        c.get(), xcb_grab_keyboard(c.get(), 0, c.root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    xcb_ungrab_keyboard(c.get(), XCB_CURRENT_TIME);
    c.sync();
    return keyboard && keyboard->status == XCB_GRAB_STATUS_SUCCESS;
}

class SystemPickerX11 : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The settings file lies in the temporary folder, so the test neither reads nor changes
        // the user's own.
        auto opened = platform::SystemServices::open(
            {.defaultsFile = folder.filePath(QStringLiteral("settings.json"))});
        ASSERT_TRUE(opened) << opened.error().toStdString();
        system = std::move(opened).value();
        engine = std::make_unique<capture::CaptureEngine>(system->services().screen);
        picker = std::make_unique<SystemCapturePicker>(system->services(), *engine);
        probe = platform::x11::Connection::open();
        ASSERT_TRUE(client.start(testsupport::testClientProgram(), testsupport::sharedXServer->display()));
        // The tests below rely on these numbers: the window covers x 300 to 619 and y 200 to 439
        // in one colour.
        window = client.open(QStringLiteral("open target 300 200 320 240 #ff3366 title=Pick me"));
        ASSERT_NE(window, 0u);
    }

    // Presents, and waits until the picker holds the pointer.
    void present()
    {
        // Outcomes are collected in a list, not a single slot, so that a second call of the
        // callback would show.
        picker->present([this](SystemCapturePicker::Outcome o) { outcomes.push_back(std::move(o)); });
        // Input sent before the picker holds the pointer would go to the window below instead.
        ASSERT_TRUE(eventually([&] { return !pointerFree(*probe); }));
    }

    // Waits for the outcome and returns its frame, or null unless there is exactly one outcome and
    // it is a capture. The text of a failure is added to the test's report. The pointer leads into
    // outcomes, so it is valid only until that list changes.
    const capture::CapturedFrame* frame()
    {
        EXPECT_TRUE(eventually([&] { return !outcomes.empty(); }, 10000));
        if (outcomes.size() != 1)
            return nullptr;
        if (auto* failed = std::get_if<SystemCapturePicker::Failed>(&outcomes.front()))
            ADD_FAILURE() << failed->error.description().toStdString();
        auto* captured = std::get_if<SystemCapturePicker::Captured>(&outcomes.front());
        return captured ? &captured->frame : nullptr;
    }

    QTemporaryDir folder;
    // The engine and picker are built on the services, and the picker on the engine, so this order
    // destroys each before what it uses.
    std::unique_ptr<platform::SystemServices> system;
    std::unique_ptr<capture::CaptureEngine> engine;
    std::unique_ptr<SystemCapturePicker> picker;
    std::unique_ptr<platform::x11::Connection> probe;
    testsupport::TestClient client;
    quint32 window = 0;
    std::vector<SystemCapturePicker::Outcome> outcomes;
};

} // namespace

TEST_F(SystemPickerX11, AClickOnAWindowGivesItsPictureThroughAWindowOfOurs)
{
    // One of ours over the middle of it: the click goes through ours to the window below.
    testsupport::SolidWidget ours(Qt::green, true);
    // Covers x 420 to 499 and y 280 to 359, so the click at 450, 310 lands on it and also within
    // the client's window.
    ours.setGeometry(420, 280, 80, 80);
    ours.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ours));

    present();
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("450"), QStringLiteral("310"),
                         QStringLiteral("click"), QStringLiteral("1")}));
    const capture::CapturedFrame* shot = frame();
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->image.size(), QSize(320, 240));
    // Pixel 10, 10 of the picture is 310, 210 on the screen, clear of our own window.
    EXPECT_EQ(shot->image.pixelColor(10, 10).rgb(), QColor(0xff, 0x33, 0x66).rgb());
    EXPECT_EQ(shot->source.title, QStringLiteral("Pick me"));
    EXPECT_EQ(shot->source.detail, QStringLiteral("quillbox_test_client"));
    EXPECT_EQ(shot->source.kind, capture::CaptureSource::Kind::window);
    EXPECT_TRUE(shot->source.systemSelected);
    EXPECT_TRUE(pointerFree(*probe));
    EXPECT_TRUE(keyboardFree(*probe));
}

TEST_F(SystemPickerX11, AClickOnTheBareDesktopGivesTheDisplay)
{
    present();
    // On the 1920 by 1080 screen but beyond the client's window, which ends at 619, 439.
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("1800"), QStringLiteral("1000"),
                         QStringLiteral("click"), QStringLiteral("1")}));
    const capture::CapturedFrame* shot = frame();
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->image.size(), QSize(1920, 1080));
    EXPECT_EQ(shot->source.kind, capture::CaptureSource::Kind::display);
    EXPECT_EQ(shot->source.title, QStringLiteral("Selected display"));
    // The client's window is part of the display's picture.
    EXPECT_EQ(shot->image.pixelColor(310, 210).rgb(), QColor(0xff, 0x33, 0x66).rgb());
}

TEST_F(SystemPickerX11, EscapeOrTheRightButtonCancelsAndLetsGoOfPointerAndKeyboard)
{
    for (const QStringList& cancel :
         {QStringList{QStringLiteral("key"), QStringLiteral("Escape")},
          QStringList{QStringLiteral("mousemove"), QStringLiteral("450"), QStringLiteral("310"),
                      QStringLiteral("click"), QStringLiteral("3")}}) {
        SCOPED_TRACE(cancel.join(QLatin1Char(' ')).toStdString());
        outcomes.clear();
        picker = std::make_unique<SystemCapturePicker>(system->services(), *engine);
        // With --sync the command returns once the window is active, so it is the one that would
        // receive the keys if the picker let them through.
        ASSERT_TRUE(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)}));
        // Key reports are read while a command waits for its answer; any command will do.
        const auto typed = [&](const char* key) {
            client.command(QStringLiteral("ping"));
            return client.keyReports().filter(QStringLiteral("key %1 ").arg(QLatin1String(key))).size();
        };
        const auto typedA = [&] { return typed("A"); };
        // Taken as a baseline, so that an A reported in the first round is not mistaken for this
        // round's.
        const qsizetype before = typedA();
        present();
        // Keys typed while picking reach nobody but the picker, not even the focused window.
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("b")}));
        ASSERT_TRUE(xdotool(cancel));
        ASSERT_TRUE(eventually([&] { return !outcomes.empty(); }));
        EXPECT_TRUE(std::holds_alternative<SystemCapturePicker::Cancelled>(outcomes.front()));
        EXPECT_TRUE(pointerFree(*probe));
        EXPECT_TRUE(keyboardFree(*probe));

        // This key must reach the client again, which shows that the keyboard was released. It is
        // typed after the b, so once it is reported, a b that had slipped through would have been
        // reported as well.
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("a")}));
        ASSERT_TRUE(eventually([&] { return typedA() > before; }));
        EXPECT_EQ(typed("B"), 0);
        // Checked after the extra key, so a second outcome following the cancellation would be
        // caught.
        EXPECT_EQ(outcomes.size(), 1u);
    }
}

TEST_F(SystemPickerX11, APointerOrKeyboardHeldByAnotherProgramIsAFailureToStartThatHoldsNothing)
{
    for (const char* held : {"pointer", "keyboard"}) {
        SCOPED_TRACE(held);
        outcomes.clear();
        picker = std::make_unique<SystemCapturePicker>(system->services(), *engine);
        // A grab lasts only as long as its connection, so this object must live until the picker
        // has answered.
        auto other = platform::x11::Connection::open();
        xcb_connection_t* c = other->get();
        // takeReply waits for the server's answer, so the request has been dealt with before the
        // picker starts.
        if (QLatin1String(held) == QLatin1String("pointer"))
            platform::x11::takeReply<xcb_grab_pointer_reply>(
                c, xcb_grab_pointer(c, 0, other->root(), 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                                    XCB_NONE, XCB_CURRENT_TIME));
        else
            platform::x11::takeReply<xcb_grab_keyboard_reply>(
                c, xcb_grab_keyboard(c, 0, other->root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));

        picker->present([this](SystemCapturePicker::Outcome o) { outcomes.push_back(std::move(o)); });
        ASSERT_TRUE(eventually([&] { return !outcomes.empty(); }));
        auto* failed = std::get_if<SystemCapturePicker::Failed>(&outcomes.front());
        ASSERT_NE(failed, nullptr);
        // The loop's word is also the word in the message, so each round checks that the picker
        // names the right device.
        EXPECT_EQ(
            failed->error.description(),
            QStringLiteral("Another program is holding the %1. Try again when it lets go.").arg(QLatin1String(held)));
        // Closing the connection ends its grab. What the probe could still find taken would then
        // be held by the picker.
        other.reset();
        // Whatever was taken before the refusal is given back.
        EXPECT_TRUE(pointerFree(*probe));
        EXPECT_TRUE(keyboardFree(*probe));
    }
}
