/*
 * Checks how the picker answers keys, Space presses and releases, preview changes and row choices.
 * One table-driven test puts the list in a named state, snapshots it, sends one key and compares a
 * second snapshot with the first, so a side effect the table does not name fails too. The tests
 * after it play sequences that need more than one event. They share the fixture's in-memory
 * engine, whose captures can be held back and released, and they call followPreview by hand after
 * settle, because the fixture connects nothing that would call it.
 */
#include "PickerFixture.h"

namespace {

using namespace pickertest;
namespace keys = picker::keys;

// The state the list is in when the key arrives.
enum class Before {
    // The base state, with the terminal selected and its frame ready; arrange has no case for it,
    // so it takes both default branches.
    ready,
    catalogueFailed,
    committing,
    peekOpen,
    composing,
    typed,
    // The same text as in typed, but a row has been chosen since, which is what turns Space from a
    // typed character into a peek.
    typedWhileBrowsing,
    noSelection,
    previewLoading,
    previewFailed
};
// What the key did.
enum class Effect {
    // Says nothing about whether the key was consumed. With consumed true the key was swallowed,
    // with false it was left to the search field.
    nothing,
    sessionClosed,
    peekClosed,
    panelCaptured,
    markupCommitted,
    committed,
    movedDown,
    movedUp,
    peekOpened,
    // Space was accepted before there was a frame to show, so the peek is owed but not yet open.
    peekPending
};

// One row of the table. The fields are filled by position, and what is printed with a failing
// check, so it has to identify the row by itself.
struct KeyCase {
    const char* what;
    Before state;
    PickerKey key;
    bool consumed;
    Effect effect;
};

constexpr auto ctrl = Qt::ControlModifier;

// Joins the session fixture with the table parameter, so that a row gets its own fresh session,
// engine and recorded peek.
class KeyTableTest : public PickerModelTest, public testing::WithParamInterface<KeyCase> {
protected:
    // Brings the list into the given state. The first switch handles states that must be prepared
    // before a preview is ready and returns early; the others share an opened list with a ready
    // frame, and the second switch builds on that. An ASSERT in here leaves only this method, so
    // the caller has to look for a fatal failure itself.
    void arrange(Before before)
    {
        switch (before) {
        case Before::catalogueFailed:
            // The error has to be in place before the list is opened, since opening is what asks
            // the engine for the sources.
            engine.listError = capture::CaptureError(capture::CaptureFailure::missingSource);
            openListed();
            ASSERT_TRUE(session->catalogueError());
            return;
        case Before::noSelection:
            openListed();
            session->select(std::nullopt);
            return;
        case Before::previewLoading:
            openListed();
            // Held after the listing but before the selection, so the list is filled while the
            // preview's capture stays unanswered and the state remains Loading.
            engine.holdCaptures = true;
            selectAndPreview(terminal);
            ASSERT_TRUE(session->preview().is<Preview::Loading>());
            return;
        case Before::previewFailed:
            // Errors are looked up by source id, and openWithPreview selects the terminal, so the
            // entry must carry that id and exist before the call.
            engine.captureErrors.emplace(terminal.id, capture::CaptureFailure::emptyFrame);
            openWithPreview();
            ASSERT_TRUE(session->preview().is<Preview::Failed>());
            return;
        default: break;
        }
        openWithPreview();
        ASSERT_TRUE(session->preview().is<Preview::Frame>());
        switch (before) {
        case Before::committing:
            // Captures are held before accepting, so that the commit cannot finish while the key
            // under test is being handled.
            engine.holdCaptures = true;
            session->accept(false);
            ASSERT_TRUE(delivery->commit());
            break;
        case Before::peekOpen:
            // The peek is opened with a real Space press instead of by setting peek.open, so the
            // behaviour's own state agrees with the recorded peek.
            ASSERT_TRUE(behavior->keyDown(key(keys::space)));
            ASSERT_TRUE(peek.open);
            break;
        // Answers the markedText hook: the input method has unfinished text in the field.
        case Before::composing: marked = true; break;
        // This is what the searchText hook returns. The session's query is untouched, so the list
        // is not filtered and the expected neighbours stay the same.
        case Before::typed: typed = QStringLiteral("ed"); break;
        case Before::typedWhileBrowsing:
            typed = QStringLiteral("ed");
            // A hover over a one-row list holding the terminal. It was already selected, so the
            // selection stays put and only browsing is switched on.
            behavior->chooseRow({{terminal}}, 0, false, false);
            ASSERT_TRUE(behavior->keyboard().browsing);
            break;
        default: break;
        }
    }

    // A snapshot of plain values, copied out so that it still describes the earlier state after
    // the key has changed the session. Optionals are reduced to a flag or, for the selection, to
    // an id that is empty when nothing is selected.
    struct Seen {
        bool open;
        bool peekOpen;
        bool pending;
        int panels;
        bool committed;
        bool markup;
        QString selected;
        size_t markedUp;
    };
    Seen seen() const
    {
        // Filled by position in the order of the fields. Several neighbours are bool, so a swapped
        // pair would compile and compare the wrong things.
        return {session->isOpen(),
                peek.open,
                behavior->peekPending(),
                panelCaptures,
                delivery->commit().has_value(),
                session->markup(),
                session->selected() ? session->selected()->id : QString(),
                markedUp.size()};
    }
};

// Starts from what was seen before the key, applies just the change the effect names, and compares
// the result with what is seen afterwards. For movedDown only selected becomes the editor's id; a
// peek that opened along the way would fail the peekOpen check.
TEST_P(KeyTableTest, DecidesByTheFirstRuleThatApplies)
{
    const KeyCase& c = GetParam();
    arrange(c.state);
    // A failed ASSERT in arrange does not stop this method. Without this check the key would be
    // tested in a state that was never reached.
    if (HasFatalFailure())
        return;
    const Seen earlier = seen();
    EXPECT_EQ(behavior->keyDown(c.key), c.consumed) << c.what;
    const Seen after = seen();

    Seen expected = earlier;
    switch (c.effect) {
    case Effect::nothing: break;
    // Closing also drops a commit in progress: Escape in the committing state starts with
    // committed true and must end with it false.
    case Effect::sessionClosed:
        expected.open = false;
        expected.selected.clear();
        expected.committed = false;
        expected.peekOpen = false;
        break;
    // The session's fields keep their earlier values, which is how the table proves that Escape
    // took away the peek and not the list.
    case Effect::peekClosed:
        expected.peekOpen = false;
        expected.pending = false;
        break;
    case Effect::panelCaptured: ++expected.panels; break;
    case Effect::markupCommitted:
        // The ready frame goes to the markup editor at once, and the session closes.
        ++expected.markedUp;
        expected.open = false;
        expected.selected.clear();
        // Copied from the result, which leaves the markup flag of a closed session out of the
        // comparison. The frame handed over is checked through markedUp instead.
        expected.markup = after.markup;
        break;
    case Effect::committed: expected.committed = true; break;
    // The terminal is selected beforehand and the editor is the next source, so one step down
    // lands here.
    case Effect::movedDown: expected.selected = editor.id; break;
    // Used with no selection, where Up wraps to the end of the list; displays come after the
    // windows, so the last source is the display.
    case Effect::movedUp: expected.selected = display.id; break;
    case Effect::peekOpened: expected.peekOpen = true; break;
    case Effect::peekPending: expected.pending = true; break;
    }
    if (c.effect == Effect::sessionClosed)
        expected.peekOpen = after.peekOpen; // closing the session leaves the peek to the picker's dismiss
    EXPECT_EQ(after.open, expected.open) << c.what;
    EXPECT_EQ(after.peekOpen, expected.peekOpen) << c.what;
    EXPECT_EQ(after.pending, expected.pending) << c.what;
    EXPECT_EQ(after.panels, expected.panels) << c.what;
    EXPECT_EQ(after.committed, expected.committed) << c.what;
    EXPECT_EQ(after.markup, expected.markup) << c.what;
    EXPECT_EQ(after.selected, expected.selected) << c.what;
    EXPECT_EQ(after.markedUp, expected.markedUp) << c.what;
}

// The rows pin down which rule wins when several could apply. Escape closes an open peek before
// the session, and still closes the session while composing. A capture in preparation swallows
// even a plain letter, while composing leaves Down, Ctrl+S and Ctrl+Return to the input method.
// Repeats of Down move on, but repeats of Return, Space and Ctrl+S are consumed without acting, so
// a held key cannot capture twice. The third argument of key() marks a repeat, and the keypad
// modifier must not stop Enter from matching.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTableTest,
    testing::Values(
        KeyCase{"a failed catalogue leaves Return to the field", Before::catalogueFailed, key(keys::returnKey), false,
                Effect::nothing},
        KeyCase{"a failed catalogue leaves Down to the field", Before::catalogueFailed, key(keys::down), false,
                Effect::nothing},
        KeyCase{"a failed catalogue still closes on Escape", Before::catalogueFailed, key(keys::escape), true,
                Effect::sessionClosed},
        KeyCase{"Escape with the peek open closes only the peek", Before::peekOpen, key(keys::escape), true,
                Effect::peekClosed},
        KeyCase{"Escape while the preview loads closes the session", Before::previewLoading, key(keys::escape), true,
                Effect::sessionClosed},
        KeyCase{"Escape closes the session", Before::ready, key(keys::escape), true, Effect::sessionClosed},
        KeyCase{"Escape with modifiers closes too", Before::ready, key(keys::escape, Qt::ShiftModifier | ctrl), true,
                Effect::sessionClosed},
        KeyCase{"Escape while composing closes too", Before::composing, key(keys::escape), true, Effect::sessionClosed},
        KeyCase{"Escape while a capture is prepared cancels it", Before::committing, key(keys::escape), true,
                Effect::sessionClosed},
        KeyCase{"Return while a capture is prepared is swallowed", Before::committing, key(keys::returnKey), true,
                Effect::nothing},
        KeyCase{"Down while a capture is prepared is swallowed", Before::committing, key(keys::down), true,
                Effect::nothing},
        KeyCase{"Space while a capture is prepared is swallowed", Before::committing, key(keys::space), true,
                Effect::nothing},
        KeyCase{"Ctrl+S while a capture is prepared is swallowed", Before::committing, key(keys::s, ctrl), true,
                Effect::nothing},
        KeyCase{"a letter while a capture is prepared is swallowed", Before::committing, key(0), true, Effect::nothing},
        KeyCase{"Ctrl+S captures the panel", Before::ready, key(keys::s, ctrl), true, Effect::panelCaptured},
        KeyCase{"a repeated Ctrl+S is consumed without a capture", Before::ready, key(keys::s, ctrl, true), true,
                Effect::nothing},
        KeyCase{"Ctrl+S while composing goes to the input method", Before::composing, key(keys::s, ctrl), false,
                Effect::nothing},
        KeyCase{"Ctrl+Shift+S is not consumed", Before::ready, key(keys::s, ctrl | Qt::ShiftModifier), false,
                Effect::nothing},
        KeyCase{"S alone is typed", Before::ready, key(keys::s), false, Effect::nothing},
        KeyCase{"Ctrl+Return opens the markup editor", Before::ready, key(keys::returnKey, ctrl), true,
                Effect::markupCommitted},
        KeyCase{"Ctrl+keypad Enter opens the markup editor", Before::ready,
                key(keys::keypadEnter, ctrl | Qt::KeypadModifier), true, Effect::markupCommitted},
        KeyCase{"a repeated Ctrl+Return is consumed once", Before::ready, key(keys::returnKey, ctrl, true), true,
                Effect::nothing},
        KeyCase{"Ctrl+Return while composing goes to the input method", Before::composing, key(keys::returnKey, ctrl),
                false, Effect::nothing},
        KeyCase{"Shift+Return is not consumed", Before::ready, key(keys::returnKey, Qt::ShiftModifier), false,
                Effect::nothing},
        KeyCase{"Alt+Return is not consumed", Before::ready, key(keys::returnKey, Qt::AltModifier), false,
                Effect::nothing},
        KeyCase{"Super+Return is not consumed", Before::ready, key(keys::returnKey, Qt::MetaModifier), false,
                Effect::nothing},
        KeyCase{"Down while composing goes to the input method", Before::composing, key(keys::down), false,
                Effect::nothing},
        KeyCase{"Down moves the selection", Before::ready, key(keys::down), true, Effect::movedDown},
        KeyCase{"a repeated Down moves again", Before::ready, key(keys::down, {}, true), true, Effect::movedDown},
        KeyCase{"Up from the first source stays there", Before::ready, key(keys::up), true, Effect::nothing},
        KeyCase{"Up with no selection goes to the last source", Before::noSelection, key(keys::up), true,
                Effect::movedUp},
        KeyCase{"Return captures", Before::ready, key(keys::returnKey), true, Effect::committed},
        KeyCase{"keypad Enter captures", Before::ready, key(keys::keypadEnter, Qt::KeypadModifier), true,
                Effect::committed},
        KeyCase{"a repeated Return is swallowed", Before::ready, key(keys::returnKey, {}, true), true, Effect::nothing},
        KeyCase{"Space without a selection is typed", Before::noSelection, key(keys::space), false, Effect::nothing},
        KeyCase{"Space after typed text is typed", Before::typed, key(keys::space), false, Effect::nothing},
        KeyCase{"Space after typed text while browsing peeks", Before::typedWhileBrowsing, key(keys::space), true,
                Effect::peekOpened},
        KeyCase{"a repeated Space is swallowed", Before::ready, key(keys::space, {}, true), true, Effect::nothing},
        KeyCase{"Space with the peek open closes it", Before::peekOpen, key(keys::space), true, Effect::peekClosed},
        KeyCase{"Space with a ready preview opens the peek", Before::ready, key(keys::space), true, Effect::peekOpened},
        KeyCase{"Space with a loading preview waits for it", Before::previewLoading, key(keys::space), true,
                Effect::peekPending},
        KeyCase{"Space with a failed preview is swallowed", Before::previewFailed, key(keys::space), true,
                Effect::nothing},
        KeyCase{"a key without a model code is left to the field",
                Before::ready,
                {std::nullopt, {}, false},
                false,
                Effect::nothing},
        KeyCase{"any other key is typed", Before::ready, key(0), false, Effect::nothing}));

// The pending state comes from a Space press, so this case is written out.
TEST_F(PickerModelTest, EscapeWithAPendingPeekCancelsOnlyThePeek)
{
    openListed();
    // Holding starts after the list has opened, so only the preview is kept waiting and Space
    // finds it loading.
    engine.holdCaptures = true;
    selectAndPreview(terminal);
    ASSERT_TRUE(behavior->keyDown(key(keys::space)));
    ASSERT_TRUE(behavior->peekPending());
    EXPECT_TRUE(behavior->keyDown(key(keys::escape)));
    EXPECT_FALSE(behavior->peekPending());
    EXPECT_TRUE(session->isOpen());
    // With the pending peek gone, the same key now reaches the session and closes it.
    EXPECT_TRUE(behavior->keyDown(key(keys::escape)));
    EXPECT_FALSE(session->isOpen());
}

// Space opens on the press, and the release decides whether it stays: 1000 to 1200 is 200 ms and
// counts as a tap, 3000 to 3400 is 400 ms and counts as a hold.
TEST_F(PickerModelTest, TappingSpaceLeavesThePeekOpenAndHoldingItClosesOnRelease)
{
    openWithPreview();
    ASSERT_TRUE(behavior->keyDown(spaceAt(1000)));
    behavior->keyUp(spaceAt(1200));
    EXPECT_TRUE(peek.open) << "a tap toggles";
    // The release has ended the hold, so no start time may linger for a later release to be
    // measured against.
    EXPECT_FALSE(behavior->peekHeldSince());

    // An open peek closes on the press itself; no release is needed.
    ASSERT_TRUE(behavior->keyDown(spaceAt(2000)));
    EXPECT_FALSE(peek.open) << "the second tap closes";

    ASSERT_TRUE(behavior->keyDown(spaceAt(3000)));
    // A held key can arrive as pairs of repeated release and press. If this pair counted, the
    // press would toggle the peek, or restart the timing at 3300 and make the release at 3400 look
    // like a tap of 100 ms.
    behavior->keyUp(spaceAt(3300, true)); // X's repeat release while still held
    behavior->keyDown(spaceAt(3300, true));
    EXPECT_TRUE(peek.open) << "repeats neither close nor restart the hold";
    behavior->keyUp(spaceAt(3400));
    EXPECT_FALSE(peek.open) << "held 0.4 s: released closes";
    // Closing by releasing the key is animated, unlike the close after a catalogue failure further
    // down.
    EXPECT_EQ(peek.hides.back(), true);
}

// The hold is the time between the two events, whatever the main thread's clock did meanwhile.
TEST_F(PickerModelTest, ATapOrAHoldIsTimedByTheKeyEventsOwnTimes)
{
    struct Case {
        const char* name;
        // Unsigned 32-bit event times in milliseconds, which start again from zero when they run
        // out; released may therefore be smaller than pressed.
        quint32 pressed, released;
        std::chrono::milliseconds stall; // how long the program was busy between the two
        bool staysOpen;
    };
    // The difference is taken modulo 2^32. From 0xFFFFFFF0 to 0x40 is 0x50, or 80 ms, a tap; from
    // 0xFFFFFF00 to 0x100 is 0x200, or 512 ms, a hold. A release at exactly the threshold still
    // counts as a tap. In the first case the clock moves 900 ms but the events lie 100 ms apart,
    // and the events decide.
    const Case cases[] = {
        {"a tap handled late", 1000, 1100, 900ms, true},
        {"a hold handled at once", 1000, 1400, 0ms, false},
        {"released at exactly the threshold", 1000, 1000 + PickerBehavior::holdThresholdMs, 0ms, true},
        {"a tap across the server time's wrap", 0xFFFFFFF0u, 0x40u, 0ms, true},
        {"a hold across the server time's wrap", 0xFFFFFF00u, 0x100u, 0ms, false},
    };
    openWithPreview();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(behavior->keyDown(spaceAt(c.pressed)));
        ASSERT_TRUE(peek.open);
        // Moves the program's clock between the two events, which must have no influence on the
        // outcome.
        clock.advance(c.stall);
        behavior->keyUp(spaceAt(c.released));
        EXPECT_EQ(peek.open, c.staysOpen);
        // Taps leave the peek open, and the next case's press would then close it, so the peek is
        // put back to closed each time round.
        behavior->closePeek();
    }
}

TEST_F(PickerModelTest, APendingPeekOpensWhenTheFrameArrivesUnlessSpaceWasHeldAndReleased)
{
    openListed();
    engine.holdCaptures = true;
    selectAndPreview(terminal);
    // The frame is still held back, so this press can only make the peek pending. The release 100
    // ms later is a tap and leaves it so.
    ASSERT_TRUE(behavior->keyDown(spaceAt(100)));
    behavior->keyUp(spaceAt(200)); // a tap: stays pending
    EXPECT_TRUE(behavior->peekPending());
    // Releasing answers the held capture, settle lets the session take the frame in, and
    // followPreview then shows it. Called earlier, followPreview would still find the preview
    // loading.
    engine.release(Call::capture);
    settle();
    behavior->followPreview();
    EXPECT_TRUE(peek.open);
    EXPECT_FALSE(behavior->peekPending());

    // Held through the loading and released: the pending peek is dropped.
    behavior->closePeek();
    // Captures are still held: the release above let the waiting one go without switching holding
    // off, so this preview loads again.
    selectAndPreview(editor);
    ASSERT_TRUE(session->preview().is<Preview::Loading>());
    ASSERT_TRUE(behavior->keyDown(spaceAt(1000)));
    // 500 ms is a hold, and letting go means the user no longer wants the peek, even though it
    // never opened.
    behavior->keyUp(spaceAt(1500));
    EXPECT_FALSE(behavior->peekPending());
    engine.release(Call::capture);
    settle();
    // The frame has arrived, but with nothing pending it must not open a peek by itself.
    behavior->followPreview();
    EXPECT_FALSE(peek.open);
}

TEST_F(PickerModelTest, APendingPeekWithoutAScreenStaysPending)
{
    openListed();
    engine.holdCaptures = true;
    selectAndPreview(terminal);
    ASSERT_TRUE(behavior->keyDown(key(keys::space)));
    // Makes the fixture's showPeek hook return false, which tells the behaviour that the frame
    // could not be shown.
    peek.haveScreen = false;
    engine.release(Call::capture);
    settle();
    behavior->followPreview();
    EXPECT_FALSE(peek.open);
    // The request survives the refusal, so a later followPreview can try again.
    EXPECT_TRUE(behavior->peekPending());
}

TEST_F(PickerModelTest, TheOpenPeekFollowsNewFramesAndClosesOnAFailedOne)
{
    openWithPreview();
    ASSERT_TRUE(behavior->keyDown(key(keys::space)));
    // This capture is not held, so the editor's frame is ready when followPreview runs.
    selectAndPreview(editor);
    behavior->followPreview();
    // The first showing came from Space and the second from followPreview; the peek was not closed
    // in between.
    EXPECT_EQ(peek.shown, 2) << "the new selection's frame is shown in the open peek";

    engine.captureErrors.emplace(browser.id, capture::CaptureFailure::emptyFrame);
    selectAndPreview(browser);
    behavior->followPreview();
    EXPECT_FALSE(peek.open);
    EXPECT_EQ(peek.hides.back(), true) << "a failed preview closes it with animation";
}

TEST_F(PickerModelTest, ACatalogueFailureClosesThePeekAtOnce)
{
    openWithPreview();
    ASSERT_TRUE(behavior->keyDown(key(keys::space)));
    engine.listError = capture::CaptureError(capture::CaptureFailure::missingSource);
    // The list is already open, so the error set above only takes effect when the catalogue is
    // asked for again.
    session->refreshCatalogue(capture::CatalogueReason::retry);
    settle();
    ASSERT_TRUE(session->catalogueError());
    behavior->followPreview();
    EXPECT_FALSE(peek.open);
    // False means hidden without animation, where a single failed preview closes the peek with
    // one.
    EXPECT_EQ(peek.hides.back(), false);
}

TEST_F(PickerModelTest, BrowsingEndsWithAnEditAndAClickIntoTheField)
{
    openWithPreview();
    // There must be text in the field, since with an empty one Space would peek whether browsing
    // or not and the test would prove nothing.
    typed = QStringLiteral("e");
    behavior->keyDown(key(keys::down));
    EXPECT_TRUE(behavior->keyboard().browsing);
    EXPECT_TRUE(behavior->keyDown(key(keys::space))) << "browsing: Space peeks";
    // One edit has three results: browsing ends, the peek closes and the text reaches the session
    // as its query.
    behavior->searchChanged(QStringLiteral("ed"));
    EXPECT_FALSE(behavior->keyboard().browsing);
    EXPECT_FALSE(peek.open) << "an edit closes the peek";
    EXPECT_EQ(session->query(), QStringLiteral("ed"));
    // The hook reads this field and not the session's query, so the text has to be set here as
    // well.
    typed = QStringLiteral("ed");
    EXPECT_FALSE(behavior->keyDown(key(keys::space))) << "Space is typed again";

    behavior->keyDown(key(keys::up));
    // Browsing was switched on again by Up. Ending it without any edit is enough to make Space a
    // typed character.
    behavior->endBrowsing();
    EXPECT_FALSE(behavior->keyDown(key(keys::space)));
}

TEST_F(PickerModelTest, RowsAreChosenByHoverAndCapturedByClick)
{
    openListed();
    // Row 0 is the heading of the windows, so the sources start at 1, with the editor at 2 and the
    // browser at 3.
    const auto rows = picker::buildRows(session->filteredSources());
    behavior->chooseRow(rows, 0, true, false); // the heading
    behavior->chooseRow(rows, -1, true, false);
    // One past the end, as when a click arrives for a list that has since become shorter.
    behavior->chooseRow(rows, int(rows.size()), true, false);
    EXPECT_FALSE(delivery->commit()) << "headings, no row and stale rows are ignored";
    EXPECT_FALSE(behavior->keyboard().browsing);

    // The last two arguments are the click and the Ctrl key; with both false this is a hover,
    // which selects and starts browsing.
    behavior->chooseRow(rows, 2, false, false);
    EXPECT_TRUE(behavior->keyboard().browsing);
    ASSERT_TRUE(session->selected());
    EXPECT_EQ(session->selected()->id, editor.id);
    EXPECT_FALSE(delivery->commit()) << "a hover only selects";

    behavior->chooseRow(rows, 3, true, true);
    ASSERT_TRUE(delivery->commit());
    // The clicked row is what gets captured, not the editor that the hover had selected before.
    EXPECT_EQ(delivery->commit()->source.id, browser.id);
    EXPECT_TRUE(session->markup()) << "a Ctrl-click opens the markup editor";

    // The browser's commit is still in progress here, so a click on another row must leave the
    // selection where it is.
    const QString committed = session->selected()->id;
    behavior->chooseRow(rows, 1, true, false);
    EXPECT_EQ(session->selected()->id, committed) << "nothing changes while a capture is prepared";
}

} // namespace
