#pragma once

#include "x11support/XServer.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

namespace testsupport {

// Splits the 1920x1080 screen of a private X server into two monitors side by side, "A" on the
// server's output and "B" without one, each 960x1080, for as long as it lives. `--setmonitor` raises
// no RandR event, so readiness is Qt seeing both.
class TwoMonitors {
public:
    explicit TwoMonitors(const XServer& x) : x_(x)
    {
        int a = -1, b = -1;
        x_.run(QStringLiteral("xrandr"),
               {QStringLiteral("--setmonitor"), QStringLiteral("A"), QStringLiteral("960/254x1080/286+0+0"),
                QStringLiteral("screen")},
               &a);
        x_.run(QStringLiteral("xrandr"),
               {QStringLiteral("--setmonitor"), QStringLiteral("B"), QStringLiteral("960/254x1080/286+960+0"),
                QStringLiteral("none")},
               &b);
        ready_ = a == 0 && b == 0 && QTest::qWaitFor([] { return QGuiApplication::screens().size() == 2; }, 5000);
    }
    ~TwoMonitors()
    {
        for (const char* name : {"A", "B"})
            x_.run(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QString::fromLatin1(name)});
        [[maybe_unused]] const bool restored = QTest::qWaitFor([] { return QGuiApplication::screens().size() == 1; },
                                                               5000);
    }
    TwoMonitors(const TwoMonitors&) = delete;
    TwoMonitors& operator=(const TwoMonitors&) = delete;

    bool ready() const { return ready_; }

private:
    const XServer& x_;
    bool ready_ = false;
};

} // namespace testsupport
