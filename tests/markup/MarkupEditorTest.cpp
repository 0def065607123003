// The markup editor's state and operations over the in-memory platform.

#include "MarkupFixtures.h"
#include "MarkupPlatform.h"

#include "fakes/FakeServices.h"
#include "markup/MarkupEditor.h"
#include "platform/StoredKeys.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>
#include <QThreadPool>

#include <chrono>

using namespace markup;
using namespace markup::fixtures;
using namespace std::chrono_literals;

namespace {

// Filled explicitly, because a QImage made from a size starts with undefined pixels. The display
// kind is the default; the test of a window's own corners passes the other.
capture::CapturedFrame whiteFrame(QSize size = QSize(1000, 800),
                                  capture::CaptureSource::Kind kind = capture::CaptureSource::Kind::display)
{
    capture::CapturedFrame f;
    f.image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    f.image.fill(Qt::white);
    f.scale = 1;
    f.source.kind = kind;
    return f;
}

using markup::fixtures::Platform;

// Puts an editor on a platform of its own, so that stored settings, beeps and clock time do not
// leak from one test to another. Members are built in the order they are declared and destroyed in
// reverse: s must stay above editor, which is constructed from its services.
struct Editor {
    explicit Editor(std::optional<capture::NumberTrail> trail = std::nullopt, capture::CapturedFrame f = whiteFrame())
        : editor(s.services(), std::move(f), std::move(trail))
    {
    }
    const MarkupDocument& doc() const { return editor.document(); }
    // The tests compare this count to tell a change that is recorded from one that only alters a
    // choice for new marks.
    qsizetype steps() const { return editor.history().past.size(); }

    Platform s;
    MarkupEditor editor;
};

Mark arrow(MarkColor color)
{
    return Mark(ArrowShape{QPointF(10, 10), QPointF(200, 120)}, color);
}

Mark blur(bool cover)
{
    BlurShape shape;
    shape.rect = QRectF(300, 300, 100, 40);
    shape.cover = cover;
    return Mark(shape);
}

// Dates the trail back from the clock's present time, so a negative age lies in the future. With
// the default last number 7, continued numbering starts at 8.
capture::NumberTrail trailAged(const fakes::FakeClock& clock, qint64 seconds, int last = 7)
{
    return {last, clock.now().addSecs(-seconds)};
}

TEST(MarkupEditor, SetToolKeepsTheSelectionOnlyForTheSameToolAndClosesTheNumberChoiceOffNumber)
{
    // The two rules are independent: going from box to number drops the selection yet leaves the
    // number choice open, because only the tool being switched to matters for the choice.
    struct Case {
        MarkTool from, to;
        bool selectionKept, stillChoosing;
    } cases[] = {
        {MarkTool::number, MarkTool::number, true, true},
        {MarkTool::number, MarkTool::arrow, false, false},
        {MarkTool::box, MarkTool::number, false, true},
        {MarkTool::box, MarkTool::crop, false, false},
    };
    for (const Case& c : cases) {
        Editor e;
        e.editor.choices().setTool(c.from);
        // Set after the starting tool, since switching to a tool other than number would close the
        // choice again.
        e.editor.choices().setChoosingFirstNumber(true);
        const QUuid id = QUuid::createUuid();
        // An id the document does not hold: selecting it adopts no tool.
        e.editor.select(id);
        e.editor.choices().setTool(c.to);
        EXPECT_EQ(e.editor.choices().tool(), c.to);
        EXPECT_EQ(e.editor.choices().selection() == id, c.selectionKept) << int(c.from) << " -> " << int(c.to);
        EXPECT_EQ(e.editor.choices().choosingFirstNumber(), c.stillChoosing) << int(c.from) << " -> " << int(c.to);
        EXPECT_EQ(e.steps(), 0);
    }
}

TEST(MarkupEditor, SelectingAMarkAdoptsItsToolAndColourOrItsCoverFlag)
{
    struct Case {
        const char* name;
        Mark mark;
        MarkTool tool;
        MarkColor color;
        bool cover;
    } cases[] = {
        {"arrow", arrow(MarkColor::red), MarkTool::arrow, MarkColor::red, false},
        {"box", box(QRectF(50, 50, 80, 80)), MarkTool::box, MarkColor::red, false},
        // A blur carries no colour: the chosen one stays.
        {"cover", blur(true), MarkTool::blur, MarkColor::blue, true},
        {"badge", badge(QPointF(40, 40)), MarkTool::number, MarkColor::orange, false},
    };
    for (const Case& c : cases) {
        Editor e;
        // None of the marks below belongs to the text tool, so each selection has to change the
        // tool and must signal it exactly once. Blue differs from the colours of the marks that
        // carry one, so an adopted colour shows.
        e.editor.choices().setTool(MarkTool::text);
        e.editor.setColor(MarkColor::blue);
        e.editor.addMark(c.mark);
        const qsizetype steps = e.steps();
        int toolSignals = 0;
        // Connected after the mark is added, so that only the selection is counted.
        QObject::connect(&e.editor.choices(), &MarkupChoices::toolChanged, [&] { ++toolSignals; });
        e.editor.select(c.mark.id());
        EXPECT_EQ(e.editor.choices().selection(), c.mark.id()) << c.name;
        EXPECT_EQ(e.editor.choices().tool(), c.tool) << c.name;
        EXPECT_EQ(e.editor.choices().color(), c.color) << c.name;
        EXPECT_EQ(e.editor.choices().cover(), c.cover) << c.name;
        EXPECT_EQ(toolSignals, 1) << c.name;
        EXPECT_EQ(e.steps(), steps) << c.name << ": selecting records nothing";
    }

    // Selecting a badge while its first number is being chosen leaves the choice open; a box closes it.
    Editor e;
    const Mark b = badge(QPointF(40, 40));
    const Mark r = box(QRectF(100, 100, 50, 50));
    e.editor.addMark(b);
    e.editor.addMark(r);
    e.editor.choices().setChoosingFirstNumber(true);
    e.editor.select(b.id());
    EXPECT_TRUE(e.editor.choices().choosingFirstNumber());
    e.editor.select(r.id());
    EXPECT_FALSE(e.editor.choices().choosingFirstNumber());
}

TEST(MarkupEditor, ColourAndCoverChangeOnlyTheSelectedMarkThatCarriesThem)
{
    Editor e;
    const Mark a = arrow(MarkColor::orange);
    const Mark bl = blur(false);
    e.editor.addMark(a);
    e.editor.addMark(bl);

    e.editor.select(a.id());
    e.editor.setColor(MarkColor::green);
    EXPECT_EQ(e.doc().findMark(a.id())->color(), MarkColor::green);
    // Two marks added and one recoloured.
    EXPECT_EQ(e.steps(), 3);
    e.editor.setCover(true);
    EXPECT_TRUE(e.editor.choices().cover());
    EXPECT_EQ(e.steps(), 3) << "an arrow has no cover";
    EXPECT_EQ(e.doc().findMark(a.id())->color(), MarkColor::green);

    // Adopting the blur's flag also sets the choice back to false, so the setCover(true) below is
    // a real change to the mark and records the fourth step.
    e.editor.select(bl.id());
    EXPECT_FALSE(e.editor.choices().cover()) << "adopted from the blur";
    e.editor.setColor(MarkColor::red);
    EXPECT_EQ(e.editor.choices().color(), MarkColor::red);
    EXPECT_EQ(e.steps(), 3) << "a blur has no colour";
    e.editor.setCover(true);
    EXPECT_TRUE(e.doc().findMark(bl.id())->as<BlurShape>()->cover);
    EXPECT_EQ(e.steps(), 4);

    // Nothing selected: only the choice for new marks.
    e.editor.select(std::nullopt);
    e.editor.setColor(MarkColor::blue);
    e.editor.setCover(false);
    EXPECT_EQ(e.steps(), 4);
    EXPECT_EQ(e.editor.choices().color(), MarkColor::blue);
    EXPECT_FALSE(e.editor.choices().cover());
}

TEST(MarkupEditor, AddMoveAndRemoveMarksOneStepEach)
{
    Editor e;
    const Mark first = badge(QPointF(40, 40));
    const Mark second = badge(QPointF(90, 40));
    e.editor.addMark(first);
    e.editor.addMark(second);
    EXPECT_EQ(numbers(e.doc()), (QList<int>{1, 2}));
    EXPECT_EQ(e.steps(), 2);

    // Moved from the document's copy, not from the local one, because the document has given the
    // badge its number.
    const Mark moved = e.doc().findMark(first.id())->moved(QPointF(5, 0));
    e.editor.updateMark(moved);
    EXPECT_EQ(e.doc().findMark(first.id())->bounds(1).left(), moved.bounds(1).left());
    EXPECT_EQ(e.steps(), 3);
    e.editor.updateMark(moved);
    EXPECT_EQ(e.steps(), 3) << "putting a mark where it is records nothing";

    e.editor.select(first.id());
    e.editor.removeMark(first.id());
    EXPECT_FALSE(e.editor.choices().selection());
    EXPECT_FALSE(e.doc().findMark(first.id()));
    EXPECT_EQ(numbers(e.doc()), (QList<int>{1})) << "the rest renumbered";
    EXPECT_EQ(e.steps(), 4);

    // Removing another mark keeps the selection.
    e.editor.select(second.id());
    // This id went with the removal above, so there is nothing to remove and the count stays at 4.
    e.editor.removeMark(first.id());
    EXPECT_EQ(e.editor.choices().selection(), second.id());
    EXPECT_EQ(e.steps(), 4);
    EXPECT_EQ(e.s.beeper.beeps, 0);
}

TEST(MarkupEditor, ARefusedBadgeBeepsAndRecordsNothing)
{
    for (const int firstNumber : {1, 97}) {
        Editor e;
        e.editor.setFirstNumber(firstNumber);
        // The badges that fit up to the highest number, 99: from 1 there is room for 99, from 97
        // for three, namely 97, 98 and 99.
        const int room = MarkupDocument::highestNumber - firstNumber + 1;
        // Lays the badges out in rows of 30, 30 pixels apart: the last of 99 has i = 98, which is
        // column 8 of row 3, at (260, 110).
        for (int i = 0; i < room; ++i)
            e.editor.addMark(badge(QPointF(20 + i % 30 * 30, 20 + i / 30 * 30)));
        ASSERT_EQ(e.doc().numberMarkCount(), room);
        // A selection is made before the snapshot, so the checks below can show that a refused
        // badge leaves both the selection and the history alone.
        e.editor.select(e.doc().marks.first().id());
        const MarkupHistory before = e.editor.history();
        int historySignals = 0;
        QObject::connect(&e.editor, &MarkupEditor::historyChanged, [&] { ++historySignals; });

        e.editor.addMark(badge(QPointF(500, 500)));
        EXPECT_EQ(e.s.beeper.beeps, 1) << "first number " << firstNumber;
        EXPECT_EQ(e.editor.history(), before);
        EXPECT_EQ(historySignals, 0);
        EXPECT_EQ(e.editor.choices().selection(), e.doc().marks.first().id());

        // Other marks are still welcome.
        e.editor.addMark(arrow(MarkColor::blue));
        EXPECT_EQ(e.s.beeper.beeps, 1);
    }
}

TEST(MarkupEditor, UndoAndRedoWalkTheHistoryAndDropAVanishedSelection)
{
    Editor e;
    const Mark a = arrow(MarkColor::red);
    e.editor.addMark(a);
    e.editor.select(a.id());

    // Holds two answers: whether the signal came at all, and whether the mark was in the document
    // at that moment. A signal sent before the change would leave true here after the undo.
    std::optional<bool> seenSelected;
    QObject::connect(&e.editor, &MarkupEditor::historyChanged,
                     [&] { seenSelected = e.doc().findMark(a.id()).has_value(); });
    e.editor.undo();
    ASSERT_TRUE(seenSelected);
    EXPECT_FALSE(*seenSelected) << "the signal comes after the change";
    EXPECT_TRUE(e.doc().marks.isEmpty());
    EXPECT_FALSE(e.editor.choices().selection());

    e.editor.redo();
    EXPECT_TRUE(e.doc().findMark(a.id()));
    EXPECT_FALSE(e.editor.choices().selection()) << "redo does not bring the selection back";

    // With nothing to redo the observers still hear of it and nothing else changes.
    e.editor.select(a.id());
    const MarkupHistory before = e.editor.history();
    // Emptied so that a value afterwards can only come from the redo that has nothing to do.
    seenSelected.reset();
    e.editor.redo();
    EXPECT_TRUE(seenSelected);
    EXPECT_EQ(e.editor.history(), before);
    EXPECT_EQ(e.editor.choices().selection(), a.id());
}

TEST(MarkupEditor, NumberingContinuesOnlyFromATrailYoungerThanADay)
{
    // The trail ends at 7, so 8 means the numbering was continued and 1 that it was not. An age of
    // exactly 86,400 seconds is already too old, and a trail dated ahead of the clock is not used
    // either.
    struct Case {
        const char* name;
        std::optional<qint64> age; // seconds; none: no trail
        int firstNumber;
    } cases[] = {
        {"no trail", std::nullopt, 1}, {"an hour old", 3600, 8},    {"a second short of a day", 86'399, 8},
        {"a day old", 86'400, 1},      {"from the future", -60, 1},
    };
    for (const Case& c : cases) {
        // The trail is needed before the editor and its own clock exist, so a second clock dates
        // it. The ages hold to the second only because a new FakeClock starts at the same time as
        // the other.
        fakes::FakeClock clock;
        std::optional<capture::NumberTrail> trail;
        if (c.age)
            trail = trailAged(clock, *c.age);
        Editor e(trail);
        // Opened so the test can see continueNumbering close the choice even when there is nothing
        // to continue from.
        e.editor.choices().setChoosingFirstNumber(true);
        EXPECT_EQ(e.editor.continuationOffer(e.s.clock.now()).has_value(), c.firstNumber != 1) << c.name;
        e.editor.continueNumbering();
        EXPECT_EQ(e.doc().firstNumber, c.firstNumber) << c.name;
        EXPECT_FALSE(e.editor.choices().choosingFirstNumber()) << c.name;
        EXPECT_EQ(e.steps(), c.firstNumber == 1 ? 0 : 1) << c.name;
    }
}

TEST(MarkupEditor, TheTrailAgesOutOnTheClockThatCountsSleep)
{
    for (const bool asleep : {false, true}) {
        fakes::FakeClock clock;
        // Ten seconds short of a day: after 9 seconds the trail still holds, and the tenth ends
        // it, whether it passes awake or asleep. A wait that stood still during sleep would keep
        // the trail in the second round.
        Editor e(trailAged(clock, 86'400 - 10));
        int signals = 0;
        QObject::connect(&e.editor.facts(), &CaptureFacts::trailChanged, [&] { ++signals; });
        e.s.clock.advance(9s);
        EXPECT_TRUE(e.editor.facts().trail());
        EXPECT_TRUE(e.editor.continuationOffer(e.s.clock.now()));
        if (asleep)
            e.s.clock.suspend(1s);
        else
            e.s.clock.advance(1s);
        EXPECT_FALSE(e.editor.facts().trail()) << (asleep ? "asleep" : "awake");
        EXPECT_FALSE(e.editor.continuationOffer(e.s.clock.now()));
        EXPECT_EQ(signals, 1);
    }

    // A closed window leaves no wait behind.
    Platform s;
    // The platform is declared first and outlives the editor, so its clock can still be asked for
    // pending timers after the editor is gone.
    auto editor = std::make_unique<MarkupEditor>(s.services(), whiteFrame(), trailAged(s.clock, 60));
    EXPECT_EQ(s.clock.pendingTimers(), 1);
    editor.reset();
    EXPECT_EQ(s.clock.pendingTimers(), 0);
    // Runs past the moment the trail would have aged out; a timer left behind would now call into
    // a destroyed editor.
    s.clock.advance(std::chrono::hours(24));
}

TEST(MarkupEditor, AHeldStepperIsOneUndoStep)
{
    Editor e;
    e.editor.setFirstNumber(5);
    // The press starts from the history as it is now and is handed to each step, which lets the
    // four steps from 5 to 9 share one entry. With the entry for setting 5 that makes two, and a
    // single undo goes back to 5 and not to 8.
    NumberStepPress press;
    press.begin(e.editor.history());
    for (int i = 0; i < 4; ++i)
        e.editor.stepFirstNumber(+1, press);
    press.end();
    EXPECT_EQ(e.doc().firstNumber, 9);
    EXPECT_EQ(e.steps(), 2);
    e.editor.undo();
    EXPECT_EQ(e.doc().firstNumber, 5);
}

TEST(MarkupEditor, TheFirstSwitchOnEverOpensTheBackdropPanel)
{
    Editor e;
    e.editor.backdrop().toggleBackdrop();
    EXPECT_TRUE(e.doc().backdropOn);
    EXPECT_TRUE(e.editor.choices().showingBackdrop());
    EXPECT_EQ(e.s.defaults.boolValue(platform::stored::markupBackdropIntroduced.name), true);

    // Closed by hand, so that a panel opening again at the second switch-on would show.
    e.editor.choices().setShowingBackdrop(false);
    e.editor.backdrop().toggleBackdrop();
    EXPECT_FALSE(e.doc().backdropOn);
    e.editor.backdrop().toggleBackdrop();
    EXPECT_TRUE(e.doc().backdropOn);
    EXPECT_FALSE(e.editor.choices().showingBackdrop()) << "only the first time";
    EXPECT_EQ(e.steps(), 3);

    // Another window after the introduction.
    MarkupEditor later(e.s.services(), whiteFrame(), std::nullopt);
    // Shares the first editor's stored settings, and so finds the introduction already noted
    // there.
    later.backdrop().toggleBackdrop();
    EXPECT_TRUE(later.document().backdropOn);
    EXPECT_FALSE(later.choices().showingBackdrop());
}

TEST(MarkupEditor, BackdropSettingsAreStoredAsTheyChangeAndFollowUndo)
{
    Editor e;
    const Backdrop initial = e.doc().backdrop;

    // A slider dragged through many values: one step, stored at every value.
    const QUuid drag = QUuid::createUuid();
    // Edits made while the same sliding id is set fold into one step. Clearing it below ends the
    // drag.
    e.editor.choices().setSliding(drag);
    // Eight values, 0.13 to 0.20. The bound lies slightly above 0.2 because repeated additions of
    // 0.01 gather rounding errors that could otherwise cut off the last one.
    for (double m = 0.13; m <= 0.2001; m += 0.01) {
        e.editor.backdrop().editBackdrop(backdropWrites::margin(m));
        EXPECT_DOUBLE_EQ(loadBackdrop(e.s.defaults).margin, m);
    }
    e.editor.choices().setSliding(std::nullopt);
    EXPECT_EQ(e.steps(), 1);
    EXPECT_TRUE(e.doc().backdropOn) << "a new setting switches the backdrop on";

    // One undo takes back the whole drag, including the switching on that came with it, and writes
    // the earlier settings to the store again, so that the next document starts from what is shown
    // here.
    e.editor.undo();
    EXPECT_EQ(e.doc().backdrop, initial);
    EXPECT_EQ(loadBackdrop(e.s.defaults), initial);
    EXPECT_FALSE(e.doc().backdropOn);
    e.editor.redo();
    EXPECT_DOUBLE_EQ(loadBackdrop(e.s.defaults).margin, e.doc().backdrop.margin);

    // Dragged away and back while the backdrop is off: it stays off and nothing is recorded.
    Editor back;
    const int writes = back.s.defaults.writes;
    back.editor.choices().setSliding(QUuid::createUuid());
    back.editor.backdrop().editBackdrop(backdropWrites::corners(20));
    back.editor.backdrop().editBackdrop(backdropWrites::corners(initial.corners));
    back.editor.choices().setSliding(std::nullopt);
    EXPECT_FALSE(back.doc().backdropOn);
    EXPECT_EQ(back.steps(), 0);
    EXPECT_EQ(loadBackdrop(back.s.defaults), initial);
    // One write for the value dragged to and one for the value dragged back to: storing follows
    // each change even when no step remains.
    EXPECT_EQ(back.s.defaults.writes, writes + 2);

    // One visit of the colour panel: one step for the custom look and every colour.
    Editor colours;
    // The same id goes to the custom look and to the three colours; it is what joins these
    // separate calls into one step.
    const QUuid visit = QUuid::createUuid();
    colours.editor.backdrop().useCustomLook(visit);
    for (quint32 rgb : {0x112233u, 0x445566u, 0x778899u})
        colours.editor.backdrop().editBackdrop(backdropWrites::customColor(rgb), visit);
    EXPECT_EQ(colours.steps(), 1);
    EXPECT_EQ(loadBackdrop(colours.s.defaults).look, BackdropLook::custom);
    EXPECT_EQ(loadBackdrop(colours.s.defaults).custom, 0x778899u);

    // Marks do not touch the stored settings.
    const int before = colours.s.defaults.writes;
    colours.editor.addMark(arrow(MarkColor::red));
    colours.editor.undo();
    EXPECT_EQ(colours.s.defaults.writes, before);
}

TEST(MarkupEditor, TheStoredBackdropIsWhereANewDocumentStarts)
{
    Platform s;
    Backdrop stored;
    stored.look = BackdropLook::pine;
    stored.margin = 0.3;
    // Stored before the editor is built, because a new document takes its backdrop from the store
    // when it is created. Only the settings carry over: the backdrop itself starts switched off.
    ASSERT_TRUE(storeBackdrop(s.defaults, stored));
    MarkupEditor editor(s.services(), whiteFrame(QSize(3200, 1000)), std::nullopt);
    EXPECT_EQ(editor.document().backdrop, stored);
    EXPECT_FALSE(editor.document().backdropOn);
    EXPECT_EQ(editor.document().size, QSizeF(3200, 1000));
    EXPECT_DOUBLE_EQ(editor.document().unit, 2) << "the longer side over 1600";
    EXPECT_EQ(editor.choices().tool(), MarkTool::number);
    EXPECT_EQ(editor.choices().color(), MarkColor::orange);
}

TEST(MarkupEditor, RecognisedLinesArriveOnceAndAreDroppedWithTheEditor)
{
    Platform s;
    s.textLines.setLines({QRect(10, 20, 300, 18)});
    capture::CapturedFrame f = whiteFrame(QSize(640, 400));
    f.scale = 2;
    MarkupEditor editor(s.services(), f, std::nullopt);
    // The lines are looked for on another thread and no events have been processed yet, so the
    // list is still empty and the connection below is made in time.
    EXPECT_TRUE(editor.facts().textLines().isEmpty());
    int signals = 0;
    QObject::connect(&editor.facts(), &CaptureFacts::textLinesChanged, [&] { ++signals; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return signals > 0; }));
    // The lines stay in picture pixels: at scale 2 the rectangle arrives with the same numbers the
    // recogniser gave.
    EXPECT_EQ(editor.facts().textLines(), (QList<QRectF>{QRectF(10, 20, 300, 18)}));
    EXPECT_EQ(s.textLines.lastSize, QSize(640, 400));
    EXPECT_EQ(s.textLines.lastScale, 2);
    EXPECT_TRUE(s.textLines.calledOffMain);

    // Closed before the lines are found: the answer finds nothing to land on.
    auto gone = std::make_unique<MarkupEditor>(s.services(), f, std::nullopt);
    gone.reset();
    // The search runs although its editor is gone. Waiting for the second call and then processing
    // events gives a late answer the chance to arrive, and the count of 1 shows that the first
    // editor did not receive it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.textLines.calls == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(signals, 1);
}

TEST(MarkupEditor, EdgeBrightnessReadsTheShownAreaOncePerCrop)
{
    capture::CapturedFrame f = whiteFrame(QSize(400, 300));
    f.image.fill(Qt::black);
    // The painter is a temporary and ends with this statement, so it no longer holds the image
    // when the frame is passed on. The left half stays black and the right half is white.
    QPainter(&f.image).fillRect(QRect(200, 0, 200, 300), Qt::white);
    Editor e(std::nullopt, f);
    const auto whole = e.editor.backdrop().edgeBrightness();
    ASSERT_TRUE(whole);
    EXPECT_GT(*whole, 0.2);
    EXPECT_LT(*whole, 0.8);

    // Starts at x = 220 and so lies wholly in the white half; the crop after it ends at x = 120,
    // wholly in the black one. A brightness kept from the earlier crop would fail one of the two
    // checks.
    e.editor.setCrop(QRectF(220, 20, 100, 100));
    ASSERT_TRUE(e.editor.backdrop().edgeBrightness());
    EXPECT_GT(*e.editor.backdrop().edgeBrightness(), 0.95);
    e.editor.setCrop(QRectF(20, 20, 100, 100));
    ASSERT_TRUE(e.editor.backdrop().edgeBrightness());
    EXPECT_LT(*e.editor.backdrop().edgeBrightness(), 0.05);
    e.editor.setCrop(std::nullopt);
    EXPECT_EQ(e.editor.backdrop().edgeBrightness(), whole);
}

TEST(MarkupEditor, TheWindowsOwnCornersLastUntilItIsCropped)
{
    capture::CapturedFrame window = whiteFrame(QSize(200, 120), capture::CaptureSource::Kind::window);
    // Three half-transparent pixels along the diagonal mark a rounded corner. A circle of radius r
    // leaves r × (1 − 1/√2), about 0.293 r, free along each axis there, so 3 pixels give 3 / 0.293
    // = 10.24.
    for (int i = 0; i < 3; ++i)
        window.image.setPixelColor(i, i, QColor(255, 255, 255, 127));
    Editor e(std::nullopt, window);
    ASSERT_TRUE(e.editor.facts().windowCorner());
    EXPECT_NEAR(*e.editor.facts().windowCorner(), 10.24, 0.01);
    EXPECT_EQ(e.editor.backdrop().cornerRadius(), e.editor.facts().windowCorner());
    // The crop still contains the top-left corner, yet the window's radius no longer applies:
    // having a crop decides it, not where the crop lies.
    e.editor.setCrop(QRectF(0, 0, 100, 100));
    EXPECT_FALSE(e.editor.backdrop().cornerRadius());
    e.editor.setCrop(std::nullopt);
    EXPECT_EQ(e.editor.backdrop().cornerRadius(), e.editor.facts().windowCorner());

    // The same picture from a display has no corners of its own.
    window.source.kind = capture::CaptureSource::Kind::display;
    Editor display(std::nullopt, window);
    EXPECT_FALSE(display.editor.facts().windowCorner());
    EXPECT_FALSE(display.editor.backdrop().cornerRadius());
}

TEST(MarkupEditor, OutputSizeIsTheCropOrItsBackdropCanvas)
{
    Editor e(std::nullopt, whiteFrame(QSize(2000, 1000)));
    EXPECT_EQ(e.editor.backdrop().outputSize(), QSizeF(2000, 1000));
    e.editor.setCrop(QRectF(100, 100, 800, 600));
    EXPECT_EQ(e.editor.backdrop().outputSize(), QSizeF(800, 600));
    e.editor.backdrop().toggleBackdrop();
    // The layout is worked out from the size of the crop, not of the whole picture, and its canvas
    // adds the margin around it.
    const QSizeF canvas = e.doc().backdrop.layout(QSizeF(800, 600)).canvas;
    EXPECT_GT(canvas.width(), 800);
    EXPECT_EQ(e.editor.backdrop().outputSize(), canvas);
}

} // namespace
