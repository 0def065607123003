#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>
#include <vector>

namespace services {

// What the program says about the machine it runs on. All texts, always present.
struct FeedbackDetails {
    QString version;
    QString build;
    QString os;
    QString status;
    QString format;
    QString shortcut;

    bool operator==(const FeedbackDetails&) const = default;
};

struct FeedbackFile {
    QString name;
    QString type;
    QByteArray data;

    bool operator==(const FeedbackFile&) const = default;
};

struct FeedbackMessage {
    QUuid id;
    QString text;
    QString replyTo;
    std::optional<FeedbackDetails> details;
    std::vector<FeedbackFile> files;

    bool operator==(const FeedbackMessage&) const = default;
};

// The result of one delivery attempt. Never stored. The last two are no answer of a service: this
// copy has none to send to, or the one named could not prove who it is; the message stays queued.
enum class FeedbackOutcome { sent, offline, pending, busy, refused, unavailable, noService, insecure };

// The id as the outbox and the service know it: upper-case hexadecimal with hyphens, no braces.
QString uuidText(const QUuid& id);
// A UUID in that form in either case; anything else (braces included) gives nothing.
std::optional<QUuid> parseUuidText(const QString& text);

// The outbox file's content: compact JSON, keys in a fixed order, file data in Base64.
QByteArray encodeFeedbackMessage(const FeedbackMessage& message);
// Keys in any order, unknown keys ignored; a null "details" reads as none.
std::optional<FeedbackMessage> decodeFeedbackMessage(const QByteArray& json);

// User-perceived characters.
qsizetype graphemeCount(const QString& text);

// A byte count in decimal units as a file size is shown: "512 bytes", "15 KB", "1.9 MB", "15 MB".
QString formatByteCount(qint64 bytes);

// The short words for the status the program reports.
QString feedbackStatusLabel(const QString& status);
// "the system 14.5 · Quillbox 2.1 (210) · label · PNG", empty parts left out.
QString macDetailsLine(const FeedbackDetails& details);

inline constexpr qint64 attachmentLimitBytes = 15'000'000;
// The attachment to point at when they do not fit together, or none when they fit.
std::optional<qsizetype> attachmentOverLimit(const std::vector<qint64>& sizes);
// Why they do not fit, or none.
std::optional<QString> attachmentLimitMessage(const std::vector<std::pair<QString, qint64>>& attachments);

bool isValidReplyAddress(const QString& address);

// "14.5", "15.0.1": the patch only when there is one.
QString osVersionText(int major, int minor, int patch);

} // namespace services
