#pragma once

#include "platform/Clock.h"
#include "platform/Expected.h"
#include "services/FeedbackMessage.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class NetworkWatch;
}

namespace services {

// Why a message could not be stored.
struct FeedbackSaveError {
    QString path;
    QString reason;

    QString description() const;
};

// Keeps every message not delivered yet, one file each, and delivers them: at once when the user
// sends, then again when the network comes back and after every pause while any wait.
class FeedbackOutbox final : public QObject {
public:
    using Answer = std::function<void(FeedbackOutcome)>;
    // One delivery attempt; it answers later (never inside the call) and never fails.
    using Deliver = std::function<void(const FeedbackMessage&, Answer)>;

    FeedbackOutbox(QString folder, platform::Clock::Duration retryAfter, Deliver deliver, platform::Clock& clock,
                   QObject* parent = nullptr);
    ~FeedbackOutbox() override;

    // $XDG_DATA_HOME/com.quillbox.mac/Feedback Outbox
    static QString defaultFolder();

    const QString& folder() const { return folder_; }

    // Told when a pass has finished a message for good; never for what submit() answers.
    std::function<void(const FeedbackMessage&, FeedbackOutcome)> onFinished;

    // Runs one pass soon. The network (none: retries only) is watched from the first time a message
    // waits, not before: hearing of it costs a backend that an empty outbox has no use for.
    void start(platform::NetworkWatch* network);

    // One pass over the queued messages; a request while one runs is dropped. done (if any) runs when
    // this request is over, dropped or not.
    void flush(std::function<void()> done = {});

    // Whether a first attempt that ended so leaves the message queued: no answer yet, or none
    // that a service we trust gave.
    static bool keepsMessage(FeedbackOutcome outcome);

    // Stores the message, then tries it once. Fails only when it cannot be stored. Once it is stored,
    // the queued message `replaces` (an earlier version of it) is withdrawn, so that only this one goes.
    void submit(const FeedbackMessage& message,
                std::function<void(platform::Expected<FeedbackOutcome, FeedbackSaveError>)> done,
                std::optional<QUuid> replaces = std::nullopt);

    // One pass after the pause, unless one is already waiting.
    void scheduleRetry();
    bool retryWaiting() const { return retry_ != nullptr; }
    bool isFlushing() const { return flushing_; }

    // Every readable queued message, oldest first.
    std::vector<FeedbackMessage> pending() const;
    platform::Expected<platform::Done, FeedbackSaveError> save(const FeedbackMessage& message);
    void remove(const QUuid& id);

private:
    QString fileName(const QUuid& id) const;
    bool isQueued(const QUuid& id) const;
    void deliverNext(std::shared_ptr<std::vector<FeedbackMessage>> list, size_t index, std::function<void()> done);
    void endPass(std::function<void()> done);
    void watchNetwork();

    QString folder_;
    platform::Clock::Duration retryAfter_;
    Deliver deliver_;
    platform::Clock& clock_;
    platform::NetworkWatch* network_ = nullptr;
    bool watching_ = false;
    bool flushing_ = false;
    QSet<QUuid> submitting_;
    std::unique_ptr<platform::Timer> retry_;
    std::unique_ptr<platform::Timer> spentRetry_;
};

} // namespace services
