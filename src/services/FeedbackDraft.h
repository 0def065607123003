#pragma once

#include "services/FeedbackAttachments.h"
#include "services/FeedbackDelivery.h"
#include "services/FeedbackMessage.h"

#include <QObject>
#include <QString>

#include <optional>
#include <utility>

namespace platform {
class Clock;
class Defaults;
} // namespace platform

namespace services {

class FeedbackOutbox;

// What the user writes to the maker: the message fields, the attachments that go with it and its
// delivery, and the rules that join them (whether the form may change, whether it can be sent). The
// window observes `changed`, which also carries the changes of its parts, and reads everything
// back; the shell keeps the draft between openings and passes its delivery the outbox's later
// reports. Main thread only.
class FeedbackDraft final : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype textLimit = 20'000;
    static constexpr int attachmentCountLimit = FeedbackAttachments::countLimit;

    using Phase = FeedbackDelivery::Phase;
    using Attached = FeedbackAttachments::Attached;
    using Capture = FeedbackAttachments::Capture;
    using Encode = FeedbackAttachments::Encode;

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
    bool previewing() const { return previewing_; }
    const QString& note() const { return note_; }
    const FeedbackDetails& details() const { return details_; }

    void setText(const QString& text);
    void setReplyTo(const QString& replyTo);
    void setIncludeDetails(bool on);
    void setPreviewing(bool on);
    void setNote(const QString& note);

    FeedbackAttachments& attachments() { return attachments_; }
    const FeedbackAttachments& attachments() const { return attachments_; }
    FeedbackDelivery& delivery() { return delivery_; }
    const FeedbackDelivery& delivery() const { return delivery_; }

    bool editable() const;
    bool replyAddressOK() const;
    bool canAddFile() const;
    bool canSend() const;
    // The warning under the editor: the attachment limit first, then the length of the text.
    std::optional<QString> warning() const;

    // Attaches the chosen files in order while the form is editable and there is room. Only regular
    // files: a pipe or a device read later would block or never end.
    void attachFiles(const QStringList& paths);
    // Reads the attached files now; none (and `note` says why) when one cannot be read or no
    // longer fits.
    std::optional<FeedbackMessage> makeMessage();
    void send();
    QString summaryLine() const;

Q_SIGNALS:
    // Any published property changed, the parts' included.
    void changed();

private:
    template <class T, class V>
    void publish(T& field, V&& value)
    {
        field = std::forward<V>(value);
        Q_EMIT changed();
    }

    QString text_;
    QString replyTo_;
    bool includeDetails_ = true;
    bool previewing_ = false;
    QString note_;
    FeedbackDetails details_;
    FeedbackAttachments attachments_;
    FeedbackDelivery delivery_;
};

} // namespace services
