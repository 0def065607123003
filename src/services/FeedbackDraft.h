#pragma once

#include "capture/CaptureFormat.h"
#include "capture/CapturedFrame.h"
#include "platform/Expected.h"
#include "services/FeedbackMessage.h"

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace platform {
class Clock;
class Defaults;
} // namespace platform

namespace services {

class FeedbackOutbox;

// What the user writes to the maker, and where sending it stands. The window observes `changed` and
// reads everything back; the shell keeps the draft between openings and passes it the outbox's
// later reports. Main thread only.
class FeedbackDraft final : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype textLimit = 20'000;
    static constexpr int attachmentCountLimit = 4;

    struct Phase {
        enum class Kind { sent, failed, writing, sending, waiting };
        Kind kind = Kind::writing;
        QDateTime date;                                  // sent
        FeedbackOutcome outcome = FeedbackOutcome::sent; // failed

        static Phase sentAt(QDateTime date) { return {Kind::sent, std::move(date), FeedbackOutcome::sent}; }
        static Phase failedWith(FeedbackOutcome outcome) { return {Kind::failed, {}, outcome}; }
        static Phase of(Kind kind) { return {kind, {}, FeedbackOutcome::sent}; }

        bool operator==(const Phase& other) const
        {
            return kind == other.kind && (kind != Kind::sent || date == other.date)
                   && (kind != Kind::failed || outcome == other.outcome);
        }
    };

    struct Attached {
        QUuid id;
        QString path;
        QString name;
        qint64 size = 0; // when attached, and again when last read
    };

    struct Capture {
        QImage image; // its device pixel ratio is the capture's scale
        QSize pixels;
        QString title;
        QDateTime taken;
        std::optional<FeedbackFile> file; // none until encoded
    };

    // Encodes a picture off the main thread and answers later on it; none when encoding failed.
    using Encode = std::function<void(const QImage& image, double scale, capture::CaptureFormat format,
                                      std::function<void(std::optional<QByteArray>)> done)>;

    struct Context {
        FeedbackOutbox& outbox;
        platform::Defaults& defaults;
        platform::Clock& clock;
        // None: the program's own encoder.
        Encode encode;
    };

    FeedbackDraft(FeedbackDetails details, std::optional<QString> replyTo,
                  const std::optional<capture::CapturedFrame>& frame, std::optional<QDateTime> taken, Context context,
                  QObject* parent = nullptr);
    ~FeedbackDraft() override;

    const QString& text() const { return text_; }
    const QString& replyTo() const { return replyTo_; }
    bool includeDetails() const { return includeDetails_; }
    bool attachCapture() const { return attachCapture_; }
    bool previewing() const { return previewing_; }
    const std::optional<Capture>& capture() const { return capture_; }
    const std::vector<Attached>& files() const { return files_; }
    const Phase& phase() const { return phase_; }
    const QString& note() const { return note_; }
    const std::optional<FeedbackMessage>& message() const { return message_; }
    const FeedbackDetails& details() const { return details_; }

    void setText(const QString& text);
    void setReplyTo(const QString& replyTo);
    void setIncludeDetails(bool on);
    void setAttachCapture(bool on);
    void setPreviewing(bool on);
    void setNote(const QString& note);

    bool editable() const;
    bool replyAddressOK() const;
    std::vector<std::pair<QString, qint64>> attachmentSizes() const;
    bool captureTooLarge() const;
    bool fileTooLarge(const QUuid& id) const;
    bool canAddFile() const;
    bool canSend() const;
    // The warning under the editor: the attachment limit first, then the length of the text.
    std::optional<QString> warning() const;

    // Attaches the chosen files in order while there is room. Only regular files: a pipe or a
    // device read later would block or never end.
    void attachFiles(const QStringList& paths);
    void removeFile(const QUuid& id);
    // Reads the attached files now; none (and `note` says why) when one cannot be read or no
    // longer fits.
    std::optional<FeedbackMessage> makeMessage();
    void send();
    void stopRetrying();
    // The message went another way (by email): a copy the outbox still keeps from a failed first
    // attempt must not follow it later.
    void withdrawQueued();
    QString summaryLine() const;
    std::optional<QUuid> pendingMessageID() const;
    void deliveryFinished(const QUuid& id, FeedbackOutcome outcome);
    void markSent(const FeedbackMessage& message);

Q_SIGNALS:
    // Any published property changed.
    void changed();

private:
    void encodeCapture(const QImage& image, double scale, capture::CaptureFormat format);
    void setPhase(Phase phase);
    template <class T, class V>
    void publish(T& field, V&& value)
    {
        field = std::forward<V>(value);
        Q_EMIT changed();
    }
    int attachmentCount() const;

    QString text_;
    QString replyTo_;
    bool includeDetails_ = true;
    bool attachCapture_ = false;
    bool previewing_ = false;
    std::optional<Capture> capture_;
    std::vector<Attached> files_;
    Phase phase_;
    QString note_;
    std::optional<FeedbackMessage> message_;
    FeedbackDetails details_;
    Context context_;
};

// The name and MIME type of the encoded last capture.
QString lastCaptureFileName(capture::CaptureFormat format);

// Reads a regular file whole, but never more than limit + 1 bytes, so that a file that grew past
// the limit shows it without being read to its end. The reason when it cannot be read.
platform::Expected<QByteArray, QString> readAttachment(const QString& path, qint64 limit);

} // namespace services
