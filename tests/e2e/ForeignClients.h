#pragma once

// X clients that are not ours, as a user has them open beside the program.

#include <QProcess>
#include <QProcessEnvironment>

namespace testsupport {

// A program on the test display, ended with the test.
class ForeignClient {
public:
    ForeignClient(const QProcessEnvironment& environment, const QString& program, const QStringList& args)
    {
        process_.setProcessEnvironment(environment);
        process_.start(program, args);
    }
    ~ForeignClient()
    {
        process_.kill();
        process_.waitForFinished(5000);
    }
    bool started() { return process_.waitForStarted(5000); }
    void close()
    {
        process_.kill();
        process_.waitForFinished(5000);
    }
    QByteArray newOutput() { return process_.readAllStandardOutput(); }

private:
    QProcess process_;
};

// xev reporting the keys its window receives (line-buffered, so every event arrives as it happens).
class Xev : public ForeignClient {
public:
    static inline const QString title = QStringLiteral("Event Tester");

    Xev(const QProcessEnvironment& environment, const QString& geometry)
        : ForeignClient(environment, QStringLiteral("stdbuf"),
                        {QStringLiteral("-oL"), QStringLiteral("xev"), QStringLiteral("-event"),
                         QStringLiteral("keyboard"), QStringLiteral("-geometry"), geometry})
    {
    }
    // Ctrl+V presses received so far.
    int pastes()
    {
        events_ += newOutput();
        int pastes = 0;
        for (qsizetype at = events_.indexOf("KeyPress event"); at >= 0; at = events_.indexOf("KeyPress event", at + 1)) {
            const qsizetype end = events_.indexOf("KeyPress event", at + 1);
            const QByteArray event = events_.mid(at, end < 0 ? -1 : end - at);
            pastes += event.contains("(keysym 0x76, v)") && event.contains("state 0x4,");
        }
        return pastes;
    }
    const QByteArray& events() const { return events_; }

private:
    QByteArray events_;
};

} // namespace testsupport
