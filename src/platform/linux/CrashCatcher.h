#pragma once

#include "platform/CrashReporter.h"

#include <QObject>
#include <QTimer>

namespace platform::linuxos {

// Our own crash catcher. enable() installs handlers for SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT,
// SIGTRAP and SIGSYS on an alternate stack; the handler writes the crashed thread's frames and the
// loaded images (with their GNU build-id) as one raw report, then lets the signal end the process.
// Everything the handler needs is prepared outside it: one process has one catcher.
class CrashCatcher final : public QObject, public CrashReporter {
    Q_OBJECT
public:
    explicit CrashCatcher(CrashReporterSetup setup, QObject* parent = nullptr);
    ~CrashCatcher() override;

    void dropSetAside() override;
    bool hasPendingReport() const override;
    Expected<QByteArray, QString> setAsidePendingReport() override;
    void restoreSetAside() override;
    Expected<Done, QString> enable() override;

    // A new snapshot of the loaded images when a library came or went since the last one (plugins
    // load late). The catcher runs it itself every few seconds once enabled.
    static void refreshImages();
    // Gives the calling thread its own alternate signal stack until the thread ends, so that a
    // stack overflow there is still reported.
    static void protectCurrentThread();

    QString pendingPath() const;
    QString setAsidePath() const;

private:
    CrashReporterSetup setup_;
    QTimer refresh_;
};

} // namespace platform::linuxos
