// The same saving and trashing rules over the in-memory file system that model tests of the
// capture session use, so that the fake keeps behaving like the real one.

#include "capture/SavedCaptureFile.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeFileSystem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

using capture::CaptureFolder;
using capture::CaptureFormat;
using capture::CaptureOutputError;
using capture::EncodedCapture;
using capture::SavedCaptureFile;
using Op = fakes::FakeFileSystem::Op;

namespace {

const QString shotFolder = QStringLiteral("/home/ada/Shots");
// The name that the fixed moment in save() gives: 2026-03-07 14:05:09 with dots in place of the
// colons, and no counter, since the first file of a second carries none.
const QString plain = QStringLiteral("Quillbox 2026-03-07 14.05.09.png");

class InMemoryFiles : public testing::Test {
protected:
    void SetUp() override { fs.addFolder(shotFolder); }

    // Hands back the raw result so that failing tests can look at the error. The moment is fixed,
    // so all saves within one test compete for the same name and only the counter can tell them
    // apart.
    platform::Expected<SavedCaptureFile, SavedCaptureFile::SaveError> save(const QByteArray& data = "png bytes")
    {
        const EncodedCapture capture{data, CaptureFormat::png, QDateTime(QDate(2026, 3, 7), QTime(14, 5, 9))};
        return SavedCaptureFile::saveNow(capture, CaptureFolder{shotFolder}, fs, {});
    }

    // For tests that need a saved file to go on with. A failed save is recorded without ending the
    // test, which then continues with a default-constructed file.
    SavedCaptureFile saved()
    {
        auto result = save();
        EXPECT_TRUE(result.hasValue());
        return result.hasValue() ? result.value() : SavedCaptureFile{};
    }

    fakes::FakeFileSystem fs;
    fakes::FakeClock clock;
};

} // namespace

TEST_F(InMemoryFiles, SavesUnderTheNextFreeNameAlsoWithoutExclusiveRename)
{
    // Only the counter 2 is taken. The first save below still finds the plain name free, and the
    // second has to step over 2 and land on 3.
    fs.addFile(shotFolder + QStringLiteral("/Quillbox 2026-03-07 14.05.09 (2).png"), "user's");
    EXPECT_EQ(saved().url.fileName(), plain);
    fs.setExclusiveRename(false);
    EXPECT_EQ(saved().url.fileName(), QStringLiteral("Quillbox 2026-03-07 14.05.09 (3).png"));
    EXPECT_EQ(fs.data(shotFolder + QStringLiteral("/Quillbox 2026-03-07 14.05.09 (2).png")), "user's");
    // The user's file and the two saves. A temporary name left over from the claim by hard link
    // would make it four.
    EXPECT_EQ(fs.names(shotFolder).size(), 3);
}

TEST_F(InMemoryFiles, FailedSavesReportTheErrorAndLeaveNoTemporaryFile)
{
    // The injected failure is used up by one save, so the next one gets far enough to fail for a
    // reason of its own.
    fs.failNext(Op::createFile, ENOSPC);
    auto full = save();
    ASSERT_FALSE(full.hasValue());
    const auto error = std::get<platform::FileError>(full.error());
    EXPECT_EQ(error.code, ENOSPC);
    // Named by the folder the user chose, never by our hidden temporary file.
    EXPECT_EQ(error.path, shotFolder);
    EXPECT_FALSE(error.description().contains(QStringLiteral(".Quillbox-"))) << qPrintable(error.description());

    // With both ways of claiming a name switched off, the data can be written but not published.
    // The error then names the file that was wanted, not the folder.
    fs.setExclusiveRename(false);
    fs.setHardLinks(false);
    auto unlinkable = save();
    ASSERT_FALSE(unlinkable.hasValue());
    EXPECT_EQ(std::get<platform::FileError>(unlinkable.error()),
              (platform::FileError{EPERM, shotFolder + QLatin1Char('/') + plain}));
    EXPECT_TRUE(fs.names(shotFolder).isEmpty());

    // A chosen folder that has disappeared is reported as missing and not made again.
    fs.erase(shotFolder);
    auto gone = save();
    ASSERT_FALSE(gone.hasValue());
    EXPECT_EQ(std::get<platform::FileError>(gone.error()).code, ENOENT);
}

TEST_F(InMemoryFiles, TrashTakesOnlyTheUntouchedFile)
{
    // Whether something was trashed and whether an error came back are separate: a file already
    // deleted gives success with nothing trashed.
    struct Case {
        const char* what;
        std::function<void(const QString&)> change;
        bool trashed;
        std::optional<CaptureOutputError> error;
    };
    const Case cases[] = {
        {"untouched", [](const QString&) {}, true, std::nullopt},
        {"already deleted", [&](const QString& p) { fs.erase(p); }, false, std::nullopt},
        {"saved again", [&](const QString& p) { fs.rewrite(p, "edited"); }, false, CaptureOutputError::fileChanged()},
        {"replaced by a link",
         [&](const QString& p) {
             fs.erase(p);
             fs.addLink(p);
         },
         false, CaptureOutputError::fileChanged()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SavedCaptureFile file = saved();
        const QString path = file.url.toLocalFile();
        c.change(path);
        // The trash is shared by the cases and keeps what the first one put there, so only the
        // growth counts: it goes from 0 to 1 for the untouched file and stays at 1 afterwards.
        const size_t before = fs.trash().size();
        auto result = SavedCaptureFile::moveToTrashNow(file, fs, clock);
        EXPECT_EQ(result.hasValue(), !c.error);
        if (c.error) {
            ASSERT_FALSE(result.hasValue());
            EXPECT_EQ(std::get<CaptureOutputError>(result.error()), *c.error);
        }
        ASSERT_EQ(fs.trash().size(), before + (c.trashed ? 1 : 0));
        if (c.trashed) {
            EXPECT_EQ(fs.trash().back().originalPath, path);
            EXPECT_EQ(fs.trash().back().deletedAt, clock.now());
            EXPECT_FALSE(fs.exists(path));
        }
        // No staging folder stays behind.
        for (const QString& name : fs.names(shotFolder))
            EXPECT_FALSE(name.startsWith(QStringLiteral("."))) << name.toStdString();
        // Frees the plain name, and removes the edited file or the link that a refused case left
        // in place, before the next case saves.
        fs.erase(path);
    }
}

TEST_F(InMemoryFiles, ARefusingTrashPutsTheFileBack)
{
    const SavedCaptureFile file = saved();
    fs.failNext(Op::moveToTrash, EACCES);
    auto result = SavedCaptureFile::moveToTrashNow(file, fs, clock);
    ASSERT_FALSE(result.hasValue());
    EXPECT_EQ(std::get<platform::FileError>(result.error()).code, EACCES);
    // Comparing the whole listing shows both that the file came back under its own name, without a
    // counter, and that the staging folder is gone.
    EXPECT_EQ(fs.names(shotFolder), QStringList{plain});
    EXPECT_EQ(fs.data(file.url.toLocalFile()), "png bytes");

    // A folder that takes no staging folder is named itself, never by our hidden staging name.
    fs.failNext(Op::createFolder, EACCES);
    // The same record can be used again because the refused attempt restored the file. This time
    // the failure comes before the file has been moved at all.
    auto unwritable = SavedCaptureFile::moveToTrashNow(file, fs, clock);
    ASSERT_FALSE(unwritable.hasValue());
    EXPECT_EQ(std::get<platform::FileError>(unwritable.error()), (platform::FileError{EACCES, shotFolder}));
    EXPECT_EQ(fs.names(shotFolder), QStringList{plain});
}
