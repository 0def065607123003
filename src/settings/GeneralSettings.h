#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace settings {

// What concerns the program as a whole: starting at login, the usage statistics and updates.
// Main thread only.
class GeneralSettings : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether the program starts at login, as the system reports it. The reason when a change was
    // refused; the state stays as it was then.
    virtual bool atLogin() const = 0;
    virtual std::optional<QString> setAtLogin(bool on) = 0;

    // Usage statistics: the switch (storing it checks in) and whether the user has been shown what
    // they send, which no check-in goes without.
    virtual bool usageEnabled() const = 0;
    virtual void setUsageEnabled(bool on) = 0;
    virtual bool usageExplained() const = 0;
    // Stores the mark and checks in once, the first time only.
    virtual void explainUsage() = 0;

    // The updater's two stored switches, and a look at the feed now that shows what it finds.
    virtual bool automaticallyChecks() const = 0;
    virtual void setAutomaticallyChecks(bool on) = 0;
    virtual bool automaticallyDownloads() const = 0;
    virtual void setAutomaticallyDownloads(bool on) = 0;
    virtual void checkForUpdates() = 0;

Q_SIGNALS:
    void changed();
};

} // namespace settings
