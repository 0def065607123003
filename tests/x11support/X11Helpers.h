#pragma once

// Small pieces the X11 tests share: a bounded wait, a window of ours in one colour, and a window of
// another X client.

#include "platform/x11/XConnection.h"

#include <QAbstractNativeEventFilter>
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

namespace testsupport {

// Whether another X client can take the keyboard now (no grab is held); it gives it back at once.
inline bool keyboardIsFree(platform::x11::Connection& connection)
{
    xcb_connection_t* c = connection.get();
    xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(
        c, xcb_grab_keyboard(c, 0, connection.root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    const bool ok = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    connection.sync();
    return ok;
}

// Bounded wait for the X server or the window manager, turning our own event loop meanwhile.
template <class Condition>
bool eventually(Condition condition, int timeoutMs = 5000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

// Returns once the window manager has handled every event the server sent it before the call: it
// answers a frame-extents request in its turn, so what it does about an earlier event is done by then
// (openbox, for one, gives the focus to a window of its own soon after the focused window goes).
inline bool windowManagerCaughtUp()
{
    const auto x = platform::x11::Connection::open();
    if (!x)
        return false;
    xcb_connection_t* c = x->get();
    const xcb_atom_t extents = x->atom("_NET_FRAME_EXTENTS");
    const xcb_window_t asking = xcb_generate_id(c);
    const uint32_t mask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, asking, x->root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, mask);
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = asking;
    request.type = x->atom("_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(c, 0, x->root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(c);
    return QTest::qWaitFor(
        [&] {
            bool answered = false;
            while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
                const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
                answered |= (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && p->window == asking
                            && p->atom == extents;
                std::free(e);
            }
            return answered;
        },
        5000);
}

// Returns once Qt has passed on every X event the server sent this program before the call: a mark
// sent to `window` now reaches our connection after them, and Qt hands events on in order.
inline bool heardEverythingSentBefore(const QWidget& window)
{
    struct Mark final : QAbstractNativeEventFilter {
        xcb_atom_t type = XCB_ATOM_NONE;
        bool seen = false;
        bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
        {
            const auto* e = static_cast<const xcb_client_message_event_t*>(message);
            if (eventType == "xcb_generic_event_t" && (e->response_type & 0x7f) == XCB_CLIENT_MESSAGE && e->type == type)
                seen = true;
            return false;
        }
    } mark;
    const auto x = platform::x11::Connection::open();
    if (!x)
        return false;
    mark.type = x->atom("QUILLBOX_TEST_MARK");
    QCoreApplication::instance()->installNativeEventFilter(&mark);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window.winId());
    message.type = mark.type;
    // No event mask: the event goes to the client that made the window, Qt.
    xcb_send_event(x->get(), 0, message.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    x->sync();
    const bool heard = QTest::qWaitFor([&] { return mark.seen; }, 5000);
    QCoreApplication::instance()->removeNativeEventFilter(&mark);
    return heard;
}

// Whether Qt has `window` where the X server has it. Qt reads a window's place when the window
// manager takes it into its frame, which may still stand at the corner then, and learns the real
// place only from the window manager's next word: until then Qt's positions are off.
inline bool placedAsXHasIt(platform::x11::Connection& x, const QWidget& window)
{
    xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
        x.get(), xcb_translate_coordinates(x.get(), xcb_window_t(window.winId()), x.root(), 0, 0), nullptr);
    const bool same = at && QPoint(at->dst_x, at->dst_y) == window.geometry().topLeft();
    std::free(at);
    return same;
}

// Sends a request about `window` to the window manager, as pagers and task bars do.
inline void askWindowManager(platform::x11::Connection& x, xcb_window_t window, const char* type,
                             std::array<uint32_t, 5> data)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = x.atom(type);
    std::copy(data.begin(), data.end(), message.data.data32);
    xcb_send_event(x.get(), 0, x.root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    x.sync();
}

// What the screen shows in `area` (root coordinates), as any client reads it; null when unreadable.
inline QImage rootPicture(platform::x11::Connection& x, QRect area)
{
    xcb_connection_t* c = x.get();
    platform::x11::Reply<xcb_get_image_reply_t> reply(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, x.root(), int16_t(area.x()), int16_t(area.y()),
                                          uint16_t(area.width()), uint16_t(area.height()), ~0u),
                            nullptr));
    if (!reply || xcb_get_image_data_length(reply.get()) != area.width() * area.height() * 4)
        return {};
    return QImage(xcb_get_image_data(reply.get()), area.width(), area.height(), area.width() * 4, QImage::Format_RGB32)
        .copy();
}

// A window of ours painted in one colour.
class SolidWidget : public QWidget {
public:
    explicit SolidWidget(QColor colour, bool onTop = false) : colour_(colour)
    {
        if (onTop)
            setWindowFlag(Qt::WindowStaysOnTopHint);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_); }

private:
    QColor colour_;
};

// A window of another X client: its own connection, not one of this program's windows, painted
// white by the server.
class ForeignWindow {
public:
    explicit ForeignWindow(QRect area = QRect(600, 100, 300, 200))
    {
        connection_ = platform::x11::Connection::open();
        xcb_connection_t* c = connection_->get();
        window_ = xcb_generate_id(c);
        const uint32_t values[] = {connection_->screen()->white_pixel};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, connection_->root(), int16_t(area.x()), int16_t(area.y()),
                          uint16_t(area.width()), uint16_t(area.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          connection_->screen()->root_visual, XCB_CW_BACK_PIXEL, values);
        xcb_map_window(c, window_);
        connection_->sync();
    }
    ~ForeignWindow()
    {
        xcb_destroy_window(connection_->get(), window_);
        connection_->sync();
    }
    ForeignWindow(const ForeignWindow&) = delete;
    ForeignWindow& operator=(const ForeignWindow&) = delete;

    // Asks again while it is not shown: a window manager that is still starting may miss the first request.
    bool isViewable()
    {
        platform::x11::Reply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(
            connection_->get(), xcb_get_window_attributes(connection_->get(), window_), nullptr));
        if (a && a->map_state == XCB_MAP_STATE_VIEWABLE)
            return true;
        xcb_map_window(connection_->get(), window_);
        connection_->sync();
        return false;
    }
    xcb_window_t window() const { return window_; }
    QString id() const { return QString::number(window_); }

private:
    std::unique_ptr<platform::x11::Connection> connection_;
    xcb_window_t window_ = 0;
};

} // namespace testsupport
