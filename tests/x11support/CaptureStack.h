#pragma once

// The capture session and its delivery over the real platform, on the X server in DISPLAY, with a settings file in a
// folder of the caller's. For the end-to-end tests and the session benchmark.

#include "capture/CaptureDelivery.h"
#include "capture/CaptureEngine.h"
#include "capture/CaptureSession.h"
#include "capture/ScreenRecordingPermission.h"
#include "platform/Screen.h"
#include "platform/ScreenAccess.h"
#include "platform/Trace.h"
#include "platform/linux/SystemClock.h"
#include "platform/system/SystemServices.h"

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
    platform::linuxos::SystemClock real_;
    std::optional<QDateTime> held_;
};

struct CaptureStack {
    explicit CaptureStack(const QString& settingsFile)
        : system(openSystem(settingsFile)), platform(system->services()), engine(platform.screen),
          permission(
              platform.defaults, [this] { return platform.screenAccess.preflight(); },
              [this] { return platform.screenAccess.requestPrompt(); },
              capture::ScreenRecordingPermission::defaultCatalogCheck(platform.screen, platform.screenAccess)),
          delivery(engine, permission, platform.fileSystem, platform.clipboard, clock, trace),
          session(engine, permission, delivery, std::chrono::milliseconds(150), clock, trace)
    {
    }

    static std::unique_ptr<platform::SystemServices> openSystem(const QString& settingsFile)
    {
        auto system = platform::SystemServices::open({.defaultsFile = settingsFile});
        if (!system)
            qFatal("%s", qPrintable(system.error()));
        return std::move(system).value();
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

    std::unique_ptr<platform::SystemServices> system;
    const platform::Services& platform;
    capture::CaptureEngine engine;
    capture::ScreenRecordingPermission permission;
    HoldableClock clock;
    platform::NullTrace trace;
    capture::CaptureDelivery delivery;
    capture::CaptureSession session;
};

} // namespace testsupport
