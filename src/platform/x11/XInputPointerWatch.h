#pragma once

#include "platform/PointerWatch.h"
#include "platform/x11/MainThreadLink.h"

#include <QObject>
#include <QPointer>

#include <xcb/xcb.h>

#include <map>
#include <memory>
#include <vector>

namespace platform::x11 {

class EventConnection;

// Presses in other programs from X Input 2 raw button events on the root window, which every client
// may receive without taking anything from the program that is clicked. Raw events carry no window:
// the window under the pointer tells whether the press went to one of ours.
class XInputPointerWatch final : public QObject, public PointerWatch {
    Q_OBJECT
public:
    explicit XInputPointerWatch(EventConnection& events, QObject* parent = nullptr);
    ~XInputPointerWatch() override;

    // False when the server has no X Input 2; nothing is then reported.
    bool isAvailable() const { return opcode_ != 0; }

    std::unique_ptr<Subscription> watchOutsidePresses(QObject* context, std::function<void()> onPress) override;

private:
    class Handle;
    struct Watcher {
        QPointer<QObject> context;
        std::function<void()> onPress;
    };

    void selectRawPresses(bool on);
    // On the main thread: the windows under the pointer at the press, outermost first.
    void pressed(const std::vector<xcb_window_t>& windows);
    void unwatch(int id);

    EventConnection& events_;
    uint8_t opcode_ = 0;
    int listener_ = 0;
    MainThreadLink link_;
    std::map<int, Watcher> watchers_;
    int nextId_ = 1;
};

} // namespace platform::x11
