#pragma once

#include "platform/linux/SystemClock.h"
#include "platform/x11/XConnection.h"
#include "platform/x11/XkbKeyboardLayout.h"
#include "x11support/SharedXServer.h"

#include <QTest>
#include <gtest/gtest.h>

#include <xcb/xtest.h>

#include <iterator>
#include <memory>

// The real keyboard layer on the test's X server: the event connection and the XKB layout.
struct KeyboardX11Stack {
    KeyboardX11Stack()
    {
        events = platform::x11::EventConnection::open();
        if (events)
            layout = std::make_unique<platform::x11::XkbKeyboardLayout>(*events, clock);
    }
    bool isReady() const { return events && layout && layout->isValid(); }

    // Runs a program (xdotool, setxkbmap) on the test's X server; true when it exited with 0.
    static bool run(const QString& program, const QStringList& args)
    {
        int rc = -1;
        testsupport::sharedXServer->run(program, args, &rc);
        return rc == 0;
    }

    // Presses or releases a key through XTest on a connection of its own, as a keyboard would.
    void fakeKey(bool press, xcb_keycode_t keycode)
    {
        if (!typist)
            typist = platform::x11::Connection::open();
        xcb_test_fake_input(typist->get(), press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME,
                            typist->root(), 0, 0, 0);
        typist->sync();
    }
    // Taps a combination of model key codes: all down in order, then up in reverse.
    void tap(std::initializer_list<quint32> keyCodes)
    {
        for (quint32 code : keyCodes)
            fakeKey(true, layout->keycodeFor(code));
        for (auto it = std::rbegin(keyCodes); it != std::rend(keyCodes); ++it)
            fakeKey(false, layout->keycodeFor(*it));
    }

    platform::linuxos::SystemClock clock;
    std::unique_ptr<platform::x11::Connection> typist;
    std::unique_ptr<platform::x11::EventConnection> events;
    std::unique_ptr<platform::x11::XkbKeyboardLayout> layout;
};

// Puts the server back on the US layout when a test changed it, and waits until the layout saw it.
struct USLayoutAtEnd {
    explicit USLayoutAtEnd(KeyboardX11Stack& stack) : stack(stack) {}
    ~USLayoutAtEnd()
    {
        KeyboardX11Stack::run(QStringLiteral("setxkbmap"), {QStringLiteral("us")});
        EXPECT_TRUE(QTest::qWaitFor([&] { return stack.layout->keyText(13, 0) == QStringLiteral("w"); }, 5000));
    }
    KeyboardX11Stack& stack;
};
