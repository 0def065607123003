/*
 * Opens the user's mail program on a filled-in draft, through xdg-email when it is found and
 * otherwise through a mailto: link. compose looks for xdg-email again at each call, so canCompose
 * is only an early answer. On both ways done is told whether the draft was taken.
 */
#include "services/MailComposer.h"

#include "platform/Task.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <memory>
#include <utility>

namespace services {

namespace {

QString xdgEmail()
{
    return QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
}

} // namespace

bool MailComposerXdg::canCompose(bool withAttachments) const
{
    // Only the link is limited to drafts without files, so when xdg-email is missing the answer is
    // true for plain text and false with attachments.
    return !xdgEmail().isEmpty() || !withAttachments;
}

QStringList MailComposerXdg::arguments(const MailDraft& draft)
{
    QStringList arguments = {QStringLiteral("--utf8"), QStringLiteral("--subject"), draft.subject,
                             QStringLiteral("--body"), draft.body};
    // Each file gets an --attach of its own: two files give --attach a --attach b, and the address
    // then closes the list.
    for (const QString& path : draft.attachments)
        arguments << QStringLiteral("--attach") << path;
    arguments << draft.to;
    return arguments;
}

QString MailComposerXdg::mailtoLink(const MailDraft& draft)
{
    // Subject and body are encoded in full, so an & in the text becomes %26 and a line break %0A,
    // and neither can begin another field.
    return QStringLiteral("mailto:") + QString::fromLatin1(QUrl::toPercentEncoding(draft.to, "@"))
           + QStringLiteral("?subject=") + QString::fromLatin1(QUrl::toPercentEncoding(draft.subject))
           + QStringLiteral("&body=") + QString::fromLatin1(QUrl::toPercentEncoding(draft.body));
}

void MailComposerXdg::compose(const MailDraft& draft, std::function<void(bool taken)> done)
{
    const QString program = xdgEmail();
    if (program.isEmpty()) {
        const bool opened = draft.attachments.isEmpty()
                            && QDesktopServices::openUrl(QUrl(mailtoLink(draft), QUrl::StrictMode));
        // Queued, so done runs after compose has returned.
        platform::postQueued(QCoreApplication::instance(), [done = std::move(done), opened] { done(opened); });
        return;
    }
    // xdg-email may wait for the mail program for as long as the user writes there, also past our
    // quit: the process object is never destroyed while it runs (that would kill it), only after.
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments(draft));
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // Both handlers share this one callback and empty it before calling it, so it runs at most
    // once.
    auto answer = std::make_shared<std::function<void(bool)>>(std::move(done));
    QObject::connect(process, &QProcess::finished, process, [process, answer](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        if (*answer)
            std::exchange(*answer, {})(status == QProcess::NormalExit && code == 0);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, answer](QProcess::ProcessError error) {
        // A crash also arrives through finished, which answers and deletes there. After a failed
        // start finished never comes, so this handler does both.
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        if (*answer)
            std::exchange(*answer, {})(false);
    });
    process->start();
}

} // namespace services
