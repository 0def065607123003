#include "KeyboardX11Stack.h"
#include "fakes/FakeDefaults.h"
#include "platform/x11/X11GlobalHotKeys.h"
#include "prefs/HotKeys.h"
#include "x11support/X11Helpers.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

using prefs::HotKeys;
using Action = HotKeys::Action;

namespace {

constexpr quint32 keyR = 15, keyW = 13, keyS = 1, keyCtrl = 59, keyAlt = 58, keyShift = 56;

struct HotKeysX11 : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(stack.isReady());
        system = std::make_unique<platform::x11::X11GlobalHotKeys>(*stack.events, *stack.layout);
        hotKeys = std::make_unique<HotKeys>(defaults, *system, *stack.layout);
        hotKeys->onPress = [this](Action action, quint32 time) {
            ++presses[action];
            lastTime = time;
        };
        // Every press of R's key that reaches our connection, repeats included.
        const xcb_keycode_t r = stack.layout->keycodeFor(keyR);
        listener = stack.events->addListener([this, r](const xcb_generic_event_t* e) {
            if ((e->response_type & 0x7f) == XCB_KEY_PRESS
                && reinterpret_cast<const xcb_key_press_event_t*>(e)->detail == r)
                ++rawPressesOfR;
        });
    }
    void TearDown() override
    {
        if (stack.events)
            stack.events->removeListener(listener);
        if (hotKeys)
            hotKeys->stop();
    }
    bool xdotool(const QStringList& args) { return KeyboardX11Stack::run(QStringLiteral("xdotool"), args); }
    // A press of Ctrl+Alt+W that arrives proves that every earlier key event was handled.
    void barrier()
    {
        const int before = presses[Action::chooser];
        stack.tap({keyCtrl, keyAlt, keyW});
        ASSERT_TRUE(QTest::qWaitFor([&] { return presses[Action::chooser] == before + 1; }, 5000));
    }

    // Ctrl, Alt and R pressed in turn, or let go in the opposite order.
    void holdCtrlAltR(bool down)
    {
        std::vector<xcb_keycode_t> keys = {stack.layout->keycodeFor(keyCtrl), stack.layout->keycodeFor(keyAlt),
                                           stack.layout->keycodeFor(keyR)};
        if (!down)
            std::reverse(keys.begin(), keys.end());
        for (const xcb_keycode_t key : keys)
            stack.fakeKey(down, key);
    }

    KeyboardX11Stack stack;
    fakes::FakeDefaults defaults;
    std::unique_ptr<platform::x11::X11GlobalHotKeys> system;
    std::unique_ptr<HotKeys> hotKeys;
    std::map<Action, int> presses;
    quint32 lastTime = 0;
    int listener = -1;
    std::atomic<int> rawPressesOfR{0};
};

} // namespace

TEST_F(HotKeysX11, CtrlAltRReachesRepeatCaptureOnce)
{
    ASSERT_TRUE(hotKeys->start());
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+r")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return presses[Action::repeatCapture] == 1; }, 5000));
    EXPECT_NE(lastTime, 0u) << "the key event's time comes along";
    barrier();
    EXPECT_EQ(presses[Action::repeatCapture], 1);

    // With Num Lock on, the same combination still arrives.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")}));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+r")}));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return presses[Action::repeatCapture] == 2; }, 5000));
}

namespace {

// Caps Lock and Num Lock as the server reports them.
struct Locks {
    bool caps = false, num = false;
    bool operator==(const Locks&) const = default;
};
Locks locksOn()
{
    const QByteArray q = testsupport::sharedXServer->run(QStringLiteral("xset"), {QStringLiteral("q")});
    const auto on = [&](const char* name) {
        const qsizetype at = q.indexOf(name);
        return at >= 0 && q.mid(at + qsizetype(strlen(name))).trimmed().startsWith("on");
    };
    return {on("Caps Lock:"), on("Num Lock:")};
}
// Turns the locks to `wanted` with their own keys, as a user does; whether the server has them so.
bool setLocks(const Locks& wanted)
{
    const Locks now = locksOn();
    if (now.caps != wanted.caps
        && !KeyboardX11Stack::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Caps_Lock")}))
        return false;
    if (now.num != wanted.num
        && !KeyboardX11Stack::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Num_Lock")}))
        return false;
    return QTest::qWaitFor([&] { return locksOn() == wanted; }, 5000);
}

// Gives the focus to a window, again while the window manager has yet to let it.
bool focusOn(platform::x11::Connection& c, xcb_window_t window)
{
    return QTest::qWaitFor(
        [&] {
            // The window manager may yet move the focus for a focused window that went before (an
            // earlier case's, or a window of this one), after we gave it.
            if (!testsupport::windowManagerCaughtUp())
                return false;
            xcb_set_input_focus(c.get(), XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
            platform::x11::Reply<xcb_get_input_focus_reply_t> f(
                xcb_get_input_focus_reply(c.get(), xcb_get_input_focus(c.get()), nullptr));
            return f && f->focus == window;
        },
        5000);
}

// A window of another client with the keyboard focus, counting the presses of one key it receives
// (the modifiers and locks, which nobody grabs, reach it as they should).
struct FocusedClient {
    explicit FocusedClient(xcb_keycode_t key) : key(key), c(platform::x11::Connection::open())
    {
        xcb_connection_t* x = c->get();
        window = xcb_generate_id(x);
        const uint32_t values[] = {c->screen()->white_pixel, XCB_EVENT_MASK_KEY_PRESS};
        xcb_create_window(x, XCB_COPY_FROM_PARENT, window, c->root(), 300, 300, 200, 120, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                          values);
        xcb_map_window(x, window);
        c->sync();
    }
    ~FocusedClient()
    {
        xcb_destroy_window(c->get(), window);
        c->sync();
    }
    bool focus() { return focusOn(*c, window); }
    // Presses received so far; the round trip brings every event the server sent before it.
    int presses()
    {
        c->sync();
        while (xcb_generic_event_t* e = xcb_poll_for_event(c->get())) {
            received += (e->response_type & 0x7f) == XCB_KEY_PRESS
                        && reinterpret_cast<const xcb_key_press_event_t*>(e)->detail == key;
            std::free(e);
        }
        return received;
    }
    xcb_keycode_t key;
    std::unique_ptr<platform::x11::Connection> c;
    xcb_window_t window = 0;
    int received = 0;
};

} // namespace

// The grab holds every lock state: the press is ours and the application in front gets no key. (The
// raw-key reading alone would still tell of the press while the key went to that application.)
TEST_F(HotKeysX11, EveryLockStateIsGrabbedAndTheKeyNeverReachesTheFocusedClient)
{
    ASSERT_TRUE(hotKeys->start());
    FocusedClient client(stack.layout->keycodeFor(keyR));
    ASSERT_TRUE(client.focus());
    struct Restore {
        ~Restore() { EXPECT_TRUE(setLocks({})); }
    } restore;
    int expected = 0;
    for (const Locks locks : {Locks{false, false}, Locks{false, true}, Locks{true, false}, Locks{true, true}}) {
        const std::string name = std::string(locks.caps ? "Caps Lock " : "") + (locks.num ? "Num Lock " : "") + "on";
        ASSERT_TRUE(setLocks(locks)) << name;
        const int before = client.presses();
        stack.tap({keyCtrl, keyAlt, keyR});
        ++expected;
        ASSERT_TRUE(QTest::qWaitFor([&] { return presses[Action::repeatCapture] == expected; }, 5000)) << name;
        barrier();
        EXPECT_EQ(rawPressesOfR, expected) << name << ": the press came through our grab";
        EXPECT_EQ(client.presses(), before) << name << ": the focused client received R";
    }
}

TEST_F(HotKeysX11, AHeldCombinationIsOnePress)
{
    ASSERT_TRUE(hotKeys->start());
    ASSERT_TRUE(KeyboardX11Stack::run(QStringLiteral("xset"), {QStringLiteral("r"), QStringLiteral("rate"),
                                                               QStringLiteral("200"), QStringLiteral("40")}));
    stack.fakeKey(true, stack.layout->keycodeFor(keyCtrl));
    stack.fakeKey(true, stack.layout->keycodeFor(keyAlt));
    stack.fakeKey(true, stack.layout->keycodeFor(keyR));
    const bool repeated = QTest::qWaitFor([&] { return rawPressesOfR >= 4; }, 5000);
    stack.fakeKey(false, stack.layout->keycodeFor(keyR));
    stack.fakeKey(false, stack.layout->keycodeFor(keyAlt));
    stack.fakeKey(false, stack.layout->keycodeFor(keyCtrl));
    KeyboardX11Stack::run(QStringLiteral("xset"), {QStringLiteral("r"), QStringLiteral("rate")});
    ASSERT_TRUE(repeated) << "the server repeated the held key " << rawPressesOfR << " times";
    barrier();
    EXPECT_EQ(presses[Action::repeatCapture], 1);

    // Pressed again after the release: a new press.
    stack.tap({keyCtrl, keyAlt, keyR});
    ASSERT_TRUE(QTest::qWaitFor([&] { return presses[Action::repeatCapture] == 2; }, 5000));
}

TEST_F(HotKeysX11, NothingFiresWhileRecording)
{
    ASSERT_TRUE(hotKeys->start());
    const auto recorder = HotKeys::Recorder::settings(Action::chooser);
    hotKeys->beginRecording(recorder);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+r")}));
    hotKeys->endRecording(recorder);
    barrier();
    EXPECT_EQ(presses[Action::repeatCapture], 0);
    EXPECT_EQ(rawPressesOfR, 0) << "the combination was not grabbed while recording";
}

TEST_F(HotKeysX11, ACombinationHeldByAnotherClientIsAConflict)
{
    // Another client takes Ctrl+Super+S first (without lock variants).
    auto other = platform::x11::Connection::open();
    ASSERT_TRUE(other);
    const xcb_keycode_t s = stack.layout->keycodeFor(keyS);
    const uint16_t ctrlSuper = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_4;
    ASSERT_FALSE(other->checkFailed(
        xcb_grab_key_checked(other->get(), 0, other->root(), ctrlSuper, s, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));

    EXPECT_FALSE(hotKeys->start());
    EXPECT_FALSE(hotKeys->bindings().contains(Action::captureFront));
    EXPECT_EQ(hotKeys->bindings().size(), 3u);
    auto again = hotKeys->setShortcut(HotKeys::defaultShortcut(Action::captureFront), Action::captureFront);
    ASSERT_FALSE(again);
    EXPECT_EQ(HotKeys::description(again.error()),
              QStringLiteral("That shortcut is unavailable. Choose another combination."));

    // The lock variants we did get were given back: a third client can take one.
    auto third = platform::x11::Connection::open();
    EXPECT_FALSE(third->checkFailed(xcb_grab_key_checked(third->get(), 0, third->root(), ctrlSuper | XCB_MOD_MASK_LOCK,
                                                         s, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    third.reset();
    other.reset();
    other = platform::x11::Connection::open();
    other->sync();
    ASSERT_TRUE(hotKeys->setShortcut(HotKeys::defaultShortcut(Action::captureFront), Action::captureFront));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+super+s")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return presses[Action::captureFront] == 1; }, 5000));
}

TEST_F(HotKeysX11, ShortcutsStayOnTheirKeysUnderACyrillicLayout)
{
    USLayoutAtEnd restore(stack);
    ASSERT_TRUE(hotKeys->start());
    const xcb_keycode_t rKey = stack.layout->keycodeFor(keyR);
    ASSERT_TRUE(KeyboardX11Stack::run(QStringLiteral("setxkbmap"), {QStringLiteral("ru")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return look::isNonASCIIInputSource(stack.layout.get()); }, 5000));
    EXPECT_EQ(stack.layout->keycodeFor(keyR), rKey);
    stack.tap({keyCtrl, keyAlt, keyR});
    ASSERT_TRUE(QTest::qWaitFor([&] { return presses[Action::repeatCapture] == 1; }, 5000));
}

namespace {

// Another client holding the whole keyboard, as an open GTK or Qt menu does.
struct ActiveKeyboardGrab {
    ActiveKeyboardGrab() : connection(platform::x11::Connection::open())
    {
        xcb_connection_t* c = connection->get();
        platform::x11::Reply<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(
            c, xcb_grab_keyboard(c, 0, connection->root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr));
        held = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    }
    // Presses of `keycode` that this client received so far.
    int pressesOf(xcb_keycode_t keycode)
    {
        while (xcb_generic_event_t* e = xcb_poll_for_event(connection->get())) {
            if ((e->response_type & 0x7f) == XCB_KEY_PRESS
                && reinterpret_cast<xcb_key_press_event_t*>(e)->detail == keycode)
                ++presses;
            std::free(e);
        }
        return presses;
    }
    std::unique_ptr<platform::x11::Connection> connection;
    int presses = 0;
    bool held = false;
};

} // namespace

TEST_F(HotKeysX11, AShortcutArrivesWhileAnotherClientHoldsTheKeyboardAndOnlyWithItsModifiers)
{
    ASSERT_TRUE(hotKeys->start());
    auto grab = std::make_unique<ActiveKeyboardGrab>();
    ASSERT_TRUE(grab->held);

    // The modifiers come from the keyboard's state: R alone, or with one modifier more, is no press.
    stack.tap({keyR});
    stack.tap({keyCtrl, keyAlt, keyShift, keyR});
    stack.tap({keyCtrl, keyAlt, keyR});
    ASSERT_TRUE(QTest::qWaitFor([&] { return presses[Action::repeatCapture] == 1; }, 5000));
    EXPECT_NE(lastTime, 0u);
    barrier();
    EXPECT_EQ(presses[Action::repeatCapture], 1);
    EXPECT_EQ(rawPressesOfR, 0) << "the grab never fired: the other client has the keyboard";

    // Held until the server repeats it to the other client: still one press.
    const xcb_keycode_t r = stack.layout->keycodeFor(keyR);
    ASSERT_TRUE(KeyboardX11Stack::run(QStringLiteral("xset"), {QStringLiteral("r"), QStringLiteral("rate"),
                                                               QStringLiteral("200"), QStringLiteral("40")}));
    const int before = grab->pressesOf(r);
    stack.fakeKey(true, stack.layout->keycodeFor(keyCtrl));
    stack.fakeKey(true, stack.layout->keycodeFor(keyAlt));
    stack.fakeKey(true, r);
    const bool repeated = QTest::qWaitFor([&] { return grab->pressesOf(r) >= before + 4; }, 5000);
    stack.fakeKey(false, r);
    stack.fakeKey(false, stack.layout->keycodeFor(keyAlt));
    stack.fakeKey(false, stack.layout->keycodeFor(keyCtrl));
    KeyboardX11Stack::run(QStringLiteral("xset"), {QStringLiteral("r"), QStringLiteral("rate")});
    ASSERT_TRUE(repeated);
    barrier();
    EXPECT_EQ(presses[Action::repeatCapture], 2);

    // Once the keyboard is free again the grab takes the press, and it is still one press.
    grab.reset();
    stack.tap({keyCtrl, keyAlt, keyR});
    ASSERT_TRUE(QTest::qWaitFor([&] { return presses[Action::repeatCapture] == 3; }, 5000));
    barrier();
    EXPECT_EQ(presses[Action::repeatCapture], 3);
    EXPECT_EQ(rawPressesOfR, 1);
}

TEST_F(HotKeysX11, TheKeyboardIsReleasedWhenThePressedKeyIsLetGo)
{
    ASSERT_TRUE(hotKeys->start());
    std::vector<bool> released;
    const auto wait = [&] { system->whenReleased([&](bool held) { released.push_back(held); }); };

    // Our grab holds the keyboard from the press of R until R is let go, modifiers or not.
    const xcb_keycode_t r = stack.layout->keycodeFor(keyR), w = stack.layout->keycodeFor(keyW);
    stack.fakeKey(true, stack.layout->keycodeFor(keyCtrl));
    stack.fakeKey(true, stack.layout->keycodeFor(keyAlt));
    stack.fakeKey(true, r);
    ASSERT_TRUE(QTest::qWaitFor([&] { return presses[Action::repeatCapture] == 1; }, 5000));
    wait();
    // W pressed meanwhile reaches us through the same grab: everything up to here was handled.
    stack.fakeKey(true, w);
    stack.fakeKey(false, w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return presses[Action::chooser] == 1; }, 5000));
    EXPECT_TRUE(released.empty());
    stack.fakeKey(false, r);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !released.empty(); }, 5000));
    EXPECT_EQ(released, std::vector<bool>{true});
    stack.fakeKey(false, stack.layout->keycodeFor(keyAlt));
    stack.fakeKey(false, stack.layout->keycodeFor(keyCtrl));

    // A press that came while another client held the keyboard took nothing: released at once.
    ActiveKeyboardGrab grab;
    ASSERT_TRUE(grab.held);
    stack.fakeKey(true, stack.layout->keycodeFor(keyCtrl));
    stack.fakeKey(true, stack.layout->keycodeFor(keyAlt));
    stack.fakeKey(true, r);
    ASSERT_TRUE(QTest::qWaitFor([&] { return presses[Action::repeatCapture] == 2; }, 5000));
    wait();
    ASSERT_TRUE(QTest::qWaitFor([&] { return released.size() == 2; }, 5000));
    EXPECT_FALSE(released[1]);
    stack.fakeKey(false, r);
    stack.fakeKey(false, stack.layout->keycodeFor(keyAlt));
    stack.fakeKey(false, stack.layout->keycodeFor(keyCtrl));
}

namespace {

// A top-level window with a child window inside it, drawn on from a connection of its own.
struct DrawnWindow {
    // Unmanaged, the window manager draws no frame around it whose drawing would count as its own.
    explicit DrawnWindow(bool managed = true)
    {
        c = platform::x11::Connection::open();
        xcb_connection_t* x = c->get();
        top = xcb_generate_id(x);
        inside = xcb_generate_id(x);
        gc = xcb_generate_id(x);
        const uint32_t values[] = {c->screen()->white_pixel, managed ? 0u : 1u};
        xcb_create_window(x, XCB_COPY_FROM_PARENT, top, c->root(), 40, 40, 200, 120, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        const uint32_t white[] = {c->screen()->white_pixel};
        xcb_create_window(x, XCB_COPY_FROM_PARENT, inside, top, 10, 10, 100, 60, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, white);
        xcb_create_gc(x, gc, inside, 0, nullptr);
        xcb_map_window(x, inside);
        xcb_map_window(x, top);
        c->sync();
    }
    ~DrawnWindow()
    {
        xcb_destroy_window(c->get(), top);
        c->sync();
    }
    // Gives the focus to the window inside, again while the window manager has yet to let it.
    bool focusInside() { return focusOn(*c, inside); }
    void draw()
    {
        const xcb_rectangle_t r{0, 0, 20, 20};
        xcb_poly_fill_rectangle(c->get(), inside, gc, 1, &r);
        c->sync();
    }
    // Says that the top-level answers pings, as GTK and Qt windows do.
    void answersPings()
    {
        const xcb_atom_t ping = c->atom("_NET_WM_PING");
        xcb_change_property(c->get(), XCB_PROP_MODE_REPLACE, top, c->atom("WM_PROTOCOLS"), XCB_ATOM_ATOM, 32, 1, &ping);
        c->sync();
    }
    // The next ping that reached the top-level, kept to be answered; false when none came in time.
    bool pinged()
    {
        return QTest::qWaitFor(
            [&] {
                while (xcb_generic_event_t* e = xcb_poll_for_event(c->get())) {
                    const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
                    if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE && m->window == top
                        && m->type == c->atom("WM_PROTOCOLS") && m->data.data32[0] == c->atom("_NET_WM_PING"))
                        ping = *m;
                    std::free(e);
                }
                return ping.has_value();
            },
            5000);
    }
    // Answers it as a client does: the same message, to the root window's listeners of `mask`.
    void answer(uint32_t mask)
    {
        xcb_client_message_event_t pong = *ping;
        pong.window = c->root();
        xcb_send_event(c->get(), 0, c->root(), mask, reinterpret_cast<const char*>(&pong));
        c->sync();
    }

    std::unique_ptr<platform::x11::Connection> c;
    xcb_window_t top = 0, inside = 0;
    xcb_gcontext_t gc = 0;
    std::optional<xcb_client_message_event_t> ping;
};

} // namespace

// What the front window's shortcut waits on: the focused top-level's drawing, also inside its child
// windows, told while watched.
TEST_F(HotKeysX11, TheFocusedWindowsDrawingIsToldWhileItIsWatched)
{
    ASSERT_TRUE(hotKeys->start());
    DrawnWindow window;
    ASSERT_TRUE(window.focusInside());

    int first = 0, second = 0;
    auto watch = system->watchFocusedWindow([&] { ++first; }, [] {});
    ASSERT_TRUE(watch);
    window.draw();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first > 0; }, 5000));
    const int told = first;
    window.draw();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first > told; }, 5000)) << "told again after the first notice";

    // Ended: a second watch of the same window, told of the next drawing, shows that the first is not.
    watch.reset();
    const int ended = first;
    auto again = system->watchFocusedWindow([&] { ++second; }, [] {});
    ASSERT_TRUE(again);
    window.draw();
    ASSERT_TRUE(QTest::qWaitFor([&] { return second > 0; }, 5000));
    EXPECT_EQ(first, ended);
}

// Two watches of the window, caught up at the same release, each ending the other when told: the
// one ended is not called after it has gone.
TEST_F(HotKeysX11, AWatchEndedByAnotherCaughtUpInTheSameTurnIsNotCalled)
{
    ASSERT_TRUE(hotKeys->start());
    DrawnWindow window(false);
    ASSERT_TRUE(window.focusInside());
    const int pressed = presses[Action::repeatCapture];
    holdCtrlAltR(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return presses[Action::repeatCapture] == pressed + 1; }, 5000));
    std::unique_ptr<platform::DrawingWatch> watches[2];
    int told = 0;
    for (int i = 0; i < 2; ++i)
        watches[i] = system->watchFocusedWindow([] {},
                                                [&, other = 1 - i] {
                                                    ++told;
                                                    watches[other].reset();
                                                });
    ASSERT_TRUE(watches[0] && watches[1]);
    holdCtrlAltR(false);
    // Both are due in the turn that reads the release.
    ASSERT_TRUE(QTest::qWaitFor([&] { return told > 0; }, 5000));
    EXPECT_EQ(told, 1);
}

// The keyboard back, a window that answers pings is asked one, and has caught up once it answers:
// what it drew before was under way while it may still have looked unfocused. One that answers none
// has caught up at the release. The watch tells both in the order they happened, and only drawing:
// a window that draws nothing until it has caught up is told of nothing before. GTK sends its answer
// to the root window's substructure listeners, Qt to its structure listeners; both with the
// redirect that the window manager holds.
TEST_F(HotKeysX11, AWindowHasCaughtUpWithTheReleaseOnceItHasAnsweredAPing)
{
    ASSERT_TRUE(hotKeys->start());
    constexpr uint32_t gtk = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    constexpr uint32_t qt = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    const struct {
        const char* name;
        bool answers;
        uint32_t mask;
        bool drawsBefore; // while the keys are down and again before it answers
        const char* told;
    } cases[] = {
        {"answers as GTK does", true, gtk, true, "ddcd"},
        {"answers as Qt does", true, qt, true, "ddcd"},
        {"answers, drawing only once it has", true, qt, false, "cd"},
        {"answers none", false, 0, true, "dcd"},
    };
    for (const auto& [name, answers, mask, drawsBefore, expected] : cases) {
        SCOPED_TRACE(name);
        DrawnWindow window(false);
        if (answers)
            window.answersPings();
        ASSERT_TRUE(window.focusInside());

        const xcb_keycode_t r = stack.layout->keycodeFor(keyR);
        const int pressed = presses[Action::repeatCapture];
        stack.fakeKey(true, stack.layout->keycodeFor(keyCtrl));
        stack.fakeKey(true, stack.layout->keycodeFor(keyAlt));
        stack.fakeKey(true, r);
        ASSERT_TRUE(QTest::qWaitFor([&] { return presses[Action::repeatCapture] == pressed + 1; }, 5000));
        std::string told;
        auto watch = system->watchFocusedWindow([&] { told += 'd'; }, [&] { told += 'c'; });
        ASSERT_TRUE(watch);
        if (drawsBefore) {
            window.draw();
            ASSERT_TRUE(QTest::qWaitFor([&] { return told == "d"; }, 5000))
                << "drawing while the keys are down: " << told;
        }

        stack.fakeKey(false, r);
        stack.fakeKey(false, stack.layout->keycodeFor(keyAlt));
        stack.fakeKey(false, stack.layout->keycodeFor(keyCtrl));
        if (answers) {
            ASSERT_TRUE(window.pinged()) << "no ping once the keyboard was let go";
            if (drawsBefore) {
                window.draw();
                // Told before it answers: a drawing not yet told of may be told together with the next.
                ASSERT_TRUE(QTest::qWaitFor([&] { return told == "dd"; }, 5000)) << told;
            }
            window.answer(mask);
        }
        window.draw();
        ASSERT_TRUE(QTest::qWaitFor([&] { return told.ends_with("cd"); }, 5000)) << told;
        EXPECT_EQ(told, expected);
    }
}
