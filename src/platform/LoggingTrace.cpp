/*
 * Times intervals and marks events, logging both at debug level and, given a trace file,
 * collecting records that flush() turns into JSON. begin() parks an interval in open_ and end()
 * moves it to records_, so one still open at a flush is missing from the file. One mutex guards
 * the ids, the open intervals and the records, since calls may come from several threads.
 */
#include "platform/LoggingTrace.h"

#include "platform/FileSystem.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QThread>

// QtWarningMsg keeps debug output off in both categories until a logging rule turns it on.
Q_LOGGING_CATEGORY(lcSignpostCapture, "com.quillbox.mac.Capture", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSignpostInteraction, "com.quillbox.mac.Interaction", QtWarningMsg)

namespace platform {

namespace {

const QLoggingCategory& categoryLog(Trace::Category category)
{
    return category == Trace::Category::Capture ? lcSignpostCapture() : lcSignpostInteraction();
}

quint64 currentThreadKey()
{
    return reinterpret_cast<quintptr>(QThread::currentThreadId());
}

} // namespace

QString categoryName(Trace::Category category)
{
    return category == Trace::Category::Capture ? QStringLiteral("Capture") : QStringLiteral("Interaction");
}

LoggingTrace::LoggingTrace(QString traceFile) : traceFile_(std::move(traceFile))
{
    clock_.start();
}

LoggingTrace::~LoggingTrace()
{
    flush();
}

Trace::IntervalID LoggingTrace::begin(Category category, const char* name)
{
    QMutexLocker lock(&mutex_);
    const IntervalID id = nextID_++;
    // The starting thread is stored here, so the interval stays on its row even when another
    // thread ends it.
    open_.insert(id, Open{category, name, clock_.nsecsElapsed(), currentThreadKey()});
    qCDebug(categoryLog(category)).noquote() << "begin" << name << id;
    return id;
}

void LoggingTrace::end(IntervalID interval)
{
    QMutexLocker lock(&mutex_);
    auto it = open_.find(interval);
    // An unknown or already ended id is ignored, so ending twice records once.
    if (it == open_.end())
        return;
    const Open o = it.value();
    open_.erase(it);
    const qint64 duration = clock_.nsecsElapsed() - o.startNs;
    qCDebug(categoryLog(o.category)).noquote()
        << "end" << o.name << interval << QString::number(duration / 1e6, 'f', 3) + QStringLiteral(" ms");
    if (!traceFile_.isEmpty())
        records_.push_back(Record{o.category, o.name, o.startNs, duration, o.thread});
}

void LoggingTrace::event(Category category, const char* name)
{
    QMutexLocker lock(&mutex_);
    qCDebug(categoryLog(category)).noquote() << "event" << name;
    if (!traceFile_.isEmpty())
        records_.push_back(Record{category, name, clock_.nsecsElapsed(), -1, currentThreadKey()});
}

bool LoggingTrace::flush()
{
    QMutexLocker lock(&mutex_);
    if (traceFile_.isEmpty())
        return false;
    QJsonArray events;
    // Records are kept after a write, so each flush replaces the file with the whole trace so far.
    for (const Record& r : records_) {
        // The format counts in microseconds: a start at 1500 ns is written as ts 1.5.
        QJsonObject e{{QStringLiteral("name"), QString::fromUtf8(r.name)},
                      {QStringLiteral("cat"), categoryName(r.category)},
                      {QStringLiteral("ts"), static_cast<double>(r.startNs) / 1000.0},
                      {QStringLiteral("pid"), 1},
                      {QStringLiteral("tid"), static_cast<double>(r.thread % 1000000)}};
        // An interval of 0 ns still counts as a complete one (X); only an event's -1 leads to an
        // instant mark (i) scoped to its thread (t).
        if (r.durationNs >= 0) {
            e.insert(QStringLiteral("ph"), QStringLiteral("X"));
            e.insert(QStringLiteral("dur"), static_cast<double>(r.durationNs) / 1000.0);
        } else {
            e.insert(QStringLiteral("ph"), QStringLiteral("i"));
            e.insert(QStringLiteral("s"), QStringLiteral("t"));
        }
        events.append(e);
    }
    return replaceFile(
               traceFile_,
               QJsonDocument(QJsonObject{{QStringLiteral("traceEvents"), events}}).toJson(QJsonDocument::Compact),
               FileAccess::ownerOnly)
        .hasValue();
}

} // namespace platform
