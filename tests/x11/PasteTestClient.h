#pragma once

#include <QByteArray>

#include <xcb/xcb.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// A tiny X client of the test's own: one top-level window on its own connection, with its own
// event thread, that records the key events it gets and when it became the active window.
class PasteTestClient {
public:
    struct Key {
        bool press;
        xcb_keycode_t keycode;
        uint16_t state;
        xcb_timestamp_t time;
    };

    // processID goes into _NET_WM_PID; the class names into WM_CLASS.
    PasteTestClient(const QByteArray& display, qint64 processID, const QByteArray& instance,
                    const QByteArray& className);
    ~PasteTestClient();

    bool isConnected() const { return c_ != nullptr; }
    xcb_window_t window() const { return window_; }
    std::vector<Key> keys() const;
    // Server time of the first change of _NET_ACTIVE_WINDOW to this window since the last reset.
    std::optional<xcb_timestamp_t> activeSince() const;
    void resetRecords();
    // Returns once every event the server sent before this call has been recorded.
    bool drain();

private:
    void run();

    xcb_connection_t* c_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_window_t root_ = 0;
    xcb_atom_t activeAtom_ = 0;
    xcb_atom_t markerAtom_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Key> keys_;
    std::optional<xcb_timestamp_t> activeSince_;
    uint32_t markersSent_ = 0;
    std::atomic<uint32_t> markersSeen_{0};
};
