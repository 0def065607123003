/*
 * Checks how CaptureDelivery brings a frame to the clipboard and into a file, and what it reports
 * for each half. A delivery, a marked-up copy or a repeat begins a commit and takes a number;
 * settle() then lets the outstanding work finish, after which the tests read outcomes, commit()
 * and the record. Outcomes pile up in order, normally the clipboard's at 0 and the file's at 1, so
 * tests that deliver several times clear them or count on. Other tests cover files written ahead,
 * the files kept for one capture and the opening of picture files.
 */
#include "CaptureSessionFixture.h"

#include "platform/linux/LinuxFileSystem.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>

using namespace sessiontest;
using capture::CaptureError;
using capture::CaptureFailure;
using capture::CaptureFiles;
using capture::SavedCaptureFile;
using Op = fakes::FakeFileSystem::Op;

namespace {

// Describes a saved file without writing one, which is enough for CaptureFiles because it is given
// values to compare. The size is fixed at 100, so a test can change it to get the same path with
// another identity.
SavedCaptureFile fileNamed(const QString& name, quint64 inode)
{
    SavedCaptureFile file;
    file.url = QUrl::fromLocalFile(folderPath + QLatin1Char('/') + name);
    file.folder = capture::CaptureFolder{folderPath};
    file.identity.inode = inode;
    file.identity.size = 100;
    return file;
}

} // namespace

TEST_F(DeliveryTest, EachHalfOfTheDeliveryReportsWhatReachedTheUser)
{
    const QString saveError = platform::FileError{EACCES, folderPath}.description();
    struct Case {
        const char* what;
        bool clipboardFails;
        bool saveFails;
        std::vector<size_t> kinds;
        QString message;
    };
    // The two halves fail independently, and the words used depend on both. When only the file
    // fails, the message is the plain file error; when both fail, the same error follows the
    // prefix for a capture that reached neither place.
    const std::vector<Case> cases = {
        {"both work", false, false, {copied, published}, {}},
        {"the clipboard fails, the file is saved", true, false, {savedOnly}, {}},
        {"the file fails after the clipboard", false, true, {copied, copyOnly}, saveError},
        {"both fail", true, true, {failed}, CaptureDelivery::copyOrSaveFailedPrefix + saveError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        outcomes.clear();
        clipboard.refuseWrites = c.clipboardFails;
        if (c.saveFails)
            files.failNext(Op::openFolder, EACCES);
        delivery->deliverFrame(frameOf(browser));
        settle();
        EXPECT_EQ(outcomeKinds(), c.kinds);
        EXPECT_FALSE(delivery->commit());
        // The lookup gives nothing unless that kind of outcome stands at that position, so these
        // three blocks pick their own case without a further switch. CopyOnly is looked for at 1
        // because Copied comes before it.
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
    // Four deliveries took the numbers 1 to 4, so nextNumber() reads here as the last number given
    // out. A success in either half counts, which is why the third case, copied but not saved,
    // sets lastSuccess to 3 and the fourth leaves it there.
    EXPECT_EQ(delivery->record().nextNumber(), 4);
    EXPECT_EQ(delivery->record().lastSuccess(), 3) << "the capture that reached neither keeps no success";
}

TEST_F(DeliveryTest, WithoutThePickersSessionEachCommitStillEnds)
{
    // The picker's session goes away while the delivery lives on. A commit must then end by
    // itself, or later captures would find the delivery busy.
    session.reset();
    quick = false;
    delivery->deliverFrame(frameOf(editor));
    settle();
    EXPECT_TRUE(outcomes.empty());
    EXPECT_FALSE(delivery->commit()) << "lost screen access ends the commit with no list to show it";

    quick = true;
    delivery->deliverFrame(frameOf(editor));
    settle();
    delivery->repeatLastCapture();
    EXPECT_TRUE(delivery->repeating());
    settle();
    EXPECT_EQ(outcomeKinds(), (std::vector<size_t>{copied, published, copied, published}));
    EXPECT_FALSE(delivery->commit());
    EXPECT_FALSE(delivery->repeating());
    // The refused frame used up number 1, the frame after it got 2 and the repeat 3.
    EXPECT_EQ(delivery->record().lastSuccess(), 3);
}

// A frame encoded and written ahead is delivered with its file only when the frame delivered is the
// same picture to the byte, in the same format and folder. Otherwise, and when it is dropped, its
// hidden file goes and the delivery writes its own.
TEST_F(DeliveryTest, APreparedFrameIsUsedOnlyForTheSamePictureInTheSameFormatAndFolder)
{
    const QString elsewhere = QStringLiteral("/home/ada/Elsewhere");
    files.addFolder(elsewhere);
    // Each value is one thing that differs between writing ahead and delivering, so a case that
    // fails points at the comparison that went wrong.
    enum class Change { none, pixel, format, folder, unwritten, dropped };
    struct Case {
        const char* what;
        Change change;
        bool used;
    };
    const std::vector<Case> cases = {
        {"the same picture", Change::none, true},
        {"one pixel differs", Change::pixel, false},
        {"another format chosen meanwhile", Change::format, false},
        {"another folder chosen meanwhile", Change::folder, false},
        {"its file could not be written", Change::unwritten, false},
        {"dropped unused", Change::dropped, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        outcomes.clear();
        // Earlier rounds replace the options, so each round starts from PNG and the usual folder
        // again, before prepare reads them.
        delivery->options = [] { return std::pair{capture::CaptureFormat::png, capture::CaptureFolder{folderPath}}; };
        CapturedFrame frame = frameOf(browser);
        // The error is meant for the file written ahead. It is used up there, so the delivery's
        // own attempt to create a file succeeds afterwards.
        if (c.change == Change::unwritten)
            files.failNext(Op::createFile, ENOSPC);
        auto prepared = delivery->prepare(frame);
        settle();
        const QStringList ahead = files.names(folderPath);
        ASSERT_EQ(ahead.size(), c.change == Change::unwritten ? 0 : 1);
        // The inode identifies the hidden file after it has been given its final name. When
        // nothing was written ahead, 0 stands in, and the saved file's inode is expected to differ
        // from it.
        const quint64 aheadInode = ahead.isEmpty() ? 0 : files.inode(folderPath + QLatin1Char('/') + ahead.front());
        EXPECT_TRUE(ahead.isEmpty() || SavedCaptureFile::isTemporaryName(ahead.front()));
        EXPECT_TRUE(outcomes.empty());

        QString savedFolder = folderPath;
        // The picture changes after it was encoded. QImage detaches on writing, so a copy taken
        // earlier keeps the old pixel and the two frames really differ, here by one pixel.
        if (c.change == Change::pixel)
            frame.image.setPixel(0, 0, qRgb(1, 2, 3));
        if (c.change == Change::format)
            delivery->options = [] {
                return std::pair{capture::CaptureFormat::jpeg, capture::CaptureFolder{folderPath}};
            };
        if (c.change == Change::folder) {
            savedFolder = elsewhere;
            delivery->options = [elsewhere] {
                return std::pair{capture::CaptureFormat::png, capture::CaptureFolder{elsewhere}};
            };
        }
        if (c.change != Change::dropped)
            delivery->deliverFrame(frame, {}, prepared);
        // The test gives up its own hold on the prepared frame before the work runs on. In the
        // dropped case this is what makes the hidden file go, since no delivery ever took it over.
        prepared.reset();
        settle();

        QStringList left = files.names(folderPath) + files.names(elsewhere);
        if (c.change == Change::dropped) {
            EXPECT_TRUE(outcomes.empty());
            EXPECT_TRUE(left.isEmpty()) << qPrintable(left.join(QLatin1Char('|')));
            continue;
        }
        ASSERT_EQ(outcomeKinds(), (std::vector<size_t>{copied, published}));
        const SavedCaptureFile file = outcome<Delivery::Published>(1)->file;
        const QString name = QFileInfo(file.url.toLocalFile()).fileName();
        EXPECT_EQ(left, QStringList{name}) << "no hidden file is left";
        EXPECT_EQ(file.folder.bookmark, savedFolder);
        // The same inode means the file written ahead became the saved one; another inode means
        // the delivery wrote a file of its own. The picture looks right either way, so this is the
        // check that tells the two apart.
        EXPECT_EQ(file.identity.inode == aheadInode, c.used);
        const QByteArray bytes = files.data(file.url.toLocalFile());
        EXPECT_EQ(bytes, outcome<Delivery::Copied>(0)->encoded.data);
        if (c.change == Change::format) {
            EXPECT_TRUE(name.endsWith(QLatin1String(".jpg"))) << qPrintable(name);
        } else {
            // Pixel (0, 0) is the one that may have been changed and (1, 1) is untouched, so a
            // stale picture shows in the first. JPEG loses detail, which is why that case checks
            // the file's ending and not its pixels.
            const QImage saved = QImage::fromData(bytes, "png");
            EXPECT_EQ(saved.pixel(0, 0), frame.image.pixel(0, 0));
            EXPECT_EQ(saved.pixel(1, 1), frame.image.pixel(1, 1));
        }
        // The next round expects an empty folder when it counts the files written ahead.
        files.erase(file.url.toLocalFile());
    }
}

// A frame written ahead for a picture that turned out otherwise, on a disk with room for one picture
// only: its file goes before the delivery writes its own, which the user gets saved, whoever still
// holds the one written ahead.
TEST_F(DeliveryTest, AFrameWrittenAheadForAnotherPictureLeavesItsRoomToTheDelivery)
{
    const CapturedFrame ahead = frameOf(browser);
    auto prepared = delivery->prepare(ahead);
    settle();
    const QStringList early = files.names(folderPath);
    ASSERT_EQ(early.size(), 1);
    const qint64 picture = files.data(folderPath + QLatin1Char('/') + early.front()).size();
    ASSERT_GT(picture, 0);
    // One and a half pictures of room: with a picture of 1000 bytes that is 1500, while the hidden
    // file and a second one together would need 2000. Saving can succeed only if the hidden file
    // goes first.
    files.setRoom(picture * 3 / 2);

    CapturedFrame later = ahead;
    later.image.setPixel(0, 0, qRgb(1, 2, 3));
    // The test still holds the prepared frame here, so the delivery has to remove the hidden file
    // itself and cannot rely on the last holder letting go.
    delivery->deliverFrame(later, {}, prepared);
    settle();
    ASSERT_EQ(outcomeKinds(), (std::vector<size_t>{copied, published}))
        << (outcome<Delivery::CopyOnly>(1) ? qPrintable(outcome<Delivery::CopyOnly>(1)->message) : "");
    const QString saved = outcome<Delivery::Published>(1)->file.url.toLocalFile();
    EXPECT_EQ(files.names(folderPath), QStringList{QFileInfo(saved).fileName()});
    EXPECT_EQ(QImage::fromData(files.data(saved), "png").pixel(0, 0), later.image.pixel(0, 0));
    // Letting go late must not touch the file that has been saved since.
    prepared.reset();
    settle();
    EXPECT_EQ(files.names(folderPath), QStringList{QFileInfo(saved).fileName()});
}

// The program ends while a frame is written ahead (a termination signal during the front window's
// wait): the work ends before the program does, but its answer is never run, and goes only with the
// application. Its hidden file goes too, and the program ends without a crash. The program's own end
// is played in a run of this test executable of its own: what is checked comes after its main.
TEST(PreparedFrameAtTheEnd, LeavesNoHiddenFileAndEndsCleanly)
{
    const QByteArray folderVariable = "QUILLBOX_TEST_PREPARED_FOLDER";
    // The variable tells the two runs apart. Without it this is the outer run, which starts the
    // executable again with the variable set and looks at the folder afterwards; with it this is
    // the inner run, which writes ahead and then returns from the test to let the program end.
    if (qEnvironmentVariableIsSet(folderVariable.constData())) {
        fakes::FakeClock clock;
        fakes::FakeDefaults defaults;
        capture::ScreenRecordingPermission permission{defaults, [] { return true; }, [] { return true; },
                                                      [](QObject*, capture::CaptureCompletion<platform::Done>) {}};
        fakes::FakeCaptureProvider engine;
        fakes::FakeClipboard clipboard;
        fakes::RecordingTrace trace;
        // The real file system is used because the outer run looks into a real folder after the
        // inner process has gone; the other parts are fakes.
        platform::linuxos::LinuxFileSystem files;
        const CaptureSource window = fakes::windowSource(QStringLiteral("w-1"), QStringLiteral("~/src"),
                                                         QStringLiteral("Terminal"));
        engine.sources = {window};
        const QString folder = qEnvironmentVariable(folderVariable.constData());
        auto delivery = std::make_unique<CaptureDelivery>(engine, permission, files, clipboard, clock, trace);
        delivery->options = [folder] { return std::pair{capture::CaptureFormat::png, capture::CaptureFolder{folder}}; };
        auto prepared = delivery->prepare(engine.frameOf(window));
        // This waits for the worker threads but handles no events, so the work is done while its
        // answer stays queued. Calling settle() here would deliver the answer and lose the
        // situation under test.
        QThreadPool::globalInstance()->waitForDone();
        prepared.reset();
        delivery.reset();
        // The handle and the delivery are both gone, yet the hidden file is still there. Its
        // removal is thus left to the queued answer, which is destroyed with the application, and
        // the outer run checks that.
        ASSERT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1) << "written ahead";
        return;
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcess run;
    // The inner run starts from the full environment of this one, since a Qt program may depend on
    // it for things such as its platform plugin.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(folderVariable), folder.path());
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    // The filter repeats the name of this test and must be changed along with it; otherwise the
    // inner run would not reach the branch above.
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=PreparedFrameAtTheEnd.LeavesNoHiddenFileAndEndsCleanly")});
    ASSERT_TRUE(run.waitForFinished(60000));
    // After a crash, QProcess reports the signal number as the exit code on Unix, which is why the
    // message prints it as one.
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << "signal " << run.exitCode();
    EXPECT_EQ(run.exitCode(), 0);
    // Hidden files are left out of a folder's entries unless they are asked for, and a leftover
    // here would be hidden.
    const QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << qPrintable(left.join(QLatin1Char('|')));
}

TEST(CaptureFiles, AdoptKeepsTheNewestDeliveryOfACapture)
{
    const SavedCaptureFile a = fileNamed(QStringLiteral("A.png"), 11);
    const SavedCaptureFile b = fileNamed(QStringLiteral("B.png"), 12);
    // The path and inode stay the same and only the size changes, from 100 to 200, as when a file
    // is written over in place.
    SavedCaptureFile aRewritten = a;
    aRewritten.identity.size = 200;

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
    // adopt returns the file that is no longer wanted, which may be the one just handed in: when A
    // arrives with number 5 after B with 6, A itself comes back and B stays the latest. With equal
    // numbers the later arrival wins, unless it is the same file with the same identity, in which
    // case nothing is superseded.
    const std::vector<Case> cases = {
        {"the plain capture, then its newer marked-up copy",
         {{a, 5, std::nullopt, 5, QStringLiteral("A.png")}, {b, 6, a, 6, QStringLiteral("B.png")}}},
        {"the marked-up copy is saved before the plain capture",
         {{b, 6, std::nullopt, 6, QStringLiteral("B.png")}, {a, 5, a, 6, QStringLiteral("B.png")}}},
        {"the same file again",
         {{a, 5, std::nullopt, 5, QStringLiteral("A.png")}, {a, 5, std::nullopt, 5, QStringLiteral("A.png")}}},
        {"the same number with another file",
         {{a, 5, std::nullopt, 5, QStringLiteral("A.png")}, {b, 5, a, 5, QStringLiteral("B.png")}}},
        {"the same path with another identity",
         {{a, 5, std::nullopt, 5, QStringLiteral("A.png")}, {aRewritten, 5, a, 5, QStringLiteral("A.png")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CaptureFiles files;
        for (const Adopt& step : c.steps) {
            EXPECT_EQ(files.adopt(step.file, step.number), step.superseded);
            ASSERT_TRUE(files.latest());
            EXPECT_EQ(files.latest()->number, step.latestNumber);
            EXPECT_EQ(files.latest()->file.url.fileName(), step.latestName);
        }
    }
}

TEST_F(DeliveryTest, AMarkedUpCopyJoinsTheFilesOfItsCaptureAndDeliversOnce)
{
    delivery->deliverFrame(frameOf(terminal));
    settle();
    // This is a copy, because further deliveries add to outcomes while the first one's file and
    // revision are still needed.
    const auto plain = *outcome<Delivery::Published>(1);
    EXPECT_EQ(delivery->record().numberTrail(), std::nullopt) << "a plain capture leaves the trail alone";

    CapturedFrame marked = frameOf(terminal);
    marked.marks = 3;
    marked.lastNumber = 4;
    // The flag is shared with the delivery and belongs to one markup window. It stays false while
    // the copy runs or after it failed, and once a copy has succeeded it makes further calls
    // return nothing.
    auto delivered = std::make_shared<bool>(false);
    std::vector<bool> finished;
    const auto copy = [&] {
        return delivery->deliverMarkup(
            marked, terminal, plain.revision.files, {}, [&](bool ok) { finished.push_back(ok); }, delivered);
    };
    EXPECT_EQ(copy(), 2);
    // Nothing has settled yet, so the first copy still holds the commit. The refusal takes no
    // number, as the markup's revision is still 2 below.
    EXPECT_EQ(copy(), std::nullopt) << "refused while its delivery runs";
    settle();
    ASSERT_EQ(outcomeKinds(), (std::vector<size_t>{copied, published, copied, published}));
    EXPECT_EQ(finished, std::vector<bool>{true});
    const auto& markedFile = *outcome<Delivery::Published>(3);
    EXPECT_EQ(markedFile.revision.number, 2);
    EXPECT_EQ(markedFile.revision.files, plain.revision.files);
    // The trail takes lastNumber, which is 4, and not the count of marks, which is 3, together
    // with the time of the delivery.
    EXPECT_EQ(delivery->record().numberTrail(), (capture::NumberTrail{4, clock.now()}));

    // The controller adopts both files as they are published: the plain one is superseded.
    CaptureFiles& shared = *plain.revision.files;
    EXPECT_EQ(shared.adopt(plain.file, 1), std::nullopt);
    EXPECT_EQ(shared.adopt(markedFile.file, 2), plain.file);

    EXPECT_EQ(copy(), std::nullopt) << "a window delivers once";
    // The frame is of the editor while the source named is the terminal. A new flag is passed, so
    // the refusal can come only from the mismatch and not from the delivery made before.
    EXPECT_EQ(delivery->deliverMarkup(frameOf(editor), terminal, {}, {}, {}, std::make_shared<bool>(false)), std::nullopt)
        << "a frame of another source";
}

TEST_F(DeliveryTest, AFailedMarkedUpCopyMayBeDeliveredAgain)
{
    CapturedFrame marked = frameOf(editor);
    marked.marks = 1;
    auto delivered = std::make_shared<bool>(false);
    std::vector<bool> finished;
    const auto copy = [&] {
        return delivery->deliverMarkup(
            marked, editor, {}, {}, [&](bool ok) { finished.push_back(ok); }, delivered);
    };
    // Both halves have to fail for a failed copy, because either one alone would still have
    // reached the user. The file error is used up by the first attempt, while the clipboard has to
    // be switched back by hand.
    clipboard.refuseWrites = true;
    files.failNext(Op::openFolder, EACCES);
    EXPECT_EQ(copy(), 1);
    settle();
    EXPECT_EQ(finished, std::vector<bool>{false});
    EXPECT_TRUE(outcomes.empty()) << "the markup window reports it, not a capture note";
    EXPECT_FALSE(*delivered);

    clipboard.refuseWrites = false;
    // The failed attempt used up number 1. The flag was left false, so the same window may try
    // again and gets 2.
    EXPECT_EQ(copy(), 2);
    settle();
    EXPECT_EQ(finished, (std::vector<bool>{false, true}));
    EXPECT_EQ(outcomeKinds(), (std::vector<size_t>{copied, published}));
}

TEST_F(DeliveryTest, AMarkedUpPictureFileIsNotSavedWhenTheClipboardFails)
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
    delivery->deliverMarkup(
        marked, file, {}, {}, [&](bool ok) { finished.push_back(ok); }, std::make_shared<bool>(false));
    settle();
    EXPECT_EQ(finished, std::vector<bool>{false});
    EXPECT_TRUE(outcomes.empty());
    // An ordinary capture in this situation is saved without the clipboard and reported as
    // SavedOnly. For a picture file nothing is written, and the failure reaches the caller through
    // the callback alone.
    EXPECT_TRUE(savedNames().isEmpty());
    EXPECT_EQ(delivery->record().numberTrail(), std::nullopt);
    EXPECT_FALSE(delivery->commit());

    clipboard.refuseWrites = false;
    delivery->deliverMarkup(
        marked, file, {}, {}, [&](bool ok) { finished.push_back(ok); }, std::make_shared<bool>(false));
    settle();
    EXPECT_EQ(outcomeKinds(), (std::vector<size_t>{copied, published}));
    EXPECT_EQ(delivery->record().lastSource(), std::nullopt) << "a picture file is never repeated";
}

TEST_F(DeliveryTest, FramesFromElsewhereNeedScreenAccessUnlessTheSystemPickedThem)
{
    // With access refused the frame is dropped before the clipboard is touched and without an
    // outcome, but its number is spent: the next delivery carries 2.
    quick = false;
    delivery->deliverFrame(frameOf(editor));
    settle();
    EXPECT_TRUE(outcomes.empty());
    EXPECT_FALSE(delivery->commit());
    EXPECT_EQ(clipboard.writeCalls, 0);

    CaptureSource picked = editor;
    picked.systemSelected = true;
    // A source picked through the system has no target and is recognised by systemSelected. Access
    // is still refused at this point, so the flag alone lets the frame through.
    picked.target.reset();
    delivery->deliverFrame(frameOf(picked));
    settle();
    EXPECT_EQ(outcomeKinds(), (std::vector<size_t>{copied, published}));
    EXPECT_EQ(outcome<Delivery::Copied>(0)->revision.number, 2);
}

TEST_F(DeliveryTest, AFailedEncodingEndsTheCommitAlsoForAMarkedUpPicture)
{
    CapturedFrame broken = frameOf(terminal);
    // An empty image cannot be encoded, which makes the delivery fail before either half has
    // anything to pass on.
    broken.image = QImage();
    delivery->deliverFrame(broken);
    settle();
    ASSERT_EQ(outcomeKinds(), std::vector<size_t>{failed});
    EXPECT_EQ(outcome<Delivery::Failed>(0)->message, capture::CaptureOutputError::encoding().description());
    EXPECT_FALSE(delivery->commit());

    outcomes.clear();
    broken.marks = 1;
    std::vector<bool> finished;
    auto delivered = std::make_shared<bool>(false);
    EXPECT_EQ(delivery->deliverMarkup(
                  broken, terminal, {}, {}, [&](bool ok) { finished.push_back(ok); }, delivered),
              2);
    settle();
    EXPECT_EQ(finished, std::vector<bool>{false});
    // The same failure is told in two ways: a plain capture gets a Failed outcome, while a
    // marked-up one calls back with false and adds no outcome.
    EXPECT_TRUE(outcomes.empty());
    EXPECT_FALSE(delivery->commit()) << "the session is free for the next capture";
    EXPECT_FALSE(*delivered);

    delivery->deliverFrame(frameOf(terminal));
    settle();
    EXPECT_EQ(outcomeKinds(), (std::vector<size_t>{copied, published}));
}

TEST_F(DeliveryTest, ARepeatCapturesTheLastSourceAgainAsANewCapture)
{
    delivery->deliverFrame(frameOf(editor));
    settle();
    const auto first = *outcome<Delivery::Copied>(0);
    outcomes.clear();

    std::vector<int> repeatArmed;
    // The callback gets the number of the new capture, 2, and not that of the capture being
    // repeated.
    delivery->repeatLastCapture([&](int n) { repeatArmed.push_back(n); });
    EXPECT_TRUE(delivery->repeating());
    delivery->repeatLastCapture();
    // The first repeat has already asked for its source before settle() runs, so the count is 1 at
    // once and would be 2 if the second call had gone through.
    EXPECT_EQ(engine.refreshCalls, 1) << "a repeat while a repeat runs does nothing";
    settle();
    ASSERT_EQ(outcomeKinds(), (std::vector<size_t>{copied, published}));
    const auto& again = *outcome<Delivery::Copied>(0);
    EXPECT_EQ(again.revision.number, 2);
    // A repeat begins a new set of files, so it supersedes nothing. A marked-up copy, by contrast,
    // joins the set of its capture.
    EXPECT_NE(again.revision.files, first.revision.files);
    EXPECT_EQ(repeatArmed, std::vector<int>{2});
    EXPECT_FALSE(delivery->repeating());
    EXPECT_EQ(engine.capturedIDs, std::vector<QString>{editor.id});
}

TEST_F(DeliveryTest, ARepeatOfAnAreaListsNothing)
{
    const CaptureSource area = fakes::areaSource(1, QRectF(10.5, 20, 100, 50));
    delivery->deliverFrame(frameOf(area));
    settle();
    outcomes.clear();
    delivery->repeatLastCapture();
    settle();
    EXPECT_EQ(engine.listCalls, 0);
    // The source is refreshed as for any repeat, but for an area this needs no listing.
    EXPECT_EQ(engine.refreshCalls, 1);
    EXPECT_EQ(engine.capturedIDs, std::vector<QString>{area.id});
    EXPECT_EQ(outcomeKinds(), (std::vector<size_t>{copied, published}));
}

TEST_F(DeliveryTest, ARepeatWhileAPreviewIsInFlightIsToldToWait)
{
    delivery->deliverFrame(frameOf(editor));
    settle();
    outcomes.clear();

    openListed();
    // Holding the capture keeps the preview outstanding while the session closes, so the repeat
    // meets work that nobody is waiting for any longer.
    engine.holdCaptures = true;
    selectAndPreview(browser);
    session->close();
    delivery->repeatLastCapture();
    ASSERT_EQ(outcomeKinds(), std::vector<size_t>{failed});
    EXPECT_EQ(outcome<Delivery::Failed>(0)->message, CaptureDelivery::finishingMessage);
    EXPECT_FALSE(delivery->repeating());
    EXPECT_FALSE(delivery->commit());
    // The one number given out so far is that of the first delivery. The refused repeat leaves it
    // alone, so the numbering has no gap.
    EXPECT_EQ(delivery->record().nextNumber(), 1) << "no number is taken";

    // Once the stale preview is back, the repeat runs.
    engine.holdCaptures = false;
    // The hold is lifted before the release, since otherwise the repeat's own capture would be
    // held as well.
    engine.release(Call::capture);
    settle();
    outcomes.clear();
    delivery->repeatLastCapture();
    settle();
    EXPECT_EQ(outcomeKinds(), (std::vector<size_t>{copied, published}));
}

TEST_F(DeliveryTest, ARepeatWhoseSourceIsGoneReportsIt)
{
    delivery->deliverFrame(frameOf(editor));
    settle();

    struct Case {
        const char* what;
        // Chooses the step that fails: finding the source again, or capturing it once found. Both
        // end in the same kind of outcome, with the text of the error that occurred.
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
        // Both tables are emptied each round, because emplace leaves an entry that already exists
        // as it is, and an old error would win over the new one.
        engine.refreshErrors.clear();
        engine.captureErrors.clear();
        (c.lookUpFails ? engine.refreshErrors : engine.captureErrors).emplace(editor.id, c.error);
        delivery->repeatLastCapture();
        settle();
        ASSERT_EQ(outcomeKinds(), std::vector<size_t>{sourceUnavailable});
        EXPECT_EQ(outcome<Delivery::SourceUnavailable>(0)->message, c.error.description());
        EXPECT_FALSE(delivery->repeating());
        EXPECT_FALSE(delivery->commit());
        // Only the system's refusal says something about screen access. A window that is gone or
        // cannot be captured must not make the catalogue look declined.
        EXPECT_EQ(permission.catalogResult() == false, c.declines);
    }

    // A source picked in the system's picker is never repeated.
    permission.catalogueConfirmed();
    CaptureSource picked = browser;
    picked.systemSelected = true;
    // The last case left the access declined, so it is confirmed again first; otherwise that could
    // be the reason why nothing happens. The number lies above the last one given out, so the
    // picked source replaces the editor as the one to repeat.
    delivery->record().rememberSuccess(delivery->record().nextNumber() + 1, picked);
    const int calls = engine.refreshCalls;
    outcomes.clear();
    delivery->repeatLastCapture();
    EXPECT_EQ(engine.refreshCalls, calls);
    EXPECT_FALSE(delivery->repeating());
    EXPECT_TRUE(outcomes.empty());
}

TEST_F(DeliveryTest, OpeningAPictureFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = dir.filePath(QStringLiteral("shot.png"));
    {
        QImage image(30, 20, QImage::Format_ARGB32);
        image.fill(Qt::red);
        // 5669 dots per metre times 0.0254 is 143.99 dpi, twice the usual 72 within rounding, and
        // the loader is expected to report a scale of exactly 2.0 for it.
        image.setDotsPerMeterX(5669); // 144 dpi
        image.setDotsPerMeterY(5669);
        ASSERT_TRUE(image.save(good, "PNG"));
    }
    const QString junk = dir.filePath(QStringLiteral("notes.png"));
    {
        // The block closes the file and writes out its buffer before the loader reads it.
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }

    struct Opened {
        QUrl url;
        CaptureDelivery::LoadResult result;
        bool armedGiven;
    };
    std::vector<Opened> opened;
    // Records each answer, along with whether a paste callback came through; an empty one counts
    // as not given.
    const auto completion = [&](const QUrl& url, const CaptureDelivery::LoadResult& result,
                                const CaptureDelivery::ArmPaste& arm) {
        opened.push_back({url, result, bool(arm)});
    };
    const auto loader = CaptureDelivery::standardImageLoader();
    // No identifier is handed out while another picture is being opened, and the request then ends
    // here without a completion.
    const auto open = [&](const CaptureDelivery::ArmPaste& arm, const QString& path) {
        if (const std::optional<QUuid> opening = delivery->startOpeningImage())
            delivery->openImage(*opening, QUrl::fromLocalFile(path), arm, loader, completion);
    };

    // The panel is cancelled.
    std::optional<QUuid> opening = delivery->startOpeningImage();
    ASSERT_TRUE(opening);
    // No URL means the user chose nothing. The opening ends and the completion is not called.
    delivery->openImage(*opening, std::nullopt, {}, loader, completion);
    EXPECT_FALSE(delivery->openingImage());
    // The session is closed while the panel is open.
    opening = delivery->startOpeningImage();
    ASSERT_TRUE(opening);
    EXPECT_TRUE(delivery->openingImage());
    // Closing the session makes the identifier worthless, so the file chosen afterwards is ignored
    // even though it exists and can be read.
    session->close();
    delivery->openImage(*opening, QUrl::fromLocalFile(good), {}, loader, completion);
    settle();
    EXPECT_FALSE(delivery->openingImage());
    EXPECT_TRUE(opened.empty());

    open([](int) {}, good);
    EXPECT_TRUE(delivery->openingImage());
    // Loading a picture keeps the delivery busy. The frame is turned away at once and does not
    // wait for its turn.
    delivery->deliverFrame(frameOf(editor));
    EXPECT_FALSE(delivery->commit()) << "busy while the picture loads";
    settle();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_FALSE(delivery->openingImage());
    EXPECT_EQ(opened[0].url.toLocalFile(), good);
    ASSERT_TRUE(opened[0].result.hasValue());
    EXPECT_EQ(opened[0].result->image.size(), QSize(30, 20));
    EXPECT_EQ(opened[0].result->scale, 2.0);
    EXPECT_TRUE(opened[0].armedGiven);

    // There is no settle() between these two, so the second finds the first still loading and is
    // skipped. One answer is added, the one for the junk file, whose name ends in .png but whose
    // content is no picture.
    open({}, junk);
    open({}, dir.filePath(QStringLiteral("missing.png")));
    settle();
    ASSERT_EQ(opened.size(), 2u) << "one picture file at a time";
    ASSERT_FALSE(opened[1].result.hasValue());
    EXPECT_EQ(opened[1].result.error().description(), capture::ImageFile::Failure::unreadable().description());

    open({}, dir.filePath(QStringLiteral("missing.png")));
    settle();
    ASSERT_EQ(opened.size(), 3u);
    ASSERT_FALSE(opened[2].result.hasValue());
    // A file that is missing and one that is no picture fail differently: here failure is not set,
    // but the error still has a text to show.
    EXPECT_FALSE(opened[2].result.error().failure);
    EXPECT_FALSE(opened[2].result.error().description().isEmpty());
}
