/*
 * Drives the picker and a capture session against fake platform parts, and checks the panel, its
 * keys, its footer and the peek. Opening runs through the session, whose callback shows the
 * picker; from then on the session's changes reach the picker as refresh and its end as dismiss.
 * Keys and pointer moves are sent as Qt events to the picker's own widgets. Tests advance the fake
 * clock to bring on previews, fades and the release of memory, and call settle to let started work
 * finish.
 */
#include "picker/WindowPicker.h"
#include "PickerFixture.h"
#include "fakes/FakeAppearance.h"
#include "fakes/FakeKeyboardLayout.h"
#include "fakes/FakePanelWindows.h"
#include "fakes/FakeScreen.h"
#include "look/DynamicColor.h"
#include "look/LineLabel.h"
#include "look/Palette.h"
#include "look/TextBlock.h"
#include "picker/PeekOverlay.h"
#include "picker/PickerViews.h"
#include "picker/SourceList.h"
#include "support/DesktopFont.h"
#include "support/ProportionalDigits.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

namespace {

using namespace pickertest;
namespace keys = picker::keys;

class WindowPickerTest : public SessionTest {
protected:
    // The appearance is installed before the picker is made, and the two callbacks tie the session
    // to the picker. They look up the picker member when called, not when set, so they follow it
    // if a test puts another picker there.
    WindowPickerTest()
    {
        look::installAppearance(&appearance);
        displays.setScreens({platform::ScreenInfo{displayID, QStringLiteral("Screen")}});
        picker = std::make_unique<picker::WindowPicker>(
            *session, picker::WindowPicker::Platform{clock, layout, windows, ownProcess, &displays, nullptr, &spare});
        session->onChange = [this] { picker->refresh(); };
        session->onDismiss = [this] { picker->dismiss(); };
    }
    // Runs while the members still exist: it takes the installed appearance away before that
    // object dies, then releases the engine's calls and settles, so that a call a test left held
    // does not finish into destroyed objects.
    ~WindowPickerTest() override
    {
        look::installAppearance(nullptr);
        for (Call call : {Call::list, Call::refresh, Call::capture})
            engine.release(call);
        settle();
    }

    // The values 4242 and 1234 stand for the process to return to and the time of the hot key; a
    // test looks for them again in returnTo and in the recorded activations.
    void openPicker(std::optional<qint64> from = 4242)
    {
        session->open([this, from] { picker->show(from, 1234); });
        settle();
    }

    // A key as the window system delivers it: first offered to shortcuts, then pressed.
    bool press(quint32 code, Qt::KeyboardModifiers modifiers = {}, bool repeat = false, int qtKey = Qt::Key_unknown,
               const QString& text = {})
    {
        QWidget* target = picker->search();
        QKeyEvent override(QEvent::ShortcutOverride, qtKey, modifiers, code + layout.scanCodeOffset, 0, 0, text, repeat);
        // The override and the press of one key carry the same time, and a further call moves it
        // on by one. The test of Space's timing adds to this value to place a release after its
        // press.
        override.setTimestamp(++time);
        // Qt events start out accepted. Ignoring this one first makes the returned value true only
        // if a receiver claimed the key.
        override.ignore();
        QApplication::sendEvent(target, &override);
        QKeyEvent pressEvent(QEvent::KeyPress, qtKey, modifiers, code + layout.scanCodeOffset, 0, 0, text, repeat);
        pressEvent.setTimestamp(time);
        QApplication::sendEvent(target, &pressEvent);
        return override.isAccepted();
    }

    QString selectedID() const { return session->selected() ? session->selected()->id : QString(); }

    bool typeSpace(bool repeat = false) { return press(keys::space, {}, repeat, Qt::Key_Space, QStringLiteral(" ")); }

    // Members are destroyed in reverse order, so the picker must stay last: it goes before the
    // fakes and the spare memory it was given.
    fakes::FakeAppearance appearance;
    fakes::FakeScreen displays;
    const quint32 displayID = 7;
    fakes::FakeKeyboardLayout layout;
    fakes::FakePanelWindows windows;
    qint64 ownProcess = 77;
    ulong time = 0;
    platform::SpareMemory spare{clock};
    std::unique_ptr<picker::WindowPicker> picker;
};

// The panels that exist, shown or not.
std::vector<picker::SearchPanel*> searchPanels()
{
    // Goes through the application's whole widget list, hidden ones included, so a second panel
    // built by mistake would turn up here.
    std::vector<picker::SearchPanel*> panels;
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* panel = qobject_cast<picker::SearchPanel*>(widget))
            panels.push_back(panel);
    return panels;
}

TEST_F(WindowPickerTest, ThePanelIsBuiltAtTheFirstOpeningAndKeptForTheNext)
{
    // What an idle program asks of a list it has not opened builds nothing.
    picker->dismiss();
    EXPECT_EQ(picker->panelArea(), std::nullopt);
    EXPECT_FALSE(picker->panelVisible());
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_TRUE(searchPanels().empty());

    openPicker();
    const std::vector<picker::SearchPanel*> first = searchPanels();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0], picker->panel());
    EXPECT_TRUE(picker->panelVisible());
    EXPECT_EQ(picker->count()->text(), QStringLiteral("3 windows"));

    session->close();
    EXPECT_FALSE(picker->panelVisible());
    openPicker();
    EXPECT_EQ(searchPanels(), first);
    EXPECT_TRUE(picker->panelVisible());

    // Hidden, it keeps its native window and surface until the program rests; shown, it keeps them on.
    const QBackingStore* surface = picker->panel()->backingStore();
    ASSERT_TRUE(picker->panel()->windowHandle() && surface);
    clock.advance(platform::SpareMemory::keepTime);
    EXPECT_EQ(picker->panel()->backingStore(), surface);
    session->close();
    // The wait counts from the close, not from the opening: one millisecond short of keepTime the
    // surface is still there, and the next one takes window and surface away. The panel object
    // survives that, so the opening below finds the same pointer with a new native window.
    clock.advance(platform::SpareMemory::keepTime - std::chrono::milliseconds(1));
    EXPECT_EQ(picker->panel()->backingStore(), surface);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(picker->panel()->windowHandle(), nullptr);
    EXPECT_EQ(picker->panel()->backingStore(), nullptr);
    openPicker();
    EXPECT_EQ(searchPanels(), first);
    EXPECT_TRUE(picker->panelVisible());
    EXPECT_NE(picker->panel()->windowHandle(), nullptr);
    EXPECT_NE(picker->panel()->backingStore(), nullptr);
}

TEST_F(WindowPickerTest, ALongDestinationGivesWayInItsMiddleBesideTheHints)
{
    const QString folder = QStringLiteral("Screenshots for the quarterly report of the northern region, final");
    delivery->options = [folder] {
        return std::pair{capture::CaptureFormat::png, capture::CaptureFolder{QStringLiteral("/home/ada/") + folder}};
    };
    openPicker();
    const QString shown = picker->widgets().destination()->text();
    // The cut has to fall in the middle: the start of the line and the last word of the folder
    // both remain, with an ellipsis (U+2026) between them.
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Clip"))) << qPrintable(shown);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("final"))) << qPrintable(shown);
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << qPrintable(shown);
    EXPECT_GE(picker->widgets().destination()->geometry().left(), picker->widgets().keys()->geometry().right());
}

TEST_F(WindowPickerTest, InTheDesktopsFontTheHintsAndTheUsualDestinationShowWhole)
{
    const testsupport::DesktopFont font;
    ASSERT_TRUE(font.active()) << "DejaVu Sans is not installed";
    // No folder chosen: the line a new user reads.
    delivery->options = [] { return std::pair{capture::CaptureFormat::png, capture::CaptureFolder{}}; };
    openPicker();
    const QLabel* destination = picker->widgets().destination();
    const QWidget* keys = picker->widgets().keys();
    EXPECT_EQ(destination->text(), QStringLiteral("Clipboard + Pictures/Quillbox"));
    // Asks for a gap of 12 between hints and destination, and 16 to the panel's edge. The width
    // check after them catches a row of hints that fits just because it was squeezed.
    EXPECT_GE(destination->geometry().left(), keys->geometry().right() + 12);
    EXPECT_LE(destination->geometry().right(), picker->widgets().panel()->width() - 16);
    EXPECT_EQ(keys->width(), keys->sizeHint().width());
}

TEST_F(WindowPickerTest, ShowsTheCatalogueInAPanelFittedToTheScreen)
{
    openPicker();
    auto* panel = picker->panel();
    ASSERT_TRUE(panel->isVisible());
    const QRectF visible = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(panel->geometry(), picker::fitPanel(visible, session->filteredSources(), picker::searchRowHeight,
                                                  picker->widgets().footerWidth())
                                     .frame.toRect());
    // The rows are two headings, three windows and a display, 2 + 3 + 1 = 6, while the count label
    // speaks of windows alone.
    EXPECT_EQ(picker->widgets().model().rows().size(), 6u) << "two headings and four sources";
    EXPECT_EQ(picker->count()->text(), QStringLiteral("3 windows"));
    EXPECT_FALSE(picker->widgets().message()->isVisible());
    EXPECT_EQ(picker->widgets().destination()->text(), QStringLiteral("Clipboard + Shots"));
    EXPECT_EQ(picker->widgets().keys()->layout()->count(), 5) << "the list's five hints";
    EXPECT_TRUE(picker->above());
    EXPECT_EQ(windows.activations, std::vector<quint32>{1234}) << "activated with the hot key's time";
    EXPECT_EQ(picker->returnTo, 4242);
}

// Closing the list and opening it again at once: the focus loss of the first showing reaches the
// program late, after the panel is shown again, and must not close the new list; once the panel has
// been active, leaving the program does.
TEST_F(WindowPickerTest, OnlyADeactivationAfterThePanelWasActiveClosesTheList)
{
    openPicker();
    ASSERT_TRUE(session->isOpen());
    const auto activate = [this] {
        QEvent event(QEvent::WindowActivate);
        QApplication::sendEvent(picker->panel(), &event);
    };
    const auto programLeft = [] { Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive); };

    // Marks the first showing as active. The next showing must start without that mark, or the
    // leave signal after the second opening would close the new list.
    activate();
    session->close();
    ASSERT_FALSE(picker->panel()->isVisible());
    openPicker();
    programLeft();
    EXPECT_TRUE(session->isOpen()) << "the earlier showing's focus loss closed the new list";
    EXPECT_TRUE(picker->panel()->isVisible());

    activate();
    programLeft();
    EXPECT_FALSE(session->isOpen());
    EXPECT_FALSE(picker->panel()->isVisible());
}

// The footer drawn again while the panel is on screen: every hint is there to read, with its width,
// inside the footer's row.
TEST_F(WindowPickerTest, AFooterRedrawnOnScreenShowsEveryHint)
{
    struct Case {
        const char* name;
        std::function<void()> arrange; // before the list opens
        std::function<void()> act;     // with the panel on screen
        QStringList hints;
    };
    const std::vector<Case> cases{
        {"a failed preview",
         [this] {
             engine.captureErrors.emplace(terminal.id, capture::CaptureError(capture::CaptureFailure::emptyFrame));
         },
         [this] { selectAndPreview(terminal); },
         {QStringLiteral("No image is available. Try restoring the window or opening its desktop."),
          QStringLiteral("Select"), QStringLiteral("Close")}},
        {"a declined list",
         [this] { engine.listError = capture::CaptureError(fakes::userDeclined); },
         [] {},
         {QStringLiteral("Close")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.captureErrors.clear();
        engine.listError.reset();
        c.arrange();
        openPicker();
        ASSERT_TRUE(picker->panel()->isVisible());
        c.act();
        QWidget* row = picker->widgets().keys();
        QStringList shown;
        for (QWidget* hint : row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const QRect at = hint->geometry();
            EXPECT_TRUE(hint->isVisible());
            EXPECT_GT(at.width(), 0);
            EXPECT_LE(at.right(), row->width());
            // Collects just the labels that are visible and have a width, so a hint squeezed to
            // nothing is missing from the list and fails the comparison with the expected hints.
            for (QLabel* text : hint->findChildren<QLabel*>())
                if (text->isVisible() && text->width() > 0)
                    shown << text->text();
        }
        EXPECT_EQ(shown, c.hints);
        EXPECT_GT(row->width(), 0);
        session->close();
    }
}

TEST_F(WindowPickerTest, TheSearchFieldsCaretIsInTheAccentColour)
{
    openPicker();
    picker::PickerSearchField* field = picker->search();
    ASSERT_TRUE(QTest::qWaitForWindowActive(picker->panel()));
    ASSERT_TRUE(field->hasFocus());
    const QImage focused = field->grab().toImage();
    field->clearFocus();
    const QImage unfocused = field->grab().toImage();
    ASSERT_EQ(focused.size(), unfocused.size());
    const QColor accent = look::Palette::accentText().resolve(field);
    // What the focus adds is the caret.
    int caret = 0, other = 0;
    // A differing pixel counts as caret on an exact match with the accent, so a caret in another
    // colour, or one with blended edges, lands in other and fails the test.
    for (int y = 0; y < focused.height(); ++y)
        for (int x = 0; x < focused.width(); ++x)
            if (focused.pixel(x, y) != unfocused.pixel(x, y))
                (focused.pixelColor(x, y).rgb() == accent.rgb() ? caret : other) += 1;
    EXPECT_GE(caret, 8) << "a caret line in the accent colour";
    EXPECT_EQ(other, 0) << "no caret in the text's colour";
}

TEST_F(WindowPickerTest, TheRecoveryTextShowsAtMostThreeLines)
{
    QString longText;
    for (int i = 0; i < 40; ++i)
        longText += QStringLiteral("The window list could not be read this time. ");
    engine.listError = capture::CaptureError(platform::ScreenError{platform::ScreenError::Kind::unreadable, longText});
    openPicker();
    ASSERT_FALSE(picker->widgets().recovery()->isHidden());
    auto* text = picker->widgets().recovery()->findChild<look::TextBlock*>();
    ASSERT_TRUE(text);
    const qreal line = QFontMetricsF(text->textFont()).height();
    // Three lines, with some room for spacing: more than two line heights shows the text was not
    // cut too early, less than three and a half that no fourth line appears.
    EXPECT_GT(text->height(), 2 * line);
    EXPECT_LT(text->height(), 3.5 * line);
    EXPECT_GE(picker->accessButton()->parentWidget()->geometry().top(), 0);
    EXPECT_LE(picker->widgets().recovery()->geometry().bottom(), picker->widgets().table()->geometry().bottom())
        << "the buttons stay over the list's place";
}

// Under a font whose digits differ in width, a count keeps its width as its digits change.
TEST_F(WindowPickerTest, TheCountsDigitsTakeEqualWidths)
{
    const testsupport::ProportionalDigits font;
    ASSERT_TRUE(font.active());
    // The fixture made its picker before this font was active, so a new one is built under it. The
    // old one is destroyed first, so the two do not share the session.
    picker.reset();
    picker = std::make_unique<picker::WindowPicker>(
        *session, picker::WindowPicker::Platform{clock, layout, windows, ownProcess, &displays});
    session->onChange = [this] { picker->refresh(); };
    session->onDismiss = [this] { picker->dismiss(); };

    std::vector<int> widths;
    for (const auto& sources : {std::vector{terminal, display}, std::vector(11, terminal), std::vector(88, terminal)}) {
        engine.sources = sources;
        // The copies of one window would share its ID; numbering them gives the list distinct
        // sources to count.
        for (size_t i = 0; i < engine.sources.size(); ++i)
            engine.sources[i].id = QStringLiteral("w-%1").arg(i);
        openPicker();
        widths.push_back(picker->count()->sizeHint().width());
        session->close();
    }
    // In this font digits differ in width, so equal widths for 11 and 88 show that digits are
    // given equal room. "1 window" must still be narrower, which rules out a label of one fixed
    // width.
    EXPECT_EQ(widths[1], widths[2]) << "11 windows and 88 windows";
    EXPECT_LT(widths[0], widths[1]) << "1 window";
}

TEST_F(WindowPickerTest, ReloadsTheListOnlyWhenItsRowsChange)
{
    openPicker();
    QSignalSpy resets(&picker->widgets().model(), &QAbstractItemModel::modelReset);
    session->select(editor);
    // The preview's frame comes 150 ms after the selection, so the clock has to move for the
    // preview to be part of this check.
    clock.advance(150ms);
    settle();
    EXPECT_EQ(resets.count(), 0) << "a new selection and preview recolour the rows in place";
    const QModelIndex row = picker->widgets().model().index(2);
    EXPECT_TRUE(picker->widgets().table()->selectionModel()->isSelected(row));

    engine.sources[0].hint = capture::sources::offScreenHint;
    session->refreshCatalogue(capture::CatalogueReason::retry);
    settle();
    EXPECT_EQ(resets.count(), 1);
}

TEST_F(WindowPickerTest, KeysTheListConsumesAreTakenFromShortcutsAndTheField)
{
    openPicker();
    session->select(terminal);
    settle();
    // True here means the key was claimed at the shortcut stage, before a shortcut could act on
    // it; the check after it shows that the selection moved as well.
    EXPECT_TRUE(press(keys::down, {}, false, Qt::Key_Down));
    EXPECT_EQ(selectedID(), editor.id);
    EXPECT_TRUE(press(keys::down, {}, true, Qt::Key_Down)) << "a held Down moves again";
    EXPECT_EQ(selectedID(), browser.id);

    press(7, {}, false, Qt::Key_X, QStringLiteral("x"));
    EXPECT_EQ(picker->search()->text(), QStringLiteral("x")) << "letters are typed";
    EXPECT_EQ(session->query(), QStringLiteral("x")) << "the edit sets the query";
    EXPECT_FALSE(picker->behavior().keyboard().browsing);

    EXPECT_TRUE(press(keys::escape, {}, false, Qt::Key_Escape));
    EXPECT_FALSE(session->isOpen());
    EXPECT_FALSE(picker->panel()->isVisible());
}

TEST_F(WindowPickerTest, AResetFieldAtShowLeavesTheQueryAlone)
{
    openPicker();
    press(7, {}, false, Qt::Key_X, QStringLiteral("x"));
    session->close();
    openPicker();
    // The x typed in the first showing must be gone from both the field and the query, and the
    // count must be back at all three windows.
    EXPECT_TRUE(picker->search()->text().isEmpty());
    EXPECT_TRUE(session->query().isEmpty());
    EXPECT_EQ(picker->count()->text(), QStringLiteral("3 windows"));
}

TEST_F(WindowPickerTest, APointerRestingWhereThePanelOpenedSelectsNothingUntilItMoves)
{
    openPicker();
    session->select(std::nullopt);
    settle();
    auto* table = picker->widgets().table();
    const QPoint inRow = table->visualRect(picker->widgets().model().index(1)).center();
    const QPointF resting = table->initialPointer;
    // A synthetic move where the pointer already was.
    QMouseEvent synthetic(QEvent::MouseMove, QPointF(inRow), resting, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &synthetic);
    EXPECT_TRUE(selectedID().isEmpty());
    // The point inside the row is the same in both events; just the global position differs, by 3.
    // So it is the global position, compared with initialPointer, that tells a real move from a
    // synthetic one.
    QMouseEvent moved(QEvent::MouseMove, QPointF(inRow), resting + QPointF(3, 0), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &moved);
    EXPECT_EQ(selectedID(), terminal.id);
    EXPECT_TRUE(picker->behavior().keyboard().browsing);
}

TEST_F(WindowPickerTest, ACatalogueFailureShowsTheRecoveryAndTryAgainRetries)
{
    engine.listError = capture::CaptureError(capture::CaptureFailure::missingSource);
    openPicker();
    ASSERT_TRUE(session->catalogueError());
    EXPECT_FALSE(picker->widgets().recovery()->isHidden());
    EXPECT_TRUE(picker->count()->text().isEmpty());
    EXPECT_EQ(picker->widgets().keys()->layout()->count(), 1) << "only Close";
    EXPECT_FALSE(press(keys::down, {}, false, Qt::Key_Down)) << "keys but Escape go to the field";

    // The error must be cleared before the click, or the retry would fail the same way and the
    // recovery would stay.
    engine.listError.reset();
    const int listings = engine.listCalls;
    picker->widgets().retryButton()->click();
    settle();
    EXPECT_EQ(engine.listCalls, listings + 1);
    EXPECT_TRUE(picker->widgets().recovery()->isHidden());
}

TEST_F(WindowPickerTest, OpeningFromItselfHandsActivationToNobody)
{
    // When the program itself was in front, returnTo stays empty, and so closing has no process to
    // hand the activation back to.
    openPicker(ownProcess);
    EXPECT_FALSE(picker->returnTo);
    session->close();
    EXPECT_TRUE(windows.handedBack.empty());
}

TEST_F(WindowPickerTest, SpaceShowsThePeekOverThePanelAndSpaceAgainTakesItAway)
{
    openPicker();
    selectAndPreview(terminal);
    picker::PeekOverlay& peek = picker->peek();
    EXPECT_TRUE(typeSpace());
    ASSERT_TRUE(peek.isOpen());
    EXPECT_TRUE(peek.window()->isVisible());
    EXPECT_TRUE(picker->search()->text().isEmpty()) << "the space was not typed";
    const QRect row = picker->widgets().table()->visualRect(picker->widgets().model().index(1));
    const QPoint rowOrigin = picker->widgets().table()->viewport()->mapToGlobal(row.topLeft());
    // The row's rectangle in global coordinates, inset by 6 at the sides and 1 above and below,
    // then moved into the peek window's own coordinates. A row of 600 by 32 gives a home of 588 by
    // 30.
    EXPECT_EQ(peek.home(), QRectF(rowOrigin.x() + 6, rowOrigin.y() + 1, row.width() - 12, row.height() - 2)
                               .translated(-QPointF(peek.window()->geometry().topLeft())))
        << "the picture grows out of the selected row";
    EXPECT_TRUE(peek.stage()->scene.caption.startsWith(terminal.detail + QStringLiteral(" · ") + terminal.title));
    EXPECT_FALSE(picker->panelArea()) << "no area of the panel while the peek is up";

    EXPECT_TRUE(typeSpace());
    EXPECT_FALSE(peek.isOpen());
    clock.advance(picker::PeekOverlay::removalDelay);
    EXPECT_FALSE(peek.window()->isVisible());
    EXPECT_TRUE(session->isOpen());
}

// The key events' own times reach the hold: a release handled a second late, 0.1 s after its press
// by the events, is a tap; one 0.5 s after it is a hold.
TEST_F(WindowPickerTest, SpaceIsTimedByTheTimesOfItsKeyEvents)
{
    openPicker();
    selectAndPreview(terminal);
    const auto release = [this](ulong at) {
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, {}, keys::space + layout.scanCodeOffset, 0, 0,
                     QStringLiteral(" "));
        up.setTimestamp(at);
        QApplication::sendEvent(picker->search(), &up);
    };
    ASSERT_TRUE(typeSpace());
    // Moves the clock a full second while the events lie 100 ms apart. If the hold were timed by
    // the clock, this tap would count as a hold and close the peek.
    clock.advance(1s);
    release(time + 100);
    EXPECT_TRUE(picker->peek().isOpen()) << "a tap";
    ASSERT_TRUE(typeSpace());
    ASSERT_FALSE(picker->peek().isOpen());
    ASSERT_TRUE(typeSpace());
    // The reverse of the tap: the clock has not moved since the press, yet 500 ms between the
    // events make a hold, and a hold closes the peek on release.
    release(time + 500);
    EXPECT_FALSE(picker->peek().isOpen()) << "a hold";
}

TEST_F(WindowPickerTest, APeekAskedForWhileLoadingOpensWithTheFrameAndClosesAtDismissal)
{
    openPicker();
    // Selected without moving the clock, so the preview is still loading and Space can just be
    // remembered. The 150 ms below bring the frame, which opens the peek without another key.
    session->select(editor);
    settle();
    ASSERT_TRUE(session->preview().is<capture::CaptureSession::Preview::Loading>());
    EXPECT_TRUE(typeSpace());
    EXPECT_FALSE(picker->peek().isOpen());
    clock.advance(150ms);
    settle();
    ASSERT_TRUE(picker->peek().isOpen()) << "the frame opened the pending peek";

    // A click on the peek closes it; the next Space opens it again.
    QTest::mouseClick(picker->peek().stage(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(picker->peek().isOpen());
    EXPECT_TRUE(typeSpace());
    ASSERT_TRUE(picker->peek().isOpen());
    session->close();
    EXPECT_FALSE(picker->peek().window()->isVisible()) << "gone at once with the panel";
}

TEST_F(WindowPickerTest, ThePanelFadesInAndHasAnAreaOnlyWhenFullyShown)
{
    openPicker();
    auto* panel = picker->panel();
    EXPECT_EQ(panel->windowOpacity(), 0);
    EXPECT_FALSE(picker->panelArea());
    // The fade takes 120 ms: halfway, at 60 ms, the opacity lies between 0.3 and 0.7, and after 60
    // more it is 1. At opacity 0 panelArea gives nothing; at 1 it gives the panel's rectangle.
    clock.advance(60ms);
    EXPECT_GT(panel->windowOpacity(), 0.3);
    EXPECT_LT(panel->windowOpacity(), 0.7);
    clock.advance(60ms);
    EXPECT_EQ(panel->windowOpacity(), 1);
    const QRect screen = panel->screen()->geometry();
    const auto area = picker->panelArea();
    ASSERT_TRUE(area);
    EXPECT_EQ(area->displayID, displayID);
    // The area is relative to its screen: with a screen starting at x 1920, a panel at 2100 has
    // its area at 180.
    EXPECT_EQ(area->rect, QRectF(panel->geometry().translated(-screen.topLeft())));

    session->close();
    EXPECT_FALSE(picker->panelArea());
    appearance.setReduceMotion(true);
    openPicker();
    EXPECT_EQ(panel->windowOpacity(), 1) << "no fade when motion is reduced";
    EXPECT_TRUE(picker->panelArea());
    // The screens are replaced while the panel stays open, so panelArea must look the screen up
    // when called and give nothing if it has no display ID.
    displays.setScreens({platform::ScreenInfo{std::nullopt, QStringLiteral("Screen")}});
    EXPECT_FALSE(picker->panelArea()) << "a screen without a display";
}

} // namespace
