#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

// Drives one process of our test X client (tests/testclient): a command a line, an answer a line.
class TestClient {
public:
    TestClient() = default;
    ~TestClient();
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    // Starts `program` on `display` (":N"); false when it does not start.
    bool start(const QString& program, const QString& display);
    // Sends one command and returns its answer ("" when none came in time). Key reports that arrive
    // meanwhile are kept for keyReports().
    QString command(const QString& line, int timeoutMs = 10000);
    // Sends an open/dialog/menu/raw command and returns the window id it answers (0 on failure).
    quint32 open(const QString& line, int timeoutMs = 10000);
    // "key ..." lines received so far.
    QStringList keyReports();
    qint64 pid() const { return process_.processId(); }

private:
    bool readLine(QString* line, int timeoutMs);

    QProcess process_;
    QByteArray buffer_;
    QStringList keys_;
};

} // namespace testsupport
