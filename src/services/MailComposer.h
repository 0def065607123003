#pragma once

#include <QString>
#include <QStringList>

#include <functional>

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
    // Hands the draft over; done(true) once the mail program has it, done(false) when none could
    // take it. done runs later on the main thread, never inside the call; the main thread never waits.
    virtual void compose(const MailDraft& draft, std::function<void(bool taken)> done) = 0;
};

// xdg-email, run with an argument list (never through a shell), and taken at its word: its exit
// status says whether a mail program opened the draft (3: none is set up). Without it a mailto:
// link, which cannot carry attachments.
class MailComposerXdg final : public MailComposer {
public:
    bool canCompose(bool withAttachments) const override;
    void compose(const MailDraft& draft, std::function<void(bool taken)> done) override;

    // xdg-email's arguments for the draft.
    static QStringList arguments(const MailDraft& draft);
    // The mailto: link for a draft without attachments.
    static QString mailtoLink(const MailDraft& draft);
};

} // namespace services
