#include "platform/x11/X11KeyboardGrab.h"

#include "platform/linux/CrashCatcher.h"
#include "platform/x11/QtConnection.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace platform::x11 {

// Asks the main thread for a sign of life over and over; no answer in time, and it ungrabs on the
// main thread's connection itself (xcb is thread-safe).
struct X11KeyboardGrab::Watchdog {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    bool tookBack = false;
    quint64 asked = 0;
    quint64 answered = 0;
    std::thread thread;

    void run(X11KeyboardGrab* owner, std::chrono::milliseconds hungAfter, xcb_connection_t* c,
             const std::shared_ptr<Watchdog>& self)
    {
        linuxos::CrashCatcher::protectCurrentThread();
        std::unique_lock lock(mutex);
        while (!stop) {
            const quint64 n = ++asked;
            QMetaObject::invokeMethod(
                owner,
                [owner, self, n] {
                    {
                        std::lock_guard answer(self->mutex);
                        self->answered = std::max(self->answered, n);
                    }
                    self->wake.notify_all();
                    // Back from a hang: the keyboard was given back meanwhile.
                    if (self->tookBack && owner->watchdog_ == self)
                        owner->lose();
                },
                Qt::QueuedConnection);
            if (!wake.wait_for(lock, hungAfter, [&] { return stop || answered >= n; })) {
                xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
                xcb_flush(c);
                tookBack = true;
                return;
            }
            wake.wait_for(lock, hungAfter / 4, [&] { return stop; });
        }
    }
};

X11KeyboardGrab::X11KeyboardGrab(std::chrono::milliseconds hungAfter, QObject* parent)
    : KeyboardGrab(parent), hungAfter_(hungAfter)
{
}

X11KeyboardGrab::~X11KeyboardGrab()
{
    release();
}

bool X11KeyboardGrab::grab(quint64 window)
{
    release();
    xcb_connection_t* c = qtConnection();
    if (!c)
        return false;
    // The shortcut that opened us holds the keyboard (its key grab) until its keys are let go, which
    // may come after our window is up: wait for that, briefly, rather than give up at once.
    bool ok = false;
    for (int attempt = 0; attempt < 50; ++attempt) {
        const xcb_grab_keyboard_cookie_t cookie = xcb_grab_keyboard(c, 0, xcb_window_t(window), XCB_CURRENT_TIME,
                                                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(c, cookie, nullptr);
        const uint8_t status = reply ? reply->status : uint8_t(XCB_GRAB_STATUS_NOT_VIEWABLE);
        std::free(reply);
        ok = status == XCB_GRAB_STATUS_SUCCESS;
        grabSequence_ = cookie.sequence;
        if (status != XCB_GRAB_STATUS_ALREADY_GRABBED && status != XCB_GRAB_STATUS_FROZEN)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ok)
        return false;
    held_ = true;
    grabbed_ = window;
    for (QWindow* w : QGuiApplication::allWindows())
        if (w->handle() && w->winId() == WId(window)) {
            window_ = w;
            w->installEventFilter(this);
            break;
        }
    QCoreApplication::instance()->installNativeEventFilter(this);
    watchdog_ = std::make_shared<Watchdog>();
    watchdog_->thread = std::thread(&Watchdog::run, watchdog_.get(), this, hungAfter_, c, watchdog_);
    return true;
}

void X11KeyboardGrab::stopWatchdog()
{
    if (!watchdog_)
        return;
    {
        std::lock_guard lock(watchdog_->mutex);
        watchdog_->stop = true;
    }
    watchdog_->wake.notify_all();
    watchdog_->thread.join();
    watchdog_.reset();
}

void X11KeyboardGrab::release()
{
    stopWatchdog();
    if (window_)
        window_->removeEventFilter(this);
    window_.clear();
    if (!held_)
        return;
    held_ = false;
    grabbed_ = 0;
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
    if (xcb_connection_t* c = qtConnection()) {
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        // Back once the server has let go: what comes next through another connection (a paste's
        // keys, another program's grab) must not reach the server first and find the keyboard held.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
}

void X11KeyboardGrab::lose()
{
    if (!held_)
        return;
    release();
    Q_EMIT lost();
}

bool X11KeyboardGrab::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && held_ && (event->type() == QEvent::Hide || event->type() == QEvent::Close))
        lose();
    return KeyboardGrab::eventFilter(watched, event);
}

bool X11KeyboardGrab::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (!held_ || eventType != "xcb_generic_event_t")
        return false;
    // Another client unmapping or destroying the window ends the grab without Qt hiding it.
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // Events the server sent before it took our grab reach us after it: the end of the shortcut's
    // own key grab, with the pointer over our window, says "focus out, ungrab" to it. Not ours.
    if (static_cast<int32_t>(event->full_sequence - grabSequence_) < 0)
        return false;
    switch (event->response_type & 0x7f) {
    case XCB_UNMAP_NOTIFY:
        if (reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window == grabbed_)
            lose();
        break;
    case XCB_DESTROY_NOTIFY:
        if (reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == grabbed_)
            lose();
        break;
    case XCB_FOCUS_OUT: {
        const auto* out = reinterpret_cast<const xcb_focus_out_event_t*>(event);
        if (out->event == grabbed_ && out->mode == XCB_NOTIFY_MODE_UNGRAB)
            lose();
        break;
    }
    default: break;
    }
    return false;
}

} // namespace platform::x11
