#pragma once

#include "capture/CaptureError.h"
#include "capture/CapturedFrame.h"
#include "platform/ContentPicker.h"
#include "platform/Task.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace capture {
class CaptureEngine;
}
namespace platform {
class Clock;
class Screen;
class Timer;
struct Services;
} // namespace platform

namespace screenaccess {

// Captures one picture of a window or display that the user points at, for when the window list is
// not available. After the choice, the content is captured ten times a second until a picture with
// something drawn in it arrives, for at most eight seconds. One object serves one use: the owner
// calls present, receives exactly one outcome, then drops the object. Main thread only.
class SystemCapturePicker final : public QObject {
    Q_OBJECT
public:
    struct Captured {
        capture::CapturedFrame frame;
    };
    struct Failed {
        capture::CaptureError error;
    };
    struct Cancelled {};
    using Outcome = std::variant<Captured, Failed, Cancelled>;
    using Completion = std::function<void(Outcome)>;

    enum class State { idle, presenting, streaming, finished };

    static constexpr std::chrono::milliseconds frameInterval{100};
    static constexpr std::chrono::seconds frameTimeout{8};
    static inline const QString selectedWindow = QStringLiteral("Selected window");
    static inline const QString selectedDisplay = QStringLiteral("Selected display");

    SystemCapturePicker(const platform::Services& services, capture::CaptureEngine& engine, QObject* parent = nullptr);
    ~SystemCapturePicker() override;

    // Lets the user pick. Ignored while an earlier present still waits for its outcome.
    void present(Completion completion);
    // Ends the picking and hands `outcome` to the completion; a later call does nothing.
    void finish(Outcome outcome);

    State state() const;
    // The source made for the chosen content, once there was a choice.
    const std::optional<capture::CaptureSource>& source() const { return source_; }
    double scale() const { return scale_; }

private:
    void picked(const platform::ContentPicker::Result& result);
    void startStream(const platform::ContentPicker::Pick& pick);
    void contentRead(const platform::ContentPicker::Pick& pick, const platform::ShareableContent& content);
    void poll();
    void polled(capture::CaptureResult<capture::CapturedFrame> result);
    void pollLater();
    void deliverFrame(QImage image);

    platform::ContentPicker& picker_;
    platform::Screen& screen_;
    platform::Clock& clock_;
    capture::CaptureEngine& engine_;

    std::unique_ptr<platform::ContentPicker::Session> session_;
    bool streaming_ = false;
    bool finished_ = false;
    std::optional<capture::CaptureSource> source_;
    double scale_ = 1.0;
    // What each poll captures: the chosen window or display, never shown to the user.
    capture::CaptureSource polledSource_;
    platform::CancelToken stream_;
    std::unique_ptr<platform::Timer> timeout_;
    std::unique_ptr<platform::Timer> nextPoll_;
    Completion completion_;
};

// The source of a chosen window or display: made up on the spot, never captured again.
capture::CaptureSource chosenWindowSource(const platform::ShareableWindow& window);
capture::CaptureSource chosenDisplaySource();

} // namespace screenaccess
