#pragma once

#include <QString>
#include <QStringList>

namespace services {

// A new mail for the user to finish and send from their own mail program.
struct MailDraft {
    QString to;
    QString subject;
    QString body;
    QStringList attachments; // absolute paths
};

// The user's mail program, opened with a draft filled in.
class MailComposer {
public:
    virtual ~MailComposer() = default;
    // Whether a draft of this kind can be handed over at all; asked before anything is written.
    virtual bool canCompose(bool withAttachments) const = 0;
    // True when the mail program took the draft.
    virtual bool compose(const MailDraft& draft) = 0;
};

// xdg-email, run with an argument list (never through a shell); without it a mailto: link, which
// cannot carry attachments.
class MailComposerXdg final : public MailComposer {
public:
    bool canCompose(bool withAttachments) const override;
    bool compose(const MailDraft& draft) override;

    // xdg-email's arguments for the draft.
    static QStringList arguments(const MailDraft& draft);
    // The mailto: link for a draft without attachments.
    static QString mailtoLink(const MailDraft& draft);
};

} // namespace services
