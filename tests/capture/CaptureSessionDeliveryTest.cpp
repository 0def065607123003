/*
 * Follows a captured frame from commit to outcome: encoding, the clipboard write, the file save
 * and the report of what succeeded. Frames enter by Return in the picker, from elsewhere through
 * deliverFrame, from a markup window, or by repeating the last source, and settle() then lets the
 * pending delivery finish. The paths share one commit at a time and one running capture number, so
 * several tests check that a failure frees the session and that a number once taken is not used
 * again. The outcome list records the results in order, and tests that look at a later delivery by
 * position clear it first. Files of one capture are tied together by a shared CaptureFiles object,
 * whose replacement rules are tested on their own, and opening a picture file is covered at the
 * end.
 */
#include "CaptureSessionFixture.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <cerrno>

using namespace sessiontest;
using capture::CaptureError;
using capture::CaptureFailure;
using capture::CaptureFiles;
using capture::SavedCaptureFile;
using Mark = fakes::RecordingTrace::Mark;
using Op = fakes::FakeFileSystem::Op;

namespace {

// Turns marks into comparable strings, where "{" and "}" show the start and end of an interval and
// "!" a single event, so that nesting and order can be read from one list.
std::vector<QString> markNames(const std::vector<Mark>& marks)
{
    std::vector<QString> names;
    for (const Mark& m : marks)
        names.push_back(m.name + (m.what == Mark::What::begin ? "{" : m.what == Mark::What::end ? "}" : "!"));
    return names;
}

// Builds a record without touching any file system. Folder and size are the same for each call, so
// two results differ by name and inode alone.
SavedCaptureFile fileNamed(const QString& name, quint64 inode)
{
    SavedCaptureFile file;
    file.url = QUrl::fromLocalFile(folderPath + "/" + name);
    file.folder = capture::CaptureFolder{folderPath};
    file.identity.inode = inode;
    file.identity.size = 100;
    return file;
}

} // namespace

// Return comes before the preview's debounce has run out: the commit exists at once with number 1,
// and the delivery completes when the frame arrives.
TEST_F(SessionTest, ReturnWhileLoadingDeliversWhenThePreviewArrives)
{
    openListed();
    session->select(editor);
    // Opening and selecting have left marks already; this offset cuts them off from the list
    // compared at the end.
    const auto before = trace.marks().size();
    session->accept(false);
    ASSERT_TRUE(session->commit());
    EXPECT_EQ(session->commit()->number, 1);
    EXPECT_EQ(session->commit()->folder, capture::CaptureFolder{folderPath});
    EXPECT_EQ(engine.captureCalls, 1) << "Return takes the screenshot without waiting for the debounce";
    settle();

    ASSERT_EQ(outcomeKinds(), (std::vector<size_t>{copied, published}));
    const auto* copy = outcome<Delivery::Copied>(0);
    const auto* file = outcome<Delivery::Published>(1);
    EXPECT_EQ(copy->revision.number, 1);
    EXPECT_EQ(copy->frame.source.id, editor.id);
    EXPECT_EQ(copy->clipboard, clipboard.count);
    EXPECT_EQ(file->revision.number, 1);
    EXPECT_EQ(file->revision.files, copy->revision.files);
    // The paste-back callback receives the capture's number, and just once although there are two
    // outcomes.
    EXPECT_EQ(armed, std::vector<int>{1});

    EXPECT_EQ(clipboard.type, QStringLiteral("image/png"));
    EXPECT_EQ(savedNames(), QStringList{file->file.url.fileName()});
    EXPECT_EQ(files.data(file->file.url.toLocalFile()), clipboard.bytes);

    EXPECT_FALSE(session->isOpen());
    EXPECT_FALSE(session->commit());
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(session->lastSuccess(), 1);
    EXPECT_EQ(session->lastSource()->id, editor.id);
    const auto marks = trace.marks();
    EXPECT_EQ(markNames({marks.begin() + static_cast<long>(before), marks.end()}),
              (std::vector<QString>{"Enter accepted!", "Single screenshot{", "Single screenshot}", "Prepare clipboard{", "Prepare clipboard}", "Clipboard ready!",
                                    "Save file{", "File published!", "Save file}"}));
}

// The clipboard and the file succeed or fail independently, and the kind of outcome tells which of
// them the user got. A session that went through a failure carries on with the next case.
TEST_F(SessionTest, EachHalfOfTheDeliveryReportsWhatReachedTheUser)
{
    // Built from the same error code and folder that the fake file system is told to fail with, so
    // the message is compared in full.
    const QString saveError = platform::FileError{EACCES, folderPath}.description();
    struct Case {
        const char* what;
        bool clipboardFails;
        bool saveFails;
        std::vector<size_t> kinds;
        QString message;
    };
    // Copied is reported as soon as the clipboard has the picture, so a later file failure adds
    // CopyOnly instead of replacing it. When the clipboard fails, one outcome covers both halves:
    // SavedOnly or Failed.
    const std::vector<Case> cases = {
        {"both work", false, false, {copied, published}, {}},
        {"the clipboard fails, the file is saved", true, false, {savedOnly}, {}},
        {"the file fails after the clipboard", false, true, {copied, copyOnly}, saveError},
        {"both fail", true, true, {failed}, CaptureSession::copyOrSaveFailedPrefix + saveError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case looks up its outcomes by position from 0, so those of the case before must go.
        outcomes.clear();
        clipboard.refuseWrites = c.clipboardFails;
        if (c.saveFails)
            files.failNext(Op::openFolder, EACCES);
        session->deliverFrame(frameOf(browser));
        settle();
        EXPECT_EQ(outcomeKinds(), c.kinds);
        EXPECT_FALSE(session->commit());
        // Position 1, because Copied comes first in that case. The branches are entered by type;
        // the kinds check above makes sure that the expected one is there. The encoded data is
        // still carried along, although no file was written.
        if (auto* onlyCopied = outcome<Delivery::CopyOnly>(1)) {
            EXPECT_EQ(onlyCopied->message, c.message);
            EXPECT_FALSE(onlyCopied->encoded.data.isEmpty());
        }
        if (auto* nothing = outcome<Delivery::Failed>(0)) {
            EXPECT_EQ(nothing->message, c.message);
        }
        if (auto* onlySaved = outcome<Delivery::SavedOnly>(0)) {
            EXPECT_EQ(files.data(onlySaved->file.url.toLocalFile()), onlySaved->encoded.data);
            EXPECT_EQ(onlySaved->frame.source.id, browser.id);
        }
    }
    // The four deliveries took numbers 1 to 4, and this returns the last one taken. The third
    // reached the clipboard and counts as a success; the fourth reached nothing, so the last
    // success stays 3.
    EXPECT_EQ(session->nextNumber(), 4);
    EXPECT_EQ(session->lastSuccess(), 3) << "the capture that reached neither keeps no success";
}

// adopt() returns the file that is now out of date, or nullopt if there is none. That can be the
// file held so far or the very file being adopted, when a newer number is already there.
TEST(CaptureFiles, AdoptKeepsTheNewestDeliveryOfACapture)
{
    const SavedCaptureFile a = fileNamed("A.png", 11);
    const SavedCaptureFile b = fileNamed("B.png", 12);
    // Same path and inode as a, with the size changed from 100 to 200, so identity is the sole
    // difference.
    SavedCaptureFile aRewritten = a;
    aRewritten.identity.size = 200;

    // superseded is the expected return value of adopt(); the two latest fields are what the
    // object must hold after the step.
    struct Adopt {
        SavedCaptureFile file;
        int number;
        std::optional<SavedCaptureFile> superseded;
        int latestNumber;
        QString latestName;
    };
    struct Case {
        const char* what;
        std::vector<Adopt> steps;
    };
    // In the second case number 6 is there first, so adopting a with 5 returns a itself and B.png
    // stays the latest. In the last case the name is A.png before and after, so it is the returned
    // old record that shows the replacement.
    const std::vector<Case> cases = {
        {"the plain capture, then its newer marked-up copy",
         {{a, 5, std::nullopt, 5, "A.png"}, {b, 6, a, 6, "B.png"}}},
        {"the marked-up copy is saved before the plain capture",
         {{b, 6, std::nullopt, 6, "B.png"}, {a, 5, a, 6, "B.png"}}},
        {"the same file again",
         {{a, 5, std::nullopt, 5, "A.png"}, {a, 5, std::nullopt, 5, "A.png"}}},
        {"the same number with another file",
         {{a, 5, std::nullopt, 5, "A.png"}, {b, 5, a, 5, "B.png"}}},
        {"the same path with another identity",
         {{a, 5, std::nullopt, 5, "A.png"}, {aRewritten, 5, a, 5, "A.png"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object for each case, so that no number from an earlier one can win.
        CaptureFiles files;
        for (const Adopt& step : c.steps) {
            EXPECT_EQ(files.adopt(step.file, step.number), step.superseded);
            ASSERT_TRUE(files.latest());
            EXPECT_EQ(files.latest()->number, step.latestNumber);
            EXPECT_EQ(files.latest()->file.url.fileName(), step.latestName);
        }
    }
}

// A marked-up copy gets its own number but shares the files object of the plain capture, so its
// file can later replace the plain one. The shared flag then keeps the same window from delivering
// twice.
TEST_F(SessionTest, AMarkedUpCopyJoinsTheFilesOfItsCaptureAndDeliversOnce)
{
    session->deliverFrame(frameOf(terminal));
    settle();
    // Taken by value, since the outcome list grows again below and this one is needed to the end.
    const auto plain = *outcome<Delivery::Published>(1);
    EXPECT_EQ(session->numberTrail(), std::nullopt) << "a plain capture leaves the trail alone";

    CapturedFrame marked = frameOf(terminal);
    marked.marks = 3;
    marked.lastNumber = 4;
    // Stands for one markup window: calls that pass the same flag count as the same window.
    auto delivered = std::make_shared<bool>(false);
    std::vector<bool> finished;
    const auto copy = [&] {
        return session->deliverMarkup(marked, terminal, plain.revision.files, {}, [&](bool ok) { finished.push_back(ok); },
                                      delivered);
    };
    // The first call takes number 2 and starts a commit. The second comes before settle(), finds
    // that commit running and gets no number.
    EXPECT_EQ(copy(), 2);
    EXPECT_EQ(copy(), std::nullopt) << "refused while its delivery runs";
    settle();
    ASSERT_EQ(outcomeKinds(), (std::vector<size_t>{copied, published, copied, published}));
    EXPECT_EQ(finished, std::vector<bool>{true});
    const auto& markedFile = *outcome<Delivery::Published>(3);
    EXPECT_EQ(markedFile.revision.number, 2);
    EXPECT_EQ(markedFile.revision.files, plain.revision.files);
    // The trail continues from the frame's lastNumber, 4, stamped with the time of the delivery.
    // The number of marks, 3, plays no part in it.
    EXPECT_EQ(session->numberTrail(), (capture::NumberTrail{4, clock.now()}));

    // The controller adopts both files as they are published: the plain one is superseded.
    CaptureFiles& shared = *plain.revision.files;
    // Number 1 finds an empty object and replaces nothing; number 2 then pushes it out and hands
    // back the plain file.
    EXPECT_EQ(shared.adopt(plain.file, 1), std::nullopt);
    EXPECT_EQ(shared.adopt(markedFile.file, 2), plain.file);

    EXPECT_EQ(copy(), std::nullopt) << "a window delivers once";
    // The flag is new and no delivery is running, so the mismatch between the frame's source and
    // the given source is what refuses it.
    EXPECT_EQ(session->deliverMarkup(frameOf(editor), terminal, {}, {}, {}, std::make_shared<bool>(false)), std::nullopt)
        << "a frame of another source";
}

// The flag must be set by success and not by the attempt, or a failed copy would leave the window
// unable to try again.
TEST_F(SessionTest, AFailedMarkedUpCopyMayBeDeliveredAgain)
{
    CapturedFrame marked = frameOf(editor);
    marked.marks = 1;
    auto delivered = std::make_shared<bool>(false);
    std::vector<bool> finished;
    const auto copy = [&] {
        return session->deliverMarkup(marked, editor, {}, {}, [&](bool ok) { finished.push_back(ok); }, delivered);
    };
    clipboard.refuseWrites = true;
    // Fails a single folder opening, so the second attempt below can save without any reset.
    files.failNext(Op::openFolder, EACCES);
    EXPECT_EQ(copy(), 1);
    settle();
    EXPECT_EQ(finished, std::vector<bool>{false});
    EXPECT_TRUE(outcomes.empty()) << "the markup window reports it, not a capture note";
    EXPECT_FALSE(*delivered);

    clipboard.refuseWrites = false;
    // The failed attempt keeps number 1, so the retry gets 2.
    EXPECT_EQ(copy(), 2);
    settle();
    EXPECT_EQ(finished, (std::vector<bool>{false, true}));
    EXPECT_EQ(outcomeKinds(), (std::vector<size_t>{copied, published}));
}

// For a screen capture, a refused clipboard still leaves a saved file. A marked-up picture file is
// different: the save is not attempted on its own, so nothing is written and the window is told
// that it failed.
TEST_F(SessionTest, AMarkedUpPictureFileIsNotSavedWhenTheClipboardFails)
{
    CaptureSource file;
    file.id = QStringLiteral("file-1");
    file.title = QStringLiteral("photo.jpg");
    file.kind = CaptureSource::Kind::file;
    CapturedFrame marked = frameOf(file);
    marked.marks = 2;
    marked.lastNumber = 2;
    std::vector<bool> finished;
    clipboard.refuseWrites = true;
    quick = false; // picture files need no screen access
    session->deliverMarkup(marked, file, {}, {}, [&](bool ok) { finished.push_back(ok); }, std::make_shared<bool>(false));
    settle();
    EXPECT_EQ(finished, std::vector<bool>{false});
    EXPECT_TRUE(outcomes.empty());
    EXPECT_TRUE(savedNames().isEmpty());
    // The frame carries lastNumber 2, but a failed delivery must not move the trail.
    EXPECT_EQ(session->numberTrail(), std::nullopt);
    EXPECT_FALSE(session->commit());

    clipboard.refuseWrites = false;
    // With the clipboard working again, the same frame is both copied and saved, so the file half
    // depended on the clipboard.
    session->deliverMarkup(marked, file, {}, {}, [&](bool ok) { finished.push_back(ok); }, std::make_shared<bool>(false));
    settle();
    EXPECT_EQ(outcomeKinds(), (std::vector<size_t>{copied, published}));
    EXPECT_EQ(session->lastSource(), std::nullopt) << "a picture file is never repeated";
}

// A frame sent to markup leaves the session without an outcome, a clipboard write or a file;
// delivering it is then up to the markup window.
TEST_F(SessionTest, CommandReturnHandsTheFrameToMarkupAndSkipsItsNumber)
{
    openListed();
    selectAndPreview(display);
    session->accept(true);
    ASSERT_EQ(markedUp.size(), 1u);
    EXPECT_EQ(markedUp[0].source.id, display.id);
    ASSERT_TRUE(markupArms[0]);
    // Any number would do: the callback handed to markup must lead to the one given when the
    // picker was opened.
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
    // The capture before went to markup with number 1, so this one is 2 even though it is the
    // first to be delivered.
    EXPECT_EQ(outcome<Delivery::Copied>(0)->revision.number, 2);
}

// The commit is closed while its encoding is still pending, so the result must be thrown away when
// it comes and not reach the clipboard or the folder.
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

// A frame passed in from outside is checked for screen access like one from the picker. A source
// that the user picked in the system's own picker is exempt.
TEST_F(SessionTest, FramesFromElsewhereNeedScreenAccessUnlessTheSystemPickedThem)
{
    quick = false;
    session->deliverFrame(frameOf(editor));
    settle();
    // The refusal is silent: no outcome, not even a failure, and no commit left behind.
    EXPECT_TRUE(outcomes.empty());
    EXPECT_FALSE(session->commit());
    EXPECT_EQ(clipboard.writeCalls, 0);

    CaptureSource picked = editor;
    picked.systemSelected = true;
    // A system-picked source is delivered without a target, so the delivery must not depend on
    // one.
    picked.target.reset();
    session->deliverFrame(frameOf(picked));
    settle();
    EXPECT_EQ(outcomeKinds(), (std::vector<size_t>{copied, published}));
    // The refused frame above had already taken number 1.
    EXPECT_EQ(outcome<Delivery::Copied>(0)->revision.number, 2);
}

// An encoding failure comes before both the clipboard and the file, so there is nothing partial to
// report. The commit has to end there, or the session would refuse each later capture.
TEST_F(SessionTest, AFailedEncodingEndsTheCommitAlsoForAMarkedUpPicture)
{
    CapturedFrame broken = frameOf(terminal);
    // A null image cannot be encoded, which makes the failure certain without a special fake.
    broken.image = QImage();
    session->deliverFrame(broken);
    settle();
    ASSERT_EQ(outcomeKinds(), std::vector<size_t>{failed});
    EXPECT_EQ(outcome<Delivery::Failed>(0)->message, capture::CaptureOutputError::encoding().description());
    EXPECT_FALSE(session->commit());

    outcomes.clear();
    // With a mark on it the same broken frame goes through the markup path, where the failure is
    // reported to the finished callback and not as an outcome.
    broken.marks = 1;
    std::vector<bool> finished;
    auto delivered = std::make_shared<bool>(false);
    EXPECT_EQ(session->deliverMarkup(broken, terminal, {}, {}, [&](bool ok) { finished.push_back(ok); }, delivered), 2);
    settle();
    EXPECT_EQ(finished, std::vector<bool>{false});
    EXPECT_TRUE(outcomes.empty());
    EXPECT_FALSE(session->commit()) << "the session is free for the next capture";
    EXPECT_FALSE(*delivered);

    // A sound frame goes through afterwards, which shows that neither failure left the session
    // busy.
    session->deliverFrame(frameOf(terminal));
    settle();
    EXPECT_EQ(outcomeKinds(), (std::vector<size_t>{copied, published}));
}

// A repeat looks up the last source again, takes a new screenshot and delivers it under the next
// number with a files object of its own.
TEST_F(SessionTest, ARepeatCapturesTheLastSourceAgainAsANewCapture)
{
    session->deliverFrame(frameOf(editor));
    settle();
    // Copied out before the list is cleared, because its files object is compared with the
    // repeat's below.
    const auto first = *outcome<Delivery::Copied>(0);
    outcomes.clear();

    std::vector<int> repeatArmed;
    session->repeatLastCapture([&](int n) { repeatArmed.push_back(n); });
    EXPECT_TRUE(session->repeating());
    // Called without settle() in between, so the first repeat is still at its look-up; one refresh
    // call shows that the second was ignored.
    session->repeatLastCapture();
    EXPECT_EQ(engine.refreshCalls, 1) << "a repeat while a repeat runs does nothing";
    settle();
    ASSERT_EQ(outcomeKinds(), (std::vector<size_t>{copied, published}));
    const auto& again = *outcome<Delivery::Copied>(0);
    EXPECT_EQ(again.revision.number, 2);
    // With separate files objects, the repeat's file does not supersede the first one.
    EXPECT_NE(again.revision.files, first.revision.files);
    EXPECT_EQ(repeatArmed, std::vector<int>{2});
    EXPECT_FALSE(session->repeating());
    // One ID, because the first frame was handed in ready-made and the engine took just the
    // repeat's.
    EXPECT_EQ(engine.capturedIDs, std::vector<QString>{editor.id});
}

// An area is not a listed window, so its source can be refreshed without reading the catalogue.
TEST_F(SessionTest, ARepeatOfAnAreaListsNothing)
{
    const CaptureSource area = fakes::areaSource(1, QRectF(10.5, 20, 100, 50));
    session->deliverFrame(frameOf(area));
    settle();
    outcomes.clear();
    session->repeatLastCapture();
    settle();
    EXPECT_EQ(engine.listCalls, 0);
    EXPECT_EQ(engine.refreshCalls, 1);
    EXPECT_EQ(engine.capturedIDs, std::vector<QString>{area.id});
    EXPECT_EQ(outcomeKinds(), (std::vector<size_t>{copied, published}));
}

// Closing the picker does not call back a screenshot that has started. Until it returns the engine
// is taken, so a repeat fails at once with a message instead of queueing.
TEST_F(SessionTest, ARepeatWhileAPreviewIsInFlightIsToldToWait)
{
    session->deliverFrame(frameOf(editor));
    settle();
    outcomes.clear();

    openListed();
    engine.holdCaptures = true;
    selectAndPreview(browser);
    session->close();
    session->repeatLastCapture();
    // Checked without settle(): the refusal is reported within the call itself.
    ASSERT_EQ(outcomeKinds(), std::vector<size_t>{failed});
    EXPECT_EQ(outcome<Delivery::Failed>(0)->message, CaptureSession::finishingMessage);
    EXPECT_FALSE(session->repeating());
    EXPECT_FALSE(session->commit());
    EXPECT_EQ(session->nextNumber(), 1) << "no number is taken";

    // Once the stale preview is back, the repeat runs.
    engine.holdCaptures = false;
    // The hold is lifted before this release, so the stale screenshot comes back and the repeat's
    // own is not held in its place.
    engine.release(Call::capture);
    settle();
    outcomes.clear();
    session->repeatLastCapture();
    settle();
    EXPECT_EQ(outcomeKinds(), (std::vector<size_t>{copied, published}));
}

// Whether the look-up or the screenshot fails, the repeat ends as SourceUnavailable with the
// error's own text. The remembered source survives, since each case repeats it again.
TEST_F(SessionTest, ARepeatWhoseSourceIsGoneReportsIt)
{
    session->deliverFrame(frameOf(editor));
    settle();

    struct Case {
        const char* what;
        bool lookUpFails;
        CaptureError error;
        bool declines;
    };
    const std::vector<Case> cases = {
        {"the window has gone", true, CaptureError(CaptureFailure::missingSource), false},
        {"the window cannot be captured", false, CaptureError(CaptureFailure::emptyFrame), false},
        {"the system declines", true, CaptureError(fakes::userDeclined), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        outcomes.clear();
        // Both error maps are emptied, because the cases place their error in one or the other
        // under the same ID.
        engine.refreshErrors.clear();
        engine.captureErrors.clear();
        (c.lookUpFails ? engine.refreshErrors : engine.captureErrors).emplace(editor.id, c.error);
        session->repeatLastCapture();
        settle();
        ASSERT_EQ(outcomeKinds(), std::vector<size_t>{sourceUnavailable});
        EXPECT_EQ(outcome<Delivery::SourceUnavailable>(0)->message, c.error.description());
        EXPECT_FALSE(session->repeating());
        EXPECT_FALSE(session->commit());
        // An unset result compares unequal to false, so it counts as not declined. The declining
        // case comes last because its result stays in the permission object until
        // catalogueConfirmed() below.
        EXPECT_EQ(permission.catalogResult() == false, c.declines);
    }

    // A source picked in the system's picker is never repeated.
    permission.catalogueConfirmed();
    CaptureSource picked = browser;
    picked.systemSelected = true;
    // A number above any taken so far makes browser the newest source. With a lower one editor
    // would remain remembered, and the repeat would run.
    session->rememberSuccess(session->nextNumber() + 1, picked);
    const int calls = engine.refreshCalls;
    outcomes.clear();
    session->repeatLastCapture();
    EXPECT_EQ(engine.refreshCalls, calls);
    EXPECT_FALSE(session->repeating());
    EXPECT_TRUE(outcomes.empty());
}

// A success is remembered if its number is at least that of the one held, so captures that finish
// out of order cannot bring back an older source.
TEST_F(SessionTest, TheLastSourceIsTheNewestCapturesAndNeverAPictureFile)
{
    session->rememberSuccess(2, editor);
    session->rememberSuccess(1, terminal);
    EXPECT_EQ(session->lastSource()->id, editor.id) << "an older capture finishing late";
    CaptureSource file;
    file.id = QStringLiteral("file-2");
    file.kind = CaptureSource::Kind::file;
    session->rememberSuccess(3, file);
    EXPECT_EQ(session->lastSource()->id, editor.id);
    // The picture file came with number 3 but was ignored altogether, number included. That is why
    // number 2 can still replace below.
    EXPECT_EQ(session->lastSuccess(), 2);
    session->rememberSuccess(2, browser);
    EXPECT_EQ(session->lastSource()->id, browser.id) << "the same number replaces";
}

// Walks through choosing and loading a picture file: cancelled, closed meanwhile, loaded,
// unreadable and missing. A cancelled or abandoned opening makes no completion call, while a
// failed load does and passes the error.
TEST_F(SessionTest, OpeningAPictureFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = dir.filePath("shot.png");
    {
        QImage image(30, 20, QImage::Format_ARGB32);
        image.fill(Qt::red);
        // 5669 dots per metre times 0.0254 gives 143.99 dpi, and over 72 that is 1.9999. The scale
        // is compared with exactly 2.0 below, so the loader has to round.
        image.setDotsPerMeterX(5669); // 144 dpi
        image.setDotsPerMeterY(5669);
        ASSERT_TRUE(image.save(good, "PNG"));
    }
    const QString junk = dir.filePath("notes.png");
    {
        // The inner scope closes the file, so its text is on disk before the loader reads it.
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }

    struct Opened {
        QUrl url;
        CaptureSession::LoadResult result;
        bool armedGiven;
    };
    std::vector<Opened> opened;
    const auto completion = [&](const QUrl& url, const CaptureSession::LoadResult& result, const CaptureSession::ArmPaste& arm) {
        opened.push_back({url, result, bool(arm)});
    };
    const auto loader = CaptureSession::standardImageLoader();
    // Wraps a path as the chooser callback, standing in for a file panel in which the user picks
    // that file.
    const auto chosen = [](QString path) { return [path]() -> std::optional<QUrl> { return QUrl::fromLocalFile(path); }; };

    // The panel is cancelled.
    session->openImage({}, [] { return std::optional<QUrl>(); }, loader, completion);
    EXPECT_FALSE(session->openingImage());
    // The session is closed while the panel is open.
    session->openImage({}, [&]() -> std::optional<QUrl> {
        // The opening already counts as running while the chooser is called. A valid file is
        // returned after close(), so an empty list below means that the choice was dropped and not
        // that loading failed.
        EXPECT_TRUE(session->openingImage());
        session->close();
        return QUrl::fromLocalFile(good);
    }, loader, completion);
    settle();
    EXPECT_FALSE(session->openingImage());
    EXPECT_TRUE(opened.empty());

    session->openImage([](int) {}, chosen(good), loader, completion);
    EXPECT_TRUE(session->openingImage());
    // The load has not been settled yet, so the session refuses the frame without starting a
    // commit.
    session->deliverFrame(frameOf(editor));
    EXPECT_FALSE(session->commit()) << "busy while the picture loads";
    settle();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_FALSE(session->openingImage());
    EXPECT_EQ(opened[0].url.toLocalFile(), good);
    ASSERT_TRUE(opened[0].result.hasValue());
    EXPECT_EQ(opened[0].result->image.size(), QSize(30, 20));
    EXPECT_EQ(opened[0].result->scale, 2.0);
    EXPECT_TRUE(opened[0].armedGiven);

    // The second request arrives while the first still loads and is ignored, so the one new result
    // belongs to the junk file.
    session->openImage({}, chosen(junk), loader, completion);
    session->openImage({}, chosen(dir.filePath("missing.png")), loader, completion);
    settle();
    ASSERT_EQ(opened.size(), 2u) << "one picture file at a time";
    ASSERT_FALSE(opened[1].result.hasValue());
    EXPECT_EQ(opened[1].result.error().description(), capture::ImageFile::Failure::unreadable().description());

    session->openImage({}, chosen(dir.filePath("missing.png")), loader, completion);
    settle();
    ASSERT_EQ(opened.size(), 3u);
    ASSERT_FALSE(opened[2].result.hasValue());
    // A missing file fails before any decoding, so the error has no picture failure set. It must
    // still have a description to show.
    EXPECT_FALSE(opened[2].result.error().failure);
    EXPECT_FALSE(opened[2].result.error().description().isEmpty());
}
