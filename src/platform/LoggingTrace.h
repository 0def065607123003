#pragma once

#include "platform/Trace.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QString>

#include <vector>

namespace platform {

// Logs every interval and event to "com.quillbox.mac.Capture" / "com.quillbox.mac.Interaction"
// (debug level) and, when given a file, also records them and writes a trace-event JSON file
// (the format chrome://tracing and Perfetto read) on flush() and on destruction.
class LoggingTrace final : public Trace {
public:
    explicit LoggingTrace(QString traceFile = {});
    ~LoggingTrace() override;

    IntervalID begin(Category category, const char* name) override;
    void end(IntervalID interval) override;
    void event(Category category, const char* name) override;

    // Writes the trace file; false when it cannot be written. Without a file does nothing.
    bool flush();

private:
    struct Open {
        Category category;
        const char* name;
        qint64 startNs;
        quint64 thread;
    };
    struct Record {
        Category category;
        const char* name;
        qint64 startNs;
        qint64 durationNs; // -1 for an event
        quint64 thread;
    };

    QString traceFile_;
    QElapsedTimer clock_;
    QMutex mutex_;
    IntervalID nextID_ = 1;
    QHash<IntervalID, Open> open_;
    std::vector<Record> records_;
};

} // namespace platform
