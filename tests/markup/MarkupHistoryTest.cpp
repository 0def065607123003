/*
 * Drives a history through recorded edits, undo and redo, and checks the past steps, the current
 * document and the future steps that redo brings back. An edit may carry a gesture id: edits that
 * share the open gesture's id fold into one step, while an edit without an id stands alone.
 * Several tests copy the whole history and compare it later, which also catches a lost redo list.
 * The last test reaches the same rules through NumberStepPress, whose begin and end enclose the
 * steps of one press.
 */
#include "MarkupFixtures.h"

#include "markup/MarkupGeometry.h"
#include "markup/MarkupHistory.h"

#include <gtest/gtest.h>

using namespace markup;
using namespace markup::testing;

namespace {

auto setMargin(double value)
{
    return [value](Backdrop& b) { b.margin = value; };
}

auto addBox(double x)
{
    return [x](MarkupDocument& d) { d.addMark(box(QRectF(x, 0, 10, 10))); };
}

} // namespace

TEST(MarkupHistory, UnchangedEditAddsNoStepAndKeepsTheGesture)
{
    MarkupHistory h(document());
    const QUuid slider = QUuid::createUuid();
    h.recordBackdrop(slider, setMargin(0.2));
    const MarkupHistory before = h;
    h.record(std::nullopt, [](MarkupDocument&) {});
    // The margin is 0.2 already, so even a new id must neither add a step nor take over the open
    // gesture.
    h.recordBackdrop(QUuid::createUuid(), setMargin(0.2));
    EXPECT_EQ(h, before);
    ASSERT_TRUE(h.gesture);
    EXPECT_EQ(h.gesture->id, slider);
}

TEST(MarkupHistory, EditsOfOneGestureMergeIntoOneStep)
{
    const MarkupDocument start = document();
    MarkupHistory h(start);
    const QUuid g = QUuid::createUuid();
    // Each value differs from the one before, yet the later ones only replace the result of the
    // first step. Undo therefore goes from 0.2 straight back to the start, with no stop at 0.15 or
    // 0.13.
    for (double margin : {0.13, 0.15, 0.2})
        h.recordBackdrop(g, setMargin(margin));
    EXPECT_EQ(h.past.size(), 1);
    const MarkupDocument last = h.current;
    h.undo();
    EXPECT_EQ(h.current, start);
    h.redo();
    EXPECT_EQ(h.current, last);
    EXPECT_EQ(h.current.backdrop.margin, 0.2);

    // A custom look then colour changes under one id: one step.
    MarkupHistory colours(start);
    const QUuid panel = QUuid::createUuid();
    colours.recordCustomLook(panel);
    for (quint32 c : {0x112233u, 0x445566u, 0x778899u})
        colours.recordBackdrop(panel, [c](Backdrop& b) {
            b.custom = c;
            b.look = BackdropLook::custom;
        });
    EXPECT_EQ(colours.past.size(), 1);
    EXPECT_EQ(colours.current.backdrop.custom, 0x778899u);
    EXPECT_TRUE(colours.current.backdropOn);
}

TEST(MarkupHistory, StepsWithoutOrWithAnotherIdStandAlone)
{
    MarkupHistory h(document());
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    h.recordBackdrop(a, setMargin(0.2));
    h.recordBackdrop(b, setMargin(0.25));
    EXPECT_EQ(h.past.size(), 2) << "a new id starts a second step";
    h.record(std::nullopt, addBox(0));
    EXPECT_FALSE(h.gesture) << "a step without an id closes the gesture";
    // This id was the last one used, so the new step shows that an id merges only while its
    // gesture is open. Two margin steps, the box and this one make 4.
    h.recordBackdrop(b, setMargin(0.1));
    EXPECT_EQ(h.past.size(), 4) << "the closed gesture's id starts a new step";
    h.record(std::nullopt, addBox(20));
    h.record(std::nullopt, addBox(40));
    EXPECT_EQ(h.past.size(), 6);
}

TEST(MarkupHistory, GestureReturningToItsStartGivesBackTheRedo)
{
    MarkupHistory h(document());
    h.record(std::nullopt, addBox(0));
    h.record(std::nullopt, addBox(20));
    // Leaves one step in the past and one in the future, so that the test can see the redo list
    // vanish and come back.
    h.undo();
    ASSERT_EQ(h.future.size(), 1);
    const MarkupHistory afterUndo = h;

    const QUuid slider = QUuid::createUuid();
    h.recordBackdropSliding(slider, setMargin(0.2));
    EXPECT_TRUE(h.future.isEmpty()) << "the gesture's first step empties the redo";
    EXPECT_TRUE(h.current.backdropOn) << "moving a slider switches the backdrop on";
    h.recordBackdropSliding(slider, setMargin(0.25));
    EXPECT_EQ(h.past.size(), 2);
    // 0.12 is the margin the gesture began with. The document then equals its state before the
    // gesture, so the step is dropped, the past shrinks from 2 to 1 and the redo list returns. The
    // backdrop has to switch off again too, or the documents would still differ.
    h.recordBackdropSliding(slider, setMargin(0.12));
    EXPECT_EQ(h.current, afterUndo.current) << "back at the start margin the backdrop is off again";
    EXPECT_EQ(h.past, afterUndo.past);
    EXPECT_EQ(h.future, afterUndo.future);
    EXPECT_FALSE(h.gesture);
    h.redo();
    EXPECT_EQ(h.current.marks.size(), 2) << "redo works again";
}

TEST(MarkupHistory, SlidingKeepsABackdropThatWasOn)
{
    MarkupHistory h(document());
    // This toggle is the one step that remains at the end. The backdrop was on before the gesture,
    // so returning to the automatic look must not switch it off, unlike in the test above.
    h.recordBackdropToggle(std::nullopt);
    const QUuid slider = QUuid::createUuid();
    h.recordCustomLookSliding(slider);
    EXPECT_EQ(h.current.backdrop.look, BackdropLook::custom);
    h.recordBackdropSliding(slider, [](Backdrop& b) { b.look = BackdropLook::automatic; });
    EXPECT_TRUE(h.current.backdropOn);
    EXPECT_EQ(h.past.size(), 1) << "the gesture returned and left no step";
}

TEST(MarkupHistory, UndoAndRedoAtTheEndsChangeNothing)
{
    MarkupHistory h(document());
    h.recordBackdrop(QUuid::createUuid(), setMargin(0.2));
    h.undo();
    const MarkupHistory start = h;
    h.undo();
    EXPECT_EQ(h, start);
    h.redo();
    const MarkupHistory end = h;
    h.redo();
    EXPECT_EQ(h, end);
    EXPECT_FALSE(h.gesture) << "redo closed the gesture";
}

TEST(MarkupHistory, BackdropSwitchAndSettings)
{
    MarkupHistory h(document());
    // Without an id the two toggles stay separate steps; merged, they would cancel out and leave
    // nothing to undo.
    h.recordBackdropToggle(std::nullopt);
    h.recordBackdropToggle(std::nullopt);
    EXPECT_EQ(h.past.size(), 2);
    h.undo();
    EXPECT_TRUE(h.current.backdropOn);
    h.undo();
    EXPECT_FALSE(h.current.backdropOn);

    MarkupHistory shape(document());
    shape.recordBackdrop(std::nullopt, [](Backdrop& b) { b.shape = BackdropShape::square; });
    EXPECT_EQ(shape.past.size(), 1);
    EXPECT_TRUE(shape.current.backdropOn) << "choosing a shape switches the backdrop on in the same step";
    EXPECT_EQ(shape.current.backdrop.shape, BackdropShape::square);
}

TEST(MarkupHistory, CropIsWholePixelsInsideThePicture)
{
    // With a unit of 2, the minimum side of 16 units is 32 pixels.
    const double u = 2;
    // The first row spans 10.4 to 110.6 across and 10.6 to 110.8 down; rounding the edges outwards
    // gives 10 to 111, a side of 101. In the fourth row the right edge at 41.5 becomes 42, so a
    // width of 31.5 passes as 32: the minimum applies after rounding.
    struct Case {
        std::optional<QRectF> given;
        std::optional<QRectF> stored;
        const char* what;
    } cases[] = {
        {QRectF(10.4, 10.6, 100.2, 100.2), QRectF(10, 10, 101, 101), "made integral"},
        {QRectF(210, 110, -200, -100), QRectF(10, 10, 200, 100), "standardised"},
        {QRectF(900, 700, 300, 300), QRectF(900, 700, 100, 100), "clipped to the picture"},
        {QRectF(10, 10, 31.5, 100), QRectF(10, 10, 32, 100), "rounds up to the minimum"},
        {QRectF(10, 10, 30, 100), std::nullopt, "narrower than 16 u keeps the current crop"},
        {QRectF(2000, 10, 100, 100), std::nullopt, "outside the picture keeps the current crop"},
        {QRectF(-5, -5, 1100, 900), std::nullopt, "the whole picture is no crop"},
        {std::nullopt, std::nullopt, "none"},
    };
    for (const Case& c : cases) {
        MarkupHistory h(document(QSizeF(1000, 800), u));
        h.recordCrop(std::nullopt, c.given);
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(geometry::same(h.current.crop, c.stored));
        EXPECT_EQ(h.past.size(), c.stored ? 1 : 0);
    }

    MarkupHistory h(document(QSizeF(1000, 800), u));
    h.recordCrop(std::nullopt, QRectF(10, 10, 100, 100));
    h.recordCrop(std::nullopt, QRectF(10, 10, 20, 20));
    EXPECT_TRUE(geometry::same(h.current.crop, QRectF(10, 10, 100, 100))) << "too small keeps the crop there is";
    h.recordCrop(std::nullopt, QRectF(10, 10, 100, 100));
    EXPECT_EQ(h.past.size(), 1);
    h.recordCrop(std::nullopt, QRectF(0, 0, 1000, 800));
    EXPECT_FALSE(h.current.crop);
    EXPECT_EQ(h.past.size(), 2);
}

TEST(MarkupHistory, FirstNumberIsClampedAndRenumbers)
{
    // The first number stays between 1 and 99 and leaves room for the last badge to be at most 99:
    // three badges can start at 97 and run 97, 98, 99. For 100 badges that limit would be 0, so
    // the lower bound of 1 wins.
    struct Case {
        int badges, requested, stored;
    } cases[] = {{3, 0, 1}, {3, -7, 1}, {3, 150, 97}, {0, 150, 99}, {3, 50, 50}, {100, 5, 1}};
    for (const Case& c : cases) {
        MarkupDocument d = document();
        for (int i = 0; i < c.badges; ++i)
            d.marks.append(badge(QPointF(i, i)));
        // The badges were appended with number 0, so they get their numbers here, before the
        // history takes the document.
        d.renumber();
        MarkupHistory h(d);
        h.recordFirstNumber(std::nullopt, c.requested);
        EXPECT_EQ(h.current.firstNumber, c.stored) << c.badges << " badges, " << c.requested;
        if (c.badges == 3) {
            EXPECT_EQ(numbers(h.current), (QList<int>{c.stored, c.stored + 1, c.stored + 2}));
        }
    }
}

TEST(NumberStepPress, AWholePressIsOneUndoStep)
{
    MarkupHistory live(withBadges(2));
    live.record(std::nullopt, addBox(100));
    live.undo();
    const MarkupHistory beforePress = live;

    NumberStepPress press;
    press.begin(live);
    // The click, then two seconds of repeats after the 0.4 s delay at 0.09 s.
    for (int i = 0; i < 1 + 17; ++i)
        press.step(live, +1);
    press.end();
    // 18 steps of +1 lead from 1 to 19, and the second badge follows with 20.
    EXPECT_EQ(live.current.firstNumber, 19);
    EXPECT_EQ(numbers(live.current), (QList<int>{19, 20}));
    EXPECT_EQ(live.past.size(), beforePress.past.size() + 1);
    live.undo();
    // Only the documents are compared, because the undone press now waits in the redo list where
    // the box was.
    EXPECT_EQ(live.current, beforePress.current);

    // Up and back down within one press leaves the history as it was, redo included.
    MarkupHistory again = beforePress;
    press.begin(again);
    press.step(again, +1);
    press.step(again, -1);
    press.end();
    EXPECT_EQ(again, beforePress);
    EXPECT_FALSE(press.isPressed());

    // Without a press each step stands alone.
    MarkupHistory loose = beforePress;
    press.step(loose, +1);
    press.step(loose, +1);
    EXPECT_EQ(loose.past.size(), beforePress.past.size() + 2);
}
