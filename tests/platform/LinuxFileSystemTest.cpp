// The Linux file layer and its freedesktop Trash, on real files in a temporary folder with a
// temporary XDG_DATA_HOME.

#include "platform/linux/LinuxFileSystem.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::FileStatus;
using platform::linuxos::LinuxFileSystem;
using platform::linuxos::Syscalls;

using testsupport::entries;
using testsupport::EnvGuard;
using testsupport::readAll;
using testsupport::writeFile;

// Runs the Linux file layer against real files and makes chosen system calls fail by passing
// LinuxFileSystem a Syscalls table with single entries replaced. SetUp builds a pictures folder
// under one temporary root and points XDG_DATA_HOME into another; a test then opens the folder,
// acts through the returned Folder and checks the disk with plain Qt and POSIX calls. The earlier
// tests cover creating, status, moving and path making, the later ones follow moveToTrash into the
// home Trash or, with a statx shim from the derived fixture, into a volume's own. The fixture's
// paths are shared state that a test may repoint before opening.
class LinuxFileSystemTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(dataRoot.isValid());
        folder = root.path() + QStringLiteral("/pictures");
        ASSERT_TRUE(QDir().mkpath(folder));
        dataHome = dataRoot.path() + QStringLiteral("/data");
        // Only the name is set; the folder itself is not created, so a trash test starts without
        // one unless it makes it. Each test builds its LinuxFileSystem after this point.
        qputenv("XDG_DATA_HOME", dataHome.toLocal8Bit());
    }

    // A failure is recorded with EXPECT because ASSERT cannot be used in a function that returns a
    // value. The result is then null, and the tests dereference it without a check.
    std::unique_ptr<platform::Folder> open(LinuxFileSystem& fs, const QString& path)
    {
        auto opened = fs.openFolder(path);
        EXPECT_TRUE(opened.hasValue());
        return opened ? std::move(opened.value()) : nullptr;
    }

    // The info file is named after the stored file, so shot.png is described by
    // info/shot.png.trashinfo.
    std::string infoText(const QString& trashRoot, const QString& name)
    {
        return readAll(trashRoot + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo")).toStdString();
    }

    EnvGuard dataGuard{"XDG_DATA_HOME"};
    QTemporaryDir root;
    QTemporaryDir dataRoot; // kept apart from root so a test can put it on "another device"
    QString folder;
    QString dataHome;
};

TEST_F(LinuxFileSystemTest, CreateFileNeverWritesThroughAnExistingNameOrLink)
{
    LinuxFileSystem fs;
    auto dir = open(fs, folder);
    writeFile(folder + QStringLiteral("/taken"), "mine");
    writeFile(root.path() + QStringLiteral("/target"), "target");
    // The link leads to an existing file outside the folder, so an open that followed it would
    // overwrite target rather than fail.
    ASSERT_EQ(
        ::symlink(qPrintable(root.path() + QStringLiteral("/target")), qPrintable(folder + QStringLiteral("/link"))), 0);

    for (const char* name : {"taken", "link"}) {
        auto made = dir->createFile(QString::fromLatin1(name), "new", platform::FileAccess::ownerOnly);
        ASSERT_FALSE(made.hasValue()) << name;
        EXPECT_EQ(made.error().code, EEXIST);
    }
    EXPECT_EQ(readAll(folder + QStringLiteral("/taken")), "mine");
    EXPECT_EQ(readAll(root.path() + QStringLiteral("/target")), "target");

    auto made = dir->createFile(QStringLiteral("fresh"), "0123456789", platform::FileAccess::ownerOnly);
    ASSERT_TRUE(made.hasValue());
    EXPECT_EQ(made->kind, FileStatus::Kind::regular);
    EXPECT_EQ(made->size, 10);
    QFileInfo info(folder + QStringLiteral("/fresh"));
    struct stat st {};
    ASSERT_EQ(::stat(qPrintable(folder + QStringLiteral("/fresh")), &st), 0);
    // The inode comes from a separate stat by path, which ties the returned status to the file
    // that really carries the name.
    EXPECT_EQ(made->inode, st.st_ino);
    // The mask picks the read and write bits of group and others; the result is 0 only if all four
    // are clear.
    EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
    // The status handed back by createFile must already describe the finished file, so it equals
    // one asked for afterwards.
    EXPECT_EQ(made.value(), dir->status(QStringLiteral("fresh")).value());
}

// Each case breaks one call in a copy of the real table, so the other steps really run and there
// is a file on disk to clean up when the failure comes.
TEST_F(LinuxFileSystemTest, FailedWriteOrFlushLeavesNoFile)
{
    struct Case {
        const char* what;
        int code;
    };
    for (const Case& c : {Case{"write", ENOSPC}, Case{"fsync", EIO}, Case{"close", EDQUOT}}) {
        Syscalls sys = Syscalls::real();
        const int code = c.code;
        const std::string what = c.what;
        if (what == "write")
            sys.write = [code](int, const void*, std::size_t) -> long {
                errno = code;
                return -1;
            };
        if (what == "fsync")
            sys.fsync = [code](int) {
                errno = code;
                return -1;
            };
        // The descriptor is really closed before the failure is reported, as on Linux, where it is
        // gone even when close returns an error. Some file systems report a full quota only here,
        // so a close error has to count as a failed write.
        if (what == "close")
            sys.close = [code](int fd) {
                ::close(fd);
                errno = code;
                return -1;
            };
        LinuxFileSystem fs(sys);
        auto dir = open(fs, folder);
        auto made = dir->createFile(QStringLiteral("partial"), QByteArray(4096, 'x'), platform::FileAccess::ownerOnly);
        ASSERT_FALSE(made.hasValue()) << c.what;
        EXPECT_EQ(made.error().code, c.code) << c.what;
        EXPECT_EQ(made.error().path, folder + QStringLiteral("/partial"));
        // The whole folder is checked, so a leftover under another name would show too. The next
        // case also needs it empty, since it creates the same name again.
        EXPECT_THAT(entries(folder), testing::IsEmpty()) << c.what;
    }
}

TEST_F(LinuxFileSystemTest, StatusDoesNotFollowLinks)
{
    LinuxFileSystem fs;
    auto dir = open(fs, folder);
    writeFile(folder + QStringLiteral("/file"), "abc");
    // The target is relative to the link's own folder, so the link is valid and a call that
    // followed it would answer regular.
    ASSERT_EQ(::symlink("file", qPrintable(folder + QStringLiteral("/link"))), 0);
    EXPECT_EQ(dir->status(QStringLiteral("link"))->kind, FileStatus::Kind::symbolicLink);
    EXPECT_EQ(dir->status(QStringLiteral("file"))->kind, FileStatus::Kind::regular);
    EXPECT_EQ(dir->status(QStringLiteral("missing")).error().code, ENOENT);
}

TEST_F(LinuxFileSystemTest, MoveExclusiveNeverReplaces)
{
    LinuxFileSystem fs;
    auto dir = open(fs, folder);
    writeFile(folder + QStringLiteral("/a"), "a");
    writeFile(folder + QStringLiteral("/b"), "b");
    // The folder is both source and destination. A plain rename would silently replace b here.
    auto moved = dir->moveExclusive(QStringLiteral("a"), *dir, QStringLiteral("b"));
    ASSERT_FALSE(moved.hasValue());
    EXPECT_EQ(moved.error().code, EEXIST);
    EXPECT_EQ(readAll(folder + QStringLiteral("/a")), "a");
    EXPECT_EQ(readAll(folder + QStringLiteral("/b")), "b");
}

// Volumes without RENAME_NOREPLACE answer one of these; a hard link then claims the name instead.
TEST_F(LinuxFileSystemTest, MoveExclusiveFallsBackToALinkWhereRenameCannotRefuse)
{
    for (int refusal : {EINVAL, ENOSYS, EOPNOTSUPP}) {
        LinuxFileSystem fs(testsupport::withoutExclusiveRename(refusal));
        auto dir = open(fs, folder);
        writeFile(folder + QStringLiteral("/from"), "data");
        writeFile(folder + QStringLiteral("/taken"), "old");

        auto taken = dir->moveExclusive(QStringLiteral("from"), *dir, QStringLiteral("taken"));
        ASSERT_FALSE(taken.hasValue());
        // The code has to come from the attempt to claim the taken name, not from the refusal the
        // first rename answered with.
        EXPECT_EQ(taken.error().code, EEXIST);
        EXPECT_EQ(readAll(folder + QStringLiteral("/taken")), "old");

        // This works only if the refused move above left the source in place.
        ASSERT_TRUE(dir->moveExclusive(QStringLiteral("from"), *dir, QStringLiteral("to")).hasValue()) << refusal;
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/from")));
        EXPECT_EQ(readAll(folder + QStringLiteral("/to")), "data");
        struct stat st {};
        ASSERT_EQ(::stat(qPrintable(folder + QStringLiteral("/to")), &st), 0);
        // The link fallback gives the file two names for a moment. A count of 1 shows that the old
        // name was removed and no other link stayed behind.
        EXPECT_EQ(st.st_nlink, 1u);
        // The next refusal uses the same names, and a leftover "to" would make its second move
        // fail with EEXIST.
        QFile::remove(folder + QStringLiteral("/to"));
        QFile::remove(folder + QStringLiteral("/taken"));
    }
}

TEST_F(LinuxFileSystemTest, OtherRenameErrorsAreNotRetriedAsLinks)
{
    Syscalls sys = Syscalls::real();
    // Captured by reference in the shim below, so it is declared before the file system that calls
    // it and outlives it.
    int links = 0;
    sys.renameat2 = [](int, const char*, int, const char*, unsigned) {
        errno = EXDEV;
        return -1;
    };
    sys.linkat = [&links](int, const char*, int, const char*, int) {
        ++links;
        // Differs from the rename's EXDEV, so the code checked below also tells which call the
        // error came from.
        errno = EPERM;
        return -1;
    };
    LinuxFileSystem fs(sys);
    auto dir = open(fs, folder);
    writeFile(folder + QStringLiteral("/from"), "data");
    auto moved = dir->moveExclusive(QStringLiteral("from"), *dir, QStringLiteral("to"));
    ASSERT_FALSE(moved.hasValue());
    EXPECT_EQ(moved.error().code, EXDEV);
    // A failed move names the destination in its error, not the source.
    EXPECT_EQ(moved.error().path, folder + QStringLiteral("/to"));
    EXPECT_EQ(links, 0);
    EXPECT_EQ(readAll(folder + QStringLiteral("/from")), "data");
}

TEST_F(LinuxFileSystemTest, MakePathCreatesParentsAndRefusesAFileInTheWay)
{
    LinuxFileSystem fs;
    EXPECT_TRUE(fs.makePath(root.path() + QStringLiteral("/a/b/c")).hasValue());
    EXPECT_TRUE(QFileInfo(root.path() + QStringLiteral("/a/b/c")).isDir());
    // Asking for a path that already exists is a success, not an error.
    EXPECT_TRUE(fs.makePath(root.path() + QStringLiteral("/a/b/c")).hasValue());
    writeFile(root.path() + QStringLiteral("/file"), "x");
    auto blocked = fs.makePath(root.path() + QStringLiteral("/file/sub"));
    ASSERT_FALSE(blocked.hasValue());
    // The error names the component that blocks the way, /file, not the longer path that was asked
    // for.
    EXPECT_EQ(blocked.error().path, root.path() + QStringLiteral("/file"));
}

TEST_F(LinuxFileSystemTest, HomeTrashReceivesTheFileWithItsOriginalPath)
{
    LinuxFileSystem fs;
    auto dir = open(fs, folder);
    // The spaces and the # must be escaped in the info file but stay as they are in the stored
    // file's name.
    const QString name = QStringLiteral("Quillbox 2026-03-07 14.05.09 #1.png");
    writeFile(folder + QLatin1Char('/') + name, "picture");
    // DeletionDate is written as local time without a zone, so the input is local time as well and
    // the expected text holds in any time zone.
    const QDateTime deleted(QDate(2026, 3, 7), QTime(14, 5, 9), Qt::LocalTime);
    // The Trash did not exist, nor did the data folder above it.
    ASSERT_FALSE(QFileInfo::exists(dataHome));

    ASSERT_TRUE(dir->moveToTrash(name, folder + QLatin1Char('/') + name, deleted).hasValue());

    const QString trash = dataHome + QStringLiteral("/Trash");
    EXPECT_FALSE(QFile::exists(folder + QLatin1Char('/') + name));
    EXPECT_EQ(readAll(trash + QStringLiteral("/files/") + name), "picture");
    // Slashes are exempt from the encoding, so the path keeps its separators while each space
    // becomes %20.
    const std::string expectedPath =
        QFile::encodeName(folder + QLatin1Char('/') + name).toPercentEncoding("/").toStdString();
    EXPECT_EQ(infoText(trash, name), "[Trash Info]\nPath=" + expectedPath + "\nDeletionDate=2026-03-07T14:05:09\n");
    // A literal check beside the computed one: the space turns into %20 and the # into %23, so "
    // #1.png" ends up as "%20%231.png".
    EXPECT_THAT(infoText(trash, name), testing::HasSubstr("%20%231.png"));
    EXPECT_EQ(QFileInfo(trash).permissions() & (QFile::ReadOther | QFile::ExeOther), 0);
}

TEST_F(LinuxFileSystemTest, TrashNeverReusesAClaimedName)
{
    LinuxFileSystem fs;
    auto dir = open(fs, folder);
    const QString trash = dataHome + QStringLiteral("/Trash");
    ASSERT_TRUE(QDir().mkpath(trash + QStringLiteral("/files")));
    ASSERT_TRUE(QDir().mkpath(trash + QStringLiteral("/info")));
    // An entry from before, and a file left in files/ without its info.
    writeFile(trash + QStringLiteral("/files/shot.png"), "earlier");
    writeFile(trash + QStringLiteral("/info/shot.png.trashinfo"), "[Trash Info]\nPath=/elsewhere/shot.png\n");
    // Looking at info/ alone would call this name free, though moving onto it would destroy the
    // orphan. So shot.png is taken by both files, shot.2.png by its content only, and shot.3.png
    // is the first name free in both folders.
    writeFile(trash + QStringLiteral("/files/shot.2.png"), "orphan");

    writeFile(folder + QStringLiteral("/shot.png"), "now");
    ASSERT_TRUE(
        dir->moveToTrash(QStringLiteral("shot.png"), folder + QStringLiteral("/shot.png"), QDateTime::currentDateTime())
            .hasValue());

    EXPECT_EQ(readAll(trash + QStringLiteral("/files/shot.png")), "earlier");
    EXPECT_THAT(infoText(trash, QStringLiteral("shot.png")), testing::HasSubstr("/elsewhere/shot.png"));
    EXPECT_EQ(readAll(trash + QStringLiteral("/files/shot.2.png")), "orphan");
    // No info may stay behind for the name that was passed over, or it would describe the orphan
    // with the wrong origin.
    EXPECT_FALSE(QFile::exists(trash + QStringLiteral("/info/shot.2.png.trashinfo")));
    EXPECT_EQ(readAll(trash + QStringLiteral("/files/shot.3.png")), "now");
    // The entry is stored as shot.3.png, but its Path still ends in the original shot.png.
    EXPECT_THAT(infoText(trash, QStringLiteral("shot.3.png")),
                testing::HasSubstr("Path=" + QUrl::toPercentEncoding(folder, "/").toStdString() + "/shot.png\n"));
}

// Files on another device than the home Trash go to their volume's own Trash; the shim reports the
// home data folder (and everything outside root) as another device, so that root is the volume top.
class VolumeTrashTest : public LinuxFileSystemTest {
protected:
    Syscalls otherDeviceOutsideRoot() { return otherDeviceOutside(top()); }

    // Only the device number that statx reports is changed. The folders stay on their real device,
    // so renames between them still work as usual.
    static Syscalls otherDeviceOutside(const QString& volumeTop)
    {
        Syscalls sys = Syscalls::real();
        // Encoded once and captured by value, so the shim stays valid after this function returns.
        const QByteArray top = QFile::encodeName(volumeTop);
        sys.statx = [top](int dirfd, const char* path, int flags, unsigned mask, struct statx* out) {
            const int result = ::statx(dirfd, path, flags, mask, out);
            const QByteArray p(path);
            // The added slash keeps siblings apart: with top /t/volume1, the path
            // /t/volume1/pictures keeps its device, while /t/volume10 and /t get another. Relative
            // names and lookups through a folder descriptor pass unchanged.
            if (result == 0 && dirfd == AT_FDCWD && p.startsWith('/') && p != top
                && !p.startsWith(QByteArray(top + '/')))
                out->stx_dev_minor += 1;
            return result;
        };
        return sys;
    }

    // Links in the temporary path are resolved, so the spelling can differ from root.path(), from
    // which folder is built.
    QString top() const { return QFileInfo(root.path()).canonicalFilePath(); }
    QString uid() const { return QString::number(::getuid()); }
};

TEST_F(VolumeTrashTest, UsesTheVolumesOwnTrashWithAPathRelativeToItsTop)
{
    LinuxFileSystem fs(otherDeviceOutsideRoot());
    auto dir = open(fs, folder);
    writeFile(folder + QStringLiteral("/shot.png"), "picture");
    ASSERT_TRUE(
        dir->moveToTrash(QStringLiteral("shot.png"), folder + QStringLiteral("/shot.png"), QDateTime::currentDateTime())
            .hasValue());

    // The volume has no .Trash of its own, which leaves the per-user folder: .Trash-1000 for user
    // 1000.
    const QString trash = top() + QStringLiteral("/.Trash-") + uid();
    EXPECT_EQ(readAll(trash + QStringLiteral("/files/shot.png")), "picture");
    // The path is relative to the volume top, so the entry stays correct when the volume is
    // mounted somewhere else.
    EXPECT_THAT(infoText(trash, QStringLiteral("shot.png")), testing::HasSubstr("\nPath=pictures/shot.png\n"));
    EXPECT_EQ(QFileInfo(trash).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    EXPECT_FALSE(QFileInfo::exists(dataHome + QStringLiteral("/Trash")));
}

TEST_F(VolumeTrashTest, UsesTheSharedTrashOnlyWhenItIsARealStickyFolder)
{
    struct Case {
        const char* what;
        // Puts something at the path of the volume's .Trash; the volume folder must exist by then,
        // since symlink creates no parents.
        std::function<void(const QString& shared)> make;
        bool shared;
    };
    const std::vector<Case> cases{
        {"sticky folder",
         [](const QString& s) {
             // The mode is set by a separate chmod because the umask filters the mode given when a
             // folder is created.
             QDir().mkpath(s);
             ::chmod(qPrintable(s), 01777);
         },
         true},
        {"folder without sticky bit",
         [](const QString& s) {
             QDir().mkpath(s);
             ::chmod(qPrintable(s), 0777);
         },
         false},
        {"link to a sticky folder",
         [this](const QString& s) {
             // The target would qualify by itself, so only a check that does not follow the link
             // can turn it down.
             const QString real = dataRoot.path() + QStringLiteral("/sticky");
             QDir().mkpath(real);
             ::chmod(qPrintable(real), 01777);
             ::symlink(qPrintable(real), qPrintable(s));
         },
         false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets a volume of its own, volume1 to volume3, so no trash folder from one is
        // met by the next.
        const QString volume = top() + QStringLiteral("/volume") + QString::number(++n);
        folder = volume + QStringLiteral("/pictures");
        ASSERT_TRUE(QDir().mkpath(folder));
        c.make(volume + QStringLiteral("/.Trash"));

        // The top is now the case's subfolder, so even the fixture's root counts as another
        // device.
        LinuxFileSystem fs(otherDeviceOutside(volume));
        auto dir = open(fs, folder);
        writeFile(folder + QStringLiteral("/shot.png"), "picture");
        ASSERT_TRUE(dir->moveToTrash(QStringLiteral("shot.png"), folder + QStringLiteral("/shot.png"),
                                     QDateTime::currentDateTime())
                        .hasValue())
            << c.what;
        const QString sharedPlace = volume + QStringLiteral("/.Trash/") + uid() + QStringLiteral("/files/shot.png");
        const QString ownPlace = volume + QStringLiteral("/.Trash-") + uid() + QStringLiteral("/files/shot.png");
        EXPECT_EQ(QFile::exists(sharedPlace), c.shared) << c.what;
        EXPECT_EQ(QFile::exists(ownPlace), !c.shared) << c.what;
        if (!c.shared) {
            // Not even the user's subfolder may be created through the link.
            EXPECT_FALSE(QFile::exists(dataRoot.path() + QStringLiteral("/sticky/") + uid())) << c.what;
        }
        QDir(dataRoot.path() + QStringLiteral("/sticky")).removeRecursively();
    }
}

TEST_F(VolumeTrashTest, RefusesATrashFolderThatIsALinkAndCopiesNothing)
{
    const QString elsewhere = dataRoot.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // The link sits exactly where the per-user trash folder would go, and there is no shared
    // .Trash to use before it.
    ASSERT_EQ(::symlink(qPrintable(elsewhere), qPrintable(top() + QStringLiteral("/.Trash-") + uid())), 0);
    LinuxFileSystem fs(otherDeviceOutsideRoot());
    auto dir = open(fs, folder);
    writeFile(folder + QStringLiteral("/shot.png"), "picture");
    auto trashed = dir->moveToTrash(QStringLiteral("shot.png"), folder + QStringLiteral("/shot.png"),
                                    QDateTime::currentDateTime());
    ASSERT_FALSE(trashed.hasValue());
    EXPECT_EQ(readAll(folder + QStringLiteral("/shot.png")), "picture");
    EXPECT_THAT(entries(elsewhere), testing::IsEmpty());
}

} // namespace
