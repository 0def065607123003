#pragma once

#include "services/UpdateServiceFeed.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Clock;
class Defaults;
class Timer;
template <class T>
struct StoredKey;
} // namespace platform

namespace services {

// Our own small updater: it looks at the maker's feed once a day and when the user asks, remembers a
// newer build as pending (`hasUpdate`) instead of interrupting, and forgets a build the user skipped.
// It never downloads or runs anything: the user's choice to install opens the download page. Both
// marks are pruned at start once the running build has caught up with them. Main thread only.
class UpdateService final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds checkInterval{86'400};

    enum class Choice { skip, later, openPage };

    // What the user is shown after a check they asked for.
    struct Prompt {
        // checking: the look the user asked for is still out; its answer follows.
        enum class Kind { offer, upToDate, failed, noService, checking };
        Kind kind = Kind::upToDate;
        UpdateOffer offer;
        QString runningVersion;
    };

    // `runningBuild` none: the build is unknown, and nothing is pruned. An empty `fetch`: this copy
    // has no update service, looks at nothing and says so when asked.
    UpdateService(platform::Defaults& defaults, platform::Clock& clock, std::optional<QString> runningBuild,
                  QString runningVersion, FetchUpdateFeed fetch, QObject* parent = nullptr);
    ~UpdateService() override;

    bool hasUpdate() const { return hasUpdate_; }
    bool checking() const { return checking_; }

    // Stored settings; the daily look follows the first. Nothing is ever installed: with the second on,
    // a newly found build opens its window at once instead of only marking the tray icon.
    bool automaticallyChecks() const;
    void setAutomaticallyChecks(bool on);
    bool automaticallyDownloads() const;
    void setAutomaticallyDownloads(bool on);

    bool canCheck() const { return static_cast<bool>(fetch_); }

    // Looks at the feed now: shows at once that it is checking, then what it found, through `present`.
    void checkForUpdates();
    // The user closed the window of a check still out: its answer is not shown (a newer build found
    // is still marked pending).
    void stopWaiting() { userWaiting_ = false; }

    void markPending(const QString& version);
    void clearPending();
    // The user's answer to an offer: a skip is remembered, the download page opens, later changes nothing.
    void recordChoice(Choice choice, const UpdateOffer& offer);

    // Installed by the owner: shows a prompt; opens an https page in the browser.
    std::function<void(const Prompt&)> present = [](const Prompt&) {};
    std::function<void(const QUrl&)> openPage = [](const QUrl&) {};

Q_SIGNALS:
    void hasUpdateChanged(bool hasUpdate);
    void automaticallyChecksChanged(bool on);
    void automaticallyDownloadsChanged(bool on);

private:
    void prune(const platform::StoredKey<QString>& key);
    void setHasUpdate(bool has);
    void look(bool userAsked);
    void answered(const UpdateFeedResult& result);
    void scheduleNext(std::chrono::seconds wait);

    platform::Defaults& defaults_;
    platform::Clock& clock_;
    std::optional<QString> runningBuild_;
    QString runningVersion_;
    FetchUpdateFeed fetch_;
    bool hasUpdate_ = false;
    bool checking_ = false;
    bool userWaiting_ = false;
    std::unique_ptr<platform::Timer> schedule_;
};

} // namespace services
