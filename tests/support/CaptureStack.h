#pragma once

// The capture session over the real platform, on the X server in DISPLAY: our own X connections, the
// X11 screen, the engine, the clipboard, the file system and a settings file in a folder of the
// caller's. For the end-to-end tests and the session benchmark.

#include "capture/CaptureEngine.h"
#include "capture/CaptureSession.h"
#include "capture/ScreenRecordingPermission.h"
#include "platform/FileSystem.h"
#include "platform/Trace.h"
#include "platform/linux/JsonFileDefaults.h"
#include "platform/linux/LinuxScreenAccess.h"
#include "platform/linux/SystemClock.h"
#include "platform/x11/QtClipboard.h"
#include "platform/x11/X11Screen.h"
#include "platform/x11/XConnection.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTest>

#include <chrono>
#include <memory>
#include <optional>

namespace testsupport {

// Real timers, with the wall clock held still when asked: captures then share one second.
class HoldableClock final : public platform::Clock {
public:
    QDateTime now() const override { return held_ ? *held_ : real_.now(); }
    Duration monotonic() const override { return real_.monotonic(); }
    Duration boot() const override { return real_.boot(); }
    std::unique_ptr<platform::Timer> after(Duration d, Kind kind, QObject* context, std::function<void()> fn) override
    {
        return real_.after(d, kind, context, std::move(fn));
    }
    void hold(const QDateTime& moment) { held_ = moment; }

private:
    platform::SystemClock real_;
    std::optional<QDateTime> held_;
};

struct CaptureStack {
    explicit CaptureStack(const QString& settingsFile)
        : events(platform::x11::EventConnection::open()),
          requests(platform::x11::Connection::open()),
          screen(std::make_unique<platform::x11::X11Screen>(*events, *requests)),
          engine(*screen),
          defaults(settingsFile),
          access(false),
          permission(defaults, [this] { return access.preflight(); }, [this] { return access.requestPrompt(); },
                     capture::ScreenRecordingPermission::defaultCatalogCheck(*screen, access)),
          session(engine, permission, std::chrono::milliseconds(150), platform::systemFileSystem(), clipboard, clock,
                  trace)
    {
    }

    // Runs the event loop until pred holds or timeoutMs passed.
    template <class Pred>
    static bool spinUntil(Pred pred, int timeoutMs = 10000)
    {
        return QTest::qWaitFor(pred, timeoutMs);
    }

    // The listed window source of an X window, once the catalogue has it.
    std::optional<capture::CaptureSource> windowSource(quint32 window) const
    {
        for (const capture::CaptureSource& s : session.sources())
            if (s.target)
                if (auto* w = std::get_if<capture::WindowTarget>(&*s.target); w && w->window.windowID == window)
                    return s;
        return std::nullopt;
    }

    std::unique_ptr<platform::x11::EventConnection> events;
    std::unique_ptr<platform::x11::Connection> requests;
    std::unique_ptr<platform::x11::X11Screen> screen;
    capture::CaptureEngine engine;
    platform::JsonFileDefaults defaults;
    platform::LinuxScreenAccess access;
    capture::ScreenRecordingPermission permission;
    platform::QtClipboard clipboard;
    HoldableClock clock;
    platform::NullTrace trace;
    capture::CaptureSession session;
};

} // namespace testsupport
