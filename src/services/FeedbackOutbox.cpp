/*
 * Stores each undelivered message as a JSON file in one folder and drives delivery from there.
 * submit() saves a message and tries it once on its own, while flush() runs a pass over pending(),
 * handing messages to deliver_ one after another, with each answer leading to the next. flushing_
 * admits one pass at a time, and submitting_ makes a pass skip what submit() is already sending.
 * The files are the queue itself, so a late answer asks the disk whether its message still waits.
 * endPass() closes a pass and sets the retry timer while messages remain.
 */
#include "services/FeedbackOutbox.h"

#include "platform/FileSystem.h"
#include "platform/NetworkWatch.h"
#include "platform/Task.h"
#include "services/FeedbackFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>
#include <cstring>

namespace services {

namespace {

// A message's attachments in Base64 with room for its text and fields: no file we wrote is larger.
constexpr qint64 maxMessageFileBytes = attachmentLimitBytes / 3 * 4 + (1 << 20);

} // namespace

QString FeedbackSaveError::description() const
{
    return QStringLiteral("Couldn’t keep the message in %1: %2").arg(path, reason);
}

FeedbackOutbox::FeedbackOutbox(QString folder, platform::Clock::Duration retryAfter, Deliver deliver,
                               platform::Clock& clock, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), retryAfter_(retryAfter), deliver_(std::move(deliver)), clock_(clock)
{
}

FeedbackOutbox::~FeedbackOutbox() = default;

QString FeedbackOutbox::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/com.quillbox.mac/Feedback Outbox");
}

QString FeedbackOutbox::fileName(const QUuid& id) const
{
    return folder_ + QLatin1Char('/') + uuidText(id) + QStringLiteral(".json");
}

bool FeedbackOutbox::isQueued(const QUuid& id) const
{
    return QFileInfo::exists(fileName(id));
}

std::vector<FeedbackMessage> FeedbackOutbox::pending() const
{
    // A missing folder lists as empty, so a pass needs no folder to exist. Listing order is left
    // open because the sort below sets it.
    QFileInfoList entries = QDir(folder_).entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort);
    entries.removeIf([](const QFileInfo& info) { return info.suffix() != QLatin1String("json"); });
    // A file without a birth time counts as the oldest.
    std::stable_sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const QDateTime x = a.birthTime(), y = b.birthTime();
        // Two files without birth times compare as equal both ways, as a sort requires, and
        // stable_sort keeps them in listing order.
        if (!y.isValid())
            return false;
        return !x.isValid() || x < y;
    });
    std::vector<FeedbackMessage> messages;
    for (const QFileInfo& entry : entries) {
        const auto bytes = platform::readRegularFile(entry.filePath(), maxMessageFileBytes, platform::Links::refuse);
        if (!bytes)
            continue;
        auto message = decodeFeedbackMessage(*bytes);
        // A file whose name is not its message's is never removed by delivering it, so it would go
        // out again on every pass: leave it alone like any other file we cannot use.
        if (!message || entry.fileName() != uuidText(message->id) + QStringLiteral(".json"))
            continue;
        messages.push_back(std::move(*message));
    }
    return messages;
}

platform::Expected<platform::Done, FeedbackSaveError> FeedbackOutbox::save(const FeedbackMessage& message)
{
    // A failure here names the folder, a failed write names the file.
    if (auto made = makePrivateFolder(folder_); !made)
        return platform::unexpected(FeedbackSaveError{folder_, made.error()});
    const QString path = fileName(message.id);
    if (auto written = platform::replaceFile(path, encodeFeedbackMessage(message), platform::FileAccess::ownerOnly);
        !written)
        return platform::unexpected(
            FeedbackSaveError{path, QString::fromLocal8Bit(std::strerror(written.error().code))});
    // Set before any attempt starts, so a message whose attempt never gets an answer still has a
    // later pass coming.
    scheduleRetry();
    return platform::Done{};
}

void FeedbackOutbox::remove(const QUuid& id)
{
    QFile::remove(fileName(id));
}

void FeedbackOutbox::start(platform::NetworkWatch* network)
{
    network_ = network;
    // A message saved before start() found no network to watch, so that watch is made up for here.
    if (retryWaiting())
        watchNetwork();
    platform::postQueued(this, [this] { flush(); });
}

void FeedbackOutbox::watchNetwork()
{
    if (watching_ || !network_)
        return;
    watching_ = true;
    // The flush is queued, not run inside the network's callback, and the guard is tested again
    // because the outbox may be gone by then.
    network_->watch(this, [guard = QPointer(this)] {
        platform::postQueued(guard, [guard] {
            if (guard)
                guard->flush();
        });
    });
}

void FeedbackOutbox::flush(std::function<void()> done)
{
    // The running pass works on its own list and is not restarted; the dropped caller still gets
    // its done, at once.
    if (flushing_) {
        if (done)
            done();
        return;
    }
    flushing_ = true;
    auto list = std::make_shared<std::vector<FeedbackMessage>>(pending());
    deliverNext(std::move(list), 0, std::move(done));
}

// Takes one message and continues from its answer. The shared list keeps the messages alive
// between answers, and index marks the place in it.
void FeedbackOutbox::deliverNext(std::shared_ptr<std::vector<FeedbackMessage>> list, size_t index,
                                 std::function<void()> done)
{
    // submit() has its own attempt under way for these; delivering them here too would send them
    // twice.
    while (index < list->size() && submitting_.contains((*list)[index].id))
        ++index;
    if (index >= list->size()) {
        endPass(std::move(done));
        return;
    }
    const FeedbackMessage& message = (*list)[index];
    deliver_(message, [guard = QPointer(this), list, index, done = std::move(done)](FeedbackOutcome outcome) mutable {
        if (!guard)
            return;
        const FeedbackMessage& message = (*list)[index];
        // Withdrawn, or finished by a submit of its own meanwhile: nothing to report.
        if (!guard->isQueued(message.id)) {
            guard->deliverNext(std::move(list), index + 1, std::move(done));
            return;
        }
        switch (outcome) {
        case FeedbackOutcome::sent:
        case FeedbackOutcome::refused:
        case FeedbackOutcome::unavailable:
            // Removed before onFinished runs, so a handler that looks at the queue no longer finds
            // it.
            guard->remove(message.id);
            if (guard->onFinished)
                guard->onFinished(message, outcome);
            // The handler may have deleted the outbox.
            if (guard)
                guard->deliverNext(std::move(list), index + 1, std::move(done));
            return;
        // The file stays for a later pass, but the others still get their turn in this one.
        case FeedbackOutcome::pending: guard->deliverNext(std::move(list), index + 1, std::move(done)); return;
        case FeedbackOutcome::offline:
        case FeedbackOutcome::busy:
        // The next message would go the same way.
        case FeedbackOutcome::noService:
        case FeedbackOutcome::insecure: guard->endPass(std::move(done)); return;
        }
    });
}

void FeedbackOutbox::endPass(std::function<void()> done)
{
    // Cleared before done runs, so done can start a new pass. The folder is read again because
    // messages may have come or gone during this one.
    flushing_ = false;
    if (!pending().empty())
        scheduleRetry();
    if (done)
        done();
}

// Speaks for submit() alone: busy drops the message here and goes back to the caller, while a pass
// that meets busy leaves it queued.
bool FeedbackOutbox::keepsMessage(FeedbackOutcome outcome)
{
    switch (outcome) {
    case FeedbackOutcome::offline:
    case FeedbackOutcome::pending:
    case FeedbackOutcome::noService:
    case FeedbackOutcome::insecure: return true;
    case FeedbackOutcome::sent:
    case FeedbackOutcome::busy:
    case FeedbackOutcome::refused:
    case FeedbackOutcome::unavailable: return false;
    }
    return true;
}

void FeedbackOutbox::submit(const FeedbackMessage& message,
                            std::function<void(platform::Expected<FeedbackOutcome, FeedbackSaveError>)> done,
                            std::optional<QUuid> replaces)
{
    auto saved = save(message);
    if (!saved) {
        // Queued so that done does not run inside submit(), the same as for a delivery's answer.
        platform::postQueued(this,
                             [done = std::move(done), error = saved.error()] { done(platform::unexpected(error)); });
        return;
    }
    // Only after the new message is on disk, so a failed save loses neither. With equal ids the
    // save has already overwritten the old file, and removing it would delete the new one.
    if (replaces && *replaces != message.id)
        remove(*replaces);
    submitting_.insert(message.id);
    deliver_(message, [guard = QPointer(this), id = message.id, done = std::move(done)](FeedbackOutcome outcome) {
        if (!guard)
            return;
        // File and mark are both cleared before done runs, so done may submit the same id again.
        if (!keepsMessage(outcome))
            guard->remove(id);
        guard->submitting_.remove(id);
        done(outcome);
    });
}

void FeedbackOutbox::scheduleRetry()
{
    watchNetwork();
    if (retry_)
        return;
    // Moving the timer out empties retry_, so the pass started below can set the next one in
    // endPass().
    retry_ = clock_.after(retryAfter_, platform::Clock::Kind::boot, this, [this] {
        // The timer that is running now must outlive this call.
        spentRetry_ = std::move(retry_);
        flush();
    });
}

} // namespace services
