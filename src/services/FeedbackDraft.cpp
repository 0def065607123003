#include "services/FeedbackDraft.h"

#include "capture/EncodedCapture.h"
#include "platform/Clock.h"
#include "platform/StoredKeys.h"
#include "services/FeedbackOutbox.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>

namespace services {

using PhaseKind = FeedbackDraft::Phase::Kind;

QString lastCaptureFileName(capture::CaptureFormat format)
{
    return QStringLiteral("last-capture.") + capture::fileExtension(format);
}

platform::Expected<QByteArray, QString> readAttachment(const QString& path, qint64 limit)
{
    // Checked before opening: opening a pipe with no writer waits for one.
    if (!QFileInfo(path).isFile())
        return platform::unexpected(QStringLiteral("not a regular file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return platform::unexpected(file.errorString());
    QByteArray data;
    while (data.size() <= limit) {
        const QByteArray chunk = file.read(std::min<qint64>(limit + 1 - data.size(), 1 << 20));
        if (chunk.isEmpty()) {
            if (file.error() != QFileDevice::NoError)
                return platform::unexpected(file.errorString());
            break;
        }
        data += chunk;
    }
    return data;
}

FeedbackDraft::FeedbackDraft(FeedbackDetails details, std::optional<QString> replyTo,
                             const std::optional<capture::CapturedFrame>& frame, std::optional<QDateTime> taken,
                             Context context, QObject* parent)
    : QObject(parent), details_(std::move(details)), context_(std::move(context))
{
    if (!context_.encode)
        context_.encode = [this](const QImage& image, double scale, capture::CaptureFormat format,
                                 std::function<void(std::optional<QByteArray>)> done) {
            capture::EncodedCapture::encode(
                this, image, scale, format, context_.clock,
                [done = std::move(done)](auto result) { done(result ? std::optional(result->data) : std::nullopt); });
        };
    replyTo_ = replyTo ? *replyTo : context_.defaults.value(platform::stored::feedbackReplyTo);
    if (frame && !frame->image.isNull()) {
        Capture made;
        made.image = frame->image;
        made.image.setDevicePixelRatio(frame->scale > 0 ? frame->scale : 1.0);
        made.pixels = frame->image.size();
        QStringList title;
        for (const QString& part : {frame->source.title, frame->source.detail})
            if (!part.isEmpty())
                title.append(part);
        made.title = title.join(QStringLiteral(" \u00B7 "));
        made.taken = taken ? *taken : context_.clock.now();
        capture_ = std::move(made);
        encodeCapture(frame->image, frame->scale, capture::CaptureFormat::png);
    }
}

FeedbackDraft::~FeedbackDraft() = default;

void FeedbackDraft::encodeCapture(const QImage& image, double scale, capture::CaptureFormat format)
{
    context_.encode(
        image, scale, format, [guard = QPointer(this), image, scale, format](std::optional<QByteArray> data) {
            if (!guard)
                return;
            if (data && guard->capture_) {
                guard->capture_->file = FeedbackFile{lastCaptureFileName(format), capture::mimeType(format), *data};
                Q_EMIT guard->changed();
            }
            // A PNG of exactly the limit stays; there is never a third attempt.
            if (format == capture::CaptureFormat::png && (!data || data->size() > attachmentLimitBytes))
                guard->encodeCapture(image, scale, capture::CaptureFormat::jpeg);
        });
}

void FeedbackDraft::setText(const QString& text)
{
    publish(text_, text);
}

void FeedbackDraft::setReplyTo(const QString& replyTo)
{
    publish(replyTo_, replyTo);
}

void FeedbackDraft::setIncludeDetails(bool on)
{
    publish(includeDetails_, on);
}

void FeedbackDraft::setAttachCapture(bool on)
{
    publish(attachCapture_, on);
}

void FeedbackDraft::setPreviewing(bool on)
{
    publish(previewing_, on);
}

void FeedbackDraft::setNote(const QString& note)
{
    publish(note_, note);
}

void FeedbackDraft::setPhase(Phase phase)
{
    publish(phase_, std::move(phase));
}

bool FeedbackDraft::editable() const
{
    return phase_.kind == PhaseKind::writing || phase_.kind == PhaseKind::failed;
}

bool FeedbackDraft::replyAddressOK() const
{
    const QString address = replyTo_.trimmed();
    return address.isEmpty() || isValidReplyAddress(address);
}

std::vector<std::pair<QString, qint64>> FeedbackDraft::attachmentSizes() const
{
    std::vector<std::pair<QString, qint64>> sizes;
    if (attachCapture_) {
        if (capture_ && capture_->file)
            sizes.emplace_back(capture_->file->name, capture_->file->data.size());
        else
            sizes.emplace_back(QStringLiteral("Last capture"), 0);
    }
    for (const Attached& file : files_)
        sizes.emplace_back(file.name, file.size);
    return sizes;
}

namespace {

std::optional<qsizetype> overLimit(const std::vector<std::pair<QString, qint64>>& attachments)
{
    std::vector<qint64> sizes;
    for (const auto& attachment : attachments)
        sizes.push_back(attachment.second);
    return attachmentOverLimit(sizes);
}

} // namespace

bool FeedbackDraft::captureTooLarge() const
{
    return attachCapture_ && overLimit(attachmentSizes()) == 0;
}

bool FeedbackDraft::fileTooLarge(const QUuid& id) const
{
    const auto index = overLimit(attachmentSizes());
    if (!index)
        return false;
    for (size_t i = 0; i < files_.size(); ++i)
        if (files_[i].id == id)
            return qsizetype(i) + (attachCapture_ ? 1 : 0) == *index;
    return false;
}

int FeedbackDraft::attachmentCount() const
{
    return int(files_.size()) + (attachCapture_ ? 1 : 0);
}

bool FeedbackDraft::canAddFile() const
{
    return editable() && attachmentCount() < attachmentCountLimit;
}

bool FeedbackDraft::canSend() const
{
    return editable() && !text_.trimmed().isEmpty() && graphemeCount(text_) <= textLimit
           && !attachmentLimitMessage(attachmentSizes()) && replyAddressOK()
           && (!attachCapture_ || (capture_ && capture_->file));
}

std::optional<QString> FeedbackDraft::warning() const
{
    if (auto message = attachmentLimitMessage(attachmentSizes()))
        return message;
    if (graphemeCount(text_) > textLimit)
        return QStringLiteral("That’s more than 20,000 characters. Shorten it, or attach the rest as a file.");
    return std::nullopt;
}

void FeedbackDraft::attachFiles(const QStringList& paths)
{
    bool refused = false;
    for (const QString& path : paths) {
        if (!editable() || attachmentCount() >= attachmentCountLimit)
            break;
        const QFileInfo info(path);
        if (!info.isFile()) {
            note_ = QStringLiteral("Couldn’t attach ") + info.fileName()
                    + QStringLiteral(": only files can be attached.");
            refused = true;
            continue;
        }
        files_.push_back(
            {QUuid::createUuid(), info.absoluteFilePath(), info.fileName(), std::max<qint64>(info.size(), 0)});
    }
    if (!paths.isEmpty() || refused)
        Q_EMIT changed();
}

void FeedbackDraft::removeFile(const QUuid& id)
{
    std::erase_if(files_, [&](const Attached& file) { return file.id == id; });
    Q_EMIT changed();
}

std::optional<FeedbackMessage> FeedbackDraft::makeMessage()
{
    std::vector<FeedbackFile> list;
    if (attachCapture_ && capture_ && capture_->file)
        list.push_back(*capture_->file);
    static const QMimeDatabase mimes;
    for (Attached& entry : files_) {
        auto data = readAttachment(entry.path, attachmentLimitBytes);
        if (!data) {
            setNote(QStringLiteral("Couldn’t read ") + entry.name + QStringLiteral(". Remove it and attach it again."));
            return std::nullopt;
        }
        // The file may have changed since it was attached: what goes out is what was read now.
        entry.size = data->size();
        const QMimeType type = mimes.mimeTypeForFile(entry.name, QMimeDatabase::MatchExtension);
        list.push_back({entry.name, type.isDefault() ? QStringLiteral("application/octet-stream") : type.name(),
                        std::move(*data)});
    }
    if (auto limit = attachmentLimitMessage(attachmentSizes())) {
        setNote(*limit);
        return std::nullopt;
    }
    setNote(QString());
    FeedbackMessage made{QUuid::createUuid(), text_.trimmed(), replyTo_.trimmed(),
                         includeDetails_ ? std::optional(details_) : std::nullopt, std::move(list)};
    if (message_) {
        made.id = message_->id;
        if (!(made == *message_))
            made.id = QUuid::createUuid();
    }
    return made;
}

void FeedbackDraft::send()
{
    if (!canSend())
        return;
    auto made = makeMessage();
    if (!made)
        return;
    message_ = *made;
    setPhase(Phase::of(PhaseKind::sending));
    context_.outbox.submit(*made, [guard = QPointer(this), sent = *made](auto result) {
        if (!guard)
            return;
        if (!result) {
            guard->note_ = QStringLiteral(
                "Couldn’t save the message for delivery. Check the available disk space and try again.");
            guard->setPhase(Phase::of(PhaseKind::writing));
            return;
        }
        if (guard->phase_.kind != PhaseKind::sending)
            return;
        switch (*result) {
        case FeedbackOutcome::sent: guard->markSent(sent); return;
        case FeedbackOutcome::offline:
        case FeedbackOutcome::pending: guard->setPhase(Phase::of(PhaseKind::waiting)); return;
        case FeedbackOutcome::busy:
        case FeedbackOutcome::refused:
        case FeedbackOutcome::unavailable:
        // Kept in the outbox, but no retry will help by itself: the user decides.
        case FeedbackOutcome::noService:
        case FeedbackOutcome::insecure: guard->setPhase(Phase::failedWith(*result)); return;
        }
    });
}

void FeedbackDraft::markSent(const FeedbackMessage& message)
{
    if (!message.replyTo.isEmpty())
        context_.defaults.setValue(platform::stored::feedbackReplyTo, message.replyTo);
    setPhase(Phase::sentAt(context_.clock.now()));
}

std::optional<QUuid> FeedbackDraft::pendingMessageID() const
{
    if ((phase_.kind == PhaseKind::sending || phase_.kind == PhaseKind::waiting) && message_)
        return message_->id;
    return std::nullopt;
}

void FeedbackDraft::deliveryFinished(const QUuid& id, FeedbackOutcome outcome)
{
    if (pendingMessageID() != id)
        return;
    if (outcome == FeedbackOutcome::sent)
        markSent(*message_);
    else
        setPhase(Phase::failedWith(outcome));
}

void FeedbackDraft::withdrawQueued()
{
    if (phase_.kind == PhaseKind::failed && message_ && FeedbackOutbox::keepsMessage(phase_.outcome))
        context_.outbox.remove(message_->id);
}

void FeedbackDraft::stopRetrying()
{
    if (phase_.kind != PhaseKind::waiting || !message_)
        return;
    context_.outbox.remove(message_->id);
    setPhase(Phase::of(PhaseKind::writing));
}

QString FeedbackDraft::summaryLine() const
{
    if (!message_)
        return QString();
    QStringList parts;
    qsizetype n = qsizetype(message_->files.size());
    if (n >= 1 && message_->files.front().name.startsWith(QStringLiteral("last-capture.")) && attachCapture_) {
        parts.append(QStringLiteral("your last capture"));
        --n;
    }
    if (n == 1)
        parts.append(QStringLiteral("1 file"));
    else if (n > 1)
        parts.append(QString::number(n) + QStringLiteral(" files"));
    if (message_->details)
        parts.append(QStringLiteral("Linux details"));
    if (parts.isEmpty())
        return QStringLiteral("Without attachments");
    if (parts.size() == 1)
        return QStringLiteral("With ") + parts.front();
    const QString last = parts.takeLast();
    return QStringLiteral("With ") + parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

} // namespace services
