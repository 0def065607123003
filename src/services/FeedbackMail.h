#pragma once

#include "services/FeedbackMessage.h"

#include <QString>

#include <functional>

namespace services {

class MailComposer;

QString feedbackMailSubject(const FeedbackMessage& message);
QString feedbackMailBody(const FeedbackMessage& message);

// The maker's support address: the environment's QUILLBOX_SUPPORT_ADDRESS when set, else the
// build's setting of that name; empty when neither holds an address.
QString feedbackSupportAddress();

// Hands a message to the user's mail program. Attachments go to an owner-only folder of their own
// per message under `attachmentsBase`, which only this user can read and which the next start clears.
class FeedbackMailer {
public:
    explicit FeedbackMailer(MailComposer& composer, QString attachmentsBase = defaultAttachmentsBase(),
                            QString supportAddress = feedbackSupportAddress());

    // "$XDG_RUNTIME_DIR/com.quillbox.mac", or "$XDG_CACHE_HOME/com.quillbox.mac" without a runtime folder.
    static QString defaultAttachmentsBase();

    // The attachments of earlier runs under base, once their mails are long written.
    static void removeOldAttachments(const QString& base = defaultAttachmentsBase());

    // Answers true once a mail program has the message, false when none could take it (nothing is
    // written when none is there at all). The answer comes later on the main thread, never inside
    // the call, and may outlive this mailer.
    void sendFeedbackByMail(const FeedbackMessage& message, std::function<void(bool taken)> done);

    QString attachmentsFolder(const QUuid& id) const;

private:
    MailComposer& composer_;
    QString base_;
    QString to_;
};

} // namespace services
