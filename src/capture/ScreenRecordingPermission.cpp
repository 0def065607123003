/*
 * Merges two sources on window access, a quick test and a catalogue read, into the single flag
 * fullAccess_. refresh() polls the quick test and lets a known catalogue answer override it, while
 * check() reads the catalogue and passes the result to catalogueConfirmed() or
 * catalogueDeclined(). revision_ is raised by a changed quick test, a catalogue answer or a reset,
 * and checkFinished() uses it to drop a late result. The decline, the handled flag and the waiting
 * flag are also kept in defaults_, from which the constructor restores them.
 */
#include "capture/ScreenRecordingPermission.h"

#include "platform/Screen.h"
#include "platform/ScreenAccess.h"
#include "platform/StoredKeys.h"

#include <QPointer>

namespace capture {

namespace stored = platform::stored;

// Neither the quick test nor the catalogue runs here, so fullAccess_ stays false until a later
// refresh() or catalogue answer. `defaults` is held by reference and must outlive this object.
ScreenRecordingPermission::ScreenRecordingPermission(platform::Defaults& defaults, Preflight preflight,
                                                     RequestPrompt requestPrompt, CheckCatalog checkCatalog,
                                                     QObject* parent)
    : QObject(parent), defaults_(defaults), preflight_(std::move(preflight)), requestPrompt_(std::move(requestPrompt)),
      checkCatalog_(std::move(checkCatalog)), previouslyHandled_(defaults.value(stored::screenRecordingPromptHandled)),
      waitingForSystemGrant_(defaults.value(stored::screenRecordingWaitingForSystemGrant))
{
    restoreDenial();
}

ScreenRecordingPermission::CheckCatalog ScreenRecordingPermission::defaultCatalogCheck(
    platform::Screen& screen, const platform::ScreenAccess& access)
{
    // Both services are captured by reference, so they must outlive the returned function.
    return [&screen, &access](QObject* context, CaptureCompletion<platform::Done> done) {
        if (!access.listsAllWindows()) {
            // Queued rather than called directly, because CheckCatalog promises that no answer
            // arrives inside the call.
            platform::postQueued(context, [done = std::move(done)] {
                done(platform::unexpected(CaptureError(platform::partialWindowListDeclined())));
            });
            return;
        }
        screen.shareableContent(false, context,
                                [done = std::move(done)](platform::Screen::Result<platform::ShareableContent> content) {
                                    if (!content)
                                        done(platform::unexpected(CaptureError(content.error())));
                                    else if (content->displays.empty())
                                        done(platform::unexpected(CaptureError(CaptureFailure::missingSource)));
                                    else
                                        done(platform::Done{});
                                });
    };
}

bool ScreenRecordingPermission::refresh()
{
    const bool a = preflight_();
    // The first run has nothing to compare with and changes no stored knowledge. Later, a flip
    // makes the catalogue answer stale, except when the test drops to false after a decline.
    // Declined at true, then false: the decline stays. Then true again: it is cleared and the
    // quick test decides.
    if (lastPreflight_ && *lastPreflight_ != a) {
        ++revision_;
        if (a || catalogResult_ != false) {
            defaults_.remove(stored::screenRecordingDeniedAtPreflight);
            catalogResult_.reset();
            setCheckMessage(std::nullopt);
        } else {
            // The decline now counts from false, so that a later rise to true, even after a
            // restart, is seen as a change and clears it.
            defaults_.setValue(stored::screenRecordingDeniedAtPreflight, false);
        }
    }
    lastPreflight_ = a;
    if (a)
        stopWaiting();
    // A quick test of true with a catalogue answer of false gives false; without a catalogue
    // answer the quick test stands.
    const bool effective = catalogResult_.value_or(a);
    if (effective)
        markHandled();
    if (effective != fullAccess_)
        setFullAccess(effective);
    return effective;
}

void ScreenRecordingPermission::catalogueConfirmed()
{
    ++revision_;
    stopWaiting();
    if (catalogResult_ == false)
        defaults_.remove(stored::screenRecordingDeniedAtPreflight);
    // Taken together with the answer, so that the next refresh() drops the confirmation only if
    // the quick test has moved since this moment.
    lastPreflight_ = preflight_();
    catalogResult_ = true;
    markHandled();
    if (!fullAccess_)
        setFullAccess(true);
    if (checkMessage_)
        setCheckMessage(std::nullopt);
}

void ScreenRecordingPermission::catalogueDeclined()
{
    markHandled();
    ++revision_;
    lastPreflight_ = preflight_();
    defaults_.setValue(stored::screenRecordingDeniedAtPreflight, *lastPreflight_);
    catalogResult_ = false;
    setFullAccess(false);
    setCheckMessage(declinedMessage);
}

void ScreenRecordingPermission::restoreDenial()
{
    // An absent key means no decline; a stored false is still a decline, made while the quick test
    // said false. Restoring that value lets refresh() notice a change that happened between
    // launches.
    if (const auto deniedAt = defaults_.stored(stored::screenRecordingDeniedAtPreflight)) {
        lastPreflight_ = *deniedAt;
        catalogResult_ = false;
        setCheckMessage(declinedMessage);
    } else {
        lastPreflight_.reset();
        catalogResult_.reset();
        setCheckMessage(std::nullopt);
    }
}

void ScreenRecordingPermission::markHandled()
{
    if (previouslyHandled_)
        return;
    defaults_.setValue(stored::screenRecordingPromptHandled, true);
    previouslyHandled_ = true;
    Q_EMIT previouslyHandledChanged(true);
}

void ScreenRecordingPermission::stopWaiting()
{
    if (!waitingForSystemGrant_)
        return;
    defaults_.remove(stored::screenRecordingWaitingForSystemGrant);
    waitingForSystemGrant_ = false;
    Q_EMIT waitingForSystemGrantChanged(false);
}

bool ScreenRecordingPermission::request()
{
    if (waitingForSystemGrant_)
        return false;
    markHandled();
    // Stored before the prompt opens, so the wait also holds in a later launch. It ends in
    // stopWaiting(), once the quick test passes or the catalogue confirms access.
    defaults_.setValue(stored::screenRecordingWaitingForSystemGrant, true);
    waitingForSystemGrant_ = true;
    Q_EMIT waitingForSystemGrantChanged(true);
    const bool answer = requestPrompt_();
    refresh();
    return answer;
}

void ScreenRecordingPermission::check()
{
    if (checking_)
        return;
    // Runs before the revision is noted; otherwise a quick-test change found here would make this
    // check's own result look overtaken.
    refresh();
    markHandled();
    const qint64 started = revision_;
    setChecking(true);
    // The guarded pointer covers an answer that arrives after this object is gone.
    checkCatalog_(this, [self = QPointer(this), started](CaptureResult<platform::Done> result) {
        if (self)
            self->checkFinished(started, result);
    });
}

void ScreenRecordingPermission::checkFinished(qint64 startRevision, const CaptureResult<platform::Done>& result)
{
    // With a start revision of 4, a reset in between makes it 5 and the result is ignored.
    // Failures other than a decline only set the message and leave the catalogue answer as it was.
    if (revision_ == startRevision) {
        if (result.hasValue())
            catalogueConfirmed();
        else if (result.error().isUserDeclined())
            catalogueDeclined();
        else
            setCheckMessage(result.error().description());
        refresh();
    }
    // Also done for a dropped result, or check() would refuse every later call.
    setChecking(false);
}

void ScreenRecordingPermission::resetForSuspension()
{
    ++revision_;
    restoreDenial();
    setFullAccess(false);
}

void ScreenRecordingPermission::recheckStoredDenial()
{
    if (!defaults_.stored(stored::screenRecordingDeniedAtPreflight))
        return;
    // Must go before restoreDenial(), which would otherwise read the same decline back in.
    defaults_.remove(stored::screenRecordingDeniedAtPreflight);
    ++revision_;
    restoreDenial();
    refresh();
}

void ScreenRecordingPermission::setFullAccess(bool value)
{
    fullAccess_ = value;
    Q_EMIT fullAccessChanged(value);
}

void ScreenRecordingPermission::setChecking(bool value)
{
    checking_ = value;
    Q_EMIT checkingChanged(value);
}

void ScreenRecordingPermission::setCheckMessage(std::optional<QString> value)
{
    checkMessage_ = std::move(value);
    Q_EMIT checkMessageChanged(checkMessage_);
}

} // namespace capture
