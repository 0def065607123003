#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QString>

namespace platform {

// The crash-reporter facility: catches crash signals of this run into one raw report, and hands the
// report of an earlier run to the next start. A report being converted is first set aside, so that a
// report that brings the reader down is not read again at every start. Main thread only.
class CrashReporter {
public:
    virtual ~CrashReporter() = default;

    // Drops a report that an earlier start set aside and never finished with.
    virtual void dropSetAside() = 0;
    virtual bool hasPendingReport() const = 0;
    // Moves the pending report aside and reads it from there.
    virtual Expected<QByteArray, QString> setAsidePendingReport() = 0;
    // Puts the report set aside back in place, for the next start to try again.
    virtual void restoreSetAside() = 0;
    // Catches crashes of this run from now on.
    virtual Expected<Done, QString> enable() = 0;
};

// What a raw report records of the program besides the crash itself.
struct CrashReporterSetup {
    QString folder;  // where raw reports are kept (made owner-only when missing)
    QString version; // the marketing version
    QString build;   // the build number
    QString os;      // the running system, as people read it
};

} // namespace platform
