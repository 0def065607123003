#pragma once

#include "support/SharedXServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace testsupport {

// The program as a user starts it, on a real X server with a tray, in a home of its own.
class RunningProgram : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(testsupport::sharedXServer, nullptr);
        testsupport::sharedXServer->startTray();
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("runtime")));
        chmod(QFile::encodeName(runtime()).constData(), 0700);
        environment.insert(QStringLiteral("DISPLAY"), testsupport::sharedXServer->display());
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        beforeStart();
        first.setProcessEnvironment(environment);
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.start(QStringLiteral(QUILLBOX_BINARY), {});
        ASSERT_TRUE(first.waitForStarted());
        // Ready once later starts can reach it.
        const QString socket = runtime() + QStringLiteral("/com.quillbox.mac._%1.socket")
                                               .arg(testsupport::sharedXServer->display().mid(1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(socket) || first.state() != QProcess::Running; }, 15000));
        ASSERT_EQ(first.state(), QProcess::Running) << first.readAll().constData();
    }
    void TearDown() override
    {
        first.terminate();
        if (!first.waitForFinished(5000))
            first.kill();
        first.waitForFinished();
    }

    // Runs once the home and environment exist, before the program starts.
    virtual void beforeStart() {}

    QString runtime() const { return home.filePath(QStringLiteral("runtime")); }

    // xdotool on our display; whether it ran and succeeded.
    bool xdotool(const QStringList& args)
    {
        QProcess run;
        run.setProcessEnvironment(environment);
        run.start(QStringLiteral("xdotool"), args);
        return run.waitForFinished(10000) && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
    }
    bool windowNamed(const QString& pattern, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return xdotool({"search", "--name", pattern}); }, timeoutMs);
    }

    // A later start, from the home folder; its exit code and what it printed.
    std::pair<int, QByteArray> startAgain(const QStringList& args)
    {
        QProcess second;
        second.setProcessEnvironment(environment);
        second.setWorkingDirectory(home.path());
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(QStringLiteral(QUILLBOX_BINARY), args);
        if (!second.waitForFinished(10000)) {
            second.kill();
            second.waitForFinished();
            return {-1, second.readAll()};
        }
        return {second.exitCode(), second.readAll()};
    }

    // Everything the first copy printed, once `text` is among it.
    QByteArray firstOutputWith(const QByteArray& text)
    {
        QTest::qWaitFor([&] {
            output += first.readAll();
            return output.contains(text);
        }, 10000);
        return output;
    }

    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess first;
    QByteArray output;
};

} // namespace testsupport
