/*
 * Drives the update service with a fake clock, fake stored defaults and a feed whose answer each
 * test chooses, then checks the windows asked for, the stored marks and the hasUpdate flag. A look
 * starts either from the clock or from checkForUpdates(), and its answer comes back through the Qt
 * event queue, so tests advance the clock first and settle afterwards. Two stored marks carry the
 * state between looks: the pending build and the skipped build. The last tests build the dialog
 * itself and click its buttons.
 */
#include "services/UpdateService.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeDefaults.h"
#include "platform/StoredKeys.h"
#include "services/UpdateServiceDialog.h"
#include "support/LoopbackService.h"
#include "support/Settle.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using services::UpdateOffer;
using services::UpdateService;
using PromptKind = UpdateService::Prompt::Kind;

namespace {

// The short version is derived from the build: 212 becomes 1.212, which is the text the dialog
// shows.
UpdateOffer offer(const QString& version)
{
    return {version, QStringLiteral("1.") + version, QStringLiteral("Fixes."),
            QUrl(QStringLiteral("https://quillbox.example/download"))};
}

// The service is built on the first call of service(), not in the fixture's constructor, so that a
// test can store marks and switches that the service reads while it is being built.
class UpdateServiceTest : public testing::Test {
protected:
    // The build counts only on the call that creates the service; later calls return the same
    // object whatever they pass.
    UpdateService& service(std::optional<QString> build = QStringLiteral("211"))
    {
        if (!made) {
            made = std::make_unique<UpdateService>(
                defaults, clock, build, QStringLiteral("1.211"), [this](QObject* context, auto done) {
                    // Counts the look when it starts, not when it is answered. The feed is copied
                    // at this moment, so changing it afterwards affects only later looks, and the
                    // queued call keeps the answer out of the caller's stack.
                    ++looks;
                    QMetaObject::invokeMethod(
                        context, [done, r = feed] { done(r); }, Qt::QueuedConnection);
                });
            made->present = [this](const UpdateService::Prompt& p) {
                // The window of a check the user asked for opens at once, in its checking state.
                if (p.kind == PromptKind::checking)
                    ++checkingShown;
                else
                    prompts.push_back(p);
            };
            made->openPage = [this](const QUrl& page) { opened.push_back(page); };
            // Connected after construction, so a change made inside the constructor would not
            // appear in the recorded list.
            QObject::connect(made.get(), &UpdateService::hasUpdateChanged, [this](bool has) { changes.push_back(has); });
        }
        return *made;
    }
    // Settling delivers the queued answer, so on return the final prompt is already recorded.
    void userCheck()
    {
        service().checkForUpdates();
        testsupport::settle();
    }
    // Reads the stored value and not the service's own state, which shows that the mark would
    // outlive the object.
    std::optional<QString> pending() const { return defaults.stringValue(platform::stored::pendingBuild.name); }

    fakes::FakeClock clock;
    fakes::FakeDefaults defaults;
    // By default the feed succeeds and offers nothing, which is different from a failure.
    services::UpdateFeedResult feed = std::optional<UpdateOffer>();
    int looks = 0;
    std::vector<UpdateService::Prompt> prompts;
    int checkingShown = 0;
    std::vector<QUrl> opened;
    std::vector<bool> changes;
    // Declared last and so destroyed first, while the clock, the defaults and the lists its
    // callbacks write to still exist.
    std::unique_ptr<UpdateService> made;
};

// Each mark is judged by itself against the running build. With build 1.9, pending 1.10 stays
// because 10 is above 9, while skipped 1.9.0 goes because it equals 1.9. A mark that can't be
// compared, such as "soon", is dropped, but with an unknown running build both stay, since nothing
// shows they are outdated.
TEST_F(UpdateServiceTest, MarksStayAtStartOnlyWhileNewerThanTheRunningBuild)
{
    struct Case {
        const char* name;
        std::optional<QString> build;
        QString pending, skipped;
        bool keepsPending, keepsSkipped;
    };
    const Case cases[] = {
        {"both newer", QStringLiteral("211"), QStringLiteral("212"), QStringLiteral("213"), true, true},
        {"the pending build was installed", QStringLiteral("212"), QStringLiteral("212"), QStringLiteral("213"), false,
         true},
        {"both caught up", QStringLiteral("213"), QStringLiteral("212"), QStringLiteral("213"), false, false},
        {"numbers, not text: 1.10 is newer than 1.9", QStringLiteral("1.9"), QStringLiteral("1.10"),
         QStringLiteral("1.9.0"), true, false},
        {"a mark that is no build number", QStringLiteral("211"), QStringLiteral("soon"), QStringLiteral("212"), false,
         true},
        {"the running build is unknown", std::nullopt, QStringLiteral("1"), QStringLiteral("1"), true, true},
    };
    for (const Case& c : cases) {
        // The marks are stored before the service exists because the constructor does the
        // cleaning; no look or other call is needed.
        fakes::FakeDefaults stored(
            {{platform::stored::pendingBuild.name, c.pending}, {platform::stored::skippedBuild.name, c.skipped}});
        UpdateService s(stored, clock, c.build, {}, {});
        EXPECT_EQ(stored.contains(platform::stored::pendingBuild.name), c.keepsPending) << c.name;
        EXPECT_EQ(stored.contains(platform::stored::skippedBuild.name), c.keepsSkipped) << c.name;
        EXPECT_EQ(s.hasUpdate(), c.keepsPending) << c.name;
    }
}

TEST_F(UpdateServiceTest, AScheduledFindMarksTheUpdateAndOpensNoWindow)
{
    feed = std::optional(offer(QStringLiteral("212")));
    service();
    // Advancing by zero fires the timer that is already due; the answer still waits in the queue
    // until settle().
    clock.advance(0s);
    testsupport::settle();
    EXPECT_EQ(looks, 1) << "the first daily look goes out at start";
    EXPECT_TRUE(service().hasUpdate());
    EXPECT_EQ(pending(), QStringLiteral("212"));
    EXPECT_TRUE(prompts.empty());

    // Found again and then newer: the mark follows, the flag changes once.
    feed = std::optional(offer(QStringLiteral("213")));
    clock.suspend(24h);
    testsupport::settle();
    EXPECT_EQ(looks, 2) << "a day later, asleep or not";
    EXPECT_EQ(pending(), QStringLiteral("213"));
    // The flag was already true when 213 replaced 212, so listeners hear of one change although
    // the stored build changed twice.
    EXPECT_EQ(changes, std::vector<bool>{true});
    EXPECT_TRUE(prompts.empty());
}

// With automatic downloads on, a scheduled find may open a window, but once per build: 212 opens
// one, 212 again does not, 213 does. A skipped build opens none even though it is newer than the
// last one shown.
TEST_F(UpdateServiceTest, WithTheSecondSwitchOnANewlyFoundBuildOpensItsWindowOnce)
{
    defaults.setValue(platform::stored::automaticUpdateDownloads.name, true);
    defaults.setValue(platform::stored::skippedBuild.name, QStringLiteral("214"));
    struct Step {
        const char* name;
        const char* found;
        // The total since the start of the test, not the number added by this step.
        size_t prompts;
    };
    const Step steps[] = {
        {"a new build", "212", 1},
        {"the same build the next day", "212", 1},
        {"a newer one", "213", 2},
        {"one the user skipped", "214", 2},
    };
    service();
    for (const Step& step : steps) {
        feed = std::optional(offer(QString::fromLatin1(step.found)));
        clock.advance(24h);
        testsupport::settle();
        EXPECT_EQ(prompts.size(), step.prompts) << step.name;
    }
    EXPECT_EQ(prompts.front().kind, UpdateService::Prompt::Kind::offer);
    EXPECT_EQ(prompts.back().offer.version, QStringLiteral("213"));
}

// The empty feed function stands for a copy without a service. It must leave no timer behind, yet
// a user who asks still gets a window that explains why there is no answer.
TEST_F(UpdateServiceTest, WithoutAServiceNothingIsLookedAtAndAskingSaysThisCopyDoesNotCheck)
{
    UpdateService none(defaults, clock, QStringLiteral("211"), QStringLiteral("1.211"), {});
    std::vector<UpdateService::Prompt> shown;
    none.present = [&](const UpdateService::Prompt& p) { shown.push_back(p); };
    EXPECT_EQ(clock.pendingTimers(), 0) << "no daily look is scheduled";
    // Turning the switch on must not schedule a look either, as there is no feed to call.
    none.setAutomaticallyChecks(true);
    EXPECT_EQ(clock.pendingTimers(), 0);
    none.checkForUpdates();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, UpdateService::Prompt::Kind::noService);
    EXPECT_EQ(services::UpdateServiceDialog::title(shown[0]),
              QStringLiteral("This copy of Quillbox does not check for updates"));
}

// An error says nothing about whether an update exists, so it must not clear what an earlier look
// found. Who asked decides whether it is shown: the scheduled look is silent, the user's check
// opens a failed prompt.
TEST_F(UpdateServiceTest, AFailingFeedKeepsThePendingMark)
{
    defaults.setValue(platform::stored::pendingBuild.name, QStringLiteral("212"));
    feed = platform::unexpected(QStringLiteral("the update service did not answer"));
    service();
    clock.advance(0s);
    testsupport::settle();
    ASSERT_EQ(looks, 1);
    EXPECT_EQ(pending(), QStringLiteral("212"));
    EXPECT_TRUE(service().hasUpdate());
    EXPECT_TRUE(prompts.empty()) << "a scheduled failure stays quiet";

    userCheck();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].kind, PromptKind::failed);
    EXPECT_EQ(pending(), QStringLiteral("212"));
}

// Three successful answers mean up to date for running build 211: no offer, the same build 211 and
// the older 200. Unlike a failure, each of them proves the pending mark outdated and removes it.
TEST_F(UpdateServiceTest, NothingNewerClearsThePendingMarkAndTellsTheUserWhoAsked)
{
    defaults.setValue(platform::stored::pendingBuild.name, QStringLiteral("212"));
    for (const auto& answer : {services::UpdateFeedResult(std::optional<UpdateOffer>()),
                               services::UpdateFeedResult(std::optional(offer(QStringLiteral("211")))),
                               services::UpdateFeedResult(std::optional(offer(QStringLiteral("200"))))}) {
        // The round before removed the mark, so each round stores it again to have something to
        // clear.
        defaults.setValue(platform::stored::pendingBuild.name, QStringLiteral("212"));
        feed = answer;
        userCheck();
        EXPECT_FALSE(pending());
        EXPECT_FALSE(service().hasUpdate());
        ASSERT_FALSE(prompts.empty());
        EXPECT_EQ(prompts.back().kind, PromptKind::upToDate);
    }
}

TEST_F(UpdateServiceTest, ASkippedBuildIsNeverMarkedAgain)
{
    feed = std::optional(offer(QStringLiteral("212")));
    userCheck();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].kind, PromptKind::offer);
    EXPECT_EQ(prompts[0].offer, offer(QStringLiteral("212")));
    ASSERT_TRUE(service().hasUpdate());

    // Skipping does three things together: it stores 212 as skipped, removes the pending mark and
    // turns the flag off. If the pending mark stayed, the user would still be told of the build
    // just declined.
    service().recordChoice(UpdateService::Choice::skip, prompts[0].offer);
    EXPECT_EQ(defaults.stringValue(platform::stored::skippedBuild.name), QStringLiteral("212"));
    EXPECT_FALSE(pending());
    EXPECT_FALSE(service().hasUpdate());

    clock.advance(24h);
    testsupport::settle();
    // Only a lower bound: what matters is that at least one scheduled look has found 212 again
    // since the user's check.
    EXPECT_GE(looks, 2);
    EXPECT_FALSE(pending()) << "finding 212 again sets no mark";
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));

    // The skip covers builds up to the one stored, so 213 is marked without the user undoing
    // anything.
    feed = std::optional(offer(QStringLiteral("213")));
    clock.advance(24h);
    testsupport::settle();
    EXPECT_EQ(pending(), QStringLiteral("213")) << "a later build is marked";
}

// Neither choice settles the matter: opening a page does not prove that the build was installed.
// The pending mark therefore stays, and no skip is recorded.
TEST_F(UpdateServiceTest, OpeningTheDownloadPageOrLaterChangesNoMark)
{
    feed = std::optional(offer(QStringLiteral("212")));
    userCheck();
    ASSERT_EQ(prompts.size(), 1u);
    service().recordChoice(UpdateService::Choice::later, prompts[0].offer);
    service().recordChoice(UpdateService::Choice::openPage, prompts[0].offer);
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl(QStringLiteral("https://quillbox.example/download"))});
    EXPECT_EQ(pending(), QStringLiteral("212"));
    EXPECT_FALSE(defaults.contains(platform::stored::skippedBuild.name));

    // recordChoice() checks the address itself and does not rely on the offer having come through
    // the feed parser, so a file URL handed to it directly opens nothing.
    UpdateOffer local = prompts[0].offer;
    local.downloadPage = QUrl(QStringLiteral("file:///usr/bin/true"));
    service().recordChoice(UpdateService::Choice::openPage, local);
    EXPECT_EQ(opened.size(), 1u) << "only a web page is opened";
}

// Three days pass without a look while the switch is off. Turning it on in the running service is
// enough to start the schedule, without building a new service.
TEST_F(UpdateServiceTest, WithoutAutomaticChecksOnlyTheUserLooks)
{
    defaults.setValue(platform::stored::automaticUpdateChecks.name, false);
    service();
    clock.advance(72h);
    testsupport::settle();
    EXPECT_EQ(looks, 0);
    EXPECT_FALSE(service().automaticallyChecks());
    EXPECT_FALSE(service().automaticallyDownloads());

    service().setAutomaticallyChecks(true);
    clock.advance(24h);
    testsupport::settle();
    EXPECT_EQ(looks, 1);
    service().setAutomaticallyDownloads(true);
    EXPECT_EQ(defaults.boolValue(platform::stored::automaticUpdateDownloads.name), true);
}

TEST_F(UpdateServiceTest, AUserCheckDuringAScheduledOneShowsItsAnswer)
{
    feed = std::optional(offer(QStringLiteral("212")));
    service();
    clock.advance(0s);
    // No settle() comes before this call, so the scheduled look has started but its answer is
    // still queued. The user's check joins that look instead of starting a second one, and its
    // answer then opens a window, which a scheduled find would not do here.
    service().checkForUpdates();
    testsupport::settle();
    EXPECT_EQ(looks, 1) << "one look at a time";
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].kind, PromptKind::offer);
}

TEST_F(UpdateServiceTest, AUserCheckShowsItIsCheckingAtOnceThenItsAnswerUnlessTheUserClosedIt)
{
    // A feed that answers only when the test says.
    std::vector<std::function<void()>> answers;
    // This feed stores its answers instead of queueing them. The test runs them by hand and
    // directly, so the prompts can be compared without settling. Entries are never removed, which
    // is why back() is the answer to the latest look.
    UpdateService slow(defaults, clock, QStringLiteral("211"), QStringLiteral("1.211"),
                       [&](QObject*, std::function<void(services::UpdateFeedResult)> done) {
                           answers.push_back([done] { done(std::optional(offer(QStringLiteral("212")))); });
                       });
    std::vector<PromptKind> shown;
    slow.present = [&](const UpdateService::Prompt& p) { shown.push_back(p.kind); };
    slow.checkForUpdates();
    EXPECT_EQ(shown, std::vector{PromptKind::checking}) << "before the feed has said anything";
    ASSERT_EQ(answers.size(), 1u);
    answers.back()();
    EXPECT_EQ(shown, (std::vector{PromptKind::checking, PromptKind::offer}));

    // Closed while checking: the answer marks the build but opens no window.
    slow.checkForUpdates();
    // Ends only the user's interest in the answer. The look itself goes on, so the offer that
    // arrives next still sets the flag.
    slow.stopWaiting();
    answers.back()();
    EXPECT_EQ(shown, (std::vector{PromptKind::checking, PromptKind::offer, PromptKind::checking}));
    EXPECT_TRUE(slow.hasUpdate());

    UpdateService::Prompt checking;
    checking.kind = PromptKind::checking;
    checking.runningVersion = QStringLiteral("1.211");
    int closes = 0;
    // The choice callback is left empty because Cancel, while checking, reports only through the
    // close callback.
    services::UpdateServiceDialog dialog(checking, {}, [&] { ++closes; });
    EXPECT_EQ(services::UpdateServiceDialog::title(checking), QStringLiteral("Checking for updates…"));
    EXPECT_EQ(services::UpdateServiceDialog::detail(checking),
              QStringLiteral("Asking the update service for a version newer than Quillbox 1.211."));
    ASSERT_NE(dialog.button(QStringLiteral("Cancel")), nullptr);
    dialog.button(QStringLiteral("Cancel"))->click();
    EXPECT_EQ(closes, 1);
}

// Each choice button reports its choice and also closes the window, so both callbacks are counted.
// Notes come from the feed and must appear letter for letter: the b tags have to show as text, not
// as bold type.
TEST(UpdateServiceDialog, AnOfferGivesItsThreeChoicesAndShowsTheNotesAsPlainText)
{
    UpdateService::Prompt prompt;
    prompt.kind = PromptKind::offer;
    prompt.offer = offer(QStringLiteral("212"));
    prompt.offer.notes = QStringLiteral("<b>bold</b>");
    prompt.runningVersion = QStringLiteral("1.211");
    std::vector<UpdateService::Choice> choices;
    int closes = 0;
    services::UpdateServiceDialog dialog(
        prompt, [&](UpdateService::Choice c) { choices.push_back(c); }, [&] { ++closes; });
    EXPECT_EQ(services::UpdateServiceDialog::detail(prompt),
              QStringLiteral("Quillbox 1.212 is available; you have 1.211. Its download page opens in your browser."));
    auto* notes = dialog.findChild<QPlainTextEdit*>(QStringLiteral("notes"));
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("<b>bold</b>"));
    for (const auto& [text, choice] : {std::pair{"Skip This Version", UpdateService::Choice::skip},
                                       std::pair{"Remind Me Later", UpdateService::Choice::later},
                                       std::pair{"Open Download Page", UpdateService::Choice::openPage}}) {
        QPushButton* button = dialog.button(QString::fromLatin1(text));
        ASSERT_NE(button, nullptr) << text;
        button->click();
        EXPECT_EQ(choices.back(), choice) << text;
    }
    EXPECT_EQ(closes, 3) << "every choice closes the window";
    EXPECT_TRUE(dialog.button(QStringLiteral("Open Download Page"))->isDefault());

    // The same prompt with another kind gives other buttons. OK calls only the close callback, so
    // the closes go from 3 to 4 while the choices stay at 3.
    prompt.kind = PromptKind::failed;
    services::UpdateServiceDialog failed(
        prompt, [&](UpdateService::Choice c) { choices.push_back(c); }, [&] { ++closes; });
    EXPECT_EQ(failed.button(QStringLiteral("Skip This Version")), nullptr);
    failed.button(QStringLiteral("OK"))->click();
    EXPECT_EQ(choices.size(), 3u) << "OK is no choice about an update";
    EXPECT_EQ(closes, 4);
}

} // namespace
