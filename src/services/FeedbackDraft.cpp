/*
 * Holds what the user has entered and decides what may be done with it. Changes in the attachments
 * and in the delivery are passed on as the draft's own changed signal, so a view needs to listen
 * to only one object. send checks canSend, has makeMessage read the files and build the message,
 * and hands it to the delivery, whose phase then decides whether the draft can be edited.
 */
#include "services/FeedbackDraft.h"

#include "platform/StoredKeys.h"

namespace services {

using PhaseKind = FeedbackDraft::Phase::Kind;

FeedbackDraft::FeedbackDraft(FeedbackDetails details, std::optional<QString> replyTo,
                             const std::optional<capture::CapturedFrame>& frame, std::optional<QDateTime> taken,
                             Context context, QObject* parent)
    : QObject(parent), details_(std::move(details)),
      attachments_(frame, taken, context.clock, std::move(context.encode)),
      delivery_(context.outbox, context.defaults, context.clock)
{
    // A given address wins even when it is empty; the stored one is used only when none was given.
    replyTo_ = replyTo ? *replyTo : context.defaults.value(platform::stored::feedbackReplyTo);
    connect(&attachments_, &FeedbackAttachments::changed, this, &FeedbackDraft::changed);
    connect(&delivery_, &FeedbackDelivery::changed, this, &FeedbackDraft::changed);
}

FeedbackDraft::~FeedbackDraft() = default;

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

void FeedbackDraft::setPreviewing(bool on)
{
    publish(previewing_, on);
}

void FeedbackDraft::setNote(const QString& note)
{
    publish(note_, note);
}

bool FeedbackDraft::editable() const
{
    const PhaseKind kind = delivery_.phase().kind;
    // A failed draft counts as editable, so the user can change it before trying again.
    return kind == PhaseKind::writing || kind == PhaseKind::failed;
}

bool FeedbackDraft::replyAddressOK() const
{
    const QString address = replyTo_.trimmed();
    // The address is optional, so an empty one is fine and only a filled one has to be valid.
    return address.isEmpty() || isValidReplyAddress(address);
}

bool FeedbackDraft::canAddFile() const
{
    return editable() && attachments_.count() < attachmentCountLimit;
}

bool FeedbackDraft::canSend() const
{
    // Spaces alone do not make a message, but the length is taken from the untrimmed text, so
    // spaces at the ends count towards the limit. An attached capture holds sending back until it
    // is encoded.
    return editable() && !text_.trimmed().isEmpty() && graphemeCount(text_) <= textLimit
           && !attachmentLimitMessage(attachments_.attachmentSizes()) && replyAddressOK()
           && attachments_.captureReady();
}

std::optional<QString> FeedbackDraft::warning() const
{
    // Attachments come first: when both limits are passed, the text's warning appears only after
    // the attachments fit.
    if (auto message = attachmentLimitMessage(attachments_.attachmentSizes()))
        return message;
    if (graphemeCount(text_) > textLimit)
        return QStringLiteral("That’s more than 20,000 characters. Shorten it, or attach the rest as a file.");
    return std::nullopt;
}

void FeedbackDraft::attachFiles(const QStringList& paths)
{
    const std::optional<QString> refused = editable() ? attachments_.attach(paths) : std::nullopt;
    // The note is set directly, so that the new files and the note go out with the single signal
    // below.
    if (refused)
        note_ = QStringLiteral("Couldn’t attach ") + *refused + QStringLiteral(": only files can be attached.");
    if (!paths.isEmpty() || refused)
        Q_EMIT changed();
}

std::optional<FeedbackMessage> FeedbackDraft::makeMessage()
{
    auto files = attachments_.read();
    if (!files) {
        setNote(QStringLiteral("Couldn’t read ") + files.error() + QStringLiteral(". Remove it and attach it again."));
        return std::nullopt;
    }
    // Checked again although canSend has passed, because reading records the sizes anew and a file
    // may have grown since it was attached.
    if (auto limit = attachmentLimitMessage(attachments_.attachmentSizes())) {
        setNote(*limit);
        return std::nullopt;
    }
    setNote(QString());
    FeedbackMessage made{QUuid::createUuid(), text_.trimmed(), replyTo_.trimmed(),
                         includeDetails_ ? std::optional(details_) : std::nullopt, std::move(*files)};
    if (const auto& earlier = delivery_.message()) {
        // The new message borrows the earlier id so that the ids cannot make the two differ.
        // Trying again unchanged therefore keeps the id, while one altered letter leads to a fresh
        // one.
        made.id = earlier->id;
        if (!(made == *earlier))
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
    delivery_.submit(*made, [this] {
        // No signal is sent here, since the delivery changes its phase right after this and that
        // announces the note too.
        note_ = QStringLiteral("Couldn’t save the message for delivery. Check the available disk space and try again.");
    });
}

QString FeedbackDraft::summaryLine() const
{
    const auto& message = delivery_.message();
    if (!message)
        return QString();
    QStringList parts;
    qsizetype n = qsizetype(message->files.size());
    // The capture is read first, so only the front file can be it. The name alone is not enough:
    // with the capture off, a user's file of that name counts as an ordinary file.
    if (n >= 1 && message->files.front().name.startsWith(QStringLiteral("last-capture."))
        && attachments_.attachCapture()) {
        parts.append(QStringLiteral("your last capture"));
        --n;
    }
    if (n == 1)
        parts.append(QStringLiteral("1 file"));
    else if (n > 1)
        parts.append(QString::number(n) + QStringLiteral(" files"));
    if (message->details)
        parts.append(QStringLiteral("Linux details"));
    if (parts.isEmpty())
        return QStringLiteral("Without attachments");
    if (parts.size() == 1)
        return QStringLiteral("With ") + parts.front();
    // The last part is joined with "and", the others with commas: a capture, two files and the
    // details give "With your last capture, 2 files and Linux details".
    const QString last = parts.takeLast();
    return QStringLiteral("With ") + parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

} // namespace services
