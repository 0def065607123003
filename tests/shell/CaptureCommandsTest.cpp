#include "area/AreaSelector.h"
#include "capture/CaptureSession.h"
#include "fakes/FakeServices.h"
#include "picker/PickerViews.h"
#include "picker/WindowPicker.h"
#include "shell/AppController.h"
#include "markup/window/MarkupWindow.h"
#include "shell/NoticeWidgets.h"
#include "look/TextBlock.h"
#include "support/Settle.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace shell;
using capture::CaptureSession;
using Delivery = CaptureSession::Delivery;

namespace {

constexpr qint64 own = fakes::FakeScreen::defaultOwnPID;
constexpr qint64 editor = 200;
constexpr quint32 editorWindow = 7;

class CaptureCommandsTest : public testing::Test {
protected:
    CaptureCommandsTest()
    {
        fake.keyboardLayout.useUSLetters();
        fake.defaults.setValue(QStringLiteral("shownIntroduction"), true);
        fake.screen.addDisplay({1, QRectF(0, 0, 800, 600), 1.0});
        platform::RunningApplication app;
        app.processID = editor;
        app.bundleIdentifier = QStringLiteral("org.example.Editor");
        app.localizedName = QStringLiteral("Editor");
        fake.screen.addApplication({app});
        fake.screen.addWindow({editorWindow, editor, QRectF(100, 100, 400, 300), QStringLiteral("Notes"), true, 0,
                               Qt::darkGreen});
        fake.screen.setFrontmost(editor);
        fake.pasteTargets.own = own;
        fake.pasteTargets.front = editor;
        fake.pasteTargets.frontWindows.insert(editor, editorWindow);
        made = std::make_unique<AppController>(fake.services());
        made->chooseFolder = [this] { return chosenFolder; };
        made->chooseImageToMarkUp = [this] { return chosenImage; };
        made->deliverUsage = [this](const services::UsageReport& report, QObject* context, std::function<void(bool)> done) {
            usageReports.push_back(report);
            QMetaObject::invokeMethod(context, [done] { done(true); }, Qt::QueuedConnection);
        };
        made->finishLaunching();
        settle();
    }
    ~CaptureCommandsTest() override
    {
        made.reset();
        settle();
    }

    static void settle() { testsupport::settle(10, true); }

    AppController& c() { return *made; }

    QStringList noteTexts()
    {
        QStringList texts;
        if (QWidget* content = c().notices().content(); content && c().notices().panel()->isVisible())
            for (look::TextBlock* block : content->findChildren<look::TextBlock*>())
                texts.append(block->text());
        return texts;
    }
    QStringList noteButtons()
    {
        QStringList texts;
        if (QWidget* content = c().notices().content(); content && c().notices().panel()->isVisible())
            for (QAbstractButton* button : content->findChildren<QAbstractButton*>())
                if (!button->text().isEmpty())
                    texts.append(button->text() + (button->isEnabled() ? QString() : QStringLiteral(" [off]")));
        return texts;
    }

    // What is running now, one letter each: P picker, F front window, A area, M markup window.
    std::string busy()
    {
        std::string flags;
        if (c().session().isOpen())
            flags += 'P';
        if (c().frontShotRunning())
            flags += 'F';
        if (c().areaShotRunning() || c().area())
            flags += 'A';
        if (c().markup())
            flags += 'M';
        return flags;
    }

    capture::CapturedFrame someFrame(capture::CaptureSource::Kind kind = capture::CaptureSource::Kind::window)
    {
        capture::CapturedFrame frame;
        frame.image = QImage(40, 30, QImage::Format_ARGB32_Premultiplied);
        frame.image.fill(Qt::red);
        frame.source.id = QStringLiteral("w1");
        frame.source.title = QStringLiteral("Notes");
        frame.source.detail = QStringLiteral("Editor");
        frame.source.kind = kind;
        return frame;
    }

    Delivery copiedOf(int number, int marks = 0, capture::CaptureSource::Kind kind = capture::CaptureSource::Kind::window)
    {
        capture::CapturedFrame frame = someFrame(kind);
        frame.marks = marks;
        return Delivery{Delivery::Copied{{number, std::make_shared<capture::CaptureFiles>()}, frame, 10 + number}};
    }

    // The window list's session with its rows read, the editor's window selected and committed.
    void commitEditorWindow()
    {
        c().openPickerCommand(true);
        settle();
        ASSERT_TRUE(c().session().isOpen());
        ASSERT_FALSE(c().session().sources().empty());
        for (const capture::CaptureSource& source : c().session().sources())
            if (source.title == "Notes")
                c().session().select(source);
        fake.clock.advance(std::chrono::milliseconds(150));
        settle();
        c().session().accept(false);
        settle();
    }

    fakes::FakeServices fake;
    std::unique_ptr<AppController> made;
    std::optional<capture::CaptureFolder> chosenFolder;
    std::optional<QUrl> chosenImage;
    std::vector<services::UsageReport> usageReports;
};

TEST_F(CaptureCommandsTest, EachCommandWaitsForTheCaptureThatRuns)
{
    enum class Start { picker, front, area, markup };
    enum class Command { picker, repeat, front, area, markUpImage };
    struct Case {
        Start running;
        Command command;
        std::string after;
    };
    // Nothing starts while another capture runs; the window list's command brings an open markup
    // window forward instead.
    const std::vector<Case> cases = {
        {Start::picker, Command::front, "P"},  {Start::picker, Command::area, "P"},
        {Start::picker, Command::repeat, "P"}, {Start::picker, Command::picker, "P"},
        {Start::front, Command::picker, "F"},  {Start::front, Command::area, "F"},
        {Start::front, Command::front, "F"},   {Start::front, Command::markUpImage, "F"},
        {Start::area, Command::picker, "A"},   {Start::area, Command::front, "A"},
        {Start::area, Command::repeat, "A"},   {Start::markup, Command::picker, "M"},
        {Start::markup, Command::front, "M"},  {Start::markup, Command::area, "M"},
        {Start::markup, Command::markUpImage, "M"},
    };
    for (const Case& test : cases) {
        made.reset();
        settle();
        made = std::make_unique<AppController>(fake.services());
        made->finishLaunching();
        settle();
        fake.screen.holdNextScreenshot();
        switch (test.running) {
        case Start::picker:
            c().openPickerCommand(true);
            break;
        case Start::front:
            c().captureFrontCommand();
            break;
        case Start::area:
            c().captureAreaCommand();
            break;
        case Start::markup:
            c().openMarkup(someFrame(), std::nullopt, {}, std::nullopt);
            break;
        }
        const std::string before = busy();
        ASSERT_EQ(before.size(), 1u) << int(test.running);
        switch (test.command) {
        case Command::picker:
            c().openPickerCommand(true);
            break;
        case Command::repeat:
            c().repeatCaptureCommand();
            break;
        case Command::front:
            c().captureFrontCommand();
            break;
        case Command::area:
            c().captureAreaCommand();
            break;
        case Command::markUpImage:
            c().markUpImageCommand();
            break;
        }
        EXPECT_EQ(busy(), test.after) << "running " << int(test.running) << ", command " << int(test.command);
        EXPECT_TRUE(noteTexts().isEmpty()) << qPrintable(noteTexts().join('|'));
        fake.screen.releaseHeld();
        settle();
    }
}

TEST_F(CaptureCommandsTest, TheFrontWindowIsCapturedIntoAFileAndNeverPastedBack)
{
    c().preferences().setPasteIntoOrigin(true);
    c().captureFrontCommand();
    EXPECT_TRUE(c().frontShotRunning());
    EXPECT_TRUE(c().askedFromOutside());
    settle();
    EXPECT_FALSE(c().frontShotRunning());
    EXPECT_FALSE(c().paster().operation.has_value());
    ASSERT_TRUE(c().lastCapture().has_value());
    EXPECT_EQ(c().lastCapture()->frame.image.size(), QSize(400, 300));
    EXPECT_EQ(fake.clipboard.writeCalls, 1);
    EXPECT_EQ(noteTexts(), (QStringList{"Copied. Ready to paste", "Editor · 400 × 300"}));
    // Saved by now: the note's button shows the file.
    EXPECT_EQ(noteButtons(), (QStringList{"Mark Up", "Show in Files"}));

    // A front window cannot be found again by its target: repeating it opens the window list.
    c().repeatCaptureCommand();
    EXPECT_TRUE(c().session().isOpen());
}

// The shortcut's key grab takes the focus from the application in front until its key is let go;
// the picture waits for the key and for the application to draw itself focused again.
TEST_F(CaptureCommandsTest, TheFrontWindowShortcutTakesItsPictureOnceTheApplicationHasTheKeyboardBack)
{
    using namespace std::chrono_literals;
    const look::Shortcut front = HotKeys::defaultShortcut(HotKeys::Action::captureFront);
    struct Case {
        const char* name;
        bool held;
        // Waits that end before the picture, then the wait that ends with it; the key is let go
        // after the first when `letGo`.
        std::vector<std::chrono::milliseconds> steps;
        bool letGo;
    };
    const std::vector<Case> cases = {
        // A press that came while an open menu held the keyboard took nothing from anyone.
        {"menu open", false, {}, false},
        {"let go after 150 ms", true, {150ms, 499ms, 1ms}, true},
        {"held past the limit", true, {1999ms, 1ms}, false},
    };
    for (const Case& test : cases) {
        const int before = fake.screen.listingsMade();
        fake.hotKeys.keysHeld = test.held;
        ASSERT_TRUE(fake.hotKeys.press(front.code, front.flags)) << test.name;
        EXPECT_TRUE(c().frontShotRunning()) << test.name;
        for (size_t i = 0; i < test.steps.size(); ++i) {
            settle();
            EXPECT_EQ(fake.screen.listingsMade(), before) << test.name << ", step " << i;
            fake.clock.advance(test.steps[i]);
            if (i == 0 && test.letGo)
                fake.hotKeys.releaseKeys();
        }
        settle();
        EXPECT_GT(fake.screen.listingsMade(), before) << test.name;
        EXPECT_FALSE(c().frontShotRunning()) << test.name;
        fake.hotKeys.releaseKeys();
        settle();
    }

    // Suspended meanwhile: no picture, and the next press is a new capture.
    const int before = fake.screen.listingsMade();
    fake.hotKeys.keysHeld = true;
    ASSERT_TRUE(fake.hotKeys.press(front.code, front.flags));
    Q_EMIT fake.sessionEvents.willSleep();
    fake.hotKeys.releaseKeys();
    fake.clock.advance(500ms);
    settle();
    EXPECT_EQ(fake.screen.listingsMade(), before);
    EXPECT_FALSE(c().frontShotRunning());
    Q_EMIT fake.sessionEvents.didWake();
    settle();
    ASSERT_TRUE(fake.hotKeys.press(front.code, front.flags));
    settle();
    EXPECT_GT(fake.screen.listingsMade(), before);
}

TEST_F(CaptureCommandsTest, TheFirstCaptureOfTheDayChecksInAgainWithItsCount)
{
    EXPECT_TRUE(usageReports.empty()) << "not explained yet";
    fake.clock.advance(std::chrono::hours(2));
    fake.defaults.setValue(QStringLiteral("usageExplained"), true);
    c().usage().checkIn();
    settle();
    ASSERT_EQ(usageReports.size(), 1u);
    EXPECT_EQ(usageReports[0].captures, 0);

    c().captureFrontCommand();
    settle();
    ASSERT_TRUE(c().lastCapture().has_value());
    ASSERT_EQ(usageReports.size(), 2u) << "the capture passed zero";
    EXPECT_EQ(usageReports[1].captures, 1);
    c().captureFrontCommand();
    settle();
    EXPECT_EQ(usageReports.size(), 2u) << "a second capture the same day sends nothing";
}

TEST_F(CaptureCommandsTest, RepeatWithoutACaptureAsksForAWindow)
{
    c().repeatCaptureCommand();
    EXPECT_EQ(noteTexts(), QStringList{"Choose a window first"});
    EXPECT_EQ(noteButtons(), QStringList{"Choose Window…"});
    EXPECT_FALSE(c().notices().isTransient());
}

TEST_F(CaptureCommandsTest, WithoutScreenAccessTheCommandsOpenTheWindowListArmedAsTheyWouldBe)
{
    fake.screenAccess.granted = false;
    c().preferences().setPasteIntoOrigin(true);
    c().captureFrontCommand();
    EXPECT_TRUE(c().session().isOpen());
    EXPECT_FALSE(c().session().preparePickerCopy());
    c().session().close();
    c().captureAreaCommand();
    EXPECT_TRUE(c().session().isOpen());
    EXPECT_TRUE(c().session().preparePickerCopy());
    EXPECT_FALSE(c().areaShotRunning());
}

// "Screen Access…" in the declined list's recovery view opens the window beside the list, which stays
// open at the normal level; the window's "System Settings…" asks the desktop to open its settings.
TEST_F(CaptureCommandsTest, ScreenAccessFromTheDeclinedListKeepsTheListOpenAtTheNormalLevel)
{
    fake.screen.declineListings();
    c().openPickerCommand(true);
    settle();
    ASSERT_TRUE(c().session().needsScreenAccess());
    QPushButton* access = c().picker().accessButton();
    ASSERT_TRUE(access->isVisible());
    access->click();
    settle();
    EXPECT_TRUE(c().session().isOpen());
    EXPECT_TRUE(c().picker().panel()->isVisible());
    EXPECT_FALSE(c().picker().above());
    ASSERT_FALSE(fake.panelWindows.levels.empty());
    EXPECT_FALSE(fake.panelWindows.levels.back());
    QWidget* window = c().windows().window(WindowPresenter::access);
    ASSERT_TRUE(window && window->isVisible());

    QPushButton* settings = nullptr;
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->isVisible() && b->text() == QStringLiteral("System Settings\u2026"))
            settings = b;
    ASSERT_TRUE(settings) << "the prompt was handled when the list was declined";
    settings->click();
    EXPECT_EQ(fake.screenAccess.settingsOpened, 1);

    // From the tray the window is a window of its own: an open list closes first, as for any window.
    window->close();
    settle();
    c().showScreenAccess();
    settle();
    EXPECT_FALSE(c().session().isOpen());
}

TEST_F(CaptureCommandsTest, AWindowFromTheListIsPastedBackOnceItsClipboardWriteIsKnown)
{
    c().preferences().setPasteIntoOrigin(true);
    commitEditorWindow();
    ASSERT_TRUE(c().lastCapture().has_value());
    EXPECT_EQ(c().lastCapture()->revision.number, 1);
    ASSERT_EQ(c().paster().operation, 1);
    ASSERT_TRUE(c().paster().plan.has_value());
    EXPECT_EQ(c().paster().plan->clipboard, fake.clipboard.changeCount());

    // Repeating it is a second capture with a second file, armed again.
    c().repeatCaptureCommand();
    settle();
    EXPECT_EQ(c().lastCapture()->revision.number, 2);
    EXPECT_EQ(c().paster().operation, 2);
    EXPECT_EQ(fake.clipboard.writeCalls, 2);

    // Switched off, the waiting paste goes.
    c().preferences().setPasteIntoOrigin(false);
    EXPECT_FALSE(c().paster().operation.has_value());
}

TEST_F(CaptureCommandsTest, OutcomesShowTheirNotes)
{
    using Kind = capture::CaptureSource::Kind;
    struct Case {
        Delivery delivery;
        QStringList texts;
        QStringList buttons;
        bool transient;
    };
    capture::EncodedCapture encoded{QByteArray("png"), capture::CaptureFormat::png, QDateTime()};
    capture::SavedCaptureFile saved;
    saved.url = QUrl::fromLocalFile("/pictures/Quillbox 2026-12-16 10.00.00.png");
    const auto revision = [](int n) { return capture::CaptureRevision{n, std::make_shared<capture::CaptureFiles>()}; };
    const std::vector<Case> cases = {
        {copiedOf(1), {"Copied. Ready to paste", "Editor · 40 × 30"}, {"Mark Up", "Show in Files [off]"}, false},
        {copiedOf(2, 1), {"Copied with 1 mark", "Editor · 40 × 30"}, {"Show in Files [off]"}, false},
        {copiedOf(3, 3, Kind::area), {"Copied with 3 marks", "Notes · 40 × 30"}, {"Show in Files [off]"}, false},
        {copiedOf(4, 0, Kind::display), {"Copied. Ready to paste", "40 × 30"}, {"Mark Up", "Show in Files [off]"}, false},
        {Delivery{Delivery::CopyOnly{revision(5), encoded, "The folder is full."}},
         {"Copied, but not saved", "The folder is full."}, {"Choose Folder…"}, false},
        {Delivery{Delivery::SavedOnly{revision(6), saved, encoded, someFrame()}},
         {"Saved, but not copied", "Quillbox 2026-12-16 10.00.00.png"}, {"Copy Again"}, false},
        {Delivery{Delivery::Failed{"No picture."}}, {"Capture failed", "No picture."}, {"Choose Window…"}, false},
        {Delivery{Delivery::SourceUnavailable{"Gone."}}, {"Can’t repeat the last capture", "Gone."}, {"Choose Window…"}, false},
    };
    for (const Case& test : cases) {
        c().showDeliveryNote(test.delivery);
        EXPECT_EQ(noteTexts(), test.texts);
        EXPECT_EQ(noteButtons(), test.buttons) << qPrintable(test.texts.join('|'));
        EXPECT_EQ(c().notices().isTransient(), test.transient) << qPrintable(test.texts.join('|'));
    }

    // With confirmations off only a plain success is quiet.
    c().preferences().setConfirmation(false);
    c().notices().hide();
    c().showDeliveryNote(copiedOf(10));
    EXPECT_TRUE(noteTexts().isEmpty());
    c().showDeliveryNote(Delivery{Delivery::Failed{"No picture."}});
    EXPECT_EQ(noteTexts().value(0), "Capture failed");
}

TEST_F(CaptureCommandsTest, AnOlderCaptureArrivingLateChangesNothing)
{
    c().showDeliveryNote(copiedOf(5));
    c().notices().hide();
    c().paster().arm(platform::RunningApplication{editor}, editorWindow, 4);
    c().showDeliveryNote(copiedOf(4));
    EXPECT_EQ(c().lastCapture()->revision.number, 5);
    EXPECT_TRUE(noteTexts().isEmpty());
    ASSERT_TRUE(c().paster().plan.has_value());
    EXPECT_FALSE(c().paster().plan->clipboard.has_value());
    // An equal number replaces; a picture file never becomes the last capture.
    c().showDeliveryNote(copiedOf(5, 2));
    EXPECT_EQ(c().lastCapture()->frame.marks, 2);
    c().showDeliveryNote(copiedOf(6, 0, capture::CaptureSource::Kind::file));
    EXPECT_EQ(c().lastCapture()->revision.number, 5);
    EXPECT_EQ(noteTexts().value(0), "Copied. Ready to paste");
}

TEST_F(CaptureCommandsTest, CopyAgainAndChooseFolderRecoverTheHalfThatFailed)
{
    capture::EncodedCapture encoded{QByteArray("\x89PNG-bytes"), capture::CaptureFormat::png,
                                    QDateTime(QDate(2026, 12, 16), QTime(10, 0), Qt::LocalTime)};
    capture::CapturedFrame frame = someFrame();
    frame.lastNumber = 4;
    capture::SavedCaptureFile saved;
    saved.url = QUrl::fromLocalFile("/pictures/a.png");
    c().showDeliveryNote(Delivery{Delivery::SavedOnly{{1, std::make_shared<capture::CaptureFiles>()}, saved, encoded, frame}});
    ASSERT_EQ(noteButtons(), QStringList{"Copy Again"});
    fake.clipboard.refuseWrites = true;
    c().copyAgain(encoded, "a.png", 4);
    EXPECT_EQ(noteTexts(), (QStringList{"Saved, but not copied", "a.png"}));
    EXPECT_FALSE(c().session().numberTrail().has_value());
    fake.clipboard.refuseWrites = false;
    c().copyAgain(encoded, "a.png", 4);
    EXPECT_EQ(noteTexts(), (QStringList{"Copied", "a.png"}));
    EXPECT_TRUE(c().notices().isTransient());
    ASSERT_TRUE(c().session().numberTrail().has_value());
    EXPECT_EQ(c().session().numberTrail()->last, 4);
    EXPECT_TRUE(fake.pasteTargets.pastes.empty());

    // Cancelled, the chooser changes nothing; confirmed, the picture lands there.
    const capture::CaptureRevision revision{2, std::make_shared<capture::CaptureFiles>()};
    c().saveCopyOnly(revision, encoded);
    settle();
    EXPECT_EQ(noteTexts(), (QStringList{"Copied", "a.png"}));
    fake.fileSystem.addFolder("/elsewhere");
    chosenFolder = capture::CaptureFolder{QStringLiteral("/elsewhere")};
    c().saveCopyOnly(revision, encoded);
    settle();
    ASSERT_EQ(noteTexts().value(0), "Saved") << qPrintable(noteTexts().join('|'));
    ASSERT_TRUE(revision.files->latest().has_value());
    EXPECT_TRUE(fake.fileSystem.exists(revision.files->latest()->file.url.toLocalFile()));
    EXPECT_EQ(noteTexts().value(1), QFileInfo(revision.files->latest()->file.url.toLocalFile()).fileName());
}

TEST_F(CaptureCommandsTest, AMarkedUpCopyReplacesTheFileUnlessTheUserChangedIt)
{
    for (const bool changed : {false, true}) {
        c().captureFrontCommand();
        settle();
        ASSERT_TRUE(c().lastCapture().has_value());
        const auto latest = c().lastCapture()->revision.files->latest();
        ASSERT_TRUE(latest.has_value());
        const QString first = latest->file.url.toLocalFile();
        if (changed)
            fake.fileSystem.rewrite(first, "edited by the user");
        const size_t trashed = fake.fileSystem.trash().size();

        c().markUpLastCapture(*c().lastCapture());
        ASSERT_NE(c().markup(), nullptr);
        c().markup()->copyButton()->click();
        settle();
        EXPECT_EQ(c().markup(), nullptr);
        if (changed) {
            EXPECT_TRUE(fake.fileSystem.exists(first));
            EXPECT_EQ(fake.fileSystem.trash().size(), trashed);
            EXPECT_EQ(noteTexts().value(0), "Couldn’t move the earlier capture to Trash");
            EXPECT_TRUE(noteTexts().value(1).startsWith(QFileInfo(first).fileName() + " · "));
        } else {
            EXPECT_FALSE(fake.fileSystem.exists(first));
            EXPECT_EQ(fake.fileSystem.trash().size(), trashed + 1);
        }
    }
}

TEST_F(CaptureCommandsTest, BothMarkUpItemsAreOffWhileAMarkupWindowIsOpen)
{
    c().captureFrontCommand();
    settle();
    ASSERT_TRUE(c().lastCapture().has_value());
    const auto enabled = [this](const QString& title) {
        c().rebuildStatusMenu();
        for (QAction* item : c().menu().actions())
            if (item->text() == title)
                return item->isEnabled();
        ADD_FAILURE() << qPrintable(title);
        return false;
    };
    const std::pair<const char*, bool> steps[] = {{"closed", true}, {"open", false}, {"cancelled", true}};
    for (const auto& [step, on] : steps) {
        SCOPED_TRACE(step);
        if (std::string_view(step) == "open")
            c().markUpLastCapture(*c().lastCapture());
        else if (c().markup())
            c().markup()->cancelButton()->click();
        settle();
        EXPECT_EQ(c().markup() != nullptr, !on);
        EXPECT_EQ(enabled(QStringLiteral("Mark Up &Last Capture…")), on);
        EXPECT_EQ(enabled(QStringLiteral("Mark Up &Image…")), on);
    }
}

TEST_F(CaptureCommandsTest, OnePictureAtATime)
{
    QTemporaryDir dir;
    QStringList files;
    for (const char* name : {"one.png", "two.png", "three.png"}) {
        QImage picture(20, 10, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        files.append(dir.filePath(name));
        ASSERT_TRUE(picture.save(files.last()));
    }
    fake.instances.listener({false, files});
    settle();
    ASSERT_NE(c().markup(), nullptr);
    EXPECT_EQ(noteTexts(), (QStringList{"One picture at a time", "one.png is open. Open the other 2 after it."}));
    EXPECT_FALSE(c().askedFromOutside());

    fake.instances.listener({false, {files[1]}});
    settle();
    EXPECT_EQ(noteTexts(), (QStringList{"Finish this picture first", "Copy or cancel it, then open two.png again."}));

    c().markup()->cancelButton()->click();
    settle();
    EXPECT_EQ(c().markup(), nullptr);
    fake.screen.holdNextScreenshot();
    c().captureFrontCommand();
    fake.instances.listener({false, {files[2]}});
    EXPECT_EQ(noteTexts(), (QStringList{"A capture is finishing", "Open three.png again in a moment."}));
    settle();
    fake.screen.releaseHeld();
    settle();

    // An unreadable file says so; a cancelled chooser opens nothing.
    const QString broken = dir.filePath("broken.png");
    QFile(broken).open(QIODevice::WriteOnly);
    c().notices().hide();
    fake.instances.listener({false, {broken}});
    settle();
    EXPECT_EQ(noteTexts().value(0), "Couldn’t open broken.png");
    c().markUpImageCommand();
    settle();
    EXPECT_EQ(c().markup(), nullptr);
    EXPECT_FALSE(c().session().openingImage());
}

TEST_F(CaptureCommandsTest, SleepEndsAnAreaSelectionAndTheHotKeysStayForAfterWake)
{
    c().captureAreaCommand();
    settle();
    ASSERT_NE(c().area(), nullptr);
    EXPECT_FALSE(c().canShowUsageNote());
    Q_EMIT fake.sessionEvents.willSleep();
    settle();
    EXPECT_EQ(c().area(), nullptr);
    EXPECT_EQ(fake.clipboard.writeCalls, 0);
    Q_EMIT fake.sessionEvents.didWake();
    EXPECT_TRUE(fake.hotKeys.isGrabbed(HotKeys::defaultShortcut(HotKeys::Action::captureArea).code,
                                       look::Shortcut::ctrlBit | look::Shortcut::altBit));
    // A desktop switch ends a selection the same way.
    c().captureAreaCommand();
    settle();
    ASSERT_NE(c().area(), nullptr);
    fake.desktopWatch.switchDesktop();
    settle();
    EXPECT_EQ(c().area(), nullptr);
}

} // namespace
