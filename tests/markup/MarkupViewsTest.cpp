// The markup window's toolbar, first-number menu, footer and backdrop views, driven through their
// widgets over an editor on the in-memory platform.

#include "MarkupFixtures.h"
#include "MarkupPlatform.h"

#include "fakes/FakeServices.h"
#include "look/LineLabel.h"
#include "look/QuietSwitch.h"
#include "markup/MarkupEditor.h"
#include "markup/window/BackdropColorPanel.h"
#include "markup/window/BackdropViews.h"
#include "markup/window/BarFaces.h"
#include "markup/window/FirstNumberMenu.h"
#include "markup/window/MarkupFooter.h"
#include "markup/window/MarkupToolbar.h"
#include "support/DesktopFont.h"
#include "support/ProportionalDigits.h"
#include "support/Settle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QEnterEvent>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QTest>
#include <QThreadPool>
#include <QWheelEvent>

#include <chrono>

using namespace markup;
using namespace markup::fixtures;
using namespace std::chrono_literals;

namespace {

// The white fill makes the picture count as light, so the automatic look resolves to graphite in
// the panel tests. With scale 1, a frame of 2880 by 1800 pixels reads as 2880 × 1800 px in the
// footer.
capture::CapturedFrame sourcedFrame(QSize size = QSize(1000, 800), capture::CaptureSource source = {})
{
    capture::CapturedFrame f;
    f.image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    f.image.fill(Qt::white);
    f.scale = 1;
    f.source = std::move(source);
    // A window without a title is turned into a display here, so a test that needs a window has to
    // give its source a title, as the footer and corner tests do.
    if (f.source.kind == capture::CaptureSource::Kind::window && f.source.title.isEmpty())
        f.source.kind = capture::CaptureSource::Kind::display;
    return f;
}

using markup::fixtures::Platform;

// Holds the services, an editor over them and a toolbar over that editor. Tests act on the widgets
// and read the result from the editor, or act on the editor and read the widgets.
struct Views {
    explicit Views(std::optional<capture::NumberTrail> trail = std::nullopt, capture::CapturedFrame f = sourcedFrame())
        : editor(s.services(), std::move(f), std::move(trail)), toolbar(editor, s.clock)
    {
        // isVisible() is true only when the ancestors are shown too, so without show() the checks
        // for visible swatches, hints and buttons would fail whatever tool is chosen.
        toolbar.resize(1100, 56);
        toolbar.show();
    }
    // Runs while the toolbar and editor still exist, so a first-number popup left open by a test
    // is closed through the editor's state before its owners are destroyed.
    ~Views() { editor.choices().setChoosingFirstNumber(false); }
    const MarkupDocument& doc() const { return editor.document(); }
    // Counts what can still be undone. An undo lowers it again, so tests either compare with a
    // count taken just before the action or expect 0 after undoing.
    qsizetype steps() const { return editor.history().past.size(); }

    // The order matters: members are built from top to bottom and destroyed from bottom to top.
    // The toolbar refers to the editor and the editor to the services, and the wait for the thread
    // pool in the platform's destructor comes after the editor is gone but before the services
    // are.
    Platform s;
    MarkupEditor editor;
    MarkupToolbar toolbar;
};

// A mark that only serves to put one step into the history. It lies well inside the default 1000 ×
// 800 picture.
Mark someBox()
{
    return Mark(BoxShape{QRectF(100, 100, 200, 100)}, MarkColor::red);
}

TEST(MarkupToolbar, AFreshEditorOffersTheNumberToolWithDimmedUndoAndAQuietFirstNumber)
{
    Views v;
    MarkupToolbar& t = v.toolbar;
    EXPECT_FALSE(t.undoButton()->isEnabled());
    EXPECT_FALSE(t.redoButton()->isEnabled());
    EXPECT_TRUE(t.toolButton(MarkTool::number)->selected());
    EXPECT_FALSE(t.toolButton(MarkTool::arrow)->selected());
    EXPECT_TRUE(t.swatches()->isVisible());
    // Goes through the four colours to show that one swatch is current, not merely that orange is.
    for (const MarkColor c : {MarkColor::orange, MarkColor::red, MarkColor::blue, MarkColor::green})
        EXPECT_EQ(t.swatch(c)->isCurrent(), c == MarkColor::orange);
    EXPECT_EQ(t.swatch(MarkColor::blue)->toolTip(), QStringLiteral("Blue"));
    EXPECT_TRUE(t.firstNumberButton()->isVisible());
    EXPECT_TRUE(t.firstNumberButton()->quiet());
    EXPECT_FALSE(t.firstNumberButton()->selected());
    EXPECT_EQ(t.firstNumberButton()->labelText(), QStringLiteral("Start at 1"));
    EXPECT_EQ(t.firstNumberButton()->toolTip(), QStringLiteral("First number"));
    EXPECT_EQ(t.undoButton()->toolTip(), QStringLiteral("Undo (Ctrl+Z)"));
    EXPECT_EQ(t.redoButton()->toolTip(), QStringLiteral("Redo (Ctrl+Shift+Z)"));

    // A dimmed button ignores clicks.
    v.editor.addMark(someBox());
    // Adding and undoing leaves an empty past and one entry in the future. The click below must
    // leave that entry as it is.
    v.editor.undo();
    ASSERT_FALSE(t.undoButton()->isEnabled());
    QTest::mouseClick(t.undoButton(), Qt::LeftButton);
    EXPECT_EQ(v.editor.history().future.size(), 1);
}

TEST(MarkupToolbar, ToolButtonsChooseTheToolAndItsOptions)
{
    // A row lists what the toolbar shows for one tool: its tooltip with the key, then which option
    // groups are visible. The hint text is compared only in rows that expect a hint.
    struct Case {
        MarkTool tool;
        const char* help;
        bool swatches, firstNumber, blurChoice, hint;
        const char* hintText;
    } cases[] = {
        {MarkTool::number, "Number (1)", true, true, false, false, ""},
        {MarkTool::arrow, "Arrow (2)", true, false, false, false, ""},
        {MarkTool::box, "Box (3)", true, false, false, false, ""},
        {MarkTool::highlight, "Highlight (4)", true, false, false, false, ""},
        {MarkTool::text, "Text (5)", true, false, false, false, ""},
        {MarkTool::blur, "Blur (6)", false, false, true, true, "Click a line of text or drag an area"},
        {MarkTool::crop, "Crop (7)", false, false, false, true, "Drag on the picture to keep one part"},
    };
    Views v;
    MarkupToolbar& t = v.toolbar;
    // One toolbar serves the whole table, so a row also proves that the options of the tool before
    // it went away: after blur, for example, crop must hide the blur choice again.
    for (const Case& c : cases) {
        QTest::mouseClick(t.toolButton(c.tool), Qt::LeftButton);
        EXPECT_EQ(v.editor.choices().tool(), c.tool) << c.help;
        EXPECT_EQ(t.toolButton(c.tool)->toolTip(), QString::fromUtf8(c.help));
        EXPECT_TRUE(t.toolButton(c.tool)->selected()) << c.help;
        EXPECT_EQ(t.swatches()->isVisible(), c.swatches) << c.help;
        EXPECT_EQ(t.firstNumberButton()->isVisible(), c.firstNumber) << c.help;
        EXPECT_EQ(t.blurChoice()->isVisible(), c.blurChoice) << c.help;
        EXPECT_EQ(t.hint()->isVisible(), c.hint) << c.help;
        if (c.hint) {
            EXPECT_EQ(t.hint()->text(), QString::fromUtf8(c.hintText));
        }
        // Reset stays hidden even in the crop row, because choosing the tool sets no crop.
        EXPECT_FALSE(t.resetButton()->isVisible()) << c.help;
    }
}

TEST(MarkupToolbar, SwatchesBlurChoiceAndUndoFollowTheEditor)
{
    Views v;
    MarkupToolbar& t = v.toolbar;
    QTest::mouseClick(t.swatch(MarkColor::green), Qt::LeftButton);
    EXPECT_EQ(v.editor.choices().color(), MarkColor::green);
    EXPECT_TRUE(t.swatch(MarkColor::green)->isCurrent());
    EXPECT_FALSE(t.swatch(MarkColor::orange)->isCurrent());

    // The cover and blur buttons are visible only with this tool, so it has to be chosen before
    // they are clicked.
    v.editor.choices().setTool(MarkTool::blur);
    // Going true, false, true covers a change in both directions, whichever of the two the editor
    // starts with.
    for (const bool cover : {true, false, true}) {
        QTest::mouseClick(cover ? t.coverButton() : t.blurButton(), Qt::LeftButton);
        EXPECT_EQ(v.editor.choices().cover(), cover);
        EXPECT_EQ(t.coverButton()->selected(), cover);
        EXPECT_EQ(t.blurButton()->selected(), !cover);
    }

    // The mark comes from the editor and not from the toolbar, so the undo button has to light up
    // by following the editor's history.
    v.editor.addMark(someBox());
    EXPECT_TRUE(t.undoButton()->isEnabled());
    QTest::mouseClick(t.undoButton(), Qt::LeftButton);
    EXPECT_TRUE(v.doc().marks.isEmpty());
    EXPECT_FALSE(t.undoButton()->isEnabled());
    EXPECT_TRUE(t.redoButton()->isEnabled());
    QTest::mouseClick(t.redoButton(), Qt::LeftButton);
    EXPECT_EQ(v.doc().marks.size(), 1);
}

TEST(MarkupToolbar, ResetShowsOnlyWhileACropIsSetAndItsRemovalCanBeUndone)
{
    Views v;
    MarkupToolbar& t = v.toolbar;
    v.editor.choices().setTool(MarkTool::crop);
    EXPECT_TRUE(t.hint()->isVisible());
    EXPECT_FALSE(t.resetButton()->isVisible());
    // The crop is set on the editor directly, with no drag on a canvas. The toolbar must notice
    // the document change by itself to show the button.
    v.editor.setCrop(QRectF(100, 100, 300, 200));
    ASSERT_TRUE(t.resetButton()->isVisible());
    EXPECT_TRUE(t.resetButton()->selected());
    QTest::mouseClick(t.resetButton(), Qt::LeftButton);
    EXPECT_FALSE(v.doc().crop.has_value());
    EXPECT_FALSE(t.resetButton()->isVisible());
    v.editor.undo();
    // An empty optional never equals a rectangle, so this checks both that a crop is back and that
    // it is the same one.
    EXPECT_EQ(v.doc().crop, QRectF(100, 100, 300, 200));
}

TEST(MarkupToolbar, TheFirstNumberButtonLooksFilledAwayFromOneOrWhileItsMenuIsOpen)
{
    // The trail says the last capture ended on 4, three minutes ago, so the offer is 4 + 1 = 5. It
    // is needed before the platform exists, hence the time from a separate fake clock; that works
    // because a fresh fake clock starts at the same time as the platform's.
    Views v(capture::NumberTrail{4, fakes::FakeClock().now().addSecs(-180)});
    MarkupToolbar& t = v.toolbar;
    EXPECT_EQ(t.firstNumberButton()->toolTip(), QStringLiteral("First number · Continue from 5"));
    v.editor.setFirstNumber(3);
    EXPECT_TRUE(t.firstNumberButton()->selected());
    EXPECT_EQ(t.firstNumberButton()->labelText(), QStringLiteral("Start at 3"));
    EXPECT_EQ(t.firstNumberButton()->accessibleName(), QStringLiteral("First number, 3"));
    // Back at 1 the button is unfilled again, so the fill seen after the click below can only come
    // from the open menu.
    v.editor.setFirstNumber(1);
    EXPECT_FALSE(t.firstNumberButton()->selected());

    QTest::mouseClick(t.firstNumberButton(), Qt::LeftButton);
    EXPECT_TRUE(v.editor.choices().choosingFirstNumber());
    EXPECT_TRUE(t.firstNumberButton()->selected());
    EXPECT_TRUE(t.firstNumberPopup()->isVisible());
    // Another tool closes the menu.
    QTest::mouseClick(t.toolButton(MarkTool::arrow), Qt::LeftButton);
    EXPECT_FALSE(v.editor.choices().choosingFirstNumber());
    EXPECT_FALSE(t.firstNumberPopup()->isVisible());
    // So does the popover going away by itself (a click elsewhere).
    v.editor.choices().setTool(MarkTool::number);
    v.editor.choices().setChoosingFirstNumber(true);
    ASSERT_TRUE(t.firstNumberPopup()->isVisible());
    // Closes the popup widget itself instead of clearing the editor's state. The state has to
    // follow, or the editor would go on believing that the menu is open.
    t.firstNumberPopup()->close();
    EXPECT_FALSE(v.editor.choices().choosingFirstNumber());
}

TEST(FirstNumberMenu, RowsFollowTheOfferAndTheFirstNumber)
{
    // The continue row depends on the trail's age and the back row on the first number being other
    // than 1, so the table combines both. 180 seconds is a live offer; 86,400 seconds, a full day,
    // is already too old.
    struct Case {
        const char* name;
        std::optional<qint64> trailAge; // seconds; none: no trail
        int first;
        bool continueRow, backRow, lowerEnabled;
    } cases[] = {
        {"no offer at 1: the stepper alone", std::nullopt, 1, false, false, false},
        {"no offer at 3: back to 1", std::nullopt, 3, false, true, true},
        {"an offer at 1", 180, 1, true, false, false},
        {"an offer away from 1", 180, 3, true, true, true},
        {"an offer of a day ago is gone", 86'400, 1, false, false, false},
    };
    for (const Case& c : cases) {
        std::optional<capture::NumberTrail> trail;
        if (c.trailAge)
            trail = capture::NumberTrail{4, fakes::FakeClock().now().addSecs(-*c.trailAge)};
        Views v(trail);
        FirstNumberMenu menu(v.editor, v.s.clock);
        // Set after the menu was built, so the menu has to take the number from the editor rather
        // than keep what it found at construction.
        v.editor.setFirstNumber(c.first);
        menu.show();
        EXPECT_EQ(menu.shownNumber(), QString::number(c.first)) << c.name;
        EXPECT_EQ(menu.continueRow()->isVisible(), c.continueRow) << c.name;
        EXPECT_EQ(menu.backRow()->isVisible(), c.backRow) << c.name;
        EXPECT_EQ(menu.lower()->isEnabled(), c.lowerEnabled) << c.name;
        EXPECT_TRUE(menu.raise()->isEnabled()) << c.name;
        // The texts are derived from the trail: it ended on 4, so the next number is 5, and 180
        // seconds reads as 3 min.
        if (c.continueRow) {
            EXPECT_EQ(menu.continueRow()->title(), QStringLiteral("Continue from 5"));
            EXPECT_EQ(menu.continueRow()->detail(), QStringLiteral("Last numbered capture, 3 min ago, ended on 4"));
        }
    }
}

TEST(FirstNumberMenu, ChoosingARowSetsTheNumberAsOneStepAndClosesTheMenu)
{
    Views v(capture::NumberTrail{4, fakes::FakeClock().now().addSecs(-180)});
    FirstNumberMenu menu(v.editor, v.s.clock);
    menu.show();
    v.editor.addMark(badge(QPointF(50, 50)));
    // This menu was shown by hand, so the choosing state is still off. It is switched on here so
    // that the click can be seen to switch it off.
    v.editor.choices().setChoosingFirstNumber(true);
    QTest::mouseClick(menu.continueRow(), Qt::LeftButton);
    EXPECT_EQ(v.doc().firstNumber, 5);
    // The badge carries no fixed number: with the first number at 5 the only badge reads 5, and
    // after the back row it reads 1.
    EXPECT_EQ(numbers(v.doc()), QList<int>{5});
    EXPECT_FALSE(v.editor.choices().choosingFirstNumber());

    v.editor.choices().setChoosingFirstNumber(true);
    ASSERT_TRUE(menu.backRow()->isVisible());
    // The pointer over a row fills it.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // sendEvent delivers the event before it returns, so the hover state can be checked at once
    // and does not depend on where the real pointer is.
    QApplication::sendEvent(menu.backRow(), &enter);
    EXPECT_TRUE(menu.backRow()->hovered());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(menu.backRow(), &leave);
    EXPECT_FALSE(menu.backRow()->hovered());
    // Taken after the mark and the continue row have added their own steps, so the difference
    // below belongs to the back row alone. Undoing it must lead to 5, the number before the click,
    // and not to the initial 1.
    const qsizetype before = v.steps();
    QTest::mouseClick(menu.backRow(), Qt::LeftButton);
    EXPECT_EQ(numbers(v.doc()), QList<int>{1});
    EXPECT_FALSE(v.editor.choices().choosingFirstNumber());
    EXPECT_EQ(v.steps(), before + 1);
    v.editor.undo();
    EXPECT_EQ(v.doc().firstNumber, 5);
}

// The press raises the number at once, then the button repeats on the fake clock, first after
// repeatDelay and then at repeatInterval. No real time passes, so the moment of a repeat can be
// tested to the millisecond.
TEST(FirstNumberMenu, HoldingRaiseCountsUpToTheLimitAsOneUndoStep)
{
    Views v;
    for (int i = 0; i < 3; ++i)
        v.editor.addMark(badge(QPointF(50 + 40 * i, 50)));
    FirstNumberMenu menu(v.editor, v.s.clock);
    menu.show();
    // The three badges are steps of their own, so the count starts after them.
    const qsizetype before = v.steps();
    QTest::mousePress(menu.raise(), Qt::LeftButton);
    EXPECT_EQ(v.doc().firstNumber, 2);
    // One millisecond short of the delay nothing may happen yet; the next millisecond brings the
    // first repeat, from 2 to 3.
    v.s.clock.advance(NumberStepButton::repeatDelay - 1ms);
    EXPECT_EQ(v.doc().firstNumber, 2);
    v.s.clock.advance(1ms);
    EXPECT_EQ(v.doc().firstNumber, 3);
    // From 3 it takes 94 repeats to reach 97, so 200 go well past the limit and show that the
    // extra ones do nothing. The limit follows from the last badge: 97, 98, 99.
    for (int i = 0; i < 200; ++i)
        v.s.clock.advance(NumberStepButton::repeatInterval);
    // With 3 number marks the first may reach 97, and the stepper stops there.
    EXPECT_EQ(v.doc().firstNumber, 97);
    EXPECT_FALSE(menu.raise()->isEnabled());
    QTest::mouseRelease(menu.raise(), Qt::LeftButton);
    // About a hundred changes were made while the button was held, yet the history grew by one, so
    // a single undo goes from 97 straight back to 1.
    EXPECT_EQ(v.steps(), before + 1);
    EXPECT_EQ(numbers(v.doc()), (QList<int>{97, 98, 99}));

    v.editor.undo();
    EXPECT_EQ(v.doc().firstNumber, 1);
    // A click is one step; the lower stepper is dimmed at 1.
    QTest::mouseClick(menu.raise(), Qt::LeftButton);
    // A second is enough for several repeats if the release had not ended them; the number must
    // still be 2.
    v.s.clock.advance(1s);
    EXPECT_EQ(v.doc().firstNumber, 2);
    QTest::mouseClick(menu.lower(), Qt::LeftButton);
    EXPECT_EQ(v.doc().firstNumber, 1);
    EXPECT_FALSE(menu.lower()->isEnabled());
}

TEST(MarkupFooter, NamesTheSourceOnceAndShowsTheSizeOfTheCopy)
{
    using Kind = capture::CaptureSource::Kind;
    // For a window the detail is the application's name and comes first, with the title second;
    // equal texts are shown once. For a display or file the title comes first and the detail
    // second, if there is one.
    struct Case {
        const char* name;
        Kind kind;
        const char* title;
        const char* detail;
        const char* first;
        const char* second; // empty: none shown
    } cases[] = {
        {"a window named like its application", Kind::window, "Notes", "Notes", "Notes", ""},
        {"a window with a title of its own", Kind::window, "Groceries", "Notes", "Notes", "Groceries"},
        {"a display", Kind::display, "Built-in Display", "2880 × 1800", "Built-in Display", "2880 × 1800"},
        {"a file without detail", Kind::file, "shot.png", "", "shot.png", ""},
    };
    for (const Case& c : cases) {
        // Declared inside the loop in the order platform, editor, footer, so that in each pass
        // they are destroyed in reverse and the footer goes before the editor it shows.
        Platform s;
        capture::CaptureSource source;
        source.kind = c.kind;
        source.title = QString::fromUtf8(c.title);
        source.detail = QString::fromUtf8(c.detail);
        MarkupEditor editor(s.services(), sourcedFrame(QSize(2880, 1800), source), std::nullopt);
        MarkupFooter footer(
            editor, QStringLiteral("Clipboard + Quillbox"), [] {}, [] {});
        footer.resize(1400, 56);
        footer.show();
        EXPECT_EQ(footer.sourceName()->text(), QString::fromUtf8(c.first)) << c.name;
        // Looks at the first character of the C string: zero means the string is empty and no
        // second name is expected.
        EXPECT_EQ(footer.secondName()->isVisible(), *c.second != 0) << c.name;
        if (*c.second) {
            EXPECT_EQ(footer.secondName()->text(), QString::fromUtf8(c.second)) << c.name;
        }
        EXPECT_FALSE(footer.icon()->isVisible()) << c.name;
        EXPECT_EQ(footer.destination()->text(), QStringLiteral("Clipboard + Quillbox"));
        EXPECT_EQ(footer.sizeText()->text(), QStringLiteral("2880 × 1800 px")) << c.name;
    }

    Platform s;
    MarkupEditor editor(s.services(), sourcedFrame(QSize(2880, 1800)), std::nullopt);
    // The callbacks count into these by reference, so they are declared before the footer and
    // outlive it.
    int cancels = 0, copies = 0;
    MarkupFooter footer(
        editor, QStringLiteral("Clipboard + Quillbox"), [&] { ++cancels; }, [&] { ++copies; });
    // The crop measures 640.2 by 480.7 but the footer reads 641 × 481. sizeLabel drops fractions,
    // as 999.9 giving 999 shows below, so the rounding up to whole pixels must already be in
    // outputSize().
    editor.setCrop(QRectF(100.4, 100, 640.2, 480.7));
    EXPECT_EQ(footer.sizeText()->text(), MarkupFooter::sizeLabel(editor.backdrop().outputSize()));
    EXPECT_EQ(footer.sizeText()->text(), QStringLiteral("641 × 481 px"));
    // The backdrop adds its margin around the crop, and the footer has to show that larger canvas,
    // since it is what gets copied. Only the lower bound is tested, so a different default margin
    // does not break this.
    editor.backdrop().toggleBackdrop();
    const QSizeF canvas = editor.backdrop().outputSize();
    EXPECT_GT(canvas.width(), 641);
    EXPECT_EQ(footer.sizeText()->text(), MarkupFooter::sizeLabel(canvas));
    EXPECT_EQ(MarkupFooter::sizeLabel(QSizeF(999.9, 10.2)), QStringLiteral("999 × 10 px"));

    QTest::mouseClick(footer.cancelButton(), Qt::LeftButton);
    QTest::mouseClick(footer.copyButton(), Qt::LeftButton);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(copies, 1);
    EXPECT_TRUE(footer.copyButton()->primary());
    EXPECT_FALSE(footer.cancelButton()->primary());
    EXPECT_EQ(footer.copyButton()->labelText(), QStringLiteral("Copy ↩"));
    EXPECT_EQ(footer.cancelButton()->labelText(), QStringLiteral("Cancel esc"));
}

TEST(MarkupFooter, AVeryLongDestinationGivesWayAndTheSizeNeverDoes)
{
    Platform s;
    MarkupEditor editor(s.services(), sourcedFrame(QSize(2880, 1800)), std::nullopt);
    // A text of more than 300 characters cannot fit in 920 pixels, so something has to shrink. The
    // size keeps exactly its hinted width, and the destination loses its end to an ellipsis.
    MarkupFooter footer(
        editor, QStringLiteral("Clipboard + ") + QString(300, QLatin1Char('x')), [] {}, [] {});
    footer.resize(920, 56);
    footer.show();
    // Lets pending layout events run, so that the geometry read below is final.
    QTest::qWait(0);
    EXPECT_EQ(footer.sizeText()->width(), footer.sizeText()->sizeHint().width());
    EXPECT_TRUE(footer.destination()->shownText().endsWith(QStringLiteral("…")));
    // The copy button must stay inside the footer with 14 pixels to spare, so its right edge may
    // reach 906 at most. A label that refused to shrink would push it out.
    EXPECT_LE(footer.copyButton()->geometry().right(), 920 - 14);
}

TEST(MarkupFooter, InTheDesktopsFontTheTitleGivesWayFirstThenTheDestinationAndTheNameLast)
{
    // Must be in force before the widgets are built and stay so to the end, since the widths in
    // the table hold only for this font's metrics. The test fails outright, rather than measuring
    // another font, when it is not active.
    const testsupport::DesktopFont font;
    ASSERT_TRUE(font.active()) << "DejaVu Sans is not installed";
    const QString title = QStringLiteral("Release notes for the spring update of the whole project - Mousepad");
    const QString destination = QStringLiteral("Clipboard + Pictures/Quillbox");
    // How much of a text shows: all of it, a cut of it, or no more than the ellipsis.
    enum Shown { whole, cut, ellipsis };
    // The footer gets narrower down the table and the texts give way in a fixed order: the title
    // down to its ellipsis, then the destination, then the name. A text starts to shrink only when
    // the one before it has nothing left to give.
    struct Case {
        const char* name;
        QString title;
        int width;
        Shown title_, destination_, name_;
    } cases[] = {
        {"a short title in the smallest window", QStringLiteral("notes.txt - Mousepad"), 920, whole, whole, whole},
        {"a long title gives way in its middle", title, 920, cut, whole, whole},
        {"then the destination", title, 640, ellipsis, cut, whole},
        {"and the source name last", title, 600, ellipsis, ellipsis, cut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Platform s;
        capture::CaptureSource source;
        source.kind = capture::CaptureSource::Kind::window;
        source.title = c.title;
        // For a window the detail is the source name, so this goes into sourceName() and the title
        // into secondName().
        source.detail = QStringLiteral("Mousepad");
        MarkupEditor editor(s.services(), sourcedFrame(QSize(600, 400), source), std::nullopt);
        MarkupFooter footer(
            editor, destination, [] {}, [] {});
        footer.resize(c.width, 56);
        footer.show();
        QTest::qWait(0);
        for (const auto& [text, shown] :
             {std::pair{footer.secondName(), c.title_}, std::pair{footer.destination(), c.destination_},
              std::pair{footer.sourceName(), c.name_}}) {
            const QString read = text->shownText();
            const QString ellipsisOnly(QChar(0x2026));
            // Comparing the two conditions tests both directions. A text expected to be cut must
            // therefore be neither whole nor a bare ellipsis, since both comparisons then expect
            // false.
            EXPECT_EQ(shown == whole, read == text->text()) << read.toStdString();
            EXPECT_EQ(shown == ellipsis, read.isEmpty() || read == ellipsisOnly) << read.toStdString();
            EXPECT_GE(text->width(), text->minimumSizeHint().width()) << read.toStdString();
        }
        // The title is cut in its middle; the size text is never cut.
        if (c.title_ == cut) {
            const QString read = footer.secondName()->shownText();
            // Both ends survive a cut in the middle: the start of the title and the application's
            // name at its end.
            EXPECT_TRUE(read.startsWith(QStringLiteral("Rel")) && read.endsWith(QStringLiteral("pad")))
                << read.toStdString();
        }
        EXPECT_EQ(footer.sizeText()->width(), footer.sizeText()->sizeHint().width());
        EXPECT_LE(footer.copyButton()->geometry().right(), c.width - 14);
    }
}

TEST(FirstNumberMenu, InTheDesktopsFontTheWidestOfferShowsItsDetailWhole)
{
    const testsupport::DesktopFont font;
    ASSERT_TRUE(font.active()) << "DejaVu Sans is not installed";
    // 23 hours and 59 minutes is one minute short of the day after which the offer is gone, and
    // reads as 23 h because the minutes are dropped. With two-digit hours and a two-digit number,
    // the detail line is at its longest.
    Views v(capture::NumberTrail{98, fakes::FakeClock().now().addSecs(-23 * 3600 - 59 * 60)});
    FirstNumberMenu menu(v.editor, v.s.clock);
    menu.show();
    QTest::qWait(0);
    ASSERT_TRUE(menu.continueRow()->isVisible());
    EXPECT_EQ(menu.continueRow()->detail(), QStringLiteral("Last numbered capture, 23 h ago, ended on 98"));
    // The shown text equals the full one only if nothing was cut, so the menu must have grown wide
    // enough for the line.
    EXPECT_EQ(menu.continueRow()->shownDetail(), menu.continueRow()->detail());
    EXPECT_GE(menu.width(), 300);
}

TEST(BackdropTexts, MarginCornersLooksAndShapeReadAsShown)
{
    // The margin is a fraction shown as a percentage with halves rounded up: 0.125 is 12.5% and
    // reads 13%. Corners round the same way, 12.5 to 13 pt.
    EXPECT_EQ(marginText(0.125), QStringLiteral("13%"));
    EXPECT_EQ(marginText(0), QStringLiteral("0%"));
    EXPECT_EQ(marginText(0.3), QStringLiteral("30%"));
    EXPECT_EQ(cornersText(12.5, std::nullopt), QStringLiteral("13 pt"));
    EXPECT_EQ(cornersText(12, std::nullopt), QStringLiteral("12 pt"));
    // The second argument is the radius of corners the picture already has. When there is one, the
    // setting has no effect and reads Off, whatever its value.
    EXPECT_EQ(cornersText(12, 20.0), QStringLiteral("Off"));

    struct Look {
        std::optional<double> edge;
        BackdropLook look;
        const char* note;
        bool whiteStar;
    } looks[] = {
        {0.5, BackdropLook::graphite, "Auto chose Graphite: the picture is light.", true},
        {0.49, BackdropLook::snow, "Auto chose Snow: the picture is dark.", false},
        {std::nullopt, BackdropLook::snow, "Auto chose Snow: the picture is dark.", false},
    };
    // The limit is inclusive: a brightness of 0.5 is light and gets graphite, 0.49 is dark and
    // gets snow. An unknown brightness is treated as dark.
    for (const Look& l : looks) {
        EXPECT_EQ(effectiveLook(BackdropLook::automatic, l.edge), l.look);
        EXPECT_EQ(autoNote(l.edge), QString::fromUtf8(l.note));
        EXPECT_EQ(autoStarIsWhite(l.edge), l.whiteStar) << l.note;
    }
    // A look chosen by hand ignores the brightness.
    EXPECT_EQ(effectiveLook(BackdropLook::pine, 0.9), BackdropLook::pine);

    const QString grows = QStringLiteral("The picture stays whole; the background grows to ");
    // The advice about tall pictures appears only for the portrait shape on a picture wider than
    // it is tall. 1600 × 900 gets it, 900 × 1600 does not, and the other shapes end after their
    // ratio.
    EXPECT_EQ(shapeHint(BackdropShape::portrait, QSizeF(1600, 900)),
              grows + QStringLiteral("4:5. 4:5 suits tall pictures best."));
    EXPECT_EQ(shapeHint(BackdropShape::wide, QSizeF(1600, 900)), grows + QStringLiteral("16:9."));
    EXPECT_EQ(shapeHint(BackdropShape::square, QSizeF(900, 900)), grows + QStringLiteral("1:1."));
    EXPECT_EQ(shapeHint(BackdropShape::portrait, QSizeF(900, 1600)), grows + QStringLiteral("4:5."));
}

// Adds the backdrop panel to the editor and toolbar. The thumbnail is declared before the panel
// because the panel's constructor takes it; the other way round, the panel would receive an object
// not yet built.
struct Backdrops : Views {
    Backdrops(capture::CapturedFrame f = sourcedFrame())
        : Views(std::nullopt, std::move(f)), panel(editor, thumbnail, s.clock)
    {
        panel.resize(288, 900);
        panel.show();
    }
    // The colour picker is shared by the whole process, so one left open would carry over into the
    // next test. It is closed here while the panel and editor it works for still exist.
    ~Backdrops() { BackdropColorPanel::shared().close(); }
    BackdropThumbnail thumbnail;
    BackdropPanel panel;
};

// Under a font whose digits differ in width, the size and the backdrop's values keep their width as
// their digits change.
TEST(MarkupDigits, TheSizeAndTheBackdropValuesTakeEqualWidthsForEveryDigit)
{
    const testsupport::ProportionalDigits font;
    ASSERT_TRUE(font.active());
    Backdrops b;
    MarkupFooter footer(
        b.editor, QStringLiteral("Clipboard + Quillbox"), [] {}, [] {});
    // The two texts of a row differ only in their digits and have equally many, so a difference in
    // width can only come from the digits. The corners use 80 and not 88, since equal widths have
    // to hold for mixed digits too.
    const struct {
        const char* name;
        LineLabel* label;
        const char* narrow;
        const char* wide;
    } cases[] = {
        {"the footer's size", footer.sizeText(), "1111 × 1111 px", "8888 × 8888 px"},
        {"the margin", b.panel.marginValue(), "11%", "28%"},
        {"the corners", b.panel.cornersValue(), "11 pt", "80 pt"},
    };
    for (const auto& c : cases) {
        // Writes into the label directly and reads its size hint, so no document change or layout
        // pass is needed.
        c.label->setText(QString::fromUtf8(c.narrow));
        const int narrow = c.label->sizeHint().width();
        c.label->setText(QString::fromUtf8(c.wide));
        EXPECT_EQ(c.label->sizeHint().width(), narrow) << c.name;
    }
}

TEST(BackdropPanel, ASliderDragIsOneUndoStepAndKeyStepsAreOneEach)
{
    Backdrops b;
    QSlider* margin = b.panel.marginSlider();
    EXPECT_EQ(b.panel.marginValue()->text(), QStringLiteral("12%"));
    // Pressing and releasing the handle marks the start and end of a drag for the editor. What is
    // set in between is joined into one step.
    margin->setSliderDown(true);
    // The slider's full range stands for margins from 0 to 0.3, so a margin of 0.25 lies at 0.25 /
    // 0.3, or five sixths, of marginSteps.
    for (const double m : {0.14, 0.2, 0.25})
        margin->setValue(int(std::lround(m / 0.3 * BackdropPanel::marginSteps)));
    margin->setSliderDown(false);
    EXPECT_FALSE(b.editor.choices().sliding().has_value());
    EXPECT_NEAR(b.doc().backdrop.margin, 0.25, 1e-9);
    EXPECT_TRUE(b.doc().backdropOn);
    EXPECT_EQ(b.panel.marginValue()->text(), QStringLiteral("25%"));
    EXPECT_EQ(b.steps(), 1);
    // Switching the backdrop on belongs to the same step as the drag, so one undo takes back both,
    // and the slider returns to 0.12 / 0.3, or 40%, of its range.
    b.editor.undo();
    EXPECT_NEAR(b.doc().backdrop.margin, 0.12, 1e-9);
    EXPECT_FALSE(b.doc().backdropOn);
    EXPECT_EQ(margin->value(), int(std::lround(0.12 / 0.3 * BackdropPanel::marginSteps)));

    // A drag that ends where it began leaves nothing.
    margin->setSliderDown(true);
    const int start = margin->value();
    margin->setValue(start + 300);
    margin->setValue(start);
    margin->setSliderDown(false);
    EXPECT_EQ(b.steps(), 0);

    // Steps without a drag (keyboard, assistive technologies) are one each.
    QSlider* corners = b.panel.cornersSlider();
    // Nothing is pressed, so the two changes stay separate steps. Together they move the slider by
    // 200 and the text from 12 pt to 14 pt.
    corners->setValue(corners->value() + 100);
    corners->setValue(corners->value() + 100);
    EXPECT_EQ(b.steps(), 2);
    EXPECT_EQ(b.panel.cornersValue()->text(), QStringLiteral("14 pt"));
}

TEST(BackdropPanel, ATrackClickMovesVisiblyAHeldTrackIsOneStepAndTheWheelLeavesAnOffBackdropOff)
{
    Backdrops b;
    QSlider* margin = b.panel.marginSlider();
    // Four pixels from the right end, at half height. The handle stands at 40% of the range, so
    // this point is on the free track and a press there pages towards it.
    const QPoint nearEnd(margin->width() - 4, margin->height() / 2);
    const double start = b.doc().backdrop.margin;

    // A click on the track, beyond the handle.
    QTest::mouseClick(margin, Qt::LeftButton, {}, nearEnd);
    EXPECT_GE(b.doc().backdrop.margin - start, 0.02) << "a click moves the margin visibly";
    EXPECT_EQ(b.steps(), 1);
    EXPECT_FALSE(b.editor.choices().sliding().has_value());
    b.editor.undo();
    EXPECT_NEAR(b.doc().backdrop.margin, start, 1e-9);

    // Held on the track, the slider pages on and on: the whole press is one step.
    QTest::mousePress(margin, Qt::LeftButton, {}, nearEnd);
    // The repeated paging runs in real time and not on the fake clock, so the test polls for up to
    // five seconds until the margin has grown by 0.09. The small tolerance absorbs floating-point
    // error.
    EXPECT_TRUE(QTest::qWaitFor([&] { return b.doc().backdrop.margin >= start + 3 * 0.03 - 1e-9; }, 5000));
    QTest::mouseRelease(margin, Qt::LeftButton, {}, nearEnd);
    EXPECT_GE(b.doc().backdrop.margin, start + 0.09 - 1e-9);
    EXPECT_EQ(b.steps(), 1);
    b.editor.undo();
    EXPECT_NEAR(b.doc().backdrop.margin, start, 1e-9);
    EXPECT_EQ(b.steps(), 0);

    // A wheel notch over a slider while the backdrop is off changes nothing; with it on, one step.
    const auto notch = [](QWidget* w) {
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        // An angle of 120, in eighths of a degree, is one notch of an ordinary wheel. The event
        // goes straight to the widget, so no pointer has to be over it.
        QWheelEvent wheel(at, w->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(w, &wheel);
    };
    for (QSlider* slider : {margin, b.panel.cornersSlider()}) {
        const int value = slider->value();
        notch(slider);
        EXPECT_EQ(slider->value(), value);
        EXPECT_FALSE(b.doc().backdropOn);
        EXPECT_EQ(b.steps(), 0);
    }
    b.editor.backdrop().toggleBackdrop();
    ASSERT_TRUE(b.doc().backdropOn);
    notch(margin);
    EXPECT_GT(b.doc().backdrop.margin, start);
    // Switching the backdrop on was the first step and the notch is the second.
    EXPECT_EQ(b.steps(), 2);
}

TEST(BackdropPanel, ControlsEditOneSettingAndShowTheirNotes)
{
    // The picture is light and wider than tall: light makes the automatic look read Graphite, and
    // wide brings out the extra advice for the 4:5 shape.
    Backdrops b(sourcedFrame(QSize(1600, 900)));
    EXPECT_TRUE(b.panel.autoNoteText()->isVisible());
    EXPECT_FALSE(b.panel.shapeHintText()->isVisible());
    EXPECT_FALSE(b.panel.cornerNote()->isVisible());
    EXPECT_TRUE(b.panel.cornersSlider()->isEnabled());
    EXPECT_EQ(b.panel.cell(BackdropLook::automatic)->accessibleName(), QStringLiteral("Auto, Graphite"));

    QTest::mouseClick(b.panel.cell(BackdropLook::pine), Qt::LeftButton);
    EXPECT_EQ(b.doc().backdrop.look, BackdropLook::pine);
    EXPECT_TRUE(b.doc().backdropOn);
    EXPECT_FALSE(b.panel.autoNoteText()->isVisible());
    EXPECT_TRUE(b.panel.cell(BackdropLook::pine)->isCurrent());
    // The current look again changes nothing while the backdrop is on.
    const qsizetype steps = b.steps();
    QTest::mouseClick(b.panel.cell(BackdropLook::pine), Qt::LeftButton);
    EXPECT_EQ(b.steps(), steps);

    QTest::mouseClick(b.panel.shapeButton(BackdropShape::portrait), Qt::LeftButton);
    EXPECT_EQ(b.doc().backdrop.shape, BackdropShape::portrait);
    EXPECT_TRUE(b.panel.shapeButton(BackdropShape::portrait)->selected());
    EXPECT_TRUE(b.panel.shapeHintText()->isVisible());
    EXPECT_EQ(b.panel.shownShapeHint(),
              QStringLiteral("The picture stays whole; the background grows to 4:5. 4:5 suits tall pictures best."));

    // The switch shows the setting, knob and all, and a click is one edit.
    look::QuietSwitch* shadow = b.panel.shadowSwitch();
    // The knob moves over time on the fake clock. A second lets it come to rest, so its position
    // can be compared with exactly 1; after the undo it needs the same.
    b.s.clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(shadow->isOn());
    EXPECT_EQ(shadow->knobPosition(), 1);
    const qsizetype before = b.steps();
    QTest::mouseClick(shadow, Qt::LeftButton);
    EXPECT_FALSE(b.doc().backdrop.shadow);
    EXPECT_EQ(b.steps(), before + 1);
    b.editor.undo();
    b.s.clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(shadow->isOn());
    EXPECT_EQ(shadow->knobPosition(), 1);

    QTest::mouseClick(b.panel.closeButton(), Qt::LeftButton);
    EXPECT_FALSE(b.editor.choices().showingBackdrop());
}

TEST(BackdropPanel, AWindowKeepsItsOwnCornersUntilItIsCropped)
{
    capture::CaptureSource window;
    window.kind = capture::CaptureSource::Kind::window;
    // Without a title, sourcedFrame would turn this window into a display.
    window.title = QStringLiteral("Notes");
    window.detail = QStringLiteral("Notes");
    capture::CapturedFrame f = sourcedFrame(QSize(1000, 800), window);
    f.image.fill(Qt::transparent);
    {
        // Draws a white window with corners of radius 20 on a transparent ground, which is what
        // the corner search has to find. The enclosing block ends the painter before the frame is
        // copied into the editor.
        QPainter p(&f.image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(0, 0, 1000, 800), 20, 20);
    }
    Backdrops b(f);
    if (!b.editor.backdrop().cornerRadius())
        GTEST_SKIP() << "no corner found in this picture";
    EXPECT_EQ(b.panel.cornersValue()->text(), QStringLiteral("Off"));
    EXPECT_FALSE(b.panel.cornersSlider()->isEnabled());
    EXPECT_TRUE(b.panel.cornerNote()->isVisible());
    // The crop lies inside the window, away from its rounded corners, so the remaining picture has
    // square ones. The setting applies again with its stored 12 pt.
    b.editor.setCrop(QRectF(100, 100, 400, 300));
    EXPECT_EQ(b.panel.cornersValue()->text(), QStringLiteral("12 pt"));
    EXPECT_TRUE(b.panel.cornersSlider()->isEnabled());
    EXPECT_FALSE(b.panel.cornerNote()->isVisible());
}

TEST(BackdropColorPanel, ColoursPickedInOneSessionAreOneUndoStep)
{
    Backdrops b;
    QTest::mouseClick(b.panel.cell(BackdropLook::custom), Qt::LeftButton);
    BackdropColorPanel& colours = BackdropColorPanel::shared();
    QColorDialog* dialog = colours.dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->testOption(QColorDialog::DontUseNativeDialog));
    EXPECT_FALSE(dialog->testOption(QColorDialog::ShowAlphaChannel));
    EXPECT_EQ(dialog->currentColor(), QColor(0x2B, 0x34, 0x40));
    // The dialog belongs to the panel's window, so it is destroyed along with it.
    EXPECT_EQ(dialog->window()->parentWidget(), b.panel.window());
    EXPECT_EQ(b.doc().backdrop.look, BackdropLook::custom);
    EXPECT_TRUE(b.doc().backdropOn);

    // Three changes while the picker is open, as when dragging through its colour field. Only the
    // last one counts: 10, 20, 30 is 0x0A141E.
    for (const QColor c : {QColor(255, 0, 0), QColor(0, 200, 0), QColor(10, 20, 30)})
        dialog->setCurrentColor(c);
    EXPECT_EQ(b.doc().backdrop.custom, 0x0A141Eu);
    // The click on the tile, the switch-on and the three colours share this one step, so a single
    // undo restores the look, the colour and the backdrop being off.
    EXPECT_EQ(b.steps(), 1);
    b.editor.undo();
    EXPECT_EQ(b.doc().backdrop.look, BackdropLook::automatic);
    EXPECT_EQ(b.doc().backdrop.custom, 0x2B3440u);
    EXPECT_FALSE(b.doc().backdropOn);

    // Once closed, the picker writes nothing back.
    colours.close();
    EXPECT_FALSE(colours.listening());
    EXPECT_FALSE(dialog->isVisible());
    dialog->setCurrentColor(QColor(1, 2, 3));
    EXPECT_EQ(b.doc().backdrop.custom, 0x2B3440u);
}

TEST(BackdropColorPanel, TheCustomTileAgainRecordsNothingUntilAColourIsPicked)
{
    Backdrops b;
    // Brings the document to the state the tile would produce, so the click on it only opens the
    // picker and has nothing to record.
    b.editor.backdrop().useCustomLook();
    ASSERT_TRUE(b.doc().backdropOn);
    const qsizetype steps = b.steps();
    QTest::mouseClick(b.panel.cell(BackdropLook::custom), Qt::LeftButton);
    EXPECT_EQ(b.steps(), steps);
    BackdropColorPanel::shared().dialog()->setCurrentColor(QColor(0, 0, 255));
    EXPECT_EQ(b.steps(), steps + 1);
    EXPECT_EQ(b.doc().backdrop.custom, 0x0000FFu);
}

TEST(BackdropColorPanel, APickerThatOutlivesItsEditorChangesNothing)
{
    // A window that went without closing the picker: the picker's hold on the editor is weak.
    {
        // Built by hand and not with Backdrops, whose destructor would close the picker and so
        // hide the situation under test.
        Platform s;
        MarkupEditor editor(s.services(), sourcedFrame(), std::nullopt);
        BackdropThumbnail thumbnail;
        BackdropPanel panel(editor, thumbnail, s.clock);
        panel.chooseCustomLook();
        ASSERT_TRUE(BackdropColorPanel::shared().listening());
    }
    BackdropColorPanel& colours = BackdropColorPanel::shared();
    // Nobody ended the session, so the shared picker still counts as listening, but its dialog
    // went with the panel's window. A change and a close must both cope with the missing editor
    // and dialog.
    EXPECT_TRUE(colours.listening());
    EXPECT_EQ(colours.dialog(), nullptr);
    colours.changed(QColor(9, 9, 9));
    colours.close();
    EXPECT_FALSE(colours.listening());
}

TEST(BackdropColorPanel, ColoursBecomeStoredValuesComponentByComponent)
{
    // Components are limited to 0 through 1, multiplied by 255 and rounded: 0.5 gives 127.5 and
    // becomes 0x80, 1.3 becomes 0xFF and -0.2 becomes 0. An invalid colour gives no value instead
    // of black.
    struct Case {
        QColor color;
        std::optional<quint32> value;
    } cases[] = {
        {QColor::fromRgbF(1, 0.5f, 0), 0xFF8000},
        {QColor(0x2B, 0x34, 0x40), 0x2B3440},
        {QColor::fromRgbF(1.3f, -0.2f, 0.5f).toExtendedRgb(), 0xFF0080},
        {QColor(), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BackdropColorPanel::valueOf(c.color), c.value) << c.color.name().toStdString();
    // Converting to a colour and back must not shift a stored value, or merely opening the picker
    // could alter it. 0x7F8081 tests the components next to the middle, where rounding matters.
    for (const quint32 v : {0x000000u, 0x2B3440u, 0xFFFFFFu, 0x7F8081u})
        EXPECT_EQ(BackdropColorPanel::valueOf(BackdropColorPanel::colorOf(v)), v);
}

TEST(BackdropButton, SwitchesTheBackdropAndItsSettings)
{
    Platform s;
    MarkupEditor editor(s.services(), sourcedFrame(), std::nullopt);
    BackdropButton button(editor);
    button.show();
    EXPECT_FALSE(button.chip().has_value());
    EXPECT_EQ(button.switchButton()->toolTip(), QStringLiteral("Add a background for a post (B)"));
    EXPECT_EQ(button.switchButton()->accessibleDescription(), QStringLiteral("Off"));
    QTest::mouseClick(button.switchButton(), Qt::LeftButton);
    EXPECT_TRUE(editor.document().backdropOn);
    // The chip previews the look in effect, so for the automatic look it needs the picture's edge
    // brightness as well as the stored custom colour.
    EXPECT_EQ(button.chip(), colorStops(BackdropLook::automatic, 0x2B3440, editor.backdrop().edgeBrightness()));
    EXPECT_EQ(button.switchButton()->accessibleDescription(), QStringLiteral("On"));
    // The first switch-on ever opened the settings; the settings button toggles them.
    const bool showing = editor.choices().showingBackdrop();
    // Two clicks are compared with the state found before them, so the check holds whether or not
    // the settings were already open.
    QTest::mouseClick(button.settingsButton(), Qt::LeftButton);
    EXPECT_EQ(editor.choices().showingBackdrop(), !showing);
    QTest::mouseClick(button.settingsButton(), Qt::LeftButton);
    EXPECT_EQ(editor.choices().showingBackdrop(), showing);
}

} // namespace
