/*
 * Checks a feedback draft from writing to its final outcome: what may be sent, what the message
 * contains and how the phase follows the answers. Most tests set the text and attachments, call
 * send() and let the queue settle, then compare the phase, the note and the messages the fixture
 * recorded. A sent or failed outcome ends a delivery, whereas an offline or pending one leaves the
 * draft waiting for a later report from the outbox. Files are examined when attached and again
 * when sending reads them, so several tests change them on disk in between.
 */
#include "services/FeedbackDraft.h"

#include "FeedbackDraftFixture.h"
#include "platform/StoredKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace feedbacktest;
using Kind = FeedbackDraft::Phase::Kind;
using Phase = FeedbackDraft::Phase;

TEST_F(FeedbackDraftTest, TheFirstOutcomeAndTheOutboxsLaterReportMoveThePhase)
{
    struct Case {
        const char* name;
        FeedbackOutcome first;
        // The phase once the first answer is in; a case with no later outcome ends there.
        Phase afterFirst;
        std::optional<FeedbackOutcome> later;
        Kind afterLater;
    };
    // Taken once for all cases. It can be compared with the sent time because the clock is a fake
    // one that this test does not move.
    const QDateTime now = clock.now();
    const Case cases[] = {
        {"sent at once", FeedbackOutcome::sent, Phase::sentAt(now), std::nullopt, Kind::sent},
        {"offline, later refused", FeedbackOutcome::offline, Phase::of(Kind::waiting), FeedbackOutcome::refused,
         Kind::failed},
        {"pending, later sent", FeedbackOutcome::pending, Phase::of(Kind::waiting), FeedbackOutcome::sent, Kind::sent},
        {"offline, later offline again", FeedbackOutcome::offline, Phase::of(Kind::waiting), FeedbackOutcome::offline,
         Kind::failed},
        {"busy", FeedbackOutcome::busy, Phase::failedWith(FeedbackOutcome::busy), std::nullopt, Kind::failed},
        {"refused", FeedbackOutcome::refused, Phase::failedWith(FeedbackOutcome::refused), std::nullopt, Kind::failed},
        {"unavailable", FeedbackOutcome::unavailable, Phase::failedWith(FeedbackOutcome::unavailable), std::nullopt,
         Kind::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = draft();
        d->setText(QStringLiteral("It crashes"));
        outcomes = {c.first};
        d->send();
        // The answer is still in the queue here, so this is the moment between pressing send and
        // the first outcome.
        EXPECT_EQ(d->delivery().phase(), Phase::of(Kind::sending));
        EXPECT_FALSE(d->canSend()) << "a second press cannot start a second send";
        settle();
        EXPECT_EQ(d->delivery().phase(), c.afterFirst);
        if (!c.later)
            continue;
        // Cases with a later outcome are those that wait, so there is an id to read. It is copied
        // because the draft forgets it once the report arrives.
        const QUuid id = *d->delivery().pendingMessageID();
        d->delivery().deliveryFinished(QUuid::createUuid(), *c.later);
        EXPECT_EQ(d->delivery().phase(), c.afterFirst) << "a report for another message changes nothing";
        // The same outcome counts differently by when it comes: offline as the first answer means
        // waiting, but offline in the outbox's later report means failed.
        d->delivery().deliveryFinished(id, *c.later);
        EXPECT_EQ(d->delivery().phase().kind, c.afterLater);
        if (c.afterLater == Kind::failed) {
            EXPECT_EQ(d->delivery().phase().outcome, *c.later);
        }
        EXPECT_FALSE(d->delivery().pendingMessageID());
    }
}

TEST_F(FeedbackDraftTest, SendingUnchangedContentAgainKeepsTheIdAndOneChangedCharacterMakesANewOne)
{
    const QString attached = file(QStringLiteral("log.txt"), 10);
    auto d = draft();
    d->setText(QStringLiteral("Hello"));
    d->attachFiles({attached});
    // Busy ends each attempt as failed, a phase from which the draft can be sent again without any
    // other step.
    outcomes = {FeedbackOutcome::busy, FeedbackOutcome::busy, FeedbackOutcome::busy};
    sendAndSettle(*d);
    ASSERT_EQ(d->delivery().phase(), Phase::failedWith(FeedbackOutcome::busy));
    sendAndSettle(*d);
    // One letter differs from "Hello"; the attached file stays the same, so the text alone has to
    // bring about the new id.
    d->setText(QStringLiteral("Hellp"));
    sendAndSettle(*d);
    ASSERT_EQ(delivered.size(), 3u);
    EXPECT_EQ(delivered[0].id, delivered[1].id);
    EXPECT_NE(delivered[1].id, delivered[2].id);
    EXPECT_EQ(delivered[2].text, QStringLiteral("Hellp"));
    EXPECT_EQ(delivered[0].files.at(0).type, QStringLiteral("text/plain"));
}

TEST_F(FeedbackDraftTest, SendDoesNothingWhileWaitingOrSentAndStopRetryingOnlyActsWhileWaiting)
{
    auto d = draft();
    d->setText(QStringLiteral("Hello"));
    outcomes = {FeedbackOutcome::offline};
    sendAndSettle(*d);
    ASSERT_EQ(d->delivery().phase(), Phase::of(Kind::waiting));
    // The outbox keeps a waiting message as a JSON file named after its id, so the file's presence
    // shows whether it is still due to be retried.
    const QString queued = folder + QLatin1Char('/') + uuidText(d->delivery().message()->id) + QStringLiteral(".json");
    EXPECT_TRUE(QFileInfo::exists(queued));
    // No outcomes are left, so a delivery made by mistake would answer sent and show up in the
    // count.
    sendAndSettle(*d);
    EXPECT_EQ(delivered.size(), 1u);

    d->delivery().stopRetrying();
    EXPECT_EQ(d->delivery().phase(), Phase::of(Kind::writing));
    EXPECT_FALSE(QFileInfo::exists(queued)) << "the outbox no longer retries it";
    // Stopping removes the outbox's file but not the draft's own message. That is what lets the
    // next send of unchanged content use the same id.
    ASSERT_TRUE(d->delivery().message());

    outcomes = {FeedbackOutcome::unavailable};
    sendAndSettle(*d);
    ASSERT_EQ(d->delivery().phase(), Phase::failedWith(FeedbackOutcome::unavailable));
    EXPECT_EQ(delivered.back().id, delivered.front().id) << "the same content after stopping keeps its id";
    // The draft has failed and is not waiting, so this changes nothing and the outcome stays
    // readable.
    d->delivery().stopRetrying();
    EXPECT_EQ(d->delivery().phase(), Phase::failedWith(FeedbackOutcome::unavailable));

    // With the outcomes used up this delivery answers sent. It is the third after offline and
    // unavailable, and the send that follows must not add a fourth.
    sendAndSettle(*d);
    ASSERT_EQ(d->delivery().phase().kind, Kind::sent);
    sendAndSettle(*d);
    EXPECT_EQ(delivered.size(), 3u);
}

TEST_F(FeedbackDraftTest, AMessageTheOutboxCannotSaveGoesBackToWritingWithANote)
{
    // The path runs through a regular file, so the outbox cannot create its folder. It has to be
    // replaced before draft() is called, because the draft is given a reference to the outbox of
    // that moment.
    outbox = std::make_unique<FeedbackOutbox>(
        file(QStringLiteral("not-a-folder"), 1) + QStringLiteral("/Outbox"), 600s,
        [](const FeedbackMessage&, FeedbackOutbox::Answer) {}, clock);
    auto d = draft();
    d->setText(QStringLiteral("Hello"));
    sendAndSettle(*d);
    EXPECT_EQ(d->delivery().phase(), Phase::of(Kind::writing));
    EXPECT_EQ(d->note(),
              QStringLiteral("Couldn’t save the message for delivery. Check the available disk space and try again."));
    // The message is kept although it was not saved, so the user can try again.
    EXPECT_TRUE(d->delivery().message());
}

TEST_F(FeedbackDraftTest, CanSendHoldsTheTextAndTheReplyAddressToTheirRules)
{
    struct Case {
        const char* name;
        QString text;
        QString replyTo;
        bool canSend;
    };
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA"); // one character of four code units
    // Characters are counted as the reader sees them: 20,000 flags are 80,000 code units and still
    // fit. They are counted before trimming, so 19,999 letters and two spaces make 20,001 and are
    // too many, although 19,999 would remain after trimming.
    const Case cases[] = {
        {"spaces and line breaks only", QStringLiteral("  \n\t \r\n"), QString(), false},
        {"exactly 20,000 characters", QString(20'000, QLatin1Char('a')), QString(), true},
        {"20,001 characters", QString(20'001, QLatin1Char('a')), QString(), false},
        {"20,000 characters counted before trimming", QString(19'999, QLatin1Char('a')) + QStringLiteral("  "),
         QString(), false},
        {"20,000 flags count as 20,000", flag.repeated(20'000), QString(), true},
        {"a reply address of spaces only is empty", QStringLiteral("Hi"), QStringLiteral("   "), true},
        {"a domain without a dot", QStringLiteral("Hi"), QStringLiteral("me@localhost"), false},
        {"an address with spaces around it", QStringLiteral("Hi"), QStringLiteral(" me@example.com "), true},
    };
    auto d = draft();
    for (const Case& c : cases) {
        d->setText(c.text);
        d->setReplyTo(c.replyTo);
        EXPECT_EQ(d->canSend(), c.canSend) << c.name;
        // Of the addresses in the table only the one without a dot in its domain is wrong. An
        // empty one is fine because a reply address is optional.
        EXPECT_EQ(d->replyAddressOK(), c.replyTo != QStringLiteral("me@localhost")) << c.name;
    }
    d->setText(QString(20'001, QLatin1Char('a')));
    EXPECT_EQ(d->warning(),
              QStringLiteral("That’s more than 20,000 characters. Shorten it, or attach the rest as a file."));
}

TEST_F(FeedbackDraftTest, TheReplyAddressComesFromTheLastAcceptedMessage)
{
    // Nothing is passed in and nothing is stored yet, so the address is empty.
    EXPECT_EQ(draft(std::nullopt, std::nullopt)->replyTo(), QString());
    auto d = draft(std::nullopt, std::nullopt);
    d->setText(QStringLiteral("Hello"));
    // The spaces and the line break around it are trimmed before the address is stored, as the
    // comparison below shows.
    d->setReplyTo(QStringLiteral("  me@example.com\n"));
    sendAndSettle(*d);
    ASSERT_EQ(d->delivery().phase().kind, Kind::sent);
    EXPECT_EQ(defaults.stringValue(platform::stored::feedbackReplyTo.name), QStringLiteral("me@example.com"));
    EXPECT_EQ(draft(std::nullopt, std::nullopt)->replyTo(), QStringLiteral("me@example.com"));
    // An address passed in takes precedence over the stored one.
    EXPECT_EQ(draft(std::nullopt, QStringLiteral("other@example.com"))->replyTo(), QStringLiteral("other@example.com"));

    auto anonymous = draft(std::nullopt, std::nullopt);
    anonymous->setText(QStringLiteral("Hello"));
    // This draft starts out with the stored address, so it has to be cleared by hand to send
    // without one.
    anonymous->setReplyTo(QString());
    sendAndSettle(*anonymous);
    EXPECT_EQ(defaults.stringValue(platform::stored::feedbackReplyTo.name), QStringLiteral("me@example.com"))
        << "an empty address leaves the stored one";
}

TEST_F(FeedbackDraftTest, TheLastCaptureIsOfferedAndEncodedOnceAsPngOrJpegPastTheLimit)
{
    struct Case {
        const char* name;
        std::optional<qint64> png;
        std::optional<qint64> jpeg;
        std::vector<capture::CaptureFormat> encodes;
        std::optional<QString> file;
        std::optional<QString> type;
    };
    using F = capture::CaptureFormat;
    // The limit is 15,000,000 bytes and belongs to what still fits. At 15,000,001 the PNG gives
    // way to a JPEG, and the JPEG is kept even if it is larger still, since no third format is
    // tried.
    const Case cases[] = {
        {"a small PNG", 1000, 500, {F::png}, QStringLiteral("last-capture.png"), QStringLiteral("image/png")},
        {"a PNG of exactly the limit stays",
         15'000'000,
         500,
         {F::png},
         QStringLiteral("last-capture.png"),
         QStringLiteral("image/png")},
        {"a PNG one byte over becomes a JPEG",
         15'000'001,
         500,
         {F::png, F::jpeg},
         QStringLiteral("last-capture.jpg"),
         QStringLiteral("image/jpeg")},
        {"a failed PNG becomes a JPEG",
         std::nullopt,
         500,
         {F::png, F::jpeg},
         QStringLiteral("last-capture.jpg"),
         QStringLiteral("image/jpeg")},
        {"both fail", std::nullopt, std::nullopt, {F::png, F::jpeg}, std::nullopt, std::nullopt},
        {"a JPEG still too large stays",
         15'000'001,
         15'000'002,
         {F::png, F::jpeg},
         QStringLiteral("last-capture.jpg"),
         QStringLiteral("image/jpeg")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the draft is made, because the encode starts with the draft and not when the
        // capture is attached. The list of encodes is cleared for the same reason, as it would
        // otherwise go on from the case before.
        pngSize = c.png;
        jpegSize = c.jpeg;
        encodes.clear();
        auto d = draft(frame());
        ASSERT_TRUE(d->attachments().capture());
        EXPECT_EQ(d->attachments().capture()->pixels, QSize(40, 20));
        EXPECT_EQ(d->attachments().capture()->title, QStringLiteral("Notes · Editor"));
        EXPECT_EQ(d->attachments().capture()->taken, clock.now());
        EXPECT_FALSE(d->attachments().attachCapture()) << "offered, not attached";
        // Compares the whole list, so a JPEG requested without need or a format encoded twice
        // fails the case.
        EXPECT_EQ(encodes, c.encodes);
        EXPECT_EQ(d->attachments().capture()->file ? std::optional(d->attachments().capture()->file->name)
                                                   : std::nullopt,
                  c.file);
        EXPECT_EQ(d->attachments().capture()->file ? std::optional(d->attachments().capture()->file->type)
                                                   : std::nullopt,
                  c.type);
        d->setText(QStringLiteral("Look"));
        d->attachments().setAttachCapture(true);
        // A file named as PNG is within the limit, since a larger one would have become a JPEG.
        // For a JPEG its size decides. The check of c.file comes first because an empty optional
        // compares as less than any number and would pass for a small size.
        const bool fits = c.file && (c.file == QStringLiteral("last-capture.png") || c.jpeg <= 15'000'000);
        EXPECT_EQ(d->canSend(), fits);
        // When both encodes failed there is no file, so the capture cannot be sent but does not
        // count as too large either.
        EXPECT_EQ(d->attachments().captureTooLarge(), c.file && !fits);
    }
}

TEST_F(FeedbackDraftTest, ACaptureStillEncodingCannotBeSentAndCountsAsAnEmptyLastCapture)
{
    // Made directly and not with draft(), which would settle the queue and so finish the encode
    // this test wants to find still running.
    auto d = std::make_unique<FeedbackDraft>(kDetails, QString(), frame(QString(), QString()), QDateTime(),
                                             FeedbackDraft::Context{*outbox, defaults, clock, encoder()});
    // With neither a title nor a detail the result is empty, without a stray separator.
    EXPECT_EQ(d->attachments().capture()->title, QString());
    d->setText(QStringLiteral("Look"));
    d->attachments().setAttachCapture(true);
    // The text alone would be enough to send; the attached capture with no bytes yet holds it
    // back.
    EXPECT_FALSE(d->canSend());
    // Until the encode answers, the capture is listed under a general name with size 0. Afterwards
    // the list shows the real file name and its 1,000 bytes.
    EXPECT_EQ(d->attachments().attachmentSizes(),
              (std::vector<std::pair<QString, qint64>>{{QStringLiteral("Last capture"), 0}}));
    settle();
    EXPECT_TRUE(d->canSend());
    EXPECT_EQ(d->attachments().attachmentSizes(),
              (std::vector<std::pair<QString, qint64>>{{QStringLiteral("last-capture.png"), 1000}}));
}

TEST_F(FeedbackDraftTest, AtMostFourAttachmentsCountingTheCapture)
{
    QStringList five;
    // Each file is as many bytes long as its number, so a size also tells which file it is.
    for (int i = 1; i <= 5; ++i)
        five.append(file(QStringLiteral("f%1.txt").arg(i), i));
    auto d = draft(frame());
    d->attachFiles(five);
    // The capture is offered but not attached, so it takes up no place: f1 to f4 fit and f5 is
    // left out.
    ASSERT_EQ(d->attachments().files().size(), 4u);
    EXPECT_EQ(d->attachments().files().back().name, QStringLiteral("f4.txt"));
    EXPECT_FALSE(d->canAddFile());

    auto withCapture = draft(frame());
    withCapture->attachments().setAttachCapture(true);
    withCapture->attachFiles(five);
    // The attached capture takes one of the four places and leaves three, so the last file is f3
    // with its 3 bytes.
    ASSERT_EQ(withCapture->attachments().files().size(), 3u);
    EXPECT_EQ(withCapture->attachments().files().back().size, 3);
    // Removes f2 by its id. f3 moves up to index 1, and the capture with two files makes three, so
    // one more may be added.
    withCapture->attachments().remove(withCapture->attachments().files().at(1).id);
    EXPECT_EQ(withCapture->attachments().files().at(1).name, QStringLiteral("f3.txt"));
    EXPECT_TRUE(withCapture->canAddFile());
}

TEST_F(FeedbackDraftTest, OnlyRegularFilesAreAttachedSoAPipeOrADeviceCannotHangSending)
{
    const QString fifo = home.path() + QStringLiteral("/pipe");
    // Opening a pipe for reading normally blocks until something opens it for writing, and nothing
    // does here. Reading /dev/zero never reaches an end.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = home.path() + QStringLiteral("/zero-link");
    // The link shows that the type of what it leads to decides, not the link itself.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), link));
    auto d = draft();
    // None of the five is a regular file. The note has room for one name and shows that of the
    // last path refused.
    d->attachFiles({fifo, QStringLiteral("/dev/zero"), link, home.path(), home.path() + QStringLiteral("/missing")});
    EXPECT_TRUE(d->attachments().files().empty());
    EXPECT_EQ(d->note(), QStringLiteral("Couldn’t attach missing: only files can be attached."));

    // Swapped for a pipe after it was attached: refused when it is read, without waiting for a writer.
    const QString swapped = file(QStringLiteral("swapped"), 3);
    d->attachFiles({swapped});
    ASSERT_EQ(d->attachments().files().size(), 1u);
    ASSERT_TRUE(QFile::remove(swapped));
    ASSERT_EQ(::mkfifo(QFile::encodeName(swapped).constData(), 0600), 0);
    d->setText(QStringLiteral("Hello"));
    sendAndSettle(*d);
    // A file that cannot be read stops the send before the outbox gets a message, so the draft is
    // back to writing and not failed.
    EXPECT_EQ(d->delivery().phase(), Phase::of(Kind::writing));
    EXPECT_EQ(d->note(), QStringLiteral("Couldn’t read swapped. Remove it and attach it again."));
    EXPECT_EQ(d->attachments().files().size(), 1u) << "the file stays attached";
    EXPECT_TRUE(delivered.empty());
}

TEST_F(FeedbackDraftTest, AFileThatGrewPastTheLimitAfterItWasAttachedIsMeasuredAgainAndNotSent)
{
    const QString log = file(QStringLiteral("log.txt"), 10);
    auto d = draft();
    d->setText(QStringLiteral("Hello"));
    d->attachFiles({log});
    ASSERT_TRUE(d->canSend());
    // The draft still has the 10 bytes it measured on attaching, so canSend() would go on saying
    // yes. Only reading the file for the send reveals the new size.
    testsupport::writeFile(log, QByteArray(attachmentLimitBytes + 5, 'g'));
    sendAndSettle(*d);
    EXPECT_EQ(d->delivery().phase(), Phase::of(Kind::writing));
    EXPECT_TRUE(delivered.empty());
    // The file has five bytes more than the limit, but the size noted is the limit plus one: one
    // byte too many is enough to know that it does not fit.
    EXPECT_EQ(d->attachments().files().at(0).size, attachmentLimitBytes + 1)
        << "read no further than one byte past the limit";
    EXPECT_TRUE(d->attachments().fileTooLarge(d->attachments().files().at(0).id));
    // The failed send leaves the same words in the note as the standing warning, and the newly
    // measured size now makes canSend() say no.
    EXPECT_EQ(d->note(), *d->warning());
    EXPECT_FALSE(d->canSend());
}

TEST_F(FeedbackDraftTest, TheSummaryLineNamesWhatWasSent)
{
    struct Case {
        const char* name;
        bool capture;
        int files;
        bool details;
        bool detachAfterwards;
        const char* line;
    };
    const Case cases[] = {
        {"capture only", true, 0, false, false, "With your last capture"},
        {"one file and details", false, 1, true, false, "With 1 file and Linux details"},
        {"capture, two files and details", true, 2, true, false, "With your last capture, 2 files and Linux details"},
        {"the same after the capture was switched off", true, 2, true, true, "With 3 files and Linux details"},
        {"details only", false, 0, true, false, "With Linux details"},
        {"nothing", false, 0, false, false, "Without attachments"},
    };
    for (const Case& c : cases) {
        auto d = draft(frame());
        EXPECT_EQ(d->summaryLine(), QString());
        d->setText(QStringLiteral("Hi"));
        // Both switches are set in each case, so the expected line does not depend on how a new
        // draft has them.
        d->attachments().setAttachCapture(c.capture);
        d->setIncludeDetails(c.details);
        for (int i = 0; i < c.files; ++i)
            d->attachFiles({file(QStringLiteral("s%1.txt").arg(i), 1)});
        sendAndSettle(*d);
        // The message has already gone out with three attachments, and the line keeps counting
        // them. With the capture switched off it is no longer named as such and is counted as a
        // file, so two files and the capture become "3 files".
        if (c.detachAfterwards)
            d->attachments().setAttachCapture(false);
        EXPECT_EQ(d->summaryLine(), QString::fromUtf8(c.line)) << c.name;
    }
}

} // namespace
