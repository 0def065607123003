/*
 * Runs a helper X client as a child process and talks to it in lines over its standard input and
 * output. A command is written, then lines are assembled in buffer_ from whatever chunks arrive;
 * key reports found on the way to the answer are set aside in keys_. start() has to succeed before
 * commands are sent.
 */
#include "x11support/TestClient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcessEnvironment>

namespace testsupport {

TestClient::~TestClient()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.write("quit\n");
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(1000);
    }
}

bool TestClient::start(const QString& program, const QString& display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(program, {});
    return process_.waitForStarted(5000);
}

bool TestClient::readLine(QString* line, int timeoutMs)
{
    // Our own event loop keeps turning: the test process has windows of its own on the same server.
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // One read can bring several lines or part of one: from "key a\nok\n" this call takes "key
        // a" and leaves "ok\n" for the next.
        const qsizetype end = buffer_.indexOf('\n');
        if (end >= 0) {
            *line = QString::fromUtf8(buffer_.left(end));
            buffer_.remove(0, end + 1);
            return true;
        }
        if (deadline.hasExpired() || process_.state() == QProcess::NotRunning)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The event loop may already have read the answer into the process's buffer.
        if (process_.bytesAvailable() == 0)
            process_.waitForReadyRead(10);
        buffer_ += process_.readAllStandardOutput();
    }
}

QString TestClient::command(const QString& line, int timeoutMs)
{
    process_.write(line.toUtf8() + '\n');
    process_.waitForBytesWritten(1000);
    QString answer;
    // The timeout applies to each line, so every key report starts it afresh.
    while (readLine(&answer, timeoutMs)) {
        if (answer.startsWith(QStringLiteral("key ")))
            keys_ << answer;
        else
            return answer;
    }
    return {};
}

quint32 TestClient::open(const QString& line, int timeoutMs)
{
    const QStringList answer = command(line, timeoutMs).split(QLatin1Char(' '));
    // A timed-out command gives "", which splits into one empty part and so fails the size test.
    if (answer.size() != 3 || answer[0] != QStringLiteral("opened"))
        return 0;
    return answer[2].toUInt();
}

QStringList TestClient::keyReports()
{
    QString line;
    // With a timeout of 0 this takes the complete lines already in buffer_ and does not turn the
    // event loop.
    while (readLine(&line, 0))
        keys_ << line;
    return keys_;
}

} // namespace testsupport
