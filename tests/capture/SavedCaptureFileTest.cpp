// Saving captures and moving superseded ones to the Trash, on real files in a temporary folder
// with a real Trash under a temporary XDG_DATA_HOME.

#include "capture/SavedCaptureFile.h"

#include "platform/linux/JsonFileDefaults.h"
#include "platform/linux/LinuxFileSystem.h"
#include "platform/linux/SystemClock.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

using capture::CaptureFolder;
using capture::CaptureFormat;
using capture::CaptureOutputError;
using capture::EncodedCapture;
using capture::SavedCaptureFile;
using platform::linuxos::LinuxFileSystem;
using platform::linuxos::Syscalls;

using testsupport::entries;
using testsupport::EnvGuard;
using testsupport::readAll;
using testsupport::withoutExclusiveRename;
using testsupport::writeFile;

// A moment in the afternoon, so that a 12-hour clock would show.
const QDateTime afternoon(QDate(2026, 3, 7), QTime(14, 5, 9), Qt::LocalTime);

// Gives each capture the same moment, so that saves in one test ask for the same file name unless
// the format differs.
EncodedCapture capture(CaptureFormat format = CaptureFormat::png, QByteArray data = "encoded picture bytes")
{
    return EncodedCapture{std::move(data), format, afternoon};
}

// Each test gets a temporary folder of its own holding both the captures and the data home, so
// neither the real pictures nor the real Trash of whoever runs the tests is touched.
class SavedCaptureFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test works with paths built
        // from an invalid temporary folder.
        ASSERT_TRUE(dir.isValid());
        folderPath = dir.path() + QStringLiteral("/captures");
        ASSERT_TRUE(QDir().mkpath(folderPath));
        folder = CaptureFolder{folderPath};
        // Has to be set before a test trashes anything, because trashFiles() and trashInfo()
        // expect the Trash below this folder.
        qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/data")).toLocal8Bit());
    }

    SavedCaptureFile save(platform::FileSystem& fs, const EncodedCapture& c)
    {
        auto saved = SavedCaptureFile::saveNow(c, folder, fs, {});
        // The fatal ASSERT macros only work in functions returning void, so a failed save is
        // recorded here and the test goes on with an empty record.
        EXPECT_TRUE(saved.hasValue());
        return saved ? saved.value() : SavedCaptureFile{};
    }

    QString trashFiles() const { return dir.path() + QStringLiteral("/data/Trash/files"); }
    QString trashInfo() const { return dir.path() + QStringLiteral("/data/Trash/info"); }

    // As a member it exists before SetUp() overwrites the variable, and as the first one it is
    // destroyed after all the others.
    EnvGuard dataGuard{"XDG_DATA_HOME"};
    QTemporaryDir dir;
    QString folderPath;
    CaptureFolder folder;
    LinuxFileSystem fs;
    platform::linuxos::SystemClock clock;
};

TEST(CaptureFileNames, UseTheTwentyFourHourClockAsciiDigitsAndTheUsersTimeZone)
{
    EnvGuard tz("TZ");
    // The C library keeps the zone it has read, so the tzset() call after this is needed for the
    // new value to count.
    qputenv("TZ", "Asia/Kolkata"); // +05:30, no daylight saving
    ::tzset();
    // The default locale belongs to the whole process. This copy of it is put back once the stems
    // have been checked, or later tests would run in Arabic.
    const QLocale before;
    // This locale writes numbers with Arabic-Indic digits, so a stem formatted through the default
    // locale would not match the ASCII one expected.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    // 08:35:09 UTC plus 5:30 is 14:05:09 local time. A stem left in UTC would say 08.35.09, and a
    // 12-hour clock would say 02.05.09.
    const QDateTime utc(QDate(2026, 3, 7), QTime(8, 35, 9), Qt::UTC);
    EXPECT_EQ(capture::captureFileStem(utc), QStringLiteral("Quillbox 2026-03-07 14.05.09"));
    // 18:59 UTC plus 5:30 passes midnight, so the date has to move to 2 January along with the
    // time, and the hour is written 00, not 12.
    EXPECT_EQ(capture::captureFileStem(QDateTime(QDate(2026, 1, 1), QTime(18, 59, 0), Qt::UTC)),
              QStringLiteral("Quillbox 2026-01-02 00.29.00"));
    QLocale::setDefault(before);

    // Counter 1 stands for the plain name and is not written. The first visible counter is 2, and
    // counters are not padded with zeros.
    EXPECT_EQ(capture::captureFileName(QStringLiteral("Quillbox x"), 1, CaptureFormat::png),
              QStringLiteral("Quillbox x.png"));
    EXPECT_EQ(capture::captureFileName(QStringLiteral("Quillbox x"), 2, CaptureFormat::jpeg),
              QStringLiteral("Quillbox x (2).jpg"));
    EXPECT_EQ(capture::captureFileName(QStringLiteral("Quillbox x"), 12, CaptureFormat::png),
              QStringLiteral("Quillbox x (12).png"));
}

TEST_F(SavedCaptureFileTest, SavesInTheSameSecondTakeTheNextFreeCounter)
{
    const QStringList names{QStringLiteral("Quillbox 2026-03-07 14.05.09.png"),
                            QStringLiteral("Quillbox 2026-03-07 14.05.09 (2).png"),
                            QStringLiteral("Quillbox 2026-03-07 14.05.09 (3).png")};
    for (int i = 0; i < 3; ++i) {
        // Different bytes for each round, so that reading a file back shows which save wrote it.
        const QByteArray data = "picture " + QByteArray::number(i);
        const SavedCaptureFile saved = save(fs, capture(CaptureFormat::png, data));
        EXPECT_EQ(saved.url, QUrl::fromLocalFile(folderPath + QLatin1Char('/') + names[i]));
        EXPECT_EQ(readAll(folderPath + QLatin1Char('/') + names[i]), data);
        EXPECT_EQ(saved.folder, folder);
        // The identity describes the finished file, here 9 bytes for "picture 0". Its inode must
        // not be zero, because an identity with inode zero matches nothing and the file could
        // never be trashed.
        EXPECT_EQ(saved.identity.size, data.size());
        EXPECT_NE(saved.identity.inode, 0u);
    }
    // A JPEG of the same moment has a name of its own.
    EXPECT_EQ(save(fs, capture(CaptureFormat::jpeg)).url.fileName(),
              QStringLiteral("Quillbox 2026-03-07 14.05.09.jpg"));
    // The listing includes hidden names, so an exact match also shows that four saves left no
    // temporary file. The order of a folder listing is not fixed, hence the unordered comparison.
    EXPECT_THAT(entries(folderPath),
                testing::UnorderedElementsAre(names[0].toStdString(), names[1].toStdString(), names[2].toStdString(),
                                              "Quillbox 2026-03-07 14.05.09.jpg"));
}

// A saved picture may be read as far as the user's umask allows, as any desktop program writes one
// (a web folder, another user); the settings file stays the user's alone whatever the umask.
TEST_F(SavedCaptureFileTest, CapturesFollowTheUmaskTheSettingsFileStaysOwnerOnly)
{
    struct Case {
        mode_t umask;
        mode_t capture;
    };
    // The expected modes are 0666 with the umask bits taken away: 022 gives 0644, 077 gives 0600
    // and 002 gives 0664. The last two cases show that the mode is neither fixed nor narrowed
    // further than the user asks.
    for (const Case c : {Case{022, 0644}, Case{077, 0600}, Case{002, 0664}}) {
        SCOPED_TRACE(testing::Message() << "umask 0" << std::oct << c.umask);
        // A path of its own for each case, so that the settings file is created anew under that
        // umask and does not carry over the mode of an earlier one.
        const QString settingsPath = dir.path() + QStringLiteral("/config-") + QString::number(c.umask, 8)
                                     + QStringLiteral("/defaults.json");
        // The umask belongs to the whole process. Both files are written between this call and the
        // one that restores it, and nothing in between may return early.
        const mode_t before = ::umask(c.umask);
        const SavedCaptureFile saved = save(fs, capture());
        {
            // The inner scope ends the life of the settings object while the tested umask is still
            // in force, so whatever it does on destruction happens under it too.
            platform::linuxos::JsonFileDefaults settings(settingsPath);
            settings.setValue(QStringLiteral("outputFormat"), QStringLiteral("png"));
            EXPECT_TRUE(settings.lastWriteSucceeded());
        }
        ::umask(before);
        struct stat st {};
        ASSERT_EQ(::stat(qPrintable(saved.url.toLocalFile()), &st), 0);
        // The mask drops the file type bits that stat() reports in the same field but keeps
        // set-user-ID, set-group-ID and sticky, so a stray one of those would fail the test as
        // well.
        EXPECT_EQ(st.st_mode & 07777, c.capture);
        ASSERT_EQ(::stat(qPrintable(settingsPath), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
}

TEST_F(SavedCaptureFileTest, SkipsTakenNamesAndNeverOverwritesThem)
{
    writeFile(folderPath + QStringLiteral("/Quillbox 2026-03-07 14.05.09.png"), "user's");
    writeFile(folderPath + QStringLiteral("/Quillbox 2026-03-07 14.05.09 (3).png"), "user's 3");
    // A dangling link takes a name too.
    ASSERT_EQ(
        ::symlink("/nonexistent", qPrintable(folderPath + QStringLiteral("/Quillbox 2026-03-07 14.05.09 (4).png"))), 0);

    // The plain name and the counters 3 and 4 are taken, so the first save fills the gap at 2. The
    // second then walks past 2, 3 and 4 to 5; a check that followed the dangling link would have
    // thought 4 free.
    EXPECT_EQ(save(fs, capture()).url.fileName(), QStringLiteral("Quillbox 2026-03-07 14.05.09 (2).png"));
    EXPECT_EQ(save(fs, capture()).url.fileName(), QStringLiteral("Quillbox 2026-03-07 14.05.09 (5).png"));
    EXPECT_EQ(readAll(folderPath + QStringLiteral("/Quillbox 2026-03-07 14.05.09.png")), "user's");
    EXPECT_EQ(readAll(folderPath + QStringLiteral("/Quillbox 2026-03-07 14.05.09 (3).png")), "user's 3");
}

// A save cut off by a kill leaves its temporary file: the first save into the folder in a run
// removes this user's that are over a minute old, and nothing else.
TEST_F(SavedCaptureFileTest, TheFirstSaveIntoAFolderRemovesTemporaryFilesOfCutOffSaves)
{
    // Upper case without braces is the form the cleanup recognises: 36 characters of hexadecimal
    // digits and hyphens between the prefix and the suffix.
    const auto uuid = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); };
    // The one file that must go. Each of the others misses a single condition: age, spelling of
    // the name, being a regular file, or owner.
    const QString left = QStringLiteral(".Quillbox-") + uuid() + QStringLiteral(".tmp");
    const QString fresh = QStringLiteral(".Quillbox-") + uuid() + QStringLiteral(".tmp");
    const QString recent = QStringLiteral(".Quillbox-") + uuid() + QStringLiteral(".tmp");
    const QString lowerCase = QStringLiteral(".Quillbox-") + uuid().toLower() + QStringLiteral(".tmp");
    const QString notOurs = QStringLiteral(".Quillbox-draft.tmp");
    const QString aLink = QStringLiteral(".Quillbox-") + uuid() + QStringLiteral(".tmp");
    const QString aFolder = QStringLiteral(".Quillbox-") + uuid() + QStringLiteral(".tmp");
    const QString anotherUsers = QStringLiteral(".Quillbox-") + uuid() + QStringLiteral(".tmp");
    for (const QString& name : {left, fresh, recent, lowerCase, notOurs, anotherUsers})
        writeFile(folderPath + QLatin1Char('/') + name, "picture bytes");
    // Gives the link a real target, whose content is checked afterwards to show that the cleanup
    // did not reach through the link.
    writeFile(dir.path() + QStringLiteral("/elsewhere"), "someone's");
    ASSERT_EQ(::symlink(qPrintable(dir.path() + QStringLiteral("/elsewhere")),
                        qPrintable(folderPath + QLatin1Char('/') + aLink)),
              0);
    ASSERT_TRUE(QDir(folderPath).mkdir(aFolder));
    // Only root can give a file to another user. Otherwise that file stays an ordinary old one of
    // this user, and the cleanup is expected to remove it together with the first.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::lchown(qPrintable(folderPath + QLatin1Char('/') + anotherUsers), 65534, 65534), 0);
    }
    // Two minutes ago, all but one.
    const timespec then[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
    // The link itself is aged, not its target. If the call followed it, the link would still look
    // new and would be kept for its age, which would prove nothing about links.
    for (const QString& name : {left, lowerCase, notOurs, aLink, aFolder, anotherUsers})
        ASSERT_EQ(::utimensat(AT_FDCWD, qPrintable(folderPath + QLatin1Char('/') + name), then, AT_SYMLINK_NOFOLLOW), 0);
    // Still being written, by a save into a slow folder or by the copy of another display.
    const timespec aWhileAgo[2] = {{::time(nullptr) - 50, 0}, {::time(nullptr) - 50, 0}};
    // 50 seconds is inside the one-minute limit and 120 seconds is outside it, so the two ages
    // test the limit from both sides with some room for a slow run.
    ASSERT_EQ(::utimensat(AT_FDCWD, qPrintable(folderPath + QLatin1Char('/') + recent), aWhileAgo, 0), 0);

    const QString saved = save(fs, capture()).url.fileName();
    // The new capture and everything the cleanup has to leave alone. The aged file with the proper
    // name is missing from the list on purpose.
    QStringList kept{saved, fresh, recent, lowerCase, notOurs, aLink, aFolder};
    if (root)
        kept.append(anotherUsers);
    QStringList found;
    for (const std::string& name : entries(folderPath))
        found.append(QString::fromStdString(name));
    // Both lists are sorted because the folder gives its names in no fixed order, then joined so
    // that a mismatch prints them in full.
    kept.sort();
    found.sort();
    EXPECT_EQ(found.join(QLatin1Char('\n')).toStdString(), kept.join(QLatin1Char('\n')).toStdString());
    EXPECT_EQ(readAll(dir.path() + QStringLiteral("/elsewhere")), "someone's");

    // Once a run: a later save does not look again.
    writeFile(folderPath + QLatin1Char('/') + left, "picture bytes");
    // The same name and the same age as the file removed before, in the same folder, so it can
    // only survive because the cleanup is not run again.
    ASSERT_EQ(::utimensat(AT_FDCWD, qPrintable(folderPath + QLatin1Char('/') + left), then, 0), 0);
    save(fs, capture());
    EXPECT_TRUE(QFile::exists(folderPath + QLatin1Char('/') + left));
}

TEST_F(SavedCaptureFileTest, WithoutExclusiveRenameAHardLinkClaimsTheName)
{
    // Stands for a volume that cannot rename without replacing. A plain rename would overwrite the
    // user's file there, while a link fails when the name exists and lets the save move on to
    // counter 2.
    LinuxFileSystem noExclusive(withoutExclusiveRename(EOPNOTSUPP));
    writeFile(folderPath + QStringLiteral("/Quillbox 2026-03-07 14.05.09.png"), "user's");
    const SavedCaptureFile saved = save(noExclusive, capture());
    EXPECT_EQ(saved.url.fileName(), QStringLiteral("Quillbox 2026-03-07 14.05.09 (2).png"));
    EXPECT_EQ(readAll(saved.url.toLocalFile()), "encoded picture bytes");
    EXPECT_EQ(readAll(folderPath + QStringLiteral("/Quillbox 2026-03-07 14.05.09.png")), "user's");
    // The linked file has two names for a moment. Three entries here would mean that the temporary
    // one was not removed after the claim.
    EXPECT_EQ(entries(folderPath).size(), 2);
    // Making the link and removing the temporary name both touch the inode, so this checks that
    // the recorded identity still fits the file once the claim is complete.
    EXPECT_EQ(SavedCaptureFile::verifyIdentity(saved.url, saved.identity, fs).value(), true);
}

TEST_F(SavedCaptureFileTest, FailuresReportTheErrorAndLeaveNoTemporaryFile)
{
    // The last member says which path the error has to carry: the folder when the data could not
    // be written, the wanted file name when only the claim failed.
    struct Case {
        const char* what;
        Syscalls sys;
        int code;
        bool pathIsFolder;
    };
    // Exclusive rename is already missing in this table, so refusing links as well leaves no way
    // to claim a name without risking an overwrite.
    Syscalls noLinks = withoutExclusiveRename();
    noLinks.linkat = [](int, const char*, int, const char*, int) {
        errno = EPERM;
        return -1;
    };
    Syscalls readOnly = Syscalls::real();
    // Only opens that create a file fail. Other opens reach the real call, so the save gets as far
    // as making its temporary file before it is stopped.
    readOnly.openat = [](int dirfd, const char* path, int flags, unsigned mode) {
        if (flags & O_CREAT) {
            errno = EROFS;
            return -1;
        }
        return ::openat(dirfd, path, flags, mode);
    };
    Syscalls full = Syscalls::real();
    // Creating the file works and only the writing fails, so there is a temporary file to clean
    // up, unlike in the read-only case.
    full.write = [](int, const void*, std::size_t) -> long {
        errno = ENOSPC;
        return -1;
    };
    Syscalls renameIo = Syscalls::real();
    // An input/output error does not mean that exclusive rename is unsupported. Links still work
    // here, so a save that fell back to one would succeed and the expected EIO would never be
    // seen.
    renameIo.renameat2 = [](int, const char*, int, const char*, unsigned) {
        errno = EIO;
        return -1;
    };

    for (Case& c : std::vector<Case>{{"neither exclusive rename nor links", noLinks, EPERM, false},
                                     {"cannot create", readOnly, EROFS, true},
                                     {"disk full", full, ENOSPC, true},
                                     {"rename fails", renameIo, EIO, false}}) {
        LinuxFileSystem failing(c.sys);
        auto saved = SavedCaptureFile::saveNow(capture(), folder, failing, {});
        ASSERT_FALSE(saved.hasValue()) << c.what;
        // Asking for a pointer lets a wrong kind of error fail with the name of the case, where
        // std::get would throw.
        const auto* error = std::get_if<platform::FileError>(&saved.error());
        ASSERT_NE(error, nullptr) << c.what;
        EXPECT_EQ(error->code, c.code) << c.what;
        // A file that cannot be written names the folder, never our hidden temporary file.
        if (c.pathIsFolder)
            EXPECT_EQ(error->path, folderPath) << c.what;
        else
            EXPECT_EQ(error->path, folderPath + QStringLiteral("/Quillbox 2026-03-07 14.05.09.png")) << c.what;
        // The cases share one folder, so a file left by one of them is noticed before the next
        // begins.
        EXPECT_THAT(entries(folderPath), testing::IsEmpty()) << c.what;
    }
}

TEST_F(SavedCaptureFileTest, CancelledSaveWritesNothing)
{
    // Cancelled before the save begins, so it has to stop without claiming a name.
    platform::CancelToken cancelled;
    cancelled.cancel();
    auto saved = SavedCaptureFile::saveNow(capture(), folder, fs, cancelled);
    ASSERT_FALSE(saved.hasValue());
    EXPECT_TRUE(std::holds_alternative<platform::Cancelled>(saved.error()));

    // Cancelled while the name was being claimed: the written temporary file goes again.
    platform::CancelToken token;
    Syscalls sys = Syscalls::real();
    // The lambda holds a copy of the token, and cancelling through it reaches the save because
    // copies share their state. The real fsync() still runs and decides the result, so the
    // cancellation is the only reason for the save to stop.
    sys.fsync = [token](int fd) {
        token.cancel();
        return ::fsync(fd);
    };
    LinuxFileSystem cancelling(sys);
    saved = SavedCaptureFile::saveNow(capture(), folder, cancelling, token);
    ASSERT_FALSE(saved.hasValue());
    EXPECT_TRUE(std::holds_alternative<platform::Cancelled>(saved.error()));
    // Covers both halves of the test, as nothing is removed from the folder between them.
    EXPECT_THAT(entries(folderPath), testing::IsEmpty());
}

TEST_F(SavedCaptureFileTest, DefaultFolderIsCreatedAChosenOneIsNot)
{
    // Both guards are made before the variables change. Without the redirection the default folder
    // would be created in the real home of whoever runs the test.
    EnvGuard home("HOME");
    EnvGuard config("XDG_CONFIG_HOME");
    qputenv("HOME", (dir.path() + QStringLiteral("/home")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/home/.config")).toLocal8Bit());
    auto saved = SavedCaptureFile::saveNow(capture(), CaptureFolder{}, fs, {});
    ASSERT_TRUE(saved.hasValue());
    // Not even the home folder exists yet, so the save has to make every level down to Quillbox,
    // not just the last.
    EXPECT_EQ(saved->url.toLocalFile(),
              dir.path() + QStringLiteral("/home/Pictures/Quillbox/Quillbox 2026-03-07 14.05.09.png"));
    // The record keeps the fact that the default was used, not the path it led to.
    EXPECT_TRUE(saved->folder.isDefault());

    auto missing = SavedCaptureFile::saveNow(capture(), CaptureFolder{dir.path() + QStringLiteral("/gone")}, fs, {});
    ASSERT_FALSE(missing.hasValue());
    EXPECT_EQ(std::get<platform::FileError>(missing.error()).code, ENOENT);
    // Making a missing chosen folder would hide a mistyped path or a drive that is not mounted, so
    // the failed save must not leave one behind.
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/gone")));
}

TEST_F(SavedCaptureFileTest, SaveRunsOffTheCallerAndAnswersQueued)
{
    QObject context;
    bool answered = false;
    QString name;
    // The callback writes to locals of the test by reference, so the test has to wait for the
    // answer before it returns.
    SavedCaptureFile::save(&context, capture(), folder, fs, [&](auto result) {
        // Set before the assertion, which on failure leaves only this lambda. Set after it, a
        // failed save would keep the test waiting the full ten seconds.
        answered = true;
        ASSERT_TRUE(result.hasValue());
        name = result->url.fileName();
    });
    // No event loop has run since the call, so a queued answer cannot have arrived, however fast
    // the save was. A callback run directly by save() would be caught here.
    EXPECT_FALSE(answered);
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
    EXPECT_EQ(name, QStringLiteral("Quillbox 2026-03-07 14.05.09.png"));
}

TEST_F(SavedCaptureFileTest, UntouchedFileLandsInTheTrashUnderItsOriginalPath)
{
    const SavedCaptureFile saved = save(fs, capture());
    QObject context;
    bool answered = false;
    SavedCaptureFile::moveToTrash(&context, saved, fs, clock, [&](auto result) {
        answered = true;
        EXPECT_TRUE(result.hasValue());
    });
    // Fatal, because the checks that follow read files which are only in place once the move has
    // finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));

    const QString name = QStringLiteral("Quillbox 2026-03-07 14.05.09.png");
    EXPECT_THAT(entries(folderPath), testing::IsEmpty()); // no staging folder either
    EXPECT_EQ(readAll(trashFiles() + QLatin1Char('/') + name), "encoded picture bytes");
    const QByteArray info = readAll(trashInfo() + QLatin1Char('/') + name + QStringLiteral(".trashinfo"));
    // The path is percent-encoded with its slashes kept, so each space in the name becomes %20, as
    // in Quillbox%202026-03-07%2014.05.09.png. The line breaks on both sides make sure that it
    // fills a whole line.
    EXPECT_THAT(
        info.toStdString(),
        testing::HasSubstr(
            "\nPath=" + QFile::encodeName(folderPath + QLatin1Char('/') + name).toPercentEncoding("/").toStdString()
            + "\n"));
}

TEST_F(SavedCaptureFileTest, AChangedFileStaysWhereItIs)
{
    struct Case {
        const char* what;
        std::function<void(const QString& path)> change;
        bool succeeds; // a deleted file needs nothing done
    };
    // Each change defeats a simpler check: the link leads to the very same inode, and the copy has
    // the same bytes and size. Only the deleted file counts as success, with nothing moved.
    const std::vector<Case> cases{
        {"one byte appended", [](const QString& p) { writeFile(p, "!", QIODevice::Append); }, false},
        {"replaced by a link to the same data",
         [](const QString& p) {
             // Renaming keeps the inode, so a check that followed the link would find the original
             // file and wrongly accept it.
             QFile::rename(p, p + QStringLiteral(".moved"));
             ::symlink(qPrintable(p + QStringLiteral(".moved")), qPrintable(p));
         },
         false},
        {"replaced by a copy",
         [](const QString& p) {
             const QByteArray data = readAll(p);
             QFile::remove(p);
             writeFile(p, data);
         },
         false},
        {"replaced by a folder",
         [](const QString& p) {
             QFile::remove(p);
             QDir().mkdir(p);
         },
         false},
        {"deleted", [](const QString& p) { QFile::remove(p); }, true},
    };
    for (const Case& c : cases) {
        // Earlier cases leave moved files, links or folders behind. A fresh folder gives each case
        // the plain name again and a listing of its own.
        QDir(folderPath).removeRecursively();
        QDir().mkpath(folderPath);
        const SavedCaptureFile saved = save(fs, capture());
        const QString path = saved.url.toLocalFile();
        c.change(path);
        // Taken after the change, so that the comparison shows only what the trashing did,
        // including a hidden staging folder if one were left.
        const auto before = entries(folderPath);

        auto trashed = SavedCaptureFile::moveToTrashNow(saved, fs, clock);
        EXPECT_EQ(trashed.hasValue(), c.succeeds) << c.what;
        if (!c.succeeds) {
            EXPECT_EQ(std::get<CaptureOutputError>(trashed.error()), CaptureOutputError::fileChanged()) << c.what;
        }
        EXPECT_EQ(entries(folderPath), before) << c.what;
        EXPECT_FALSE(QFileInfo::exists(trashFiles() + QLatin1Char('/') + saved.url.fileName())) << c.what;
    }
}

TEST_F(SavedCaptureFileTest, IdentityOfInodeZeroMatchesNothing)
{
    SavedCaptureFile saved = save(fs, capture());
    EXPECT_TRUE(SavedCaptureFile::verifyIdentity(saved.url, saved.identity, fs).value());
    // Only the inode differs from the identity that has just matched, so the refusal can have no
    // other cause.
    capture::CaptureFileIdentity zero = saved.identity;
    zero.inode = 0;
    auto checked = SavedCaptureFile::verifyIdentity(saved.url, zero, fs);
    ASSERT_FALSE(checked.hasValue());
    EXPECT_EQ(std::get<CaptureOutputError>(checked.error()), CaptureOutputError::fileChanged());
    // The third outcome: true for a match, an error for a file that differs, and plain false when
    // nothing is at the path. Trashing an already deleted file relies on this to succeed quietly.
    EXPECT_FALSE(SavedCaptureFile::verifyIdentity(QUrl::fromLocalFile(dir.path() + QStringLiteral("/no/such.png")),
                                                  saved.identity, fs)
                     .value());
}

// Changes the file right after it was moved into its staging folder, where only the second check
// can see it; optionally puts a new file under the old name as well.
Syscalls changingAfterStaging(bool takeTheName, Syscalls sys = Syscalls::real())
{
    // Keeps the rename that was passed in, which may itself be one without exclusive rename, so
    // that the two behaviours can be combined.
    auto exclusiveOrPlain = sys.renameat2;
    sys.renameat2 = [exclusiveOrPlain, takeTheName](int fromDir, const char* from, int toDir, const char* to,
                                                    unsigned flags) {
        const int result = exclusiveOrPlain(fromDir, from, toDir, to, flags);
        // Picks out the move into the staging folder. Exclusive renames carry a flag and temporary
        // names begin with a dot, so neither the claim of a name nor the move back sets this off.
        if (result == 0 && flags == 0 && QByteArray(from).startsWith("Quillbox")) {
            // Opened relative to the target folder, since the name is relative to it. One appended
            // byte changes the size the identity recorded.
            const int fd = ::openat(toDir, to, O_WRONLY | O_APPEND);
            if (fd >= 0) {
                (void)!::write(fd, "!", 1);
                ::close(fd);
            }
            if (takeTheName) {
                // The rename has just vacated the name, so an exclusive create succeeds and gives
                // the move back something to collide with.
                const int newer = ::openat(fromDir, from, O_WRONLY | O_CREAT | O_EXCL, 0644);
                (void)!::write(newer, "newer", 5);
                ::close(newer);
            }
        }
        // The real result goes back, so the caller carries on as after an ordinary move and has to
        // find the change by checking again.
        return result;
    };
    return sys;
}

TEST_F(SavedCaptureFileTest, AFileChangedWhileStagedGoesBackToItsName)
{
    // The second case is a volume without exclusive rename: the move back must fall back to a link
    // there too, or the file would be left in the hidden folder.
    for (Syscalls sys : {changingAfterStaging(false), changingAfterStaging(false, withoutExclusiveRename())}) {
        QDir(folderPath).removeRecursively();
        QDir().mkpath(folderPath);
        LinuxFileSystem changing(sys);
        // Saved through the ordinary file system, so that the altered rename comes into play only
        // during the trashing.
        const SavedCaptureFile saved = save(fs, capture());
        auto trashed = SavedCaptureFile::moveToTrashNow(saved, changing, clock);
        ASSERT_FALSE(trashed.hasValue());
        EXPECT_EQ(std::get<CaptureOutputError>(trashed.error()), CaptureOutputError::fileChanged());
        // The file is back under its exact name with no counter, and the emptied staging folder
        // has been removed.
        EXPECT_THAT(entries(folderPath), testing::ElementsAre(saved.url.fileName().toStdString()));
        // The exclamation mark shows that the changed content was kept: the second check protects
        // the later edit and does not restore the old bytes.
        EXPECT_EQ(readAll(saved.url.toLocalFile()), "encoded picture bytes!");
        EXPECT_THAT(entries(trashFiles()), testing::IsEmpty());
    }
}

TEST_F(SavedCaptureFileTest, ANewFileUnderTheOldNameLeavesTheStagedOneToRecover)
{
    LinuxFileSystem changing(changingAfterStaging(true));
    const SavedCaptureFile saved = save(fs, capture());
    auto trashed = SavedCaptureFile::moveToTrashNow(saved, changing, clock);
    ASSERT_FALSE(trashed.hasValue());
    const auto error = std::get<CaptureOutputError>(trashed.error());
    // Fatal, since the path of the file left behind is read next and belongs to this kind of
    // error.
    ASSERT_EQ(error.kind, CaptureOutputError::Kind::restoreConflict);
    // The pattern has to match the whole path: a hidden folder with an upper-case UUID, and inside
    // it the file under its original name, so that whoever recovers it can recognise it.
    EXPECT_THAT(error.leftBehindPath.toStdString(),
                testing::MatchesRegex(".*/captures/\\.Quillbox-[0-9A-F-]{36}/Quillbox 2026-03-07 14\\.05\\.09\\.png"));
    EXPECT_EQ(error.description(), QStringLiteral("The file can be recovered at ") + error.leftBehindPath);
    // Both versions survive: the staged file with its late change and the newer one at the old
    // name. Neither was overwritten to settle the conflict.
    EXPECT_EQ(readAll(error.leftBehindPath), "encoded picture bytes!");
    EXPECT_EQ(readAll(saved.url.toLocalFile()), "newer");
}

TEST_F(SavedCaptureFileTest, ATrashThatCannotBeMadePutsTheFileBack)
{
    // A regular file in place of the data folder makes it impossible to create the Trash below it,
    // even for root, whom missing permissions would not stop.
    writeFile(dir.path() + QStringLiteral("/data"), "a file where the data folder should be");
    const SavedCaptureFile saved = save(fs, capture());
    auto trashed = SavedCaptureFile::moveToTrashNow(saved, fs, clock);
    ASSERT_FALSE(trashed.hasValue());
    EXPECT_TRUE(std::holds_alternative<platform::FileError>(trashed.error()));
    EXPECT_THAT(entries(folderPath), testing::ElementsAre(saved.url.fileName().toStdString()));
    // Moving into staging and back keeps the same inode and content, so the old record still
    // matches and the file could be trashed later.
    EXPECT_TRUE(SavedCaptureFile::verifyIdentity(saved.url, saved.identity, fs).value());
}

} // namespace
