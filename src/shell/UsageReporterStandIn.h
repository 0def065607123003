#pragma once

// Stand-in for the usage check-in until it is built: the sharing switch and the explained mark as the
// rest of the program uses them, and a count of check-in passes in place of sending anything. The
// real reporter replaces this file whole.

#include <QObject>
#include <QString>

namespace platform {
class Defaults;
}

namespace shell {

class UsageReporter final : public QObject {
    Q_OBJECT
public:
    static inline const QString enabledKey = QStringLiteral("shareUsage");
    static inline const QString explainedKey = QStringLiteral("usageExplained");

    UsageReporter(platform::Defaults& defaults, QString version, QObject* parent = nullptr);

    platform::Defaults& defaults() const { return defaults_; }
    const QString& version() const { return version_; }

    // Sharing is on unless the user switched it off.
    bool enabled() const { return enabled_; }
    // Publishes and stores the flag, then checks in.
    void setEnabled(bool on);

    void start();
    // One pass. Counted only when sharing is on and has been explained; nothing is sent.
    void checkIn();
    int checkIns() const { return checkIns_; }
    // A delivered capture, counted for the next report.
    void countCapture() { ++captures_; }
    int captures() const { return captures_; }

Q_SIGNALS:
    void enabledChanged(bool on);

private:
    platform::Defaults& defaults_;
    QString version_;
    bool enabled_ = true;
    int checkIns_ = 0;
    int captures_ = 0;
};

} // namespace shell
