/*
 * Runs a FeedbackOutbox on a fake clock, with a fake network watch and deliveries that the tests
 * answer by hand. Messages are files in a temporary folder: save stores one, submit stores and
 * delivers one, and flush makes a pass that delivers the stored ones one after another. The answer
 * to a delivery decides whether its file stays, whether the pass goes on and whether a retry
 * waits. Tests read this from the folder, the recorded calls and the finished list; work the
 * outbox puts off shows up after settle or clock.advance.
 */
#include "services/FeedbackOutbox.h"

#include "fakes/FakeClock.h"
#include "fakes/FakeNetworkWatch.h"
#include "support/Settle.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>

#include <sys/stat.h>

namespace {

using namespace services;
using namespace std::chrono_literals;
using testsupport::entries;
using testsupport::settle;

// A new random id for each message keeps messages with equal texts apart, since files are named
// after the id.
FeedbackMessage message(const char* text)
{
    return {QUuid::createUuid(),
            QString::fromUtf8(text),
            QString(),
            std::nullopt,
            {{QStringLiteral("shot.png"), QStringLiteral("image/png"), QByteArray("pixels")}}};
}

// Does not follow links, and gives 0xFFFF when the path cannot be read, a value that no masked
// mode can have.
unsigned permissionsOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0xFFFF;
}

QString fileOf(const QString& folder, const FeedbackMessage& m)
{
    return folder + QLatin1Char('/') + uuidText(m.id) + QStringLiteral(".json");
}

// Every delivery waits until the test answers it.
struct Deliveries {
    // Keeping the answer callback leaves the delivery open, so a test can act on the outbox in the
    // middle of a pass.
    struct Call {
        FeedbackMessage message;
        FeedbackOutbox::Answer answer;
    };
    std::vector<Call> calls;

    FeedbackOutbox::Deliver action()
    {
        // The lambda holds a pointer to this object, so it has to stay in place for as long as the
        // outbox may deliver.
        return [this](const FeedbackMessage& m, FeedbackOutbox::Answer answer) {
            calls.push_back({m, std::move(answer)});
        };
    }
    void answer(size_t index, FeedbackOutcome outcome) { calls.at(index).answer(outcome); }
};

class FeedbackOutboxTest : public testing::Test {
protected:
    FeedbackOutboxTest()
    {
        outbox = std::make_unique<FeedbackOutbox>(folder, 600s, deliveries.action(), clock);
        // Collects what passes report. Answers to submit go to the callback of its caller instead,
        // and several tests check that this list stays empty.
        outbox->onFinished = [this](const FeedbackMessage& m, FeedbackOutcome outcome) {
            finished.push_back({m.text, outcome});
        };
    }

    // Queued the way a submit leaves them: saved, not yet delivered.
    std::vector<FeedbackMessage> queue(std::initializer_list<const char*> texts)
    {
        std::vector<FeedbackMessage> queued;
        for (const char* text : texts) {
            queued.push_back(message(text));
            // A save also schedules a retry, so after this a pass comes due 600 seconds later even
            // without flush.
            EXPECT_TRUE(outbox->save(queued.back()).hasValue());
        }
        return queued;
    }

    QTemporaryDir home;
    // Neither of the two levels exists yet, so tests can see who creates them and with which
    // permissions.
    QString folder = home.path() + QStringLiteral("/com.quillbox.mac/Feedback Outbox");
    fakes::FakeClock clock;
    Deliveries deliveries;
    // Declared after the clock and the deliveries it uses, so it is destroyed before them.
    std::unique_ptr<FeedbackOutbox> outbox;
    std::vector<std::pair<QString, FeedbackOutcome>> finished;
};

TEST_F(FeedbackOutboxTest, SavingMakesAPrivateFolderAndOneOwnerOnlyFileAMessage)
{
    const FeedbackMessage m = message("first");
    ASSERT_TRUE(outbox->save(m).hasValue());
    // Saving the same message again must replace its file, not add a second one.
    ASSERT_TRUE(outbox->save(m).hasValue());
    EXPECT_EQ(entries(folder), std::vector<std::string>{uuidText(m.id).toStdString() + ".json"});
    EXPECT_EQ(permissionsOf(folder), 0700u);
    EXPECT_EQ(permissionsOf(home.path() + QStringLiteral("/com.quillbox.mac")), 0700u);
    EXPECT_EQ(permissionsOf(fileOf(folder, m)), 0600u);
    EXPECT_EQ(testsupport::readAll(fileOf(folder, m)), encodeFeedbackMessage(m));
    EXPECT_TRUE(outbox->retryWaiting());

    outbox->remove(m.id);
    // Removing a message that is already gone has no effect.
    outbox->remove(m.id);
    EXPECT_TRUE(entries(folder).empty());
}

TEST_F(FeedbackOutboxTest, ASaveThatCannotWriteSaysWhereAndSchedulesNothing)
{
    // A plain file takes the place of the parent directory, so the folder cannot be created
    // whatever the permissions are.
    testsupport::writeFile(home.path() + QStringLiteral("/com.quillbox.mac"), "a file in the way");
    const auto saved = outbox->save(message("lost?"));
    ASSERT_FALSE(saved.hasValue());
    EXPECT_TRUE(saved.error().description().contains(QStringLiteral("com.quillbox.mac")))
        << saved.error().description().toStdString();
    EXPECT_FALSE(outbox->retryWaiting());
}

TEST_F(FeedbackOutboxTest, ListsOnlyReadableJsonFilesNamedAfterTheirMessage)
{
    const auto queued = queue({"kept"});
    const FeedbackMessage other = message("misnamed");
    // A valid message under a file name made from a different id. Delivering it would leave the
    // outbox looking for a file named after the id inside.
    testsupport::writeFile(folder + QStringLiteral("/") + uuidText(QUuid::createUuid()) + QStringLiteral(".json"),
                           encodeFeedbackMessage(other));
    const FeedbackMessage hidden = message("hidden");
    testsupport::writeFile(folder + QStringLiteral("/.") + uuidText(hidden.id) + QStringLiteral(".json"),
                           encodeFeedbackMessage(hidden));
    const FeedbackMessage capitals = message("capitals");
    testsupport::writeFile(folder + QStringLiteral("/") + uuidText(capitals.id) + QStringLiteral(".JSON"),
                           encodeFeedbackMessage(capitals));
    testsupport::writeFile(folder + QStringLiteral("/broken.json"), "{\"id\":");
    testsupport::writeFile(folder + QStringLiteral("/notes.txt"), "hello");
    // A pipe with a well-formed name. Opening one for reading normally blocks until a writer
    // appears, so listing must pass over it without waiting.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("/") + uuidText(QUuid::createUuid())
                                         + QStringLiteral(".json"))
                           .constData(),
                       0600),
              0);

    const auto pending = outbox->pending();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0], queued[0]);

    // Nothing it cannot use is ever delivered or deleted, and it keeps no retries going.
    outbox->flush();
    ASSERT_EQ(deliveries.calls.size(), 1u);
    deliveries.answer(0, FeedbackOutcome::sent);
    // The delivered file is gone and six are left: the misnamed, hidden, capitals, broken and
    // notes files, and the pipe.
    EXPECT_EQ(entries(folder).size(), 6u);
    EXPECT_EQ(outbox->pending().size(), 0u);
    // Time for a retry left over from the save; the second advance shows that the unusable files
    // did not schedule another.
    clock.advance(600s);
    EXPECT_EQ(deliveries.calls.size(), 1u);
    clock.advance(600s);
    EXPECT_EQ(deliveries.calls.size(), 1u);
}

TEST_F(FeedbackOutboxTest, StartingWithoutAFolderFindsNothingAndWaitsForNothing)
{
    fakes::FakeNetworkWatch network;
    outbox->start(&network);
    EXPECT_TRUE(deliveries.calls.empty()) << "the first pass runs later, not inside start";
    settle();
    EXPECT_TRUE(deliveries.calls.empty());
    EXPECT_FALSE(outbox->retryWaiting());
    // Looking for messages must not create the folder.
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(network.watchers(), 0) << "nothing waits, so nothing needs to hear of the network";
}

TEST_F(FeedbackOutboxTest, TheNetworkIsWatchedOnceFromTheFirstMessageThatWaits)
{
    fakes::FakeNetworkWatch network;
    outbox->start(&network);
    settle();
    ASSERT_EQ(network.watchers(), 0);

    std::optional<FeedbackOutcome> answered;
    outbox->submit(message("first"), [&](auto result) { answered = result.value(); });
    EXPECT_EQ(network.watchers(), 1) << "a stored message waits until it is delivered";
    ASSERT_EQ(deliveries.calls.size(), 1u);
    deliveries.answer(0, FeedbackOutcome::offline);
    EXPECT_EQ(answered, FeedbackOutcome::offline);
    queue({"second"});
    // The retry falls due and starts a pass. Two messages are stored, but the offline answer ends
    // the pass after one delivery, so the count grows by one.
    clock.advance(600s);
    ASSERT_EQ(deliveries.calls.size(), 2u);
    deliveries.answer(1, FeedbackOutcome::offline);
    EXPECT_EQ(network.watchers(), 1) << "one watch serves every later message";

    network.comeBack();
    settle();
    ASSERT_EQ(deliveries.calls.size(), 3u);
    EXPECT_EQ(outbox->pending().size(), 2u);
}

TEST_F(FeedbackOutboxTest, MessagesLeftFromAnEarlierRunAreWatchedForFromTheStart)
{
    fakes::FakeNetworkWatch network;
    queue({"left over"});
    outbox->start(&network);
    // Checked before settle: start itself finds the stored file and begins watching, without
    // waiting for the first pass.
    EXPECT_EQ(network.watchers(), 1);
    settle();
    ASSERT_EQ(deliveries.calls.size(), 1u);
    deliveries.answer(0, FeedbackOutcome::offline);
    EXPECT_EQ(network.watchers(), 1);
}

TEST_F(FeedbackOutboxTest, OfflineEndsThePassAndTheNextComesAfterTenMinutesOrWithTheNetwork)
{
    fakes::FakeNetworkWatch network;
    queue({"one", "two", "three"});
    outbox->start(&network);
    settle();
    ASSERT_EQ(deliveries.calls.size(), 1u);
    deliveries.answer(0, FeedbackOutcome::offline);
    EXPECT_EQ(deliveries.calls.size(), 1u);
    EXPECT_FALSE(outbox->isFlushing());

    // One second short of the interval nothing happens; the next second starts a pass, which
    // begins with the same message as before.
    clock.advance(599s);
    EXPECT_EQ(deliveries.calls.size(), 1u);
    clock.advance(1s);
    ASSERT_EQ(deliveries.calls.size(), 2u);
    EXPECT_EQ(deliveries.calls[1].message, deliveries.calls[0].message);
    // Like offline, busy keeps the message and a retry waiting.
    deliveries.answer(1, FeedbackOutcome::busy);
    EXPECT_TRUE(outbox->retryWaiting());

    network.comeBack();
    EXPECT_EQ(deliveries.calls.size(), 2u) << "the network's news starts a pass later, not inside its call";
    settle();
    ASSERT_EQ(deliveries.calls.size(), 3u);
    EXPECT_EQ(outbox->pending().size(), 3u);
    EXPECT_TRUE(finished.empty());
}

TEST_F(FeedbackOutboxTest, APassGoesOnAfterPendingAndReportsWhatItFinished)
{
    const auto queued = queue({"one", "two", "three"});
    outbox->flush();
    ASSERT_EQ(deliveries.calls.size(), 1u);
    // Pending keeps its message but lets the pass go on, while refused and sent both finish theirs
    // and remove the file.
    deliveries.answer(0, FeedbackOutcome::pending);
    ASSERT_EQ(deliveries.calls.size(), 2u);
    deliveries.answer(1, FeedbackOutcome::refused);
    ASSERT_EQ(deliveries.calls.size(), 3u);
    deliveries.answer(2, FeedbackOutcome::sent);

    // Texts are taken from the recorded calls because the order of delivery need not be the order
    // in which the messages were saved.
    const QString pendingText = deliveries.calls[0].message.text;
    ASSERT_EQ(finished.size(), 2u);
    EXPECT_EQ(finished[0], std::make_pair(deliveries.calls[1].message.text, FeedbackOutcome::refused));
    EXPECT_EQ(finished[1], std::make_pair(deliveries.calls[2].message.text, FeedbackOutcome::sent));
    const auto left = outbox->pending();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].text, pendingText);
    // The pending message is still stored, so another pass has to come.
    EXPECT_TRUE(outbox->retryWaiting());
}

TEST_F(FeedbackOutboxTest, AMessageWithdrawnDuringItsDeliveryIsNotReportedEvenWhenSent)
{
    const auto queued = queue({"one", "two"});
    outbox->flush();
    ASSERT_EQ(deliveries.calls.size(), 1u);
    // The message goes while its delivery is open. The late answer must still move the pass on to
    // the second message, but it reports nothing for the first.
    outbox->remove(deliveries.calls[0].message.id);
    deliveries.answer(0, FeedbackOutcome::sent);
    ASSERT_EQ(deliveries.calls.size(), 2u);
    deliveries.answer(1, FeedbackOutcome::unavailable);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0], std::make_pair(deliveries.calls[1].message.text, FeedbackOutcome::unavailable));
    EXPECT_TRUE(outbox->pending().empty());
}

TEST_F(FeedbackOutboxTest, AFlushDuringAPassIsDroppedAndALaterMessageWaitsForItsRetry)
{
    queue({"one"});
    outbox->flush();
    int dropped = 0;
    // The callback of a dropped flush runs at once, inside the call, so a caller is not left
    // waiting for a pass that will not happen.
    outbox->flush([&] { ++dropped; });
    EXPECT_EQ(dropped, 1);
    ASSERT_EQ(deliveries.calls.size(), 1u);

    clock.advance(600s); // the save's retry finds the pass still running
    EXPECT_EQ(deliveries.calls.size(), 1u);
    queue({"two"});
    deliveries.answer(0, FeedbackOutcome::sent);
    EXPECT_EQ(deliveries.calls.size(), 1u) << "the running pass took its list before the second was saved";
    // The second message was not on the list of the first pass; the retry from its own save picks
    // it up 600 seconds later.
    clock.advance(600s);
    ASSERT_EQ(deliveries.calls.size(), 2u);
    EXPECT_EQ(deliveries.calls[1].message.text, QStringLiteral("two"));
}

TEST_F(FeedbackOutboxTest, SubmitEndsTheStayOnEveryAnswerOfAServiceButPendingAndReportsOnlyToItsCaller)
{
    struct Case {
        FeedbackOutcome outcome;
        bool kept;
    };
    // What happens to the file after each answer to submit. Busy removes it here, because the
    // caller has been told, whereas a pass keeps a busy message for later.
    const Case cases[] = {
        {FeedbackOutcome::sent, false},
        {FeedbackOutcome::offline, true},
        {FeedbackOutcome::pending, true},
        {FeedbackOutcome::busy, false},
        {FeedbackOutcome::refused, false},
        {FeedbackOutcome::unavailable, false},
        // No service saw it: none configured, or one that could not prove who it is.
        {FeedbackOutcome::noService, true},
        {FeedbackOutcome::insecure, true},
    };
    for (const Case& c : cases) {
        const FeedbackMessage m = message("submitted");
        std::optional<FeedbackOutcome> answered;
        outbox->submit(m, [&](auto result) { answered = result.value(); });
        ASSERT_TRUE(QFileInfo::exists(fileOf(folder, m)));
        // The newest call belongs to this round's message, since submit delivers at once.
        deliveries.calls.back().answer(c.outcome);
        EXPECT_EQ(answered, c.outcome);
        EXPECT_EQ(QFileInfo::exists(fileOf(folder, m)), c.kept) << int(c.outcome);
        // Clears away the messages that were kept, so that the next case starts with an empty
        // folder.
        outbox->remove(m.id);
    }
    EXPECT_TRUE(finished.empty());
}

TEST_F(FeedbackOutboxTest, APassWithoutAServiceToTrustKeepsEveryMessageAndReportsNothing)
{
    for (const FeedbackOutcome outcome : {FeedbackOutcome::noService, FeedbackOutcome::insecure}) {
        const auto queued = queue({"one", "two"});
        const size_t before = deliveries.calls.size();
        outbox->flush();
        // Two messages are stored but one delivery is made: either outcome ends the pass, which
        // the count after the answer confirms.
        ASSERT_EQ(deliveries.calls.size(), before + 1);
        deliveries.calls.back().answer(outcome);
        EXPECT_EQ(deliveries.calls.size(), before + 1) << int(outcome) << ": the second would fare no better";
        EXPECT_FALSE(outbox->isFlushing());
        EXPECT_TRUE(QFileInfo::exists(fileOf(folder, queued[0]))) << int(outcome);
        EXPECT_TRUE(outbox->retryWaiting());
        // Empties the folder again, so the second outcome also starts with just its own two
        // messages.
        for (const auto& m : queued)
            outbox->remove(m.id);
    }
    EXPECT_TRUE(finished.empty());
}

TEST_F(FeedbackOutboxTest, APassKeepsABusyMessageAndSkipsOneThatSubmitIsDelivering)
{
    const auto queued = queue({"queued"});
    const FeedbackMessage submitted = message("submitted");
    std::optional<FeedbackOutcome> answered;
    outbox->submit(submitted, [&](auto result) { answered = result.value(); });
    ASSERT_EQ(deliveries.calls.size(), 1u);

    // The submitted message is on disk too, but its delivery is still open. The pass must skip it,
    // or it would be sent twice.
    outbox->flush();
    ASSERT_EQ(deliveries.calls.size(), 2u);
    EXPECT_EQ(deliveries.calls[1].message, queued[0]);
    deliveries.answer(1, FeedbackOutcome::busy);
    EXPECT_TRUE(QFileInfo::exists(fileOf(folder, queued[0])));
    EXPECT_EQ(deliveries.calls.size(), 2u) << "busy ends the pass";

    // The same answer has a different effect on the submitted message: its file goes and its
    // caller hears of it, while the queued message above stayed.
    deliveries.answer(0, FeedbackOutcome::busy);
    EXPECT_EQ(answered, FeedbackOutcome::busy);
    EXPECT_FALSE(QFileInfo::exists(fileOf(folder, submitted)));
    EXPECT_TRUE(finished.empty());
}

TEST_F(FeedbackOutboxTest, ASubmitThatCannotStoreFailsLaterAndDeliversNothing)
{
    testsupport::writeFile(home.path() + QStringLiteral("/com.quillbox.mac"), "in the way");
    std::optional<QString> error;
    // The callback reads the error of the result, so it relies on the save having failed; a file
    // standing where the folder belongs makes sure of that.
    outbox->submit(message("x"), [&](auto result) { error = result.error().description(); });
    EXPECT_FALSE(error) << "the answer comes later, not inside submit";
    settle();
    ASSERT_TRUE(error);
    EXPECT_TRUE(deliveries.calls.empty());
}

TEST_F(FeedbackOutboxTest, AnOutboxThatGoesWhileARetryWaitsDoesNothingAfterwards)
{
    queue({"one"});
    ASSERT_TRUE(outbox->retryWaiting());
    outbox->flush();
    ASSERT_EQ(deliveries.calls.size(), 1u);
    // Destroyed with a delivery open and after a retry was scheduled. The test still holds the
    // answer callback, so calling it afterwards must do nothing.
    outbox.reset();
    deliveries.answer(0, FeedbackOutcome::sent);
    // Two full retry intervals, enough for a timer that outlived the outbox to fire.
    clock.advance(1200s);
    EXPECT_EQ(deliveries.calls.size(), 1u);
    EXPECT_TRUE(finished.empty());
    // The outbox has to cancel its timer when it goes, not merely ignore it when it fires.
    EXPECT_EQ(clock.pendingTimers(), 0);
}

} // namespace
