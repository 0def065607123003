#pragma once

#include "capture/CaptureError.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace platform {
class Defaults;
class Screen;
class ScreenAccess;
} // namespace platform

namespace capture {

// Whether the program may read the full window catalogue. The quick test and the catalogue itself
// can disagree; once the catalogue has answered, its answer wins, and a decline is remembered across
// launches together with the quick-test value it was declined at. Main thread only.
//
// Each published property has its own signal, emitted after every assignment that publishes it,
// carrying the new value.
class ScreenRecordingPermission final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool previouslyHandled READ previouslyHandled NOTIFY previouslyHandledChanged)
    Q_PROPERTY(bool waitingForSystemGrant READ waitingForSystemGrant NOTIFY waitingForSystemGrantChanged)
    Q_PROPERTY(bool fullAccess READ fullAccess NOTIFY fullAccessChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)

public:
    using Preflight = std::function<bool()>;
    using RequestPrompt = std::function<bool()>;
    // Reads the catalogue once. Answers exactly once, queued on context's thread, never inside the call.
    using CheckCatalog = std::function<void(QObject* context, CaptureCompletion<platform::Done> done)>;

    static inline const QString declinedMessage = QStringLiteral(
        "The system declined the full window list for this running copy.");

    ScreenRecordingPermission(platform::Defaults& defaults, Preflight preflight, RequestPrompt requestPrompt,
                              CheckCatalog checkCatalog, QObject* parent = nullptr);

    // The check the program passes: the shareable content with off-screen windows, which must hold a
    // display. Where the window system shows only some windows, the list counts as declined.
    static CheckCatalog defaultCatalogCheck(platform::Screen& screen, const platform::ScreenAccess& access);

    // The effective access, published as fullAccess.
    bool refresh();
    void catalogueConfirmed();
    void catalogueDeclined();
    // Shows the system prompt once; false without asking while waiting for the user's grant.
    bool request();
    // One catalogue check at a time; a result overtaken by newer knowledge is dropped.
    void check();
    void restoreDenial();
    void markHandled();
    void stopWaiting();
    // What the program knows is dropped on sleep: a running check is ignored, the stored decline is
    // read again and access counts as missing until the next refresh or catalogue read.
    void resetForSuspension();
    // For a run that is shown every window (X11): a decline stored by a run in another kind of
    // session (Wayland) does not hold here. It is removed and access is looked at afresh.
    void recheckStoredDenial();

    std::optional<bool> catalogResult() const { return catalogResult_; }
    qint64 revision() const { return revision_; }

    bool previouslyHandled() const { return previouslyHandled_; }
    bool waitingForSystemGrant() const { return waitingForSystemGrant_; }
    bool fullAccess() const { return fullAccess_; }
    bool checking() const { return checking_; }
    const std::optional<QString>& checkMessage() const { return checkMessage_; }

Q_SIGNALS:
    void previouslyHandledChanged(bool value);
    void waitingForSystemGrantChanged(bool value);
    void fullAccessChanged(bool value);
    void checkingChanged(bool value);
    void checkMessageChanged(const std::optional<QString>& value);

private:
    void checkFinished(qint64 startRevision, const CaptureResult<platform::Done>& result);
    void setFullAccess(bool value);
    void setChecking(bool value);
    void setCheckMessage(std::optional<QString> value);

    platform::Defaults& defaults_;
    Preflight preflight_;
    RequestPrompt requestPrompt_;
    CheckCatalog checkCatalog_;
    std::optional<bool> catalogResult_;
    std::optional<bool> lastPreflight_;
    qint64 revision_ = 0;
    bool previouslyHandled_ = false;
    bool waitingForSystemGrant_ = false;
    bool fullAccess_ = false;
    bool checking_ = false;
    std::optional<QString> checkMessage_;
};

} // namespace capture
