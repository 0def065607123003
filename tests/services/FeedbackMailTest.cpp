/*
 * Checks how a feedback message becomes a mail: its subject and body, the attachment files written
 * for the mail program, and the hand-over to a MailComposer. The fixture tests drive a
 * FeedbackMailer over a RecordingComposer, then look at the recorded drafts and at what is on disk
 * in a temporary directory. The MailComposerXdg tests use the real composer with a PATH they
 * control. Hand-overs go through answerOf, which turns a later yes or no into a return value and
 * so needs a Qt application object with an event loop.
 */
#include "services/FeedbackMail.h"
#include "services/MailComposer.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace services;
using testsupport::readAll;

const QString kSupport = QStringLiteral("support@quillbox.example");
const QUuid kMailId = QUuid::fromString(QStringLiteral("{11111111-2222-4333-8444-555555555555}"));

// Uses lstat, so a symbolic link is judged itself and not its target. A failed call gives 0xFFFF,
// which lies outside the 07777 mask and so cannot equal a real mode.
unsigned modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0xFFFF;
}

// Messages made here share kMailId, which makes the name of the attachment folder predictable. The
// details leave the shortcut empty, so texts built from them also show how an empty part is
// handled.
FeedbackMessage withText(const QString& text, bool details = false)
{
    FeedbackMessage m{kMailId, text, QString(), std::nullopt, {}};
    if (details)
        m.details = FeedbackDetails{QStringLiteral("2.1"),   QStringLiteral("210"), QStringLiteral("6.1"),
                                    QStringLiteral("ready"), QStringLiteral("PNG"), QString()};
    return m;
}

// Takes every draft it is offered, or none.
struct RecordingComposer final : MailComposer {
    bool canCompose(bool) const override { return available; }
    void compose(const MailDraft& draft, std::function<void(bool)> done) override
    {
        drafts.push_back(draft);
        // Queued, so that done runs after compose has returned; a direct call would make answerOf
        // report no answer. The lambda copies done because the parameter is gone by then.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done] { done(true); }, Qt::QueuedConnection);
    }
    bool available = true;
    std::vector<MailDraft> drafts;
};

// The answer of a hand-over to mail, which never comes inside the call.
std::optional<bool> answerOf(const std::function<void(std::function<void(bool)>)>& start)
{
    std::optional<bool> answer;
    start([&answer](bool taken) { answer = taken; });
    // An answer that is already here came from inside the call. An empty result equals neither
    // true nor false, so the comparison in the test fails.
    if (answer)
        return std::nullopt;
    // Waiting runs the event loop, which is what lets queued calls arrive; after ten seconds
    // without an answer the result is empty.
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, 10000))
        return std::nullopt;
    return answer;
}

std::optional<bool> mail(FeedbackMailer& mailer, const FeedbackMessage& message)
{
    return answerOf([&](std::function<void(bool)> done) { mailer.sendFeedbackByMail(message, std::move(done)); });
}

std::optional<bool> composed(MailComposer& composer, const MailDraft& draft)
{
    return answerOf([&](std::function<void(bool)> done) { composer.compose(draft, std::move(done)); });
}

TEST(FeedbackMail, TheSubjectIsTheFirstLineWithTextCutNearSeventyCharacters)
{
    const QString sixty = QString(60, QLatin1Char('a'));
    const QString fortyFive = QString(45, QLatin1Char('b'));
    // Pairs of message text and the subject expected after the prefix. Blank lines are skipped,
    // and U+2028, U+0085, vertical tab and form feed end a line just as a newline does. In the
    // case with " cccccc   d", 60 + 1 + 6 + 3 + 1 makes 71 characters: the cut falls in the run of
    // spaces, and these are trimmed before the ellipsis.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("\n   \n\t Crash on save \t\nsecond"), QStringLiteral("Crash on save")},
        {QStringLiteral("\u2028\r\n\u0085\v\fFirst\u2029Second"), QStringLiteral("First")},
        {QStringLiteral("\n  \n\t\n"), QString()},
        {QString(70, QLatin1Char('x')), QString(70, QLatin1Char('x'))},
        // 71 characters, the last space among the first 70 after the 60th: cut there.
        {sixty + QLatin1Char(' ') + QString(10, QLatin1Char('c')), sixty + QStringLiteral("…")},
        {sixty + QStringLiteral(" cccccc   d"), sixty + QStringLiteral(" cccccc…")},
        // The last space within the first 50: cut at 70, trailing spaces before the ellipsis.
        {fortyFive + QLatin1Char(' ') + QString(23, QLatin1Char('c')) + QStringLiteral("  zz"),
         fortyFive + QLatin1Char(' ') + QString(23, QLatin1Char('c')) + QStringLiteral("…")},
        // Characters, not code units: 71 accented letters are cut to 70.
        {QString(71, QChar(0x00E9)).normalized(QString::NormalizationForm_D),
         QString(70, QChar(0x00E9)).normalized(QString::NormalizationForm_D) + QStringLiteral("…")},
    };
    for (const auto& [text, line] : cases)
        EXPECT_EQ(feedbackMailSubject(withText(text)), QStringLiteral("[Quillbox] ") + line) << text.toStdString();
    // With details present, the status joins the prefix in the brackets.
    EXPECT_EQ(feedbackMailSubject(withText(QStringLiteral("Hi"), true)), QStringLiteral("[Quillbox · ready] Hi"));
}

TEST(FeedbackMail, TheBodyEndsWithTheDetailsOrSaysTheyWereLeftOut)
{
    // The text goes in untrimmed: its own final newline stays in front of the two that set off the
    // dash, which makes three in a row.
    EXPECT_EQ(feedbackMailBody(withText(QStringLiteral(" text \n"))),
              QStringLiteral(" text \n\n\n—\nLinux details: not included"));
    EXPECT_EQ(feedbackMailBody(withText(QStringLiteral("text"), true)),
              QStringLiteral("text\n\n—\nLinux details: Linux 6.1 · Quillbox 2.1 (210) · ready · PNG"));
}

class FeedbackMailerTest : public testing::Test {
protected:
    QTemporaryDir temp;
    // Neither this folder nor its parent exists at first, so the tests can tell whether the mailer
    // created them. Members initialise in order of declaration: base needs temp, and mailer needs
    // both composer and base.
    QString base = temp.path() + QStringLiteral("/runtime/com.quillbox.mac");
    RecordingComposer composer;
    FeedbackMailer mailer{composer, base, kSupport};
    QString folder = base + QStringLiteral("/Quillbox Feedback 11111111-2222-4333-8444-555555555555");
};

TEST_F(FeedbackMailerTest, WritesAttachmentsOwnerOnlyAndOffersThemAfterTheText)
{
    FeedbackMessage m = withText(QStringLiteral("See attached"));
    // The names probe how paths are formed: "a/b.png" becomes "a_b.png" and ".." becomes "_..", so
    // neither leads out of the folder. The two files called same.txt share one path, where the
    // later data wins.
    m.files = {{QStringLiteral("a/b.png"), QStringLiteral("image/png"), "first"},
               {QStringLiteral("same.txt"), QStringLiteral("text/plain"), "old"},
               {QStringLiteral("same.txt"), QStringLiteral("text/plain"), "new"},
               {QStringLiteral(".."), QStringLiteral("text/plain"), "dots"}};
    ASSERT_EQ(mail(mailer, m), true);
    // The same id leads to the same folder, so the second mail has to replace the bytes the first
    // one left there.
    m.files[0].data = "second";
    ASSERT_EQ(mail(mailer, m), true);

    ASSERT_EQ(composer.drafts.size(), 2u);
    const MailDraft& draft = composer.drafts[1];
    EXPECT_EQ(draft.to, kSupport);
    EXPECT_EQ(draft.subject, QStringLiteral("[Quillbox] See attached"));
    EXPECT_EQ(draft.body, feedbackMailBody(m));
    // The draft lists a path for each of the four files, so same.txt appears twice although the
    // folder holds three entries.
    EXPECT_EQ(draft.attachments, QStringList({folder + QStringLiteral("/a_b.png"), folder + QStringLiteral("/same.txt"),
                                              folder + QStringLiteral("/same.txt"), folder + QStringLiteral("/_..")}));
    EXPECT_EQ(testsupport::entries(folder), (std::vector<std::string>{"_..", "a_b.png", "same.txt"}));
    EXPECT_EQ(readAll(folder + QStringLiteral("/a_b.png")), "second");
    EXPECT_EQ(readAll(folder + QStringLiteral("/same.txt")), "new");
    EXPECT_EQ(modeOf(base), 0700u);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder + QStringLiteral("/a_b.png")), 0600u);
}

TEST_F(FeedbackMailerTest, WritesNothingWhenNoMailProgramCanTakeTheMessageOrTheAddressIsNoAddress)
{
    FeedbackMessage m = withText(QStringLiteral("x"));
    m.files = {{QStringLiteral("shot.png"), QStringLiteral("image/png"), "pixels"}};
    composer.available = false;
    EXPECT_EQ(mail(mailer, m), false);
    composer.available = true;
    // The composer is available again, so these refusals come from the mailer's look at the
    // address: an empty one, one that reads as an option, and one with further arguments after a
    // space.
    for (const QString& to : {QString(), QStringLiteral("--help"), QStringLiteral("a@b.example --attach /etc/passwd")}) {
        FeedbackMailer badlyBuilt(composer, base, to);
        EXPECT_EQ(mail(badlyBuilt, m), false) << to.toStdString();
    }
    // Looks at the parent of base, to show that not even the outer directory was made.
    EXPECT_FALSE(QFileInfo::exists(temp.path() + QStringLiteral("/runtime")));
    EXPECT_TRUE(composer.drafts.empty());
}

TEST_F(FeedbackMailerTest, LeavesAttachmentsOutOfAFolderOthersCouldReadOrSwap)
{
    FeedbackMessage m = withText(QStringLiteral("x"));
    m.files = {{QStringLiteral("shot.png"), QStringLiteral("image/png"), "pixels"}};

    ASSERT_TRUE(QDir().mkpath(base));
    // This gives mode 0705: others may read and enter the folder. The mail is still handed over
    // and answered with true, but its draft lists no attachments.
    ASSERT_TRUE(QFile::setPermissions(base, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                                | QFile::ExeOther));
    EXPECT_EQ(mail(mailer, m), true);

    ASSERT_TRUE(QDir(base).removeRecursively());
    const QString elsewhere = temp.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(base).path()));
    // Here base itself is a link to another directory. Following it would put the attachments in a
    // place chosen by whoever made the link, so the mail again goes without them.
    ASSERT_TRUE(QFile::link(elsewhere, base));
    EXPECT_EQ(mail(mailer, m), true);

    ASSERT_EQ(composer.drafts.size(), 2u);
    EXPECT_TRUE(composer.drafts[0].attachments.isEmpty());
    EXPECT_TRUE(composer.drafts[1].attachments.isEmpty());
    EXPECT_TRUE(
        testsupport::entries(elsewhere + QStringLiteral("/Quillbox Feedback 11111111-2222-4333-8444-555555555555"))
            .empty());
}

TEST_F(FeedbackMailerTest, ClearsTheAttachmentsOfEarlierRunsAndNothingElse)
{
    const QString outside = temp.path() + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    testsupport::writeFile(outside + QStringLiteral("/keep.txt"), "keep");
    FeedbackMessage m = withText(QStringLiteral("x"));
    m.files = {{QStringLiteral("shot.png"), QStringLiteral("image/png"), "pixels"}};
    ASSERT_EQ(mail(mailer, m), true);
    ASSERT_TRUE(QDir(base).mkdir(QStringLiteral("Other")));
    // This link carries the folder prefix but points outside. Clearing must neither remove it nor
    // follow it, or keep.txt would be lost; "Other" stays because it lacks the prefix.
    ASSERT_TRUE(QFile::link(outside, base + QStringLiteral("/Quillbox Feedback link")));

    FeedbackMailer::removeOldAttachments(base);
    EXPECT_EQ(testsupport::entries(base), (std::vector<std::string>{"Other", "Quillbox Feedback link"}));
    EXPECT_EQ(readAll(outside + QStringLiteral("/keep.txt")), "keep");
}

TEST(FeedbackMailer, KeepsAttachmentsInTheRuntimeFolderElseInTheCache)
{
    testsupport::EnvGuard runtime("XDG_RUNTIME_DIR");
    testsupport::EnvGuard cache("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", "/home/u/.cache");
    qputenv("XDG_RUNTIME_DIR", "/run/user/1000");
    EXPECT_EQ(FeedbackMailer::defaultAttachmentsBase(), QStringLiteral("/run/user/1000/com.quillbox.mac"));
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(FeedbackMailer::defaultAttachmentsBase(), QStringLiteral("/home/u/.cache/com.quillbox.mac"));
    // A relative runtime directory counts as unset, so the cache folder is used.
    qputenv("XDG_RUNTIME_DIR", "relative/run");
    EXPECT_EQ(FeedbackMailer::defaultAttachmentsBase(), QStringLiteral("/home/u/.cache/com.quillbox.mac"));
}

TEST(MailComposerXdg, HandsTheDraftToXdgEmailAsAnArgumentListAndTakesItsExitStatusForTheAnswer)
{
    // The texts hold command substitutions, quotes, a leading "--", a newline and a path with a
    // space. They arrive unchanged only if no shell interprets them on the way.
    const MailDraft draft{kSupport,
                          QStringLiteral("[Quillbox] $(touch /tmp/x) `id`"),
                          QStringLiteral("-- \"quoted\" 'single'\nline é"),
                          {QStringLiteral("/tmp/a b.png"), QStringLiteral("/tmp/c.txt")}};
    // 3 is xdg-email's "no method available": no mail program is set up.
    for (const auto& [status, taken] : {std::pair{"0", true}, std::pair{"3", false}, std::pair{"1", false}}) {
        SCOPED_TRACE(status);
        QTemporaryDir bin;
        const QString log = bin.path() + QStringLiteral("/arguments");
        const QString script = bin.path() + QStringLiteral("/xdg-email");
        // The script writes a zero byte after each argument, since the arguments themselves
        // contain spaces and newlines, and then exits with the status under test.
        testsupport::writeFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '"
                                           + QFile::encodeName(log) + "'\nexit " + status + "\n");
        ASSERT_TRUE(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        testsupport::EnvGuard path("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + qgetenv("PATH"));

        MailComposerXdg composer;
        EXPECT_TRUE(composer.canCompose(true));
        EXPECT_EQ(composed(composer, draft), taken);
        // The log ends in a zero byte, so splitting leaves an empty last element: "a\0b\0" gives
        // a, b and an empty one. It is taken off before comparing.
        QList<QByteArray> got = readAll(log).split('\0');
        ASSERT_EQ(got.takeLast(), QByteArray());
        const QList<QByteArray> expected = {
            "--utf8",       "--subject", draft.subject.toUtf8(), "--body",         draft.body.toUtf8(), "--attach",
            "/tmp/a b.png", "--attach",  "/tmp/c.txt",           kSupport.toUtf8()};
        EXPECT_EQ(got, expected);
    }
}

TEST(MailComposerXdg, WithoutXdgEmailOnlyALinkWithoutAttachmentsIsPossible)
{
    QTemporaryDir empty;
    testsupport::EnvGuard path("PATH");
    qputenv("PATH", QFile::encodeName(empty.path()));
    MailComposerXdg composer;
    EXPECT_FALSE(composer.canCompose(true));
    EXPECT_TRUE(composer.canCompose(false));
    // A link cannot carry the file, so the answer is false rather than a mail that silently lacks
    // it.
    EXPECT_EQ(composed(composer, {kSupport, QStringLiteral("s"), QStringLiteral("b"), {QStringLiteral("/tmp/a.png")}}),
              false);
    // Reserved characters are percent-encoded, so the "&" and "=" of the subject cannot start
    // another field of the link. A space becomes %20 and not "+", and é becomes its two UTF-8
    // bytes, %C3%A9.
    EXPECT_EQ(
        MailComposerXdg::mailtoLink({kSupport, QStringLiteral("[Quillbox] a&b=c?"), QStringLiteral("x\ny+é"), {}}),
        QStringLiteral("mailto:support@quillbox.example?subject=%5BQuillbox%5D%20a%26b%3Dc%3F&body=x%0Ay%2B%C3%A9"));
}

} // namespace
