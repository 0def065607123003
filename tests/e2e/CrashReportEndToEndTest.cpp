#include "e2e/RunningProgram.h"
#include "support/BuildPaths.h"
#include "support/LoopbackService.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <utility>

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// What /proc says of the main thread of `pid`: its state letter, and the system call it waits in
// (-1 when it is in none).
std::pair<char, long> mainThread(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/task/%1/stat").arg(pid));
    QFile call(QStringLiteral("/proc/%1/task/%1/syscall").arg(pid));
    if (!stat.open(QIODevice::ReadOnly) || !call.open(QIODevice::ReadOnly))
        return {'?', -1};
    const QByteArray line = stat.readAll();
    const qsizetype name = line.lastIndexOf(')');
    const char state = name >= 0 && name + 2 < line.size() ? line[name + 2] : '?';
    bool ok = false;
    const long number = call.readAll().split(' ').value(0).trimmed().toLong(&ok);
    return {state, ok ? number : -1};
}

// Ends the program as a fault in its own code would: the signal goes to its main thread, while that
// waits in its event loop. One sent to the process may be taken by any of its threads, also one just
// starting (in the C library's thread start, no frame of the program on its stack yet); and the main
// thread itself may be in code that cannot be unwound (a library's start code as it loads): the
// report then rightly names no frame of the program. So the program is stopped until its main thread
// is seen waiting in poll, and the signal is sent then.
void crash(const QProcess& program, int signal)
{
    const auto pid = static_cast<pid_t>(program.processId());
    for (int attempt = 0; attempt < 2000; ++attempt) {
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        std::pair<char, long> seen = mainThread(pid);
        for (int wait = 0; wait < 1000 && seen.first != 'T'; ++wait) {
            QThread::usleep(200);
            seen = mainThread(pid);
        }
        ASSERT_EQ(seen.first, 'T') << "the program did not stop";
#ifdef SYS_poll
        const bool polling = seen.second == SYS_poll || seen.second == SYS_ppoll;
#else
        const bool polling = seen.second == SYS_ppoll;
#endif
        if (polling) {
            ASSERT_EQ(::syscall(SYS_tgkill, pid, pid, signal), 0);
            ASSERT_EQ(::kill(pid, SIGCONT), 0);
            return;
        }
        ASSERT_EQ(::kill(pid, SIGCONT), 0);
        QThread::msleep(2);
    }
    FAIL() << "the program's main thread was never seen waiting in its event loop";
}

class CrashReportEndToEndTest : public testsupport::RunningProgram {
protected:
    QString output(const QStringList& args)
    {
        QProcess run;
        run.setProcessEnvironment(environment);
        run.start(QStringLiteral("xdotool"), args);
        run.waitForFinished(10000);
        return QString::fromLatin1(run.readAllStandardOutput());
    }
    QString pendingFolder() const { return home.filePath(QStringLiteral("data/com.quillbox.mac/PendingCrashReports")); }
    QStringList pending() const { return QDir(pendingFolder()).entryList({QStringLiteral("*.json")}, QDir::Files); }

    // Ends the running copy with a crash and starts the next, which offers the report.
    void crashAndStartAgain()
    {
        crash(first, SIGSEGV);
        ASSERT_TRUE(first.waitForFinished(10000));
        launch();
        ASSERT_TRUE(activateWindowNamed(QStringLiteral("^Quillbox Crash Report$")));
    }
    QString crashWindow()
    {
        return QString::fromLatin1(windowsMatching(QStringLiteral("^Quillbox Crash Report$")).value(0));
    }
    QSize size(const QString& window)
    {
        const QString geometry = output({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
        return {QRegularExpression(QStringLiteral("WIDTH=(\\d+)")).match(geometry).captured(1).toInt(),
                QRegularExpression(QStringLiteral("HEIGHT=(\\d+)")).match(geometry).captured(1).toInt()};
    }
    // A click at the middle of a button's row, `x` from the left (negative: from the right), 34
    // points above the window's bottom edge, where the 20-point margin ends.
    bool clickButtonRow(const QString& window, int x)
    {
        const QSize s = size(window);
        return xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                        QString::number(x < 0 ? s.width() + x : x), QString::number(s.height() - 34)})
               && xdotool({QStringLiteral("click"), QStringLiteral("1")});
    }
};

// The same, against a service on this machine that refuses every report.
class CrashReportWithServiceTest : public CrashReportEndToEndTest {
protected:
    void beforeStart() override
    {
        service.answer("/api/crash-reports", 500);
        environment.insert(QStringLiteral("QUILLBOX_SERVICE_URL"), service.base());
    }
    size_t uploads() const
    {
        size_t n = 0;
        for (const auto& r : service.requests())
            n += r.path == "/api/crash-reports";
        return n;
    }
    testsupport::LoopbackService service;
};

QString programBuildId()
{
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-n"), testsupport::quillboxProgram()});
    readelf.waitForFinished();
    return QRegularExpression(QStringLiteral("Build ID: ([0-9a-f]+)"))
        .match(QString::fromLatin1(readelf.readAllStandardOutput()))
        .captured(1);
}

TEST_F(CrashReportEndToEndTest, ACrashedRunIsOfferedAtTheNextStartAndDiscardingItRemovesIt)
{
    for (const auto& [signal, name] : {std::pair{SIGSEGV, "SIGSEGV"}, std::pair{SIGABRT, "SIGABRT"}}) {
        ASSERT_EQ(first.state(), QProcess::Running);
        crash(first, signal);
        ASSERT_TRUE(first.waitForFinished(10000));
        EXPECT_EQ(first.exitStatus(), QProcess::CrashExit) << name;
        // The report as the crashed run wrote it, before the next start reads it, for a failure's account.
        QFile rawFile(home.filePath(QStringLiteral("data/com.quillbox.mac/CrashReporter/pending.qbcrash")));
        const QByteArray raw = rawFile.open(QIODevice::ReadOnly) ? rawFile.readAll() : QByteArray();

        first.start(testsupport::quillboxProgram(), {});
        ASSERT_TRUE(first.waitForStarted());
        ASSERT_TRUE(windowNamed(QStringLiteral("^Quillbox Crash Report$"))) << name;
        const QStringList files = QDir(pendingFolder()).entryList({QStringLiteral("*.json")}, QDir::Files);
        ASSERT_EQ(files.size(), 1) << name;
        QFile file(QDir(pendingFolder()).filePath(files.front()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray json = file.readAll();
        EXPECT_TRUE(json.contains(QByteArray(QByteArray("\"signal\":\"") + name + "\""))) << json.constData();
        EXPECT_TRUE(json.contains(QByteArray("\"binary\":\"" + programBuildId().toLatin1() + "\"")))
            << json.constData();
        if (!json.contains("{\"image\":\"Quillbox\"")) {
            const QString folder = qEnvironmentVariable("QUILLBOX_TEST_ARTIFACTS");
            QFile kept(
                QDir(folder).filePath(QStringLiteral("crash-%1.qbcrash").arg(QCoreApplication::applicationPid())));
            ADD_FAILURE() << "no frame of the program in " << json.constData() << "; the raw report is " << raw.size()
                          << " bytes"
                          << (!folder.isEmpty() && kept.open(QIODevice::WriteOnly) && kept.write(raw) == raw.size()
                                  ? ", kept as " + kept.fileName().toStdString()
                                  : std::string());
        }

        // Discard sits at the bottom left, inside the window's 20-point margins.
        ASSERT_TRUE(activateWindowNamed(QStringLiteral("^Quillbox Crash Report$"))) << name;
        const QString window = crashWindow();
        const QString geometry = output({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
        const int height = QRegularExpression(QStringLiteral("HEIGHT=(\\d+)")).match(geometry).captured(1).toInt();
        ASSERT_GT(height, 100) << geometry.toStdString();
        ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("40"),
                             QString::number(height - 34)}));
        ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !file.exists(); }, 10000)) << name;
    }
}

TEST_F(CrashReportEndToEndTest, WithoutAServiceAReportIsKeptAndOfferedOnlyOnce)
{
    environment.insert(QStringLiteral("QUILLBOX_SERVICE_URL"), QString());
    crashAndStartAgain();
    ASSERT_EQ(pending().size(), 1);
    // Keep, where Send would be: the window closes and the report stays.
    ASSERT_TRUE(clickButtonRow(crashWindow(), -50));
    ASSERT_TRUE(QTest::qWaitFor([&] { return crashWindow().isEmpty(); }, 10000));
    EXPECT_EQ(pending().size(), 1);

    first.terminate();
    ASSERT_TRUE(first.waitForFinished(10000));
    launch();
    // A picture handed over opens only after launching has finished, so after any offer.
    ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(home.filePath(QStringLiteral("shot.png"))));
    EXPECT_EQ(startAgain({QStringLiteral("shot.png")}).first, 0);
    ASSERT_TRUE(windowNamed(QStringLiteral("^Mark Up$")));
    EXPECT_TRUE(windowsMatching(QStringLiteral("^Quillbox Crash Report$"), false).isEmpty())
        << "offered once, not at every start";
    EXPECT_EQ(pending().size(), 1);
}

TEST_F(CrashReportWithServiceTest, AFailedSendGrowsTheWindowSoBothButtonsStayInside)
{
    crashAndStartAgain();
    const QString window = crashWindow();
    const QSize offered = size(window);
    ASSERT_GT(offered.height(), 100);
    ASSERT_TRUE(clickButtonRow(window, -50));
    ASSERT_TRUE(QTest::qWaitFor([&] { return uploads() == 1; }, 10000));
    // The error line comes with the refusal: the window grows by it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return size(window).height() > offered.height(); }, 10000));
    EXPECT_EQ(size(window).width(), offered.width());

    // Both buttons where the margin says, in the grown window: Send sends again, Discard removes.
    ASSERT_TRUE(clickButtonRow(window, -50));
    ASSERT_TRUE(QTest::qWaitFor([&] { return uploads() == 2; }, 10000));
    ASSERT_EQ(pending().size(), 1);
    const QString file = QDir(pendingFolder()).filePath(pending().front());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            clickButtonRow(window, 40);
            return !QFile::exists(file);
        },
        10000));
}

} // namespace
