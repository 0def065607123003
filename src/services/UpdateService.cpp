/*
 * Looks for a newer build, at intervals while automatic checks are on and whenever the user asks,
 * and turns the result into a stored mark and sometimes a prompt. Both kinds of look go through
 * look and answered: checking_ keeps to one fetch at a time, and userWaiting_ records that someone
 * wants to see the result. hasUpdate_ follows the stored pending build, which is why markPending
 * and clearPending change the two together. recordChoice stores what the user decided about an
 * offer.
 */
#include "services/UpdateService.h"

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/StoredKeys.h"

#include <QPointer>

namespace services {

namespace stored = platform::stored;

UpdateService::UpdateService(platform::Defaults& defaults, platform::Clock& clock, std::optional<QString> runningBuild,
                             QString runningVersion, FetchUpdateFeed fetch, QObject* parent)
    : QObject(parent), defaults_(defaults), clock_(clock), runningBuild_(std::move(runningBuild)),
      runningVersion_(std::move(runningVersion)), fetch_(std::move(fetch))
{
    defaults_.registerDefault(stored::automaticUpdateChecks);
    defaults_.registerDefault(stored::automaticUpdateDownloads);
    // Drops marks that the running build has caught up with, so the notice goes away once the
    // pending build is installed. prune dereferences runningBuild_, so it must not be called
    // without one.
    if (runningBuild_) {
        prune(stored::pendingBuild);
        prune(stored::skippedBuild);
    }
    hasUpdate_ = defaults_.stored(stored::pendingBuild).has_value();
    // The first daily look goes out from the queue once the program is running.
    if (automaticallyChecks() && fetch_)
        scheduleNext(std::chrono::seconds(0));
}

UpdateService::~UpdateService() = default;

void UpdateService::prune(const platform::StoredKey<QString>& key)
{
    const std::optional<QString> mark = defaults_.stored(key);
    if (!mark)
        return;
    // A mark that does not read as a build number is no newer than anything.
    if (compareVersions(*mark, *runningBuild_).value_or(0) <= 0)
        defaults_.remove(key);
}

void UpdateService::setHasUpdate(bool has)
{
    if (hasUpdate_ == has)
        return;
    hasUpdate_ = has;
    Q_EMIT hasUpdateChanged(has);
}

bool UpdateService::automaticallyChecks() const
{
    return defaults_.value(stored::automaticUpdateChecks);
}

void UpdateService::setAutomaticallyChecks(bool on)
{
    defaults_.setValue(stored::automaticUpdateChecks, on);
    // Switching checks on waits a full interval before the first look, unlike the constructor,
    // which looks at once.
    if (on && fetch_)
        scheduleNext(checkInterval);
    else
        schedule_.reset();
    Q_EMIT automaticallyChecksChanged(on);
}

bool UpdateService::automaticallyDownloads() const
{
    return defaults_.value(stored::automaticUpdateDownloads);
}

void UpdateService::setAutomaticallyDownloads(bool on)
{
    defaults_.setValue(stored::automaticUpdateDownloads, on);
    Q_EMIT automaticallyDownloadsChanged(on);
}

void UpdateService::scheduleNext(std::chrono::seconds wait)
{
    // Assigning schedule_ replaces the earlier wait, so switching checks on twice does not double
    // the looks.
    schedule_ = clock_.after(std::chrono::duration_cast<platform::Clock::Duration>(wait), platform::Clock::Kind::boot,
                             this, [this] {
                                 scheduleNext(checkInterval);
                                 look(false);
                             });
}

void UpdateService::checkForUpdates()
{
    if (!fetch_) {
        Prompt prompt;
        prompt.kind = Prompt::Kind::noService;
        prompt.runningVersion = runningVersion_;
        present(prompt);
        return;
    }
    look(true);
}

void UpdateService::look(bool userAsked)
{
    if (userAsked) {
        // The window opens now, however long the feed takes to answer. Shown first: it replaces
        // (closes) any window of an earlier answer, which must not end this wait.
        Prompt prompt;
        prompt.kind = Prompt::Kind::checking;
        prompt.runningVersion = runningVersion_;
        present(prompt);
        userWaiting_ = true;
    }
    // A fetch already under way serves this request too: userWaiting_ is set by now, so its answer
    // will be shown.
    if (checking_)
        return;
    checking_ = true;
    // The answer may come after this object is gone, and the guarded pointer then drops it.
    fetch_(this, [self = QPointer<UpdateService>(this)](const UpdateFeedResult& result) {
        if (self)
            self->answered(result);
    });
}

void UpdateService::answered(const UpdateFeedResult& result)
{
    checking_ = false;
    // One answer uses up the user's wait, so later automatic looks are quiet again.
    bool show = std::exchange(userWaiting_, false);
    Prompt prompt;
    prompt.runningVersion = runningVersion_;
    if (!result) {
        // Not reaching the feed says nothing about updates: the pending mark stays.
        qCInfo(lcLaunch).noquote() << "Update check failed:" << result.error();
        prompt.kind = Prompt::Kind::failed;
    } else if (const std::optional<UpdateOffer>& offer = *result;
               offer && compareVersions(offer->version, runningBuild_.value_or(QStringLiteral("0"))).value_or(0) > 0) {
        // Must be read before markPending writes the same mark, or every build would seem known.
        // With automatic downloads on, build 121 found on two looks in a row is therefore shown by
        // the first only. A skipped build is never marked, so the comparison below fails for it,
        // yet a user who asked still sees the offer.
        const bool known = defaults_.stored(stored::pendingBuild) == offer->version;
        markPending(offer->version);
        prompt.kind = Prompt::Kind::offer;
        prompt.offer = *offer;
        // Once per build: a daily look that finds it again, or one the user skipped, stays quiet.
        if (automaticallyDownloads() && !known && defaults_.stored(stored::pendingBuild) == offer->version)
            show = true;
    } else {
        // An empty feed, an offer no newer than the running build and a version that cannot be
        // compared all end here, and an earlier pending mark goes too.
        clearPending();
        prompt.kind = Prompt::Kind::upToDate;
    }
    if (show)
        present(prompt);
}

void UpdateService::markPending(const QString& version)
{
    if (defaults_.stored(stored::skippedBuild) == version)
        return;
    defaults_.setValue(stored::pendingBuild, version);
    setHasUpdate(true);
}

void UpdateService::clearPending()
{
    defaults_.remove(stored::pendingBuild);
    setHasUpdate(false);
}

void UpdateService::recordChoice(Choice choice, const UpdateOffer& offer)
{
    switch (choice) {
    case Choice::skip:
        // Only this exact version is silenced; a later build differs from the mark and is offered
        // again.
        defaults_.setValue(stored::skippedBuild, offer.version);
        clearPending();
        break;
    case Choice::openPage:
        // The page address comes with the offer, so any scheme other than https opens nothing.
        if (offer.downloadPage.scheme() == QLatin1String("https"))
            openPage(offer.downloadPage);
        break;
    // The pending mark stays, so hasUpdate_ remains true and automatic looks do not prompt for
    // this build again.
    case Choice::later: break;
    }
}

} // namespace services
