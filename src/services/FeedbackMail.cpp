/*
 * Turns a feedback message into a mail draft and hands it to the mail composer. Subject and body
 * come from the message alone, while attachments are first written to a folder named after the
 * message id, because the draft carries file paths and not data. Folders are checked for owner and
 * permissions before anything is written to them or cleared from them. Clean-up finds the folders
 * by their shared name prefix.
 */
#include "services/FeedbackMail.h"

#include "platform/FileSystem.h"
#include "platform/Task.h"
#include "services/FeedbackFiles.h"
#include "services/MailComposer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextBoundaryFinder>

#include <algorithm>

#include <unistd.h>

#ifndef QUILLBOX_SUPPORT_ADDRESS
// Keeps the literal below compiling when the build does not define the setting.
#define QUILLBOX_SUPPORT_ADDRESS ""
#endif

namespace services {

namespace {

// Used both to name the folders and to find them again for removal; after a change, folders left
// under the old prefix are no longer found.
const QString kFolderPrefix = QStringLiteral("Quillbox Feedback ");

// Tabs and Unicode space separators, the no-break space included. Line breaks do not count, as the
// subject is split at them first.
bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Text made only of blanks lets start reach end and gives an empty string, which the subject loop
// takes as a line to skip.
QString trimBlanks(QString text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && isBlank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// The boundaries after each of the first `count` user-perceived characters.
std::vector<qsizetype> graphemeEnds(const QString& text, qsizetype count)
{
    std::vector<qsizetype> ends;
    // The finder returns -1 past the end, so short text gives fewer entries: "abc" with a count of
    // 5 yields 1, 2, 3.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype at;
    while (qsizetype(ends.size()) < count && (at = finder.toNextBoundary()) > 0)
        ends.push_back(at);
    return ends;
}

// A real folder of this user's that no one else can enter; made so when it is missing.
bool isPrivateFolderOfOurs(const QString& path)
{
    // isDir() follows links, so a link to a folder must be ruled out separately. Mode 0700 passes;
    // 0750 fails because the group may read and enter.
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir() || info.ownerId() != ::getuid())
        return false;
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                        | QFile::ExeOther;
    return !(info.permissions() & others);
}

// Makes one path component of a name: "a/b.png" becomes "a_b.png" and ".." becomes "_..". A null
// character would end the path early in system calls.
QString attachmentName(const QString& name)
{
    QString safe = name;
    safe.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QChar(0), QLatin1Char('_'));
    // "." and ".." would name the folder or its parent.
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        safe.prepend(QLatin1Char('_'));
    return safe;
}

} // namespace

// The subject is the first line that is not blank, so no line break from the text can enter the
// mail header. When all lines are blank, only the bracketed tag remains.
QString feedbackMailSubject(const FeedbackMessage& message)
{
    static const QRegularExpression newlines(QStringLiteral("\r\n|[\n\v\f\r\u0085\u2028\u2029]"));
    QString line;
    for (const QString& piece : message.text.split(newlines, Qt::SkipEmptyParts)) {
        line = trimBlanks(piece);
        if (!line.isEmpty())
            break;
    }
    // One more than the 70 allowed characters is asked for, just to learn whether the line is too
    // long; exactly 70 stay uncut. ends[69] is the position after the 70th.
    const auto ends = graphemeEnds(line, 71);
    if (ends.size() > 70) {
        QString cut = line.left(ends[69]);
        // A space after the 50th character is a better place to stop than the middle of a word.
        const qsizetype space = cut.lastIndexOf(QLatin1Char(' '));
        // Counts the characters that end at or before the space. In plain text a last space at
        // index 51 has 51 characters before it and becomes the cut; at index 50 it has 50, and the
        // cut stays at 70.
        if (space >= 0 && std::count_if(ends.begin(), ends.begin() + 70, [&](qsizetype e) { return e <= space; }) > 50)
            cut = cut.left(space);
        line = trimBlanks(cut) + QChar(0x2026);
    }
    const QString tag = message.details
                            ? QStringLiteral("Quillbox \u00B7 ") + feedbackStatusLabel(message.details->status)
                            : QStringLiteral("Quillbox");
    return QLatin1Char('[') + tag + QStringLiteral("] ") + line;
}

QString feedbackMailBody(const FeedbackMessage& message)
{
    return message.text + QStringLiteral("\n\n\u2014\n") + QStringLiteral("Linux details: ")
           + (message.details ? macDetailsLine(*message.details) : QStringLiteral("not included"));
}

QString feedbackSupportAddress()
{
    // Set, even empty, the environment's value takes the build's place, as the service URL's does.
    const QString address = qEnvironmentVariableIsSet("QUILLBOX_SUPPORT_ADDRESS")
                                ? qEnvironmentVariable("QUILLBOX_SUPPORT_ADDRESS").trimmed()
                                : QStringLiteral(QUILLBOX_SUPPORT_ADDRESS);
    // A malformed setting counts as no address, and sendFeedbackByMail then answers false.
    return isValidReplyAddress(address) ? address : QString();
}

FeedbackMailer::FeedbackMailer(MailComposer& composer, QString attachmentsBase, QString supportAddress)
    : composer_(composer), base_(std::move(attachmentsBase)), to_(std::move(supportAddress))
{
}

// A relative runtime path is ignored like a missing one, since it would depend on the current
// directory.
QString FeedbackMailer::defaultAttachmentsBase()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString root = !runtime.isEmpty() && QDir::isAbsolutePath(runtime)
                             ? runtime
                             : QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return root + QStringLiteral("/com.quillbox.mac");
}

QString FeedbackMailer::attachmentsFolder(const QUuid& id) const
{
    return base_ + QLatin1Char('/') + kFolderPrefix + uuidText(id);
}

// Takes every matching folder whatever its age, so call it before this run hands over a mail whose
// program may still read its files. A missing base ends it at the first check.
void FeedbackMailer::removeOldAttachments(const QString& base)
{
    if (!isPrivateFolderOfOurs(base))
        return;
    const QFileInfoList folders = QDir(base).entryInfoList({kFolderPrefix + QLatin1Char('*')},
                                                           QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& folder : folders)
        if (!folder.isSymLink() && folder.ownerId() == ::getuid())
            QDir(folder.filePath()).removeRecursively();
}

void FeedbackMailer::sendFeedbackByMail(const FeedbackMessage& message, std::function<void(bool taken)> done)
{
    // The recipient ends xdg-email's argument list: it must be an address and nothing else.
    if (!isValidReplyAddress(to_) || !composer_.canCompose(!message.files.empty())) {
        // Queued on the application object, so the answer comes after this call returns and does
        // not depend on the mailer still existing.
        platform::postQueued(QCoreApplication::instance(), [done = std::move(done)] { done(false); });
        return;
    }
    MailDraft draft{to_, feedbackMailSubject(message), feedbackMailBody(message), {}};
    if (!message.files.empty()) {
        const QString folder = attachmentsFolder(message.id);
        // Pictures of the user's screen: only into folders no one else can read or swap.
        const bool usable = makePrivateFolder(folder).hasValue() && isPrivateFolderOfOurs(base_)
                            && isPrivateFolderOfOurs(folder);
        for (const FeedbackFile& file : message.files) {
            const QString path = folder + QLatin1Char('/') + attachmentName(file.name);
            // A path joins the draft only after its file was written, so the draft names no file
            // that failed.
            if (usable && platform::replaceFile(path, file.data, platform::FileAccess::ownerOnly))
                draft.attachments.append(path);
        }
    }
    composer_.compose(draft, std::move(done));
}

} // namespace services
