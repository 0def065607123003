#pragma once

// Compositing managers for the X11 tests, on the X server in DISPLAY.

#include "platform/x11/XConnection.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <memory>
#include <string>

namespace testsupport {

// Another client that takes the compositing manager's selection, as a compositor does, but redirects
// nothing: while it runs, no window's pixmap can be named unless someone else redirects it.
class SelectionOnlyCompositor {
public:
    SelectionOnlyCompositor()
    {
        connection_ = platform::x11::Connection::open();
        xcb_connection_t* c = connection_->get();
        window_ = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, connection_->root(), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(c, window_, connection_->atom("_NET_WM_CM_S" + std::to_string(connection_->screenNumber())),
                                XCB_CURRENT_TIME);
        connection_->sync();
    }
    // Its window goes with it, and the selection with the window.
    ~SelectionOnlyCompositor() { connection_.reset(); }

private:
    std::unique_ptr<platform::x11::Connection> connection_;
    xcb_window_t window_ = 0;
};

// Debian's xcompmgr: redirects every window by hand and paints the screen from their pixmaps.
class Xcompmgr {
public:
    Xcompmgr() : watcher_(platform::x11::Connection::open()) {}
    ~Xcompmgr() { stop(); }

    static bool installed() { return !QStandardPaths::findExecutable(QStringLiteral("xcompmgr")).isEmpty(); }

    // True once it owns the compositing manager's selection.
    bool start()
    {
        process_.start(QStringLiteral("xcompmgr"), {});
        return process_.waitForStarted() && QTest::qWaitFor([&] { return watcher_->hasCompositingManager(); }, 10000);
    }

    // True once it has ended and the selection is free.
    bool stop()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000)) {
                process_.kill();
                process_.waitForFinished(5000);
            }
        }
        return QTest::qWaitFor([&] { return !watcher_->hasCompositingManager(); }, 10000);
    }

private:
    std::unique_ptr<platform::x11::Connection> watcher_;
    QProcess process_;
};

} // namespace testsupport
