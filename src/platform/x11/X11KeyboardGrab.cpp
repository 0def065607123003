#include "platform/x11/X11KeyboardGrab.h"

#include "platform/x11/QtConnection.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

#include <cstdlib>

namespace platform::x11 {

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
    xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(
        c, xcb_grab_keyboard(c, 0, xcb_window_t(window), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    const bool ok = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    if (!ok)
        return false;
    held_ = true;
    for (QWindow* w : QGuiApplication::allWindows())
        if (w->handle() && w->winId() == WId(window)) {
            window_ = w;
            w->installEventFilter(this);
            break;
        }
    return true;
}

void X11KeyboardGrab::release()
{
    if (window_)
        window_->removeEventFilter(this);
    window_.clear();
    if (!held_)
        return;
    held_ = false;
    if (xcb_connection_t* c = qtConnection()) {
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        xcb_flush(c);
    }
}

bool X11KeyboardGrab::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && held_ && (event->type() == QEvent::Hide || event->type() == QEvent::Close)) {
        release();
        Q_EMIT lost();
    }
    return KeyboardGrab::eventFilter(watched, event);
}

} // namespace platform::x11
