#pragma once

// The real platform of the program: our own X connections and every implementation over them, built
// once by main. Its header names no system header, so that the program's own code stays on the seam.

#include "platform/CrashReporter.h"
#include "platform/Expected.h"
#include "platform/InstanceSystem.h"
#include "platform/Services.h"

#include <QString>

#include <memory>

namespace platform {

struct SystemOptions {
    QString defaultsFile; // empty: the user's settings file
    QString traceFile;    // empty: signposts go to the log only
    QByteArray display;   // empty: DISPLAY
};

class SystemServices {
public:
    // The processes, lock and socket of the single-instance check, which runs before anything else.
    static std::unique_ptr<InstanceSystem> openInstances();
    // Fails with a readable reason when the X server cannot be reached. Without `instances`, new ones.
    static Expected<std::unique_ptr<SystemServices>, QString> open(const SystemOptions& options = {},
                                                                   std::unique_ptr<InstanceSystem> instances = {});
    // Our own crash catcher, not yet enabled.
    static std::unique_ptr<CrashReporter> openCrashReporter(const CrashReporterSetup& setup);
    // A termination signal ends the event loop the ordinary way. Once, after the application exists.
    static void quitOnTerminationSignals();
    // Large freed buffers leave the process at once, so that memory does not grow from capture to
    // capture, and the worker threads share one heap. Before any other thread starts.
    static void returnLargeBuffersToTheSystem();
    ~SystemServices();
    SystemServices(const SystemServices&) = delete;
    SystemServices& operator=(const SystemServices&) = delete;

    const Services& services() const { return services_; }

    // False once the X server is gone: nothing that needs it can work any more.
    bool isConnected() const;

private:
    struct Parts;
    explicit SystemServices(std::unique_ptr<Parts> parts);

    std::unique_ptr<Parts> parts_;
    Services services_;
};

} // namespace platform
