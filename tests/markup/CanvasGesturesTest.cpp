// Pointer gestures on the canvas, the inline text field and the keys the canvas takes, each checked
// through the document and the history they leave.

#include "CanvasFixtures.h"

#include "markup/MarkupGeometry.h"
#include "markup/render/MarkStyle.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>

using namespace markup;
using namespace markup::fixtures;

namespace {

// 3200 x 2000 pixels at scale 1: the unit is 2 pixels, and the canvas shows the picture at half size,
// so the reach of 8 points is 16 pixels.
constexpr double u = 2;
const QSize pictureSize(3200, 2000);
// At half size the picture takes 1600 x 1000 points, so the canvas leaves 40 over in each
// direction. Changing either size changes the zoom, and with it the reach that the coordinates
// below are chosen around.
const QSize canvasSize(1640, 1040);
// Covers x 990 to 1390 and y 995 to 1015. QRect's right() and bottom() give the last pixel inside,
// 1389 and 1014, not these edges.
const QRect line(990, 995, 400, 20);

// Once this returns the line is normally known to the editor, because the rig's constructor waits
// for it; a gesture made earlier would find nothing to snap to. The rig is built directly in the
// caller's variable, so its platform member is never moved.
CanvasRig rigWithLine()
{
    return CanvasRig(canvasFrame(pictureSize), canvasSize, {line});
}

// The seed of a blur is random; everything else of a shape is compared.
bool sameShape(const MarkShape& actual, MarkShape expected)
{
    // The expected shape is taken by value so that its seed can be overwritten with the actual
    // one. If the two hold different kinds of shape, nothing is copied and the comparison below
    // fails as it should.
    if (const auto* a = std::get_if<BlurShape>(&actual))
        if (auto* e = std::get_if<BlurShape>(&expected))
            e->seed = a->seed;
    return actual == expected;
}

BlurShape blurShape(QRectF rect, QList<QRectF> lines = {})
{
    // The cover flag and the seed keep their defaults. sameShape evens out the seed but still
    // compares the cover flag, so these expectations hold for blurs made without cover.
    BlurShape b;
    b.rect = rect;
    b.lines = std::move(lines);
    return b;
}

// Pairs of cases stand on either side of a limit: with a unit of 2 pixels, an arrow of 16 pixels
// is dropped and one of 18 is kept. The highlight on the line ignores the height of the drag: the
// line's 20 pixels grow by 2 at the top and bottom, giving y 993 and height 24. The blur from x
// 980 to 1500 keeps the line's own y and height but stretches it to the full 520 pixels.
TEST(CanvasGestures, ADragMakesAMarkOnlyBeyondItsToolsThreshold)
{
    // Nearly 400 pixels below the text line, so drags from here are free of it, while onLine lies
    // within its box.
    const QPointF s(1000, 1400);
    const QPointF onLine(1000, 1000);
    struct Case {
        const char* name;
        MarkTool tool;
        QPointF from, to;
        // Empty when the drag must leave neither a mark nor a history step.
        std::optional<MarkShape> made;
        int beeps = 0;
    } cases[] = {
        {"a short number drag has no pointer", MarkTool::number, s, s + QPointF(20 * u, 0),
         NumberShape{1, s, std::nullopt}},
        {"a longer one points at the release", MarkTool::number, s, s + QPointF(0, 22 * u),
         NumberShape{1, s, s + QPointF(0, 22 * u)}},
        {"an arrow of 8 units is nothing", MarkTool::arrow, s, s + QPointF(8 * u, 0), std::nullopt},
        {"an arrow of 9 units", MarkTool::arrow, s, s + QPointF(9 * u, 0), ArrowShape{s, s + QPointF(9 * u, 0)}},
        {"a box 6 units wide is nothing", MarkTool::box, s, s + QPointF(6 * u, 40 * u), std::nullopt},
        {"a box of 7 by 7 units", MarkTool::box, s, s + QPointF(7 * u, 7 * u),
         BoxShape{{QRectF(s, QSizeF(7 * u, 7 * u))}}},
        {"a box dragged up and left", MarkTool::box, s, s - QPointF(30, 20), BoxShape{{QRectF(970, 1380, 30, 20)}}},
        {"a highlight 6 units wide is nothing", MarkTool::highlight, s, s + QPointF(6 * u, 40), std::nullopt},
        {"a free highlight 4 units tall is nothing", MarkTool::highlight, s, s + QPointF(40, 4 * u), std::nullopt},
        {"a free highlight", MarkTool::highlight, s, s + QPointF(40, 5 * u),
         HighlightShape{{QRectF(s, QSizeF(40, 5 * u))}}},
        {"a highlight on a line takes its height and a tenth more each way", MarkTool::highlight, QPointF(988, 1000),
         QPointF(1100, 1700), HighlightShape{{QRectF(988, 993, 112, 24)}}},
        {"a highlight dragged leftwards along a line", MarkTool::highlight, QPointF(1300, 1016), QPointF(1100, 900),
         HighlightShape{{QRectF(1100, 993, 200, 24)}}},
        {"a blur 6 units tall off any line beeps", MarkTool::blur, s, s + QPointF(40 * u, 6 * u), std::nullopt, 1},
        {"a blur away from the lines", MarkTool::blur, s + QPointF(0.5, 0.25), s + QPointF(20, 20),
         blurShape(QRectF(1000, 1400, 20, 20))},
        {"a tiny blur on a line blurs the line", MarkTool::blur, onLine, onLine + QPointF(4, 4),
         blurShape(line, {line})},
        {"a blur over the line takes it along, across the whole blur", MarkTool::blur, QPointF(980, 980),
         QPointF(1500, 1100), blurShape(QRectF(980, 980, 520, 120), {QRectF(980, 995, 520, 20)})},
        {"the text tool draws nothing", MarkTool::text, s, s + QPointF(200, 200), std::nullopt},
    };
    for (const Case& c : cases) {
        // A new rig for each case keeps the counts absolute: one mark, one step, and numbering
        // that starts again at 1.
        CanvasRig rig = rigWithLine();
        rig.editor->choices().setTool(c.tool);
        rig.drag(c.from, c.to);
        // A press with the text tool can leave the inline field open. Cancelling it means the
        // counts below are of what the drag itself drew.
        rig.canvas->cancelTextField();
        // Must be fatal, since marks[0] is read below. A failure here ends the whole test, so the
        // cases after it do not run.
        ASSERT_EQ(rig.doc().marks.size(), c.made ? 1 : 0) << c.name;
        EXPECT_EQ(rig.steps(), c.made ? 1 : 0) << c.name;
        EXPECT_EQ(rig.platform.beeper.beeps, c.beeps) << c.name;
        if (c.made) {
            EXPECT_TRUE(sameShape(rig.doc().marks[0].shape(), *c.made)) << c.name;
        }
    }
}

// Numbers count up from the first number, so 98 leaves room for two marks. The second half shows
// that a click with the blur tool, which has no size of its own, takes the whole line within
// reach, and beeps when there is none.
TEST(CanvasGestures, ClicksPlaceNumbersUpToNinetyNineAndBlurWholeLines)
{
    CanvasRig rig = rigWithLine();
    rig.editor->setFirstNumber(98);
    // No tool has been chosen yet: a new editor starts with the number tool.
    rig.click(QPointF(100, 100));
    rig.click(QPointF(300, 100));
    ASSERT_EQ(rig.doc().marks.size(), 2);
    EXPECT_EQ(rig.doc().marks[1].as<NumberShape>()->number, 99);
    EXPECT_EQ(rig.doc().marks[1].as<NumberShape>()->at, QPointF(300, 100));
    // Number 100 is refused, by click and by drag.
    rig.click(QPointF(500, 100));
    rig.drag(QPointF(500, 300), QPointF(700, 300));
    EXPECT_EQ(rig.doc().marks.size(), 2);
    // One beep for each refusal, the click and the drag.
    EXPECT_EQ(rig.platform.beeper.beeps, 2);

    rig.editor->choices().setTool(MarkTool::blur);
    rig.editor->setCover(true);
    // This is (1391, 1016), one pixel beyond the line's right and bottom edges, so the line is
    // found by reach and not by containment. The later click at (1420, 1040) is 30 and 25 pixels
    // off, past the reach of 16, and beeps.
    rig.click(QPointF(line.right() + 2, line.bottom() + 2));
    ASSERT_EQ(rig.doc().marks.size(), 3);
    const BlurShape* blur = rig.doc().marks[2].as<BlurShape>();
    ASSERT_TRUE(blur);
    EXPECT_EQ(blur->rect, QRectF(line));
    EXPECT_TRUE(blur->cover);
    rig.click(QPointF(1420, 1040));
    EXPECT_EQ(rig.platform.beeper.beeps, 3);
}

// The box's corner handle is at (1400, 1200). A press 10 pixels off each way is about 14 away,
// within the reach of 16, and the corner then jumps to the release point. A press 20 off each way
// is about 28 away and starts a new box. Without a selection the corner is just part of the
// outline, so the same kind of drag moves the box by 100 each way.
TEST(CanvasGestures, PressesSelectMoveAndReshapeMarks)
{
    // Both marks are made once, outside the loop, so that box.id() finds the same mark in each
    // case's document.
    const Mark box(BoxShape{{QRectF(1000, 1000, 400, 200)}}, MarkColor::red);
    const Mark arrow(ArrowShape{QPointF(200, 200), QPointF(600, 400)}, MarkColor::green);
    struct Case {
        const char* name;
        bool boxSelected;
        QPointF from, to;
        QRectF boxAfter;
        qsizetype marks;
        bool selected; // the box is selected afterwards
    } cases[] = {
        {"a click on the box's edge selects it", false, QPointF(1004, 1100), QPointF(1004, 1100),
         QRectF(1000, 1000, 400, 200), 2, true},
        {"a drag on its edge moves it", false, QPointF(1000, 1100), QPointF(1050, 1130), QRectF(1050, 1030, 400, 200),
         2, true},
        {"its corner handle reshapes it about the opposite corner", true, QPointF(1410, 1210), QPointF(1500, 1300),
         QRectF(1000, 1000, 500, 300), 2, true},
        {"an unselected box has no handles: its corner moves it", false, QPointF(1404, 1204), QPointF(1504, 1304),
         QRectF(1100, 1100, 400, 200), 2, true},
        {"beyond the reach of a handle a new box starts", true, QPointF(1420, 1220), QPointF(1500, 1300),
         QRectF(1000, 1000, 400, 200), 3, false},
        {"a press inside the box's outline is no hit", true, QPointF(1200, 1100), QPointF(1200, 1100),
         QRectF(1000, 1000, 400, 200), 2, false},
    };
    for (const Case& c : cases) {
        CanvasRig rig(canvasFrame(pictureSize), canvasSize);
        rig.editor->addMark(box);
        rig.editor->addMark(arrow);
        // Taken after the marks are added, so that only the gesture's own steps are counted.
        const qsizetype before = rig.steps();
        if (c.boxSelected)
            rig.editor->select(box.id());
        // With the box tool a press that hits nothing shows up as a third mark, if the drag is
        // long enough. Setting the tool must leave the selection in place, or the handle case
        // would have no handle to take.
        rig.editor->choices().setTool(MarkTool::box);
        rig.drag(c.from, c.to);
        EXPECT_EQ(rig.doc().marks.size(), c.marks) << c.name;
        EXPECT_EQ(rig.doc().findMark(box.id())->as<BoxShape>()->rect, c.boxAfter) << c.name;
        EXPECT_EQ(rig.editor->choices().selection() == box.id(), c.selected) << c.name;
        // Selecting or deselecting is not an edit: a step is expected only if the box changed or a
        // new one was drawn.
        const bool changed = c.boxAfter != box.as<BoxShape>()->rect || c.marks == 3;
        EXPECT_EQ(rig.steps() - before, changed ? 1 : 0) << c.name;
    }
}

TEST(CanvasGestures, AMarkPutBackWhereItWasRecordsNothing)
{
    CanvasRig rig(canvasFrame(pictureSize), canvasSize);
    const Mark arrow(ArrowShape{QPointF(200, 200), QPointF(600, 400)}, MarkColor::green);
    rig.editor->addMark(arrow);
    // The middle of the arrow from (200, 200) to (600, 400), so the press lands on its shaft and
    // not at an end.
    rig.press(QPointF(400, 300));
    rig.moveTo(QPointF(700, 900));
    rig.moveTo(QPointF(400, 300));
    rig.release(QPointF(400, 300));
    // The one step is that of addMark. The moves in between are not recorded, and the mark ends
    // equal to what it was at the press.
    EXPECT_EQ(rig.steps(), 1);
    EXPECT_EQ(rig.editor->choices().selection(), arrow.id());
    // The move is always from the mark as it was at the press, never summed up.
    rig.press(QPointF(400, 300));
    rig.moveTo(QPointF(500, 300));
    rig.moveTo(QPointF(450, 300));
    rig.release(QPointF(450, 300));
    // The last move is 50 pixels from the press, so the start goes from 200 to 250. Adding up both
    // offsets, 100 and 50, would give 350.
    EXPECT_EQ(rig.doc().marks[0].as<ArrowShape>()->from, QPointF(250, 200));
}

TEST(CanvasGestures, AMovedBlurTakesTheLinesItNowCovers)
{
    CanvasRig rig = rigWithLine();
    rig.editor->addMark(Mark(blurShape(QRectF(990, 1300, 400, 60))));
    // Unlike a box, a blur is hit anywhere inside. The move is by (0.5, -309.75), giving x 990.5
    // to 1390.5 and y 990.25 to 1050.25, which is rounded outwards to 990 to 1391 and 990 to 1051:
    // hence 401 x 61. The line is found anew and widened to the same 401.
    rig.drag(QPointF(1200, 1330), QPointF(1200.5, 1020.25));
    const BlurShape* blur = rig.doc().marks[0].as<BlurShape>();
    ASSERT_TRUE(blur);
    EXPECT_EQ(blur->rect, QRectF(990, 990, 401, 61));
    EXPECT_EQ(blur->lines, (QList<QRectF>{QRectF(990, 995, 401, 20)}));
}

// With no crop set, the corners of the whole picture can be dragged. Their reach is wider than
// that of a mark's handle: 20 pixels off each way still takes the corner, while 36 along one side
// starts afresh. A taken corner goes to the release point and the opposite one stays. Results are
// cut to the picture, so a drag from (3000, 1800) past the edge leaves 200 x 200, and one that
// misses the picture changes nothing.
TEST(CanvasGestures, TheCropDragsFromACornerOrAfresh)
{
    struct Case {
        const char* name;
        std::optional<QRectF> crop;
        QPointF from, to;
        std::optional<QRectF> after;
    } cases[] = {
        {"near a corner of the whole picture", std::nullopt, QPointF(20, 20), QPointF(200, 100),
         QRectF(200, 100, 3000, 1900)},
        {"near the bottom-right corner of a crop", QRectF(1000, 1000, 800, 600), QPointF(1820, 1580),
         QPointF(2000, 1900), QRectF(1000, 1000, 1000, 900)},
        {"just beyond the corner's reach a new crop", std::nullopt, QPointF(36, 0), QPointF(400, 300),
         QRectF(36, 0, 364, 300)},
        {"elsewhere a new crop", QRectF(1000, 1000, 800, 600), QPointF(500, 400), QPointF(900, 700),
         QRectF(500, 400, 400, 300)},
        {"a drag past the picture's edge stops there", std::nullopt, QPointF(3000, 1800), QPointF(3400, 2400),
         QRectF(3000, 1800, 200, 200)},
        {"a press and release", QRectF(1000, 1000, 800, 600), QPointF(500, 400), QPointF(500, 400),
         QRectF(1000, 1000, 800, 600)},
        {"a drag wholly outside the picture", std::nullopt, QPointF(-300, -200), QPointF(-100, -100), std::nullopt},
    };
    for (const Case& c : cases) {
        CanvasRig rig(canvasFrame(pictureSize), canvasSize);
        if (c.crop)
            rig.editor->setCrop(c.crop);
        rig.editor->choices().setTool(MarkTool::crop);
        const qsizetype before = rig.steps();
        rig.drag(c.from, c.to);
        EXPECT_EQ(rig.doc().crop, c.after) << c.name;
        // A gesture that leaves the crop as it was must not add an undo step.
        EXPECT_EQ(rig.steps() - before, c.after != c.crop ? 1 : 0) << c.name;
    }
}

TEST(CanvasGestures, APressOnTheBackdropOnlyClearsTheSelection)
{
    CanvasRig rig(canvasFrame(pictureSize), canvasSize);
    const Mark box(BoxShape{{QRectF(0, 0, 400, 200)}}, MarkColor::red);
    rig.editor->addMark(box);
    rig.editor->select(box.id());
    rig.editor->backdrop().toggleBackdrop();
    // Worked out from the current zoom and not taken as 16, because the backdrop can change the
    // scale at which the picture is shown.
    const double reach = 8 / rig.canvas->zoom();
    const qsizetype before = rig.steps();
    // Beyond the reach: nothing starts, even where a drag would make a box.
    rig.drag(QPointF(-reach - 4, 100), QPointF(100, 300));
    EXPECT_EQ(rig.editor->choices().selection(), std::nullopt);
    EXPECT_EQ(rig.doc().marks.size(), 1);
    EXPECT_EQ(rig.steps(), before);
    // Within it, the box's handle is still taken.
    rig.editor->select(box.id());
    // Half the reach off each way is about 0.7 of it in a straight line, so the handle at (0, 0)
    // is taken. The corner goes to (40, 20) while (400, 200) stays, leaving 360 x 180.
    rig.drag(QPointF(-reach / 2, -reach / 2), QPointF(40, 20));
    EXPECT_EQ(rig.doc().marks[0].as<BoxShape>()->rect, QRectF(40, 20, 360, 180));
}

// The canvas is shown and activated because the inline field deals with focus and typed keys,
// which need a visible window.
struct TextRig : CanvasRig {
    TextRig() : CanvasRig(canvasFrame(pictureSize), canvasSize)
    {
        canvas->show();
        canvas->activateWindow();
    }
    // Null when no field is open. Ask again after each commit or cancel instead of keeping the
    // pointer.
    QLineEdit* field() const { return canvas->textField(); }
    void type(const QString& text) { QTest::keyClicks(field(), text); }
    // Sent straight to the given widget, whichever has the focus, so a test decides who receives
    // the key.
    void key(QWidget* to, int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(to, &press);
    }
    // A text mark typed in the field, committed with Return.
    Mark typed(QPointF at, const QString& text)
    {
        // Leaves the text tool chosen. The text must be one that makes a mark, since the last mark
        // of the document is returned unchecked.
        editor->choices().setTool(MarkTool::text);
        click(at);
        type(text);
        key(field(), Qt::Key_Return);
        return editor->document().marks.last();
    }
};

TEST(CanvasText, TypedTextBecomesOneMarkAtThePressPoint)
{
    TextRig rig;
    rig.editor->setColor(MarkColor::blue);
    rig.editor->choices().setTool(MarkTool::text);
    rig.click(QPointF(500, 600));
    ASSERT_TRUE(rig.field());
    EXPECT_EQ(rig.field()->placeholderText(), QStringLiteral("Type, then Return"));
    EXPECT_EQ(rig.field()->pos(), rig.canvas->toCanvas(QPointF(500, 600)).toPoint());
    const int emptyWidth = rig.field()->width();
    // A window resized meanwhile keeps the field on its spot of the picture.
    rig.canvas->resize(canvasSize / 2);
    EXPECT_EQ(rig.field()->pos(), rig.canvas->toCanvas(QPointF(500, 600)).toPoint());
    rig.canvas->resize(canvasSize);
    rig.type(QStringLiteral("  Save the file, please  "));
    EXPECT_GT(rig.field()->width(), emptyWidth);
    // Digits and Return go to the field, not to the tools or Copy.
    bool copied = false;
    rig.canvas->setOnCopy([&] { copied = true; });
    QKeyEvent five(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
    // False means the canvas did not take the key. With no field open a digit chooses a tool, so
    // the tool is checked as well.
    EXPECT_FALSE(rig.canvas->handleKey(five));
    EXPECT_EQ(rig.editor->choices().tool(), MarkTool::text);
    rig.key(rig.field(), Qt::Key_Return);
    EXPECT_FALSE(copied);
    EXPECT_FALSE(rig.field());

    ASSERT_EQ(rig.doc().marks.size(), 1);
    EXPECT_EQ(rig.steps(), 1);
    const Mark& mark = rig.doc().marks[0];
    EXPECT_EQ(mark.color(), MarkColor::blue);
    const TextShape* text = mark.as<TextShape>();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, QStringLiteral("Save the file, please"));
    // 16 units, which is 32 pixels here. The frame is worked out from the trimmed text, so the
    // spaces typed at both ends do not widen it.
    EXPECT_EQ(text->size, 16 * u);
    EXPECT_EQ(text->frame, textMarkFrame(text->text, QPointF(500, 600), 16 * u));
}

// Both Return and a loss of focus commit the field, and closing it can bring on the other, so the
// second must find nothing left to do. Focus lost to another window is the exception: the field
// stays open and Return still commits it.
TEST(CanvasText, ReturnAndTheFocusLeavingMakeOneEdit)
{
    struct Case {
        const char* name;
        bool focusFirst;
        Qt::FocusReason reason;
        bool openAfterFocus;
    } cases[] = {
        {"Return, then the focus leaves", false, Qt::MouseFocusReason, false},
        {"the focus leaves, then Return", true, Qt::MouseFocusReason, false},
        {"another window takes the focus: the field stays open", true, Qt::ActiveWindowFocusReason, true},
    };
    for (const Case& c : cases) {
        TextRig rig;
        rig.editor->choices().setTool(MarkTool::text);
        rig.click(QPointF(500, 600));
        // Kept because field() turns null at the commit while events still go to this widget
        // afterwards. The canvas must therefore not delete it on the spot.
        QLineEdit* field = rig.field();
        ASSERT_TRUE(field) << c.name;
        rig.type(QStringLiteral("Once"));
        QFocusEvent out(QEvent::FocusOut, c.reason);
        if (c.focusFirst) {
            QCoreApplication::sendEvent(field, &out);
            EXPECT_EQ(rig.field() != nullptr, c.openAfterFocus) << c.name;
        }
        rig.key(field, Qt::Key_Return);
        if (!c.focusFirst)
            QCoreApplication::sendEvent(field, &out);
        // A further commit with no field open must add nothing either.
        rig.canvas->commitTextField();
        EXPECT_EQ(rig.doc().marks.size(), 1) << c.name;
        EXPECT_EQ(rig.steps(), 1) << c.name;
    }
}

TEST(CanvasText, ADoubleClickEditsATextWithAnyToolAndHidesItMeanwhile)
{
    TextRig rig;
    const Mark mark = rig.typed(QPointF(500, 600), QStringLiteral("Edit me"));
    const QPointF inside = geometry::standardized(mark.as<TextShape>()->frame).center();
    rig.editor->choices().setTool(MarkTool::arrow);

    // The first click selects, the second opens the field on the mark.
    rig.click(inside);
    // The double click is sent as its own event type, so the result does not depend on how fast
    // the test runs.
    rig.doubleClickPress(inside);
    rig.release(inside);
    ASSERT_TRUE(rig.field());
    EXPECT_EQ(rig.field()->text(), QStringLiteral("Edit me"));
    EXPECT_EQ(rig.editor->choices().selection(), std::nullopt);
    // The mark stays in the document during the edit and is only left out of the drawing, so
    // closing the field without a change needs no repair.
    EXPECT_EQ(rig.doc().marks.size(), 1);

    // Hidden under the field: the canvas shows the picture there.
    const QPoint labelEdge =
        rig.canvas->toCanvas(geometry::standardized(mark.as<TextShape>()->frame).topLeft() + QPointF(6, 30)).toPoint();
    // grab() draws child widgets too, so the field would cover the very pixel being checked. The
    // grey expected below is the plain fill of canvasFrame.
    rig.field()->hide();
    const QImage under = rig.canvas->grab().toImage();
    rig.field()->show();
    EXPECT_EQ(under.pixel(labelEdge), qRgb(200, 200, 200));

    // A third press is a single press again: it commits the unchanged text and selects the mark.
    rig.click(inside);
    EXPECT_FALSE(rig.field());
    EXPECT_EQ(rig.editor->choices().selection(), mark.id());
    EXPECT_EQ(rig.doc().marks[0], mark);
    // The same pixel now has the label's fill, in the rig's default colour, which shows that the
    // grey above came from hiding the mark and not from a badly chosen point.
    EXPECT_EQ(rig.canvas->grab().toImage().pixel(labelEdge), markFill(MarkColor::orange).rgb());
}

// Return on an empty field deletes the mark as one step, and Escape leaves both text and history
// alone. The key must also stop at the field: Escape there closes the edit without calling the
// canvas's cancel handler.
TEST(CanvasText, EscapeRestoresTheTextAndAnEmptyFieldRemovesIt)
{
    struct Case {
        const char* name;
        QString typed;
        int key;
        std::optional<QString> after;
    } cases[] = {
        {"Escape after clearing", QString(), Qt::Key_Escape, QStringLiteral("Keep")},
        {"Return after clearing", QString(), Qt::Key_Return, std::nullopt},
        {"Return after retyping", QStringLiteral("Changed"), Qt::Key_Return, QStringLiteral("Changed")},
    };
    for (const Case& c : cases) {
        TextRig rig;
        const Mark mark = rig.typed(QPointF(500, 600), QStringLiteral("Keep"));
        const qsizetype before = rig.steps();
        const QPointF inside = geometry::standardized(mark.as<TextShape>()->frame).center();
        rig.click(inside);
        rig.doubleClickPress(inside);
        rig.release(inside);
        ASSERT_TRUE(rig.field()) << c.name;
        rig.field()->clear();
        rig.type(c.typed);
        bool cancelled = false;
        rig.canvas->setOnCancel([&] { cancelled = true; });
        rig.key(rig.field(), c.key);
        EXPECT_FALSE(rig.field()) << c.name;
        EXPECT_FALSE(cancelled) << c.name;
        const std::optional<Mark> now = rig.doc().findMark(mark.id());
        EXPECT_EQ(now.has_value(), c.after.has_value()) << c.name;
        if (now && c.after) {
            EXPECT_EQ(now->as<TextShape>()->text, *c.after) << c.name;
        }
        EXPECT_EQ(rig.steps() - before, c.key == Qt::Key_Escape ? 0 : 1) << c.name;
    }
}

TEST(CanvasKeys, TheCanvasDecidesWithItsOwnStateAndTheKeysPositions)
{
    CanvasRig rig(canvasFrame(pictureSize), canvasSize);
    int copies = 0, cancels = 0;
    rig.canvas->setOnCopy([&] { ++copies; });
    rig.canvas->setOnCancel([&] { ++cancels; });
    const Mark box(BoxShape{{QRectF(0, 0, 400, 200)}}, MarkColor::red);
    rig.editor->addMark(box);
    // Calls handleKey directly and returns whether the key was taken. A scan code is passed only
    // where the position of the key matters.
    const auto key = [&](int k, QString text, Qt::KeyboardModifiers m = Qt::NoModifier, quint32 scan = 0) {
        QKeyEvent event(QEvent::KeyPress, k, m, scan, 0, 0, text);
        return rig.canvas->handleKey(event);
    };

    rig.editor->select(box.id());
    rig.editor->choices().setShowingBackdrop(true);
    // Each Escape undoes one layer: first the selection, then the backdrop panel, and only when
    // neither is left the cancel handler.
    EXPECT_TRUE(key(Qt::Key_Escape, QStringLiteral("\x1b")));
    EXPECT_EQ(rig.editor->choices().selection(), std::nullopt);
    EXPECT_TRUE(key(Qt::Key_Escape, QStringLiteral("\x1b")));
    EXPECT_FALSE(rig.editor->choices().showingBackdrop());
    EXPECT_TRUE(key(Qt::Key_Escape, QStringLiteral("\x1b")));
    EXPECT_EQ(cancels, 1);

    rig.editor->select(box.id());
    EXPECT_TRUE(key(Qt::Key_Delete, QString()));
    EXPECT_TRUE(rig.doc().marks.isEmpty());
    EXPECT_TRUE(key(Qt::Key_Z, QStringLiteral("\x1a"), Qt::ControlModifier));
    EXPECT_EQ(rig.doc().marks.size(), 1);

    EXPECT_FALSE(key(Qt::Key_Return, QStringLiteral("\r"), Qt::ControlModifier));
    // The keypad modifier does not count as a held modifier, so Enter copies and keypad 3 chooses
    // the box tool, whereas Return with Control is not taken.
    EXPECT_TRUE(key(Qt::Key_Enter, QStringLiteral("\r"), Qt::KeypadModifier));
    EXPECT_EQ(copies, 1);
    EXPECT_TRUE(key(Qt::Key_3, QStringLiteral("3"), Qt::KeypadModifier));
    EXPECT_EQ(rig.editor->choices().tool(), MarkTool::box);

    // On a Cyrillic layout the B key is found by its position: model key code 11, scan code 19.
    rig.platform.keyboardLayout.asciiCapable = false;
    EXPECT_FALSE(rig.doc().backdropOn);
    EXPECT_TRUE(key(0x0418, QStringLiteral("\u0438"), Qt::NoModifier, 11 + 8));
    EXPECT_TRUE(rig.doc().backdropOn);
    // Same key and letter as before but the neighbouring code, 20 in place of 19: it is not taken,
    // so the position decides and not the character.
    EXPECT_FALSE(key(0x0418, QStringLiteral("\u0438"), Qt::NoModifier, 12 + 8));
}

} // namespace

namespace {

// Destroying the canvas takes the focused field with it, and the focus leaving must not commit the
// half-typed text at that point.
TEST(CanvasText, ACanvasClosedWhileTypingLeavesTheDocumentAlone)
{
    TextRig rig;
    rig.editor->choices().setTool(MarkTool::text);
    rig.click(QPointF(500, 600));
    ASSERT_TRUE(rig.field());
    // Without the focus there would be none to lose when the canvas goes, and the test would not
    // reach the commit it guards against.
    rig.field()->setFocus();
    rig.type(QStringLiteral("Unfinished"));
    rig.canvas.reset();
    // Lets events queued during the destruction run before the document is checked. The editor is
    // a separate object and outlives the canvas, so it can still be read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.doc().marks.isEmpty());
    EXPECT_EQ(rig.steps(), 0);
}

} // namespace
