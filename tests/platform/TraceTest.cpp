/*
 * Two unrelated checks of the platform layer. The first records intervals and an event through a
 * LoggingTrace from two threads, destroys it, and reads the written JSON back. The second asks for
 * the launch time of the test's own process and of process ids that must give none.
 */
#include "platform/LoggingTrace.h"
#include "platform/ProcessInfo.h"
#include "platform/Task.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <unistd.h>

using platform::Trace;

TEST(LoggingTrace, WritesIntervalsAndEventsAsTraceEvents)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trace.json"));
    {
        // This block ends the trace's life before the file is opened below, so the read sees what
        // is there once the trace is gone.
        platform::LoggingTrace trace(path);
        {
            Trace::Interval save(trace, Trace::Category::Capture, platform::signposts::saveFile);
            // The worker holds references to locals of this block, so waitForDone() must come
            // before the block ends. It also makes the encode interval end inside the save
            // interval.
            QThreadPool::globalInstance()->start([&] {
                Trace::Interval encode(trace, Trace::Category::Capture, platform::signposts::prepareClipboard);
            });
            QThreadPool::globalInstance()->waitForDone();
        }
        trace.event(Trace::Category::Interaction, platform::signposts::shortcutToReadySearch);
        // An interval without an end must leave no entry: two finished intervals and one event
        // make the three expected below.
        trace.begin(Trace::Category::Capture, "never ended");
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray events =
        QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("traceEvents")).toArray();
    ASSERT_EQ(events.size(), 3);
    QStringList names;
    for (const auto& v : events) {
        const QJsonObject e = v.toObject();
        names << e.value(QStringLiteral("cat")).toString() + QLatin1Char('/')
                     + e.value(QStringLiteral("name")).toString() + QLatin1Char('/')
                     + e.value(QStringLiteral("ph")).toString();
        if (e.value(QStringLiteral("ph")) == QStringLiteral("X")) {
            EXPECT_GE(e.value(QStringLiteral("dur")).toDouble(), 0);
        }
    }
    // Sorted so that the check does not depend on the order in which the entries were written.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Capture/Prepare clipboard/X"), QStringLiteral("Capture/Save file/X"),
                                  QStringLiteral("Interaction/Shortcut to ready search/i")}));
}

TEST(ProcessInfo, LaunchTimeIsStableAndInThePast)
{
    const auto first = platform::processLaunchTime(getpid());
    ASSERT_TRUE(first);
    EXPECT_EQ(first, platform::processLaunchTime(getpid()));
    // One second of slack lets a launch time that lies slightly ahead of the clock pass.
    EXPECT_LE(*first, QDateTime::currentDateTimeUtc().addSecs(1));
    EXPECT_GT(*first, QDateTime::currentDateTimeUtc().addDays(-1));
    EXPECT_FALSE(platform::processLaunchTime(0));
    EXPECT_FALSE(platform::processLaunchTime(0x7ffffff0));
}
