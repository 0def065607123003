/*
 * Runs the system capture picker against fake services with a hand-driven clock. A test presents
 * the picker, lets the fake content picker choose a window or a display, cancel or refuse, and
 * then settles the queued work. From there the picker asks for screenshots one frame interval at a
 * time until one has something drawn, the time runs out or its owner ends it. The tests check that
 * exactly one outcome arrives for a presentation and that no timer or request is left behind. The
 * last test covers the naming of a chosen source, without the fixture.
 */
#include "screenaccess/SystemCapturePicker.h"
#include "capture/CaptureEngine.h"
#include "fakes/FakeServices.h"
#include "support/Settle.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <gtest/gtest.h>

using capture::CaptureFailure;
using capture::CaptureSource;
using fakes::FakeScreen;
using screenaccess::SystemCapturePicker;
using namespace std::chrono_literals;

namespace {

constexpr qint64 editorPID = 200;
constexpr quint32 notes = 11;
constexpr quint32 ownPanel = 12;
// Expected both when the time runs out without a complete frame and when the chosen window has no
// size.
const QString noImage = QStringLiteral("No image is available. Try restoring the window or opening its desktop.");

class SystemPicker : public testing::Test {
protected:
    SystemPicker()
    {
        // Two displays side by side with different scales: x from 0 to 800 at scale 2, then 800 to
        // 1440 at scale 1. A wrong choice of display therefore shows in the size of the picture.
        fake.screen.addDisplay({.id = 1, .frame = QRectF(0, 0, 800, 600), .scale = 2.0});
        fake.screen.addDisplay({.id = 2, .frame = QRectF(800, 0, 640, 480), .scale = 1.0});
        FakeScreen::Application editor;
        editor.running.processID = editorPID;
        editor.running.localizedName = QStringLiteral("Editor");
        fake.screen.addApplication(editor);
        FakeScreen::Application own;
        own.running.processID = FakeScreen::defaultOwnPID;
        own.running.localizedName = QStringLiteral("Quillbox");
        fake.screen.addApplication(own);
        // Lies on the display of scale 2, so its 200 by 100 points become a picture of 400 by 200
        // pixels.
        fake.screen.addWindow({.id = notes,
                               .owner = editorPID,
                               .frame = QRectF(100, 100, 200, 100),
                               .title = QStringLiteral("Notes"),
                               .colour = Qt::red});
        // A window of our own process on the second display, at 100,50 when counted from that
        // display's corner. It must not appear in a picture of the display.
        fake.screen.addWindow({.id = ownPanel,
                               .owner = FakeScreen::defaultOwnPID,
                               .frame = QRectF(900, 50, 100, 100),
                               .colour = Qt::green});
    }

    void present()
    {
        // Outcomes are collected rather than overwritten, so a second one would show up as a wrong
        // count.
        picker.present([this](SystemCapturePicker::Outcome o) { outcomes.push_back(std::move(o)); });
    }

    static void settle() { testsupport::settle(8); }

    // One frame interval on the clock, with the poll it starts answered.
    void nextFrame()
    {
        // The clock moves first, since that is what starts the poll; settling before it would
        // leave the new request unanswered.
        fake.clock.advance(SystemCapturePicker::frameInterval);
        settle();
    }

    const SystemCapturePicker::Captured& captured() const
    {
        EXPECT_EQ(outcomes.size(), 1u);
        // Returned when there is no picture, so that a failed test reports its expectations
        // instead of reading through a null pointer. It is static because the function returns a
        // reference.
        static const SystemCapturePicker::Captured none{};
        auto* c = outcomes.empty() ? nullptr : std::get_if<SystemCapturePicker::Captured>(&outcomes.front());
        EXPECT_NE(c, nullptr);
        return c ? *c : none;
    }

    // Returns a fixed text when the outcome is no failure, so the caller's comparison fails with
    // something readable.
    QString failure() const
    {
        EXPECT_EQ(outcomes.size(), 1u);
        auto* f = outcomes.empty() ? nullptr : std::get_if<SystemCapturePicker::Failed>(&outcomes.front());
        return f ? f->error.description() : QStringLiteral("(no failure)");
    }

public:
    // Public because the scripts in a table below reach the fixture through a SystemPicker
    // reference, which protected members would not permit from a derived test class.
    fakes::FakeServices fake;
    capture::CaptureEngine engine{fake.screen};
    // Built from the fake services and the engine, so it has to be declared after both.
    SystemCapturePicker picker{fake.services(), engine};
    std::vector<SystemCapturePicker::Outcome> outcomes;
};

} // namespace

TEST_F(SystemPicker, FramesWithNothingDrawnAreSkippedUntilTheFirstCompleteOne)
{
    FakeScreen::Window& window = fake.screen.window(notes);
    window.colour = Qt::transparent; // mapped, nothing drawn yet
    present();
    fake.contentPicker.chooseWindow(notes);
    settle();
    EXPECT_EQ(picker.state(), SystemCapturePicker::State::streaming);
    // The first frame was taken and found to have nothing drawn; the picker stays in its streaming
    // state and reports nothing.
    EXPECT_EQ(fake.screen.screenshotsMade(), 1);

    fake.screen.returnEmptyScreenshots(true);
    // The second poll meets the other kind of incomplete frame, an empty screenshot.
    nextFrame();
    EXPECT_EQ(fake.screen.screenshotsMade(), 2);
    EXPECT_TRUE(outcomes.empty());

    fake.screen.returnEmptyScreenshots(false);
    window.colour = Qt::red;
    // The third poll brings a drawn picture and ends the stream, which is why the count below
    // stops at three.
    nextFrame();
    const capture::CapturedFrame& frame = captured().frame;
    EXPECT_EQ(frame.image.size(), QSize(400, 200));
    EXPECT_EQ(frame.image.pixelColor(10, 10), QColor(Qt::red));
    EXPECT_EQ(frame.scale, 2.0);
    EXPECT_EQ(frame.marks, 0);
    EXPECT_EQ(frame.lastNumber, std::nullopt);
    EXPECT_EQ(frame.source.title, QStringLiteral("Notes"));
    EXPECT_EQ(frame.source.detail, QStringLiteral("Editor"));
    EXPECT_EQ(frame.source.applicationID, QStringLiteral("Editor"));
    EXPECT_EQ(frame.source.kind, CaptureSource::Kind::window);
    // A source picked through the system is marked as such and carries no target. Its rank is the
    // largest signed 64-bit number, so no other rank can exceed it.
    EXPECT_TRUE(frame.source.systemSelected);
    EXPECT_FALSE(frame.source.target.has_value());
    EXPECT_EQ(frame.source.stackingRank, 9223372036854775807LL);
    EXPECT_FALSE(QUuid(frame.source.id).isNull());

    // The stream is stopped: nothing more is asked, nothing more arrives.
    EXPECT_EQ(picker.state(), SystemCapturePicker::State::finished);
    EXPECT_EQ(fake.clock.pendingTimers(), 0);
    // One more interval passes to show that the count of screenshots and of outcomes no longer
    // moves.
    nextFrame();
    EXPECT_EQ(fake.screen.screenshotsMade(), 3);
    EXPECT_EQ(outcomes.size(), 1u);
}

TEST_F(SystemPicker, NoCompleteFrameWithinEightSecondsFailsOnceAndStopsAsking)
{
    fake.screen.returnEmptyScreenshots(true);
    present();
    fake.contentPicker.chooseWindow(notes);
    settle();
    const auto eightSeconds = SystemCapturePicker::frameTimeout;
    // Stops one interval short of the limit. If an interval is 100 ms, the loop makes 79 steps and
    // ends at 7.9 s; with the frame asked for at the start that is 80 screenshots, inside the
    // bounds below.
    for (auto passed = 0ms; passed < eightSeconds - SystemCapturePicker::frameInterval;
         passed += SystemCapturePicker::frameInterval)
        nextFrame();
    ASSERT_TRUE(outcomes.empty());
    const int asked = fake.screen.screenshotsMade();
    EXPECT_GE(asked, 70);
    EXPECT_LE(asked, 81); // at most ten a second

    // The step that reaches the limit. The failure has to come here, not one interval earlier or
    // later.
    nextFrame();
    EXPECT_EQ(failure(), noImage);
    EXPECT_EQ(fake.clock.pendingTimers(), 0);
    // Taken after the failure, because the last step may itself have asked for a frame.
    const int atTheEnd = fake.screen.screenshotsMade();
    nextFrame();
    EXPECT_EQ(fake.screen.screenshotsMade(), atTheEnd);
    EXPECT_EQ(outcomes.size(), 1u);
}

TEST_F(SystemPicker, AStartThatFinishesAfterTheOwnerEndedThePickerIsDropped)
{
    present();
    // Set before the choice, so the start gets stuck on its listing of the screen and the owner
    // can end the picker in between.
    fake.screen.holdNextListing();
    fake.contentPicker.chooseWindow(notes);
    settle();
    ASSERT_EQ(fake.screen.heldCount(), 1);

    picker.finish(SystemCapturePicker::Cancelled{});
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<SystemCapturePicker::Cancelled>(outcomes.front()));
    // The listing now arrives for a picker that has already finished. It must set no source and
    // ask for no screenshot.
    fake.screen.releaseHeld();
    settle();
    // Goes past the whole time limit, so a timer left running would add a second outcome.
    fake.clock.advance(SystemCapturePicker::frameTimeout);
    settle();
    EXPECT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(fake.screen.screenshotsMade(), 0);
    EXPECT_FALSE(picker.source().has_value());
}

TEST_F(SystemPicker, TheOwnersFinishWhileAFrameIsOnItsWayWins)
{
    present();
    fake.contentPicker.chooseWindow(notes);
    // Held before the queued work runs, so finish() below falls between the request for a frame
    // and its answer.
    fake.screen.holdScreenshot(1);
    settle();
    picker.finish(SystemCapturePicker::Cancelled{});
    // The late frame is delivered after the end and must not replace or follow the cancelled
    // outcome.
    fake.screen.releaseHeld();
    settle();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<SystemCapturePicker::Cancelled>(outcomes.front()));
    EXPECT_EQ(fake.clock.pendingTimers(), 0);
}

TEST_F(SystemPicker, ADisplayIsTheOneUnderThePointerWithoutOurWindows)
{
    present();
    // 950,100 lies on the second display and in the middle of our own panel. On that display it is
    // the point 150,100, where the picture must show the background and not the panel's green.
    fake.contentPicker.chooseDisplay(QPointF(950, 100));
    settle();
    const capture::CapturedFrame& frame = captured().frame;
    EXPECT_EQ(frame.image.size(), QSize(640, 480));
    EXPECT_EQ(frame.scale, 1.0);
    // Our panel stood at 100,50 on this display.
    EXPECT_EQ(frame.image.pixelColor(150, 100), FakeScreen::defaultBackground);
    EXPECT_EQ(frame.source.title, QStringLiteral("Selected display"));
    EXPECT_EQ(frame.source.detail, QStringLiteral("Selected display"));
    EXPECT_EQ(frame.source.kind, CaptureSource::Kind::display);
}

TEST_F(SystemPicker, TheUserCancellingOrThePickerNotStartingEndsItAtOnce)
{
    struct Case {
        const char* name;
        std::function<void(fakes::FakeContentPicker&)> answer;
        // Empty means the outcome is a cancellation; otherwise it is the description the failure
        // has to carry.
        std::optional<QString> failure; // none: cancelled
    };
    const Case cases[] = {
        {"cancelled", [](fakes::FakeContentPicker& p) { p.cancel(); }, std::nullopt},
        {"grab refused",
         [](fakes::FakeContentPicker& p) {
             p.refuse(
                 {platform::ScreenError::Kind::inputHeld, QStringLiteral("Another program is holding the pointer.")});
         },
         QStringLiteral("Another program is holding the pointer.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a picker of its own, while the fake services are shared between the rows.
        SystemCapturePicker one(fake.services(), engine);
        std::vector<SystemCapturePicker::Outcome> got;
        one.present([&](SystemCapturePicker::Outcome o) { got.push_back(std::move(o)); });
        // Guards the answer below, which makes sense only while a pick is open.
        ASSERT_TRUE(fake.contentPicker.isPicking());
        c.answer(fake.contentPicker);
        settle();
        ASSERT_EQ(got.size(), 1u);
        if (c.failure) {
            auto* f = std::get_if<SystemCapturePicker::Failed>(&got.front());
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->error.description(), *c.failure);
        } else {
            EXPECT_TRUE(std::holds_alternative<SystemCapturePicker::Cancelled>(got.front()));
        }
        EXPECT_FALSE(fake.contentPicker.isPicking());
        EXPECT_EQ(fake.clock.pendingTimers(), 0);
    }
}

TEST_F(SystemPicker, AChoiceThatCannotGiveAPictureFailsAtOnce)
{
    struct Case {
        const char* name;
        // Spoils the fake screen before the picker is presented. It gets the fixture as a
        // parameter because the table entries capture nothing.
        std::function<void(SystemPicker&)> script;
        quint32 window;
        QString failure;
    };
    const Case cases[] = {
        {"window closed before it was read", [](SystemPicker&) {}, 99,
         QStringLiteral("This source is no longer available. Choose another window or display.")},
        {"window without a size", [](SystemPicker& t) { t.fake.screen.window(notes).frame.setWidth(0); }, notes,
         noImage},
        {"the capture itself fails",
         [](SystemPicker& t) {
             t.fake.screen.failScreenshots(platform::ScreenError{platform::ScreenError::Kind::windowGone,
                                                                 QStringLiteral("The window is no longer available.")});
         },
         notes, QStringLiteral("The window is no longer available.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // failure() expects exactly one outcome, so those of the row before have to go.
        outcomes.clear();
        SystemCapturePicker one(fake.services(), engine);
        c.script(*this);
        one.present([this](SystemCapturePicker::Outcome o) { outcomes.push_back(std::move(o)); });
        // In the first row this is 99, an id the fake screen has no window for, as if the window
        // had closed after the choice.
        fake.contentPicker.chooseWindow(c.window);
        settle();
        EXPECT_EQ(failure(), c.failure);
        // With no time passed on the clock, the failure came at once and not through the time
        // limit.
        EXPECT_EQ(fake.clock.pendingTimers(), 0);
        // Undoes what the scripts may have changed. The fake screen is shared, so a failing
        // capture or a zero width would otherwise carry over into the next row.
        fake.screen.failScreenshots(std::nullopt);
        fake.screen.window(notes).frame = QRectF(100, 100, 200, 100);
    }
}

TEST_F(SystemPicker, ASecondPresentWhileOneRunsIsIgnored)
{
    int second = 0;
    present();
    // This callback is dropped rather than queued: it stays uncalled even after the first
    // presentation has ended, and the system is asked to pick once.
    picker.present([&](SystemCapturePicker::Outcome) { ++second; });
    EXPECT_EQ(fake.contentPicker.picks, 1);
    fake.contentPicker.cancel();
    settle();
    EXPECT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(second, 0);
}

TEST(ChosenSource, TitleAndDetailFallBackWhereTheWindowSaysNothing)
{
    struct Case {
        const char* name;
        QString title;
        // Absent means the window has no owning application, which is a different case from an
        // application with some name.
        std::optional<QString> application;
        QString wantTitle;
        QString wantDetail;
    };
    // The fallback is shared: it replaces a missing title and a missing application name alike, so
    // with neither known both fields hold the same text.
    const QString selected = SystemCapturePicker::selectedWindow;
    const Case cases[] = {
        {"titled window of an application", QStringLiteral("Notes"), QStringLiteral("Editor"), QStringLiteral("Notes"),
         QStringLiteral("Editor")},
        {"untitled window", QStringLiteral(""), QStringLiteral("Editor"), selected, QStringLiteral("Editor")},
        {"window without an application", QStringLiteral("Notes"), std::nullopt, QStringLiteral("Notes"), selected},
        {"nothing known", QStringLiteral(""), std::nullopt, selected, selected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ShareableWindow window;
        window.title = c.title;
        if (c.application)
            window.owningApplication = platform::ShareableApplication{1, {}, *c.application};
        const CaptureSource source = screenaccess::chosenWindowSource(window);
        EXPECT_EQ(source.title, c.wantTitle);
        EXPECT_EQ(source.detail, c.wantDetail);
        // The application id follows the detail, including its fallback.
        EXPECT_EQ(source.applicationID, c.wantDetail);
    }
    // Every call makes a new id, so two choices of a display don't count as the same source.
    EXPECT_NE(screenaccess::chosenDisplaySource().id, screenaccess::chosenDisplaySource().id);
}
