#pragma once

#include "platform/KeyboardGrab.h"

#include <QAbstractNativeEventFilter>
#include <QPointer>

#include <chrono>
#include <memory>

class QWindow;

namespace platform::x11 {

// The keyboard grabbed on Qt's own connection, so Qt delivers the keys to the grabbing window as to
// a focused one while the window in front keeps the focus. The grab ends with the window: hiding,
// unmapping or destroying it, by us or by another client, counts as losing the keyboard.
//
// A main thread that stops turning its event loop would leave the user without a keyboard: a
// watchdog thread gives the keyboard back when the main thread has not answered for `hungAfter`, and
// the loss is reported once the main thread runs again.
class X11KeyboardGrab final : public KeyboardGrab, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit X11KeyboardGrab(std::chrono::milliseconds hungAfter = std::chrono::seconds(2), QObject* parent = nullptr);
    ~X11KeyboardGrab() override;

    bool grab(quint64 window) override;
    void release() override;
    bool isHeld() const override { return held_; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Watchdog;
    void lose();
    void stopWatchdog();

    std::chrono::milliseconds hungAfter_;
    QPointer<QWindow> window_;
    quint64 grabbed_ = 0;
    quint32 grabSequence_ = 0;
    bool held_ = false;
    std::shared_ptr<Watchdog> watchdog_;
};

} // namespace platform::x11
