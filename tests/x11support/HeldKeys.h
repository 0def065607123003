#pragma once

// A key held as a user holds it: pressed and let go through XTest, with the X server's own
// auto-repeat repeating it in between (release and press pairs to most clients).

#include "x11support/SharedXServer.h"

#include <QElapsedTimer>
#include <QTest>

#include <chrono>
#include <functional>

namespace testsupport {

// Whether the server repeats held keys; switched on first.
inline bool serverRepeatsKeys()
{
    int rc = -1;
    sharedXServer->run(QStringLiteral("xset"), {QStringLiteral("r"), QStringLiteral("on")}, &rc);
    if (rc != 0)
        return false;
    return sharedXServer->run(QStringLiteral("xset"), {QStringLiteral("q")}).simplified().contains("auto repeat: on");
}

// Holds the key (an xdotool key name) for `hold`, calling `whileHeld` over and over as it is down and
// our event loop turns; then lets it go. False when XTest refused the key.
inline bool holdKey(const QString& key, std::chrono::milliseconds hold, const std::function<void()>& whileHeld)
{
    int rc = -1;
    sharedXServer->run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), key}, &rc);
    if (rc != 0)
        return false;
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < hold.count()) {
        QTest::qWait(5);
        whileHeld();
    }
    sharedXServer->run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), key}, &rc);
    return rc == 0;
}

} // namespace testsupport
