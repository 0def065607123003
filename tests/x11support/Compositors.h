#pragma once

// Compositing managers for the X11 tests, on the X server in DISPLAY.

#include "platform/x11/XConnection.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <xcb/composite.h>

#include <memory>
#include <string>

namespace testsupport {

// Another client that takes the compositing manager's selection, as a compositor does, but redirects
// nothing until it is told to: until then no window's pixmap can be named unless someone else
// redirects it, as while a compositing manager starts.
class SelectionOnlyCompositor {
public:
    SelectionOnlyCompositor()
    {
        connection_ = platform::x11::Connection::open();
        xcb_connection_t* c = connection_->get();
        window_ = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, connection_->root(), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(c, window_,
                                connection_->atom("_NET_WM_CM_S" + std::to_string(connection_->screenNumber())),
                                XCB_CURRENT_TIME);
        connection_->sync();
    }
    // Its window goes with it, and the selection with the window.
    ~SelectionOnlyCompositor() { connection_.reset(); }

    // Redirects every window by hand, as a manager does once it is ready to paint them.
    void redirect()
    {
        xcb_connection_t* c = connection_->get();
        platform::x11::Reply<xcb_composite_query_version_reply_t>(
            xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
        xcb_composite_redirect_subwindows(c, connection_->root(), XCB_COMPOSITE_REDIRECT_MANUAL);
        connection_->sync();
    }
    // Lets them go again, as a manager does that leaves a full-screen window to the server.
    void letGo()
    {
        xcb_composite_unredirect_subwindows(connection_->get(), connection_->root(), XCB_COMPOSITE_REDIRECT_MANUAL);
        connection_->sync();
    }

private:
    std::unique_ptr<platform::x11::Connection> connection_;
    xcb_window_t window_ = 0;
};

// A compositing manager's program on the test display, started and stopped by the test.
class ManagerProgram {
public:
    ManagerProgram(QString program, QStringList arguments)
        : program_(std::move(program)), arguments_(std::move(arguments)), watcher_(platform::x11::Connection::open())
    {
    }
    ~ManagerProgram() { stop(); }

    // True once it owns the compositing manager's selection; it may not have redirected anything yet.
    bool start()
    {
        process_.start(program_, arguments_);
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
    QString program_;
    QStringList arguments_;
    std::unique_ptr<platform::x11::Connection> watcher_;
    QProcess process_;
};

// Debian's xcompmgr: redirects every window by hand and paints the screen from their pixmaps.
class Xcompmgr : public ManagerProgram {
public:
    Xcompmgr() : ManagerProgram(QStringLiteral("xcompmgr"), {}) {}
    static bool installed() { return !QStandardPaths::findExecutable(QStringLiteral("xcompmgr")).isEmpty(); }
};

// picom without a configuration file, painting with XRender: it takes the selection early in its
// start and redirects the windows only once it is ready to paint, a good while later on a busy machine.
class Picom : public ManagerProgram {
public:
    explicit Picom(const QStringList& more = {})
        : ManagerProgram(QStringLiteral("picom"), QStringList{QStringLiteral("--backend"), QStringLiteral("xrender"),
                                                              QStringLiteral("--config"), QStringLiteral("/dev/null")}
                                                      + more)
    {
    }
    static bool installed() { return !QStandardPaths::findExecutable(QStringLiteral("picom")).isEmpty(); }
};

} // namespace testsupport
