#include "e2e/RunningProgram.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <signal.h>

namespace {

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
};

QString programBuildId()
{
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-n"), QStringLiteral(QUILLBOX_BINARY)});
    readelf.waitForFinished();
    return QRegularExpression(QStringLiteral("Build ID: ([0-9a-f]+)"))
        .match(QString::fromLatin1(readelf.readAllStandardOutput()))
        .captured(1);
}

TEST_F(CrashReportEndToEndTest, ACrashedRunIsOfferedAtTheNextStartAndDiscardingItRemovesIt)
{
    for (const auto& [signal, name] : {std::pair{SIGSEGV, "SIGSEGV"}, std::pair{SIGABRT, "SIGABRT"}}) {
        ASSERT_EQ(first.state(), QProcess::Running);
        ::kill(static_cast<pid_t>(first.processId()), signal);
        ASSERT_TRUE(first.waitForFinished(10000));
        EXPECT_EQ(first.exitStatus(), QProcess::CrashExit) << name;

        first.start(QStringLiteral(QUILLBOX_BINARY), {});
        ASSERT_TRUE(first.waitForStarted());
        ASSERT_TRUE(windowNamed(QStringLiteral("^Quillbox Crash Report$"))) << name;
        const QStringList files = QDir(pendingFolder()).entryList({QStringLiteral("*.json")}, QDir::Files);
        ASSERT_EQ(files.size(), 1) << name;
        QFile file(QDir(pendingFolder()).filePath(files.front()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray json = file.readAll();
        EXPECT_TRUE(json.contains(QByteArray("\"signal\":\"") + name + "\"")) << json.constData();
        EXPECT_TRUE(json.contains("\"binary\":\"" + programBuildId().toLatin1() + "\"")) << json.constData();
        EXPECT_TRUE(json.contains("{\"image\":\"Quillbox\"")) << json.constData();

        // Discard sits at the bottom left, inside the window's 20-point margins.
        ASSERT_TRUE(activateWindowNamed(QStringLiteral("^Quillbox Crash Report$"))) << name;
        const QString window = output({"search", "--onlyvisible", "--name", "^Quillbox Crash Report$"}).trimmed().split('\n').value(0);
        const QString geometry = output({"getwindowgeometry", "--shell", window});
        const int height = QRegularExpression(QStringLiteral("HEIGHT=(\\d+)")).match(geometry).captured(1).toInt();
        ASSERT_GT(height, 100) << geometry.toStdString();
        ASSERT_TRUE(xdotool({"mousemove", "--window", window, "40", QString::number(height - 34)}));
        ASSERT_TRUE(xdotool({"click", "1"}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !file.exists(); }, 10000)) << name;
    }
}

} // namespace
