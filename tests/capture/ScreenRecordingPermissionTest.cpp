/*
 * Drives the permission model through fakes and compares what it publishes and stores after each
 * step. Callbacks held by World stand in for the quick test, the prompt and the catalogue check. A
 * check's completion is queued until a test answers it, so other events can come in between.
 * observe gathers the model's flags, the stored marks and the call counts into one comparable
 * value. The last test leaves the model out and runs the default catalogue check against a stub
 * window system, delivering its queued answer by hand.
 */
#include "capture/ScreenRecordingPermission.h"
#include "fakes/FakeCaptureProvider.h"
#include "fakes/FakeDefaults.h"
#include "platform/Screen.h"
#include "platform/ScreenAccess.h"
#include "platform/StoredKeys.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <deque>
#include <ostream>

using capture::CaptureError;
using capture::CaptureFailure;
using capture::CaptureResult;
using capture::ScreenRecordingPermission;
using platform::Done;

namespace {

// The permission's surroundings: the store, the quick test's answer, the prompt and held checks.
struct World {
    fakes::FakeDefaults defaults;
    bool quick = true;
    // The table sets this to true before the second request. That request still returns false and
    // the prompt count stays at 1, which shows that the callback was not run again.
    bool promptAnswer = false;
    int prompts = 0;
    int checks = 0;
    // Completions wait here in the order their checks began, and stay when makeModel replaces the
    // model. A step can therefore let a confirmation or a suspension happen before the answer
    // arrives.
    std::deque<capture::CaptureCompletion<Done>> heldChecks;
    // Declared last so that it is destroyed first, while the store and the fields its callbacks
    // use still exist.
    std::unique_ptr<ScreenRecordingPermission> model;

    // Calling this again imitates a restart: the new model gets the same store, and the prompt and
    // check counts carry on. What it knows of earlier steps can only come from the stored marks.
    void makeModel()
    {
        // The callbacks capture this World's address, so it must stay in place while the model
        // lives. They read the fields when called, which lets a step change quick or promptAnswer
        // under an existing model.
        model = std::make_unique<ScreenRecordingPermission>(
            defaults, [this] { return quick; },
            [this] {
                ++prompts;
                return promptAnswer;
            },
            [this](QObject*, capture::CaptureCompletion<Done> done) {
                ++checks;
                heldChecks.push_back(std::move(done));
            });
    }
    // Answers the oldest held check. Model code runs inside this call, so the model's new state
    // can be observed as soon as it returns.
    void answerCheck(CaptureResult<Done> result)
    {
        // A failure here leaves only this helper. The calling step goes on, and its comparison
        // then runs against a check that was never answered.
        ASSERT_FALSE(heldChecks.empty());
        // The completion is taken off the queue before it runs, so a check started from within it
        // would be queued cleanly behind the others.
        auto done = std::move(heldChecks.front());
        heldChecks.pop_front();
        done(std::move(result));
    }
};

// What observers and the store see after a step.
struct State {
    bool fullAccess = false;
    bool previouslyHandled = false;
    bool waiting = false;
    bool checking = false;
    std::optional<QString> message;
    std::optional<bool> catalogResult;
    std::optional<bool> storedDenial; // the quick-test value a decline was stored at
    int prompts = 0;
    int checks = 0;
    // Compares the counts too. They are running totals, so an unexpected extra prompt or check
    // fails a step even when the flags are right.
    bool operator==(const State&) const = default;
};

// Keeps an absent value apart from false, which mean different things here: undecided against
// declined, or no mark against one stored at false. It has to stand above PrintTo, whose lookup
// finds it in this namespace.
std::ostream& operator<<(std::ostream& out, const std::optional<bool>& b)
{
    return out << (b ? (*b ? "true" : "false") : "none");
}

// GoogleTest finds this through State's namespace and uses it in failure messages, which would
// otherwise show raw bytes.
void PrintTo(const State& s, std::ostream* out)
{
    *out << "{full " << s.fullAccess << ", handled " << s.previouslyHandled << ", waiting " << s.waiting
         << ", checking " << s.checking << ", message " << (s.message ? s.message->toStdString() : "none")
         << ", catalog " << s.catalogResult << ", stored denial " << s.storedDenial << ", prompts " << s.prompts
         << ", checks " << s.checks << "}";
}

// Needs a model to exist, so makeModel has to come first. The checks inside are EXPECT because a
// function that returns a value can't use ASSERT.
State observe(const World& w)
{
    const auto& m = *w.model;
    State s{m.fullAccess(),
            m.previouslyHandled(),
            m.waitingForSystemGrant(),
            m.checking(),
            m.checkMessage(),
            m.catalogResult(),
            w.defaults.boolValue(platform::stored::screenRecordingDeniedAtPreflight.name),
            w.prompts,
            w.checks};
    // The stored marks always follow the published flags.
    EXPECT_EQ(w.defaults.boolValue(platform::stored::screenRecordingPromptHandled.name).value_or(false),
              m.previouslyHandled());
    // An absent mark counts as false, so a fresh store agrees with a model that has published
    // nothing yet.
    EXPECT_EQ(w.defaults.boolValue(platform::stored::screenRecordingWaitingForSystemGrant.name).value_or(false),
              m.waitingForSystemGrant());
    return s;
}

const std::optional<QString> none;
const std::optional<QString> declined = ScreenRecordingPermission::declinedMessage;
const QString missingText = capture::description(CaptureFailure::missingSource);

// One step of a running story: act changes the shared World, and expected is the whole state
// afterwards, not just the part that changed.
struct Step {
    const char* what;
    std::function<void(World&)> act;
    State expected;
};

} // namespace

// The rows build on each other, so moving or adding one shifts the expected values after it. A
// decline at quick true is stored as true; when quick turns false the mark follows to false; when
// quick turns true again the mark is removed and the catalogue result is undecided. A completion
// overtaken by a confirmation or a suspension only ends checking. A confirmation also outranks the
// quick test, giving full access while quick is still false.
TEST(ScreenRecordingPermission, FollowsTheQuickTestTheCatalogueAndTheStoredDecline)
{
    // clang-format off
    const std::vector<Step> steps = {
        {"a fresh install before any refresh",
         [](World& w) { w.makeModel(); },
         {false, false, false, false, none, std::nullopt, std::nullopt, 0, 0}},
        {"the first refresh with access granted",
         [](World& w) { EXPECT_TRUE(w.model->refresh()); },
         {true, true, false, false, none, std::nullopt, std::nullopt, 0, 0}},
        {"the session reports a decline while the quick test says yes",
         [](World& w) { w.model->catalogueDeclined(); },
         {false, true, false, false, declined, false, true, 0, 0}},
        {"a refresh that sees the same value keeps it declined",
         [](World& w) { EXPECT_FALSE(w.model->refresh()); },
         {false, true, false, false, declined, false, true, 0, 0}},
        {"a new model on the same store is still declined",
         [](World& w) { w.makeModel(); EXPECT_FALSE(w.model->refresh()); },
         {false, true, false, false, declined, false, true, 0, 0}},
        {"access switched off: still declined, stored at false",
         [](World& w) { w.quick = false; EXPECT_FALSE(w.model->refresh()); },
         {false, true, false, false, declined, false, false, 0, 0}},
        {"and on again: the decline and its mark are gone, undecided",
         [](World& w) { w.quick = true; EXPECT_TRUE(w.model->refresh()); },
         {true, true, false, false, none, std::nullopt, std::nullopt, 0, 0}},
        {"a catalogue read confirms",
         [](World& w) { w.model->catalogueConfirmed(); },
         {true, true, false, false, none, true, std::nullopt, 0, 0}},
        {"a change of the quick test makes a confirmed model undecided",
         [](World& w) { w.quick = false; EXPECT_FALSE(w.model->refresh()); },
         {false, true, false, false, none, std::nullopt, std::nullopt, 0, 0}},
        {"a request shows the prompt and waits for the user's grant",
         [](World& w) { EXPECT_FALSE(w.model->request()); },
         {false, true, true, false, none, std::nullopt, std::nullopt, 1, 0}},
        {"a second request returns false without asking the system",
         [](World& w) { w.promptAnswer = true; EXPECT_FALSE(w.model->request()); },
         {false, true, true, false, none, std::nullopt, std::nullopt, 1, 0}},
        {"a new model on the same store still waits",
         [](World& w) { w.makeModel(); EXPECT_FALSE(w.model->refresh()); },
         {false, true, true, false, none, std::nullopt, std::nullopt, 1, 0}},
        {"a check starts",
         [](World& w) { w.model->check(); },
         {false, true, true, true, none, std::nullopt, std::nullopt, 1, 1}},
        {"a second check while the first runs returns at once",
         [](World& w) { w.model->check(); },
         {false, true, true, true, none, std::nullopt, std::nullopt, 1, 1}},
        {"the session's catalogue read overtakes the check",
         [](World& w) { w.model->catalogueConfirmed(); },
         {true, true, false, true, none, true, std::nullopt, 1, 1}},
        {"the overtaken check's decline is dropped; only checking ends",
         [](World& w) { w.answerCheck(platform::unexpected(CaptureError(fakes::userDeclined))); },
         {true, true, false, false, none, true, std::nullopt, 1, 1}},
        {"a check failing with another error shows its text and keeps the catalogue's answer",
         [](World& w) { w.model->check(); w.answerCheck(platform::unexpected(CaptureError(CaptureFailure::missingSource))); },
         {true, true, false, false, missingText, true, std::nullopt, 1, 2}},
        {"a check the system declines",
         [](World& w) { w.model->check(); w.answerCheck(platform::unexpected(CaptureError(fakes::userDeclined))); },
         {false, true, false, false, declined, false, false, 1, 3}},
        {"a check that reads the catalogue confirms and removes the decline",
         [](World& w) { w.model->check(); w.answerCheck(Done{}); },
         {true, true, false, false, none, true, std::nullopt, 1, 4}},
        {"suspension while a check runs: access counts as missing",
         [](World& w) { w.model->check(); w.model->resetForSuspension(); },
         {false, true, false, true, none, std::nullopt, std::nullopt, 1, 5}},
        {"the check that ran across the suspension is dropped",
         [](World& w) { w.answerCheck(Done{}); },
         {false, true, false, false, none, std::nullopt, std::nullopt, 1, 5}},
        {"the next refresh decides again",
         [](World& w) { w.quick = true; EXPECT_TRUE(w.model->refresh()); },
         {true, true, false, false, none, std::nullopt, std::nullopt, 1, 5}},
    };
    // clang-format on

    World world;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act(world);
        // A mismatch doesn't stop the loop, so one wrong step can make later ones fail as well.
        // The first failure reported is the one to look at.
        EXPECT_EQ(observe(world), step.expected);
    }
}

TEST(ScreenRecordingPermission, ObserversAreToldOfEachPublishedChange)
{
    World world;
    world.makeModel();
    auto& model = *world.model;
    // The spies are attached before the first refresh, so the change from the initial false is
    // counted too.
    QSignalSpy full(&model, &ScreenRecordingPermission::fullAccessChanged);
    QSignalSpy handled(&model, &ScreenRecordingPermission::previouslyHandledChanged);
    QSignalSpy message(&model, &ScreenRecordingPermission::checkMessageChanged);
    QSignalSpy checking(&model, &ScreenRecordingPermission::checkingChanged);

    model.refresh();
    model.refresh(); // unchanged: fullAccess is published only when it differs
    model.catalogueDeclined();
    model.check();
    world.answerCheck(Done{});

    // The three changes are true from the first refresh, false from the decline and true from the
    // answered check. The second refresh adds none.
    ASSERT_EQ(full.count(), 3);
    EXPECT_EQ(full.at(0).at(0).toBool(), true);
    EXPECT_EQ(full.at(1).at(0).toBool(), false);
    EXPECT_EQ(full.at(2).at(0).toBool(), true);
    // The flag turns true at the first refresh and stays so through the decline and the check.
    EXPECT_EQ(handled.count(), 1);
    // The decline sets the text and the successful check removes it, which makes two changes.
    ASSERT_EQ(message.count(), 2);
    EXPECT_EQ(model.checkMessage(), std::nullopt);
    ASSERT_EQ(checking.count(), 2);
    EXPECT_TRUE(checking.at(0).at(0).toBool());
    EXPECT_FALSE(checking.at(1).at(0).toBool());
}

TEST(ScreenRecordingPermission, ADenialMarkOfAnotherTypeCountsAsAbsentAndStays)
{
    World world;
    // The key is written out and must match the constant used for reading below. The value is a
    // string, so reading it as a bool finds nothing.
    world.defaults.setValue(QStringLiteral("screenRecordingDeniedAtPreflight"), QStringLiteral("yes"));
    world.makeModel();
    EXPECT_EQ(world.model->catalogResult(), std::nullopt);
    EXPECT_EQ(world.model->checkMessage(), std::nullopt);
    EXPECT_TRUE(world.model->refresh());
    EXPECT_EQ(world.defaults.stringValue(platform::stored::screenRecordingDeniedAtPreflight.name),
              QStringLiteral("yes"));
}

TEST(ScreenRecordingPermission, ARecheckDropsAStoredDenialAndLooksAfresh)
{
    World world;
    // Stored before the model is built, because the decline must already show without a refresh.
    world.defaults.setValue(QStringLiteral("screenRecordingDeniedAtPreflight"), true);
    world.makeModel();
    EXPECT_EQ(observe(world).message, declined);
    world.model->recheckStoredDenial();
    // The recheck does the refresh's work itself: access and the handled flag are set from the
    // quick test, with no prompt and no catalogue check.
    EXPECT_EQ(observe(world), (State{true, true, false, false, none, std::nullopt, std::nullopt, 0, 0}));
    // Only a stored denial is looked at again; without one nothing changes before the first refresh.
    World fresh;
    fresh.makeModel();
    fresh.model->recheckStoredDenial();
    // quick is true in this World, so a refresh made by mistake would show up as full access.
    EXPECT_EQ(observe(fresh), State{});
}

namespace {

// A window system that only answers the shareable-content question.
class ContentScreen final : public platform::Screen {
public:
    // Must be set before shareableContent is called, which dereferences it without a test.
    std::optional<Result<platform::ShareableContent>> answer;
    // Stays empty until the question is asked, so a test can tell "not asked" from "asked with
    // false".
    std::optional<bool> askedOnScreenOnly;

    void shareableContent(bool onScreenOnly, QObject* context, Completion<platform::ShareableContent> done) override
    {
        askedOnScreenOnly = onScreenOnly;
        // The answer is copied at the time of the call and delivered later from the event queue,
        // not inside the call.
        platform::postQueued(context, [done, answer = *answer] { done(answer); });
    }
    void catalogueContent(QObject* context, Completion<platform::CatalogueContent> done) override
    {
        platform::postQueued(context, [done] { done(platform::CatalogueContent{}); });
    }
    std::vector<quint32> onScreenWindowList() override { return {}; }
    int popUpMenuLevel() const override { return 0; }
    qint64 currentProcessID() const override { return 1; }
    std::optional<platform::RunningApplication> frontmostApplication() override { return std::nullopt; }
    std::optional<QIcon> applicationIcon(qint64) override { return std::nullopt; }
    std::vector<platform::ScreenInfo> screens() override { return {}; }
    std::optional<QSize> displayPixelSize(quint32) override { return std::nullopt; }
    std::optional<QUuid> displayUUID(quint32) override { return std::nullopt; }
    platform::ContentFilter windowFilter(const platform::ShareableWindow&) override { return {}; }
    platform::ContentFilter displayFilter(const platform::ShareableDisplay&,
                                          const std::vector<platform::ShareableApplication>&,
                                          const std::vector<platform::ShareableWindow>&) override
    {
        return {};
    }
    platform::ContentFilter displayFilterExcludingWindows(const platform::ShareableDisplay&,
                                                          const std::vector<platform::ShareableWindow>&) override
    {
        return {};
    }
    platform::ContentFilter displayFilterIncludingWindows(const platform::ShareableDisplay&,
                                                          const std::vector<platform::ShareableWindow>&) override
    {
        return {};
    }
    void screenshot(const platform::ContentFilter&, const platform::ScreenshotConfiguration&, QObject*,
                    Completion<QImage>) override
    {
    }
};

// The quick test and the prompt say yes throughout, leaving the window-list flag as the only thing
// that differs between cases.
class FixedAccess final : public platform::ScreenAccess {
public:
    explicit FixedAccess(bool all) : all_(all) {}
    bool preflight() override { return true; }
    bool requestPrompt() override { return true; }
    bool listsAllWindows() const override { return all_; }
    platform::SettingsOpening openSettings() override { return {}; }

private:
    bool all_;
};

// The result has two layers: an empty optional means no answer came, while a filled one holds
// either success or an error.
std::optional<CaptureResult<Done>> runCheck(platform::Screen& screen, bool listsAllWindows)
{
    FixedAccess access(listsAllWindows);
    QObject context;
    std::optional<CaptureResult<Done>> result;
    ScreenRecordingPermission::defaultCatalogCheck(screen, access)(&context, [&](CaptureResult<Done> r) { result = r; });
    // The completion has to arrive after the call has returned, so a result at this point is a
    // failure.
    EXPECT_FALSE(result) << "answered inside the call";
    // No event loop runs here, so the queued answer is delivered by hand while context and result
    // are still alive.
    QCoreApplication::sendPostedEvents();
    return result;
}

} // namespace

TEST(ScreenRecordingPermission, DefaultCheckNeedsADisplayAndTheFullWindowList)
{
    ContentScreen screen;
    platform::ShareableContent withDisplay;
    withDisplay.displays.push_back({1, QRectF(0, 0, 1440, 900), 1440, 900});
    const platform::ScreenError broken{platform::ScreenError::Kind::connectionLost,
                                       QStringLiteral("The X server went away.")};

    struct Case {
        const char* what;
        platform::Screen::Result<platform::ShareableContent> content;
        bool listsAllWindows;
        std::optional<CaptureError> expected; // none: success
    };
    const std::vector<Case> cases = {
        {"a display is listed", withDisplay, true, std::nullopt},
        {"no display", platform::ShareableContent{}, true, CaptureError(CaptureFailure::missingSource)},
        {"the window system's error", platform::unexpected(broken), true, CaptureError(broken)},
        {"a session that shows only some windows", withDisplay, false, CaptureError(fakes::userDeclined)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        screen.answer = c.content;
        // Without this, the last case would still see the false left by the case before it.
        screen.askedOnScreenOnly.reset();
        auto result = runCheck(screen, c.listsAllWindows);
        ASSERT_TRUE(result);
        if (!c.expected) {
            EXPECT_TRUE(result->hasValue());
            // Also fails if the question was never asked, since an empty optional doesn't equal
            // false.
            EXPECT_EQ(screen.askedOnScreenOnly, false);
        } else if (c.expected->isUserDeclined()) {
            ASSERT_FALSE(result->hasValue());
            EXPECT_TRUE(result->error().isUserDeclined());
            // With a partial window list the check declines without asking the window system, even
            // though this case has a display ready to report.
            EXPECT_EQ(screen.askedOnScreenOnly, std::nullopt);
        } else {
            ASSERT_FALSE(result->hasValue());
            // The window system's own error must come through whole, not be turned into a missing
            // source or a decline.
            EXPECT_EQ(result->error(), *c.expected);
        }
    }
}
