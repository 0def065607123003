#include "services/MailComposer.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace services {

namespace {

QString xdgEmail()
{
    return QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
}

} // namespace

bool MailComposerXdg::canCompose(bool withAttachments) const
{
    return !xdgEmail().isEmpty() || !withAttachments;
}

QStringList MailComposerXdg::arguments(const MailDraft& draft)
{
    QStringList arguments = {QStringLiteral("--utf8"), QStringLiteral("--subject"), draft.subject,
                             QStringLiteral("--body"), draft.body};
    for (const QString& path : draft.attachments)
        arguments << QStringLiteral("--attach") << path;
    arguments << draft.to;
    return arguments;
}

QString MailComposerXdg::mailtoLink(const MailDraft& draft)
{
    return QStringLiteral("mailto:") + QString::fromLatin1(QUrl::toPercentEncoding(draft.to, "@"))
           + QStringLiteral("?subject=") + QString::fromLatin1(QUrl::toPercentEncoding(draft.subject))
           + QStringLiteral("&body=") + QString::fromLatin1(QUrl::toPercentEncoding(draft.body));
}

bool MailComposerXdg::compose(const MailDraft& draft)
{
    const QString program = xdgEmail();
    if (program.isEmpty()) {
        if (!draft.attachments.isEmpty())
            return false;
        return QDesktopServices::openUrl(QUrl(mailtoLink(draft), QUrl::StrictMode));
    }
    // Detached: the mail program may stay open for as long as the user writes, also after we quit.
    return QProcess::startDetached(program, arguments(draft));
}

} // namespace services
