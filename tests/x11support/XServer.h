#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

// A private X server (Xvfb on a free display number) with openbox as its window manager.
// start() returns once both answer; the destructor stops both. Tests never use the user's display.
class XServer {
public:
    XServer() = default;
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // False, with error() set, when either could not be started within a few seconds.
    // `serverOptions` go to Xvfb after ours ("-extension", "Composite" turns one off).
    bool start(int width = 1920, int height = 1080, bool withWindowManager = true,
               const std::vector<std::string>& serverOptions = {});
    void stop();

    // Uses a server another process runs (its suite's) and gives this process a fresh window manager
    // state there: no windows of other clients left, the pointer in the middle, the keyboard layout
    // the server started with (see keepKeyboardLayout). False, with error() set, when it cannot.
    bool attach(const QString& display);
    // Notes the present keyboard layout as the one attach() restores.
    void keepKeyboardLayout();

    // Starts a tray (trayer, an XEmbed system tray) on this display once; true when it owns the
    // tray selection. Stops with the server. As a panel, it is a desktop's top bar: the screen's
    // whole width, 32 high, its rows kept from other windows (the work area below it).
    bool startTray(bool asPanel = false);
    // Stops the tray that startTray started and waits until the tray selection is free.
    void stopTray();

    const QString& display() const { return display_; } // ":N"
    const QString& error() const { return error_; }

    // Runs a program on this display and waits for it; its standard output is returned.
    // exitCode receives its exit status (-1 when it could not run or was killed).
    QByteArray run(const QString& program, const QStringList& args, int* exitCode = nullptr,
                   const QByteArray& stdinData = {}, int timeoutMs = 10000) const;

private:
    bool waitForWindowManager(int timeoutMs);

    pid_t xvfb_ = -1;
    pid_t wm_ = -1;
    pid_t tray_ = -1;
    QString display_;
    QString error_;
};

} // namespace testsupport
