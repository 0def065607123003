/*
 * Drives a capture session through its picker: reading the source catalogue, filtering and
 * selecting rows, previewing the selection, then accepting or closing. The fixture's fakes stand
 * in for the screenshot engine, clipboard, files, permission, trace and clock, and the tests read
 * their counters next to the session's own state. Steps are started by a call on the session and
 * finished by settle(), with clock.advance() moving the preview debounce, so an expectation placed
 * before settle() checks the state while work is still pending. The hold flags on the engine keep
 * a listing or screenshot in flight until release(), which is how overlapping operations are put
 * in a fixed order. Number, commit and repeat state is read from the separate delivery object.
 */
#include "CaptureSessionFixture.h"

using namespace sessiontest;
using capture::CaptureError;
using capture::CaptureFailure;
using capture::CatalogueReason;
using Mark = fakes::RecordingTrace::Mark;

namespace {

// Flattens trace marks into strings that can be compared as one ordered list: a begin gets "{", an
// end gets "}" and any other mark "!". The category is left out, so marks of different categories
// with the same name look alike.
std::vector<QString> markNames(const std::vector<Mark>& marks)
{
    std::vector<QString> names;
    for (const Mark& m : marks)
        names.push_back(m.name
                        + (m.what == Mark::What::begin ? QStringLiteral("{")
                           : m.what == Mark::What::end ? QStringLiteral("}")
                                                       : QStringLiteral("!")));
    return names;
}

// Gives nullopt when nothing is selected, so a test can compare the result directly without
// dereferencing an empty selection.
std::optional<QString> selectedID(const CaptureSession& s)
{
    return s.selected() ? std::optional(s.selected()->id) : std::nullopt;
}

} // namespace

// From no selection, +1 enters at the first row and -1 at the last. From a row at either end, a
// move outwards changes nothing instead of wrapping round.
TEST_F(SessionTest, OpeningListsWithNothingSelectedAndArrowsStartAtEitherEnd)
{
    openListed();
    EXPECT_EQ(presented, 1);
    EXPECT_TRUE(session->isOpen());
    EXPECT_FALSE(session->loading());
    EXPECT_EQ(session->sources().size(), 4u);
    EXPECT_EQ(selectedID(*session), std::nullopt);
    EXPECT_TRUE(session->preview().is<Preview::Empty>());
    EXPECT_TRUE(permission.fullAccess());
    EXPECT_EQ(permission.catalogResult(), true);

    session->moveSelection(+1);
    EXPECT_EQ(selectedID(*session), terminal.id);
    // The preview is Loading as soon as a row is selected, although the clock has not moved and no
    // screenshot was asked for yet.
    EXPECT_TRUE(session->preview().is<Preview::Loading>());
    session->moveSelection(-1);
    EXPECT_EQ(selectedID(*session), terminal.id) << "Up on the first row stays";
    // The selection has to be cleared first: from terminal, the first row, -1 would stay there and
    // never show the entry at the last row.
    session->select(std::nullopt);
    session->moveSelection(-1);
    EXPECT_EQ(selectedID(*session), display.id);
    session->moveSelection(+1);
    EXPECT_EQ(selectedID(*session), display.id) << "Down on the last row stays";

    const auto marks = trace.marks();
    // Stops the test before marks[0] and marks[1] are read from a list that is too short.
    ASSERT_GE(marks.size(), 2u);
    EXPECT_EQ(marks[0],
              (Mark{platform::Trace::Category::Capture, QStringLiteral("Source catalogue"), Mark::What::begin}));
    EXPECT_EQ(marks[1], (Mark{platform::Trace::Category::Capture, QStringLiteral("Source catalogue"), Mark::What::end}));
}

// Matching ignores case and may hit more than one source, and the first match in list order
// becomes the selection.
TEST_F(SessionTest, TypingSelectsTheFirstMatch)
{
    openListed();
    struct Case {
        const char* query;
        std::vector<QString> matches;
        std::optional<QString> selected;
    };
    // The cases run in order on one session, so each starts from the selection the one before
    // left. A single space filters nothing out yet still selects the first row, while the empty
    // query lists the same four and selects none; it follows the case without matches, so it
    // starts with nothing selected.
    const std::vector<Case> cases = {
        {"notes", {editor.id, browser.id}, editor.id},
        {"NOTES.TXT", {editor.id}, editor.id},
        {"browser", {browser.id}, browser.id},
        {" ", {terminal.id, editor.id, browser.id, display.id}, terminal.id},
        {"nothing like it", {}, std::nullopt},
        {"", {terminal.id, editor.id, browser.id, display.id}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        session->setQuery(QString::fromUtf8(c.query));
        std::vector<QString> ids;
        for (const auto& s : session->filteredSources())
            ids.push_back(s.id);
        EXPECT_EQ(ids, c.matches);
        EXPECT_EQ(selectedID(*session), c.selected);
    }
    session->setQuery(QStringLiteral("nothing like it"));
    // With no rows to move to, an arrow must not even report a change, so the counter is compared
    // as well as the selection.
    const int before = changes;
    session->moveSelection(+1);
    EXPECT_EQ(selectedID(*session), std::nullopt);
    EXPECT_EQ(changes, before);
}

// Each move restarts the 150 ms wait. The second move comes at 100 ms, and 149 ms later the first
// one is 249 ms old but no screenshot has been taken; one more millisecond completes the second
// wait and captures editor alone.
TEST_F(SessionTest, MovesWithinTheDebounceTakeOnePreviewOfTheLastSource)
{
    openListed();
    session->moveSelection(+1);
    clock.advance(100ms);
    session->moveSelection(+1);
    clock.advance(149ms);
    settle();
    EXPECT_EQ(engine.captureCalls, 0);
    clock.advance(1ms);
    settle();
    EXPECT_EQ(engine.capturedIDs, std::vector<QString>{editor.id});
    auto* shown = std::get_if<Preview::Frame>(&session->preview().state);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->frame.source.id, editor.id);
    const auto marks = trace.marks();
    // Compares whole marks, so category and kind must match too and a begin or end mark with the
    // same name is not counted.
    const auto count = [&](const char* name) {
        return std::count(marks.begin(), marks.end(),
                          Mark{platform::Trace::Category::Capture, QLatin1String(name), Mark::What::event});
    };
    // Both moves are traced as selection changes, but terminal was passed over before its wait
    // ended, so one preview is presented.
    EXPECT_EQ(count("Selection changed"), 2);
    EXPECT_EQ(count("Preview presented"), 1);

    // Hovering the selected row again only redraws.
    const int before = changes;
    // One second is far beyond the debounce, so a wait started by this call would show up as a
    // second screenshot. The single extra change is the redraw, and the frame stays on show.
    session->select(editor);
    clock.advance(1s);
    settle();
    EXPECT_EQ(changes, before + 1);
    EXPECT_EQ(engine.captureCalls, 1);
    EXPECT_TRUE(session->preview().is<Preview::Frame>());
}

// Selecting another source does not start a second screenshot beside the running one. The new
// request waits until the old result is back, and that result is then discarded because its source
// is no longer selected.
TEST_F(SessionTest, ANewSelectionWaitsForTheScreenshotInFlight)
{
    openListed();
    // Set after the catalogue has been read; from here each screenshot stays pending until the
    // test releases it.
    engine.holdCaptures = true;
    selectAndPreview(terminal);
    selectAndPreview(editor);
    EXPECT_EQ(engine.captureCalls, 1) << "one screenshot at a time";

    // Terminal's result comes back while editor is selected. It frees the engine for editor's
    // screenshot, which is held in turn, so the preview is still Loading.
    engine.release(Call::capture);
    settle();
    EXPECT_EQ(engine.capturedIDs, (std::vector<QString>{terminal.id, editor.id}));
    EXPECT_TRUE(session->preview().is<Preview::Loading>()) << "the old result is dropped";

    engine.release(Call::capture);
    settle();
    auto* shown = std::get_if<Preview::Frame>(&session->preview().state);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->frame.source.id, editor.id);
}

// A failed preview leaves the picker open with its message and ends the commit without an outcome.
// Return on that failed preview does nothing more until the selection changes.
TEST_F(SessionTest, AFailedPreviewShowsItsTextAndReturnWaitsForAnotherSelection)
{
    openListed();
    engine.captureErrors.emplace(editor.id, CaptureError(CaptureFailure::emptyFrame));
    // Return before the preview arrived: the commit waits for it and ends with its failure.
    session->select(editor);
    session->accept(false);
    ASSERT_TRUE(delivery->commit());
    settle();
    // The commit has ended but the session has not: the user can read the message and choose
    // something else.
    EXPECT_FALSE(delivery->commit());
    EXPECT_TRUE(session->isOpen());
    auto* failed = std::get_if<Preview::Failed>(&session->preview().state);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->message, capture::description(CaptureFailure::emptyFrame));
    EXPECT_TRUE(outcomes.empty());
    EXPECT_EQ(clipboard.writeCalls, 0);

    // A second Return on the failed row starts neither a commit nor a screenshot; the count stays
    // at the one call that failed.
    session->accept(false);
    settle();
    EXPECT_FALSE(delivery->commit());
    EXPECT_EQ(engine.captureCalls, 1);

    // Going to terminal and back makes editor a new selection with a fresh preview. Selecting the
    // row that is already selected takes no new screenshot, as the hover check above shows for a
    // shown frame.
    engine.captureErrors.clear();
    selectAndPreview(terminal);
    selectAndPreview(editor);
    session->accept(false);
    settle();
    EXPECT_EQ(outcomeKinds(), (std::vector<size_t>{copied, published}));
}

// A catalogue answer that arrives during a commit is thrown away, but the read must still count as
// finished. If it stayed marked as running, the later refresh would be held back for good.
TEST_F(SessionTest, AReadDroppedDuringAFailedCaptureDoesNotBlockTheNextRead)
{
    openListed();
    engine.captureErrors.emplace(editor.id, CaptureError(CaptureFailure::emptyFrame));
    // The holds come after openListed(), since the opening read has to complete before a row can
    // be selected.
    engine.holdListings = true;
    engine.holdCaptures = true;
    session->select(editor);
    session->refreshCatalogue(CatalogueReason::sourcesChanged);
    session->accept(false);
    ASSERT_TRUE(delivery->commit());
    // The reread ends while the commit waits for its preview: its answer is dropped.
    engine.release(Call::list);
    settle();
    // The loading flag falls even though the answer was not used.
    EXPECT_FALSE(session->loading());
    engine.release(Call::capture);
    settle();
    ASSERT_FALSE(delivery->commit());
    ASSERT_TRUE(session->isOpen());

    // Counting from here shows that the next refresh really asks the engine again; a leftover
    // pending read would leave the number unchanged.
    const int reads = engine.listCalls;
    engine.holdListings = false;
    session->refreshCatalogue(CatalogueReason::sourcesChanged);
    settle();
    EXPECT_EQ(engine.listCalls, reads + 1);
    EXPECT_FALSE(session->loading());
}

// After a reread the selection follows the source's ID and not its row, and the preview is taken
// anew because the old picture may no longer be right.
TEST_F(SessionTest, ARereadKeepsTheSelectionByIDAndTakesAFreshPreview)
{
    openListed();
    selectAndPreview(browser);
    ASSERT_EQ(engine.captureCalls, 1);

    // Browser moves from the third row to the first and editor disappears, so a selection kept by
    // position would land on display.
    engine.sources = {browser, terminal, display};
    session->refreshCatalogue(CatalogueReason::sourcesChanged);
    settle();
    EXPECT_EQ(selectedID(*session), browser.id);
    EXPECT_TRUE(session->preview().is<Preview::Loading>());
    // The fresh preview passes through the same 150 ms wait as a selection made by hand, which
    // brings the count from 1 to 2.
    clock.advance(150ms);
    settle();
    EXPECT_EQ(engine.captureCalls, 2);

    // The selected source has gone: with a query the first match is chosen, without one nothing.
    session->setQuery(QStringLiteral("notes"));
    // Editor is not in the list at this point, so browser is the match for "notes" and stays
    // selected.
    ASSERT_EQ(selectedID(*session), browser.id);
    engine.sources = {terminal, editor};
    session->refreshCatalogue(CatalogueReason::sourcesChanged);
    settle();
    EXPECT_EQ(selectedID(*session), editor.id);
    // The query is cleared before editor is selected, so that when editor goes there is no first
    // match to fall back on.
    session->setQuery(QString());
    session->select(editor);
    engine.sources = {terminal};
    session->refreshCatalogue(CatalogueReason::sourcesChanged);
    settle();
    EXPECT_EQ(selectedID(*session), std::nullopt);
}

// A declined listing is not shown as an ordinary error: it switches the picker to the access view
// and is recorded in the permission object, which then no longer reports full access.
TEST_F(SessionTest, ADeclinedCatalogueAsksForScreenAccessAndTryAgainReadsAnyway)
{
    engine.listError = CaptureError(fakes::userDeclined);
    openListed();
    EXPECT_TRUE(session->needsScreenAccess());
    EXPECT_EQ(session->catalogueError(), capture::PickerCatalogue::accessRequiredMessage);
    EXPECT_TRUE(session->sources().empty());
    EXPECT_FALSE(session->loading());
    EXPECT_EQ(permission.catalogResult(), false);
    EXPECT_FALSE(permission.fullAccess());

    // Reading again on a source change is refused while the decline stands; Try again reads.
    session->refreshCatalogue(CatalogueReason::sourcesChanged);
    EXPECT_EQ(engine.listCalls, 1);
    engine.listError.reset();
    session->refreshCatalogue(CatalogueReason::retry);
    settle();
    EXPECT_EQ(engine.listCalls, 2);
    EXPECT_FALSE(session->needsScreenAccess());
    EXPECT_EQ(session->catalogueError(), std::nullopt);
    EXPECT_EQ(session->sources().size(), 4u);
    EXPECT_TRUE(permission.fullAccess());

    // While the user is to switch access on, the text says so.
    session->close();
    // The list error was cleared above, so this time the access view comes from the permission
    // state and not from a declined listing. The request made here is what changes the text from
    // access required to waiting for the grant.
    quick = false;
    permission.refresh();
    permission.request();
    openListed();
    EXPECT_TRUE(session->needsScreenAccess());
    EXPECT_EQ(session->catalogueError(), capture::PickerCatalogue::waitingForGrantMessage);
}

// The counterpart of the declined listing: a failure that has nothing to do with permission keeps
// the access view away and shows its own description, with loading ended and the list empty.
TEST_F(SessionTest, OtherCatalogueErrorsShowTheirText)
{
    engine.listError = CaptureError(CaptureFailure::missingSource);
    openListed();
    EXPECT_FALSE(session->needsScreenAccess());
    EXPECT_EQ(session->catalogueError(), capture::description(CaptureFailure::missingSource));
    EXPECT_TRUE(session->sources().empty());
    EXPECT_FALSE(session->loading());
}

// The list was read successfully, but a decline at the screenshot overrides that: the result is
// recorded as declined, the selection is dropped and the commit ends without an outcome.
TEST_F(SessionTest, ADeclinedPreviewAsksForScreenAccess)
{
    openListed();
    engine.captureErrors.emplace(terminal.id, CaptureError(fakes::userDeclined));
    session->select(terminal);
    session->accept(false);
    settle();
    EXPECT_TRUE(session->needsScreenAccess());
    EXPECT_FALSE(delivery->commit());
    EXPECT_EQ(selectedID(*session), std::nullopt);
    EXPECT_TRUE(outcomes.empty());
    EXPECT_EQ(permission.catalogResult(), false);
}

// Closing gives up the running read without waiting for it. The next open starts its own read at
// once, and the late answer to the first must not fill the new list.
TEST_F(SessionTest, ClosingDuringAReadDropsItAndTheNextOpenReadsAtOnce)
{
    engine.holdListings = true;
    session->open({});
    EXPECT_TRUE(session->loading());
    session->close();
    EXPECT_EQ(dismissals, 1);
    engine.sources = {terminal};
    session->open({});
    EXPECT_EQ(engine.listCalls, 2);
    // Releases the first of the two held listings. Had its answer been accepted, the list would be
    // filled and loading would be over.
    engine.release(Call::list, 1);
    settle();
    EXPECT_TRUE(session->sources().empty()) << "the first read was dropped";
    EXPECT_TRUE(session->loading());
    engine.release(Call::list);
    settle();
    EXPECT_EQ(session->sources().size(), 1u);
    // The dropped read has to close its trace interval too, or one would still be open here.
    EXPECT_EQ(trace.openIntervals(), 0);
}

TEST_F(SessionTest, OpenRefusesWhileACaptureIsUnderWay)
{
    // A committed frame from elsewhere is still being delivered.
    delivery->deliverFrame(frameOf(terminal));
    // There is no settle() between the delivery and this call, so the commit is still running. The
    // callback counts presentations, which shows that a refused open never reaches it.
    session->open([this] { ++presented; });
    EXPECT_FALSE(session->isOpen());
    EXPECT_EQ(presented, 0);
    settle();

    // A picture file is being chosen.
    const std::optional<QUuid> opening = delivery->startOpeningImage();
    ASSERT_TRUE(opening);
    session->open([this] { ++presented; });
    // Passing nullopt as the chosen file ends the opening, so the repeat below starts with no
    // picture pending.
    delivery->openImage(*opening, std::nullopt, {}, {}, {});
    EXPECT_EQ(presented, 0);
    EXPECT_FALSE(delivery->openingImage());

    // A repeat runs.
    engine.holdRefreshes = true;
    // The repeat has a source because the terminal frame delivered at the top was settled and
    // remembered.
    delivery->repeatLastCapture();
    ASSERT_TRUE(delivery->repeating());
    session->open([this] { ++presented; });
    EXPECT_EQ(presented, 0);
    EXPECT_EQ(engine.listCalls, 1) << "only the repeat's look-up listed";
}

// Access is lost after the list was read and a row selected. Return checks it again before
// anything else, so no commit starts and no screenshot is attempted.
TEST_F(SessionTest, MissingAccessAtReturnShowsTheAccessView)
{
    openListed();
    session->select(terminal);
    quick = false;
    permission.resetForSuspension();
    session->accept(false);
    EXPECT_FALSE(delivery->commit());
    EXPECT_TRUE(session->needsScreenAccess());
    EXPECT_EQ(engine.captureCalls, 0);
}

// Return during Loading starts the commit at once and brings the screenshot forward. When the
// frame arrives it goes to the clipboard first and then to a file, and the picker closes.
TEST_F(SessionTest, ReturnWhileLoadingDeliversWhenThePreviewArrives)
{
    openListed();
    session->select(editor);
    // Remembers how many marks exist already, so that the comparison at the end covers just what
    // Return caused.
    const auto before = trace.marks().size();
    session->accept(false);
    ASSERT_TRUE(delivery->commit());
    EXPECT_EQ(delivery->commit()->number, 1);
    EXPECT_EQ(delivery->commit()->folder, capture::CaptureFolder{folderPath});
    EXPECT_EQ(engine.captureCalls, 1) << "Return takes the screenshot without waiting for the debounce";
    settle();

    ASSERT_EQ(outcomeKinds(), (std::vector<size_t>{copied, published}));
    const auto* copy = outcome<Delivery::Copied>(0);
    const auto* file = outcome<Delivery::Published>(1);
    EXPECT_EQ(copy->revision.number, 1);
    EXPECT_EQ(copy->frame.source.id, editor.id);
    EXPECT_EQ(copy->clipboard, clipboard.count);
    EXPECT_EQ(file->revision.number, 1);
    // Both outcomes refer to the same files object, which is what ties the copied picture and the
    // saved file to one capture.
    EXPECT_EQ(file->revision.files, copy->revision.files);
    EXPECT_EQ(armed, std::vector<int>{1});

    EXPECT_EQ(clipboard.type, QStringLiteral("image/png"));
    EXPECT_EQ(savedNames(), QStringList{file->file.url.fileName()});
    // Clipboard and file must hold identical bytes, not merely the same picture.
    EXPECT_EQ(files.data(file->file.url.toLocalFile()), clipboard.bytes);

    EXPECT_FALSE(session->isOpen());
    EXPECT_FALSE(delivery->commit());
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(delivery->record().lastSuccess(), 1);
    EXPECT_EQ(delivery->record().lastSource()->id, editor.id);
    const auto marks = trace.marks();
    // Checks order as well as presence: the clipboard is ready before the save begins, and the
    // file is published inside the save interval.
    EXPECT_EQ(markNames({marks.begin() + static_cast<long>(before), marks.end()}),
              (std::vector<QString>{QStringLiteral("Enter accepted!"), QStringLiteral("Single screenshot{"),
                                    QStringLiteral("Single screenshot}"), QStringLiteral("Prepare clipboard{"),
                                    QStringLiteral("Prepare clipboard}"), QStringLiteral("Clipboard ready!"),
                                    QStringLiteral("Save file{"), QStringLiteral("File published!"),
                                    QStringLiteral("Save file}")}));
}

// Command-Return ends the picker without a delivery: the frame goes to the markup callback, with
// nothing copied or saved.
TEST_F(SessionTest, CommandReturnHandsTheFrameToMarkupAndSkipsItsNumber)
{
    openListed();
    selectAndPreview(display);
    session->accept(true);
    ASSERT_EQ(markedUp.size(), 1u);
    EXPECT_EQ(markedUp[0].source.id, display.id);
    ASSERT_TRUE(markupArms[0]);
    // The 7 is arbitrary; it only has to come out at the picker's own callback unchanged.
    markupArms[0](7);
    EXPECT_EQ(armed, std::vector<int>{7}) << "the picker's paste-back callback";
    EXPECT_FALSE(session->isOpen());
    settle();
    EXPECT_TRUE(outcomes.empty());
    EXPECT_EQ(clipboard.writeCalls, 0);
    EXPECT_TRUE(savedNames().isEmpty());

    openListed();
    selectAndPreview(display);
    session->accept(false);
    settle();
    ASSERT_EQ(outcomeKinds(), (std::vector<size_t>{copied, published}));
    // The frame handed to markup used up number 1, although it produced no outcome here.
    EXPECT_EQ(outcome<Delivery::Copied>(0)->revision.number, 2);
}

// close() follows accept() with no settle() between, so the commit is cut off before its clipboard
// write. Neither half may happen afterwards, and the trace intervals must still be closed.
TEST_F(SessionTest, ClosingWhileEncodingAbandonsTheCapture)
{
    openListed();
    selectAndPreview(editor);
    session->accept(false);
    session->close();
    settle();
    EXPECT_TRUE(outcomes.empty());
    EXPECT_EQ(clipboard.writeCalls, 0);
    EXPECT_TRUE(savedNames().isEmpty());
    EXPECT_EQ(trace.openIntervals(), 0);
}
