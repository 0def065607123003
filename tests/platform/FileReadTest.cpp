/*
 * Checks that readRegularFile returns a regular file's bytes up to a limit and otherwise reports a
 * fitting error kind. The fixture gives each test an empty temporary folder and helpers to fill
 * it. One test covers sizes around the limit and links to a real file; the other runs a table of
 * pipes, folders, links and an oversized file.
 */
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::FileReadError;
using platform::Links;
using platform::readRegularFile;

namespace {

class RegularFileRead : public testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    void write(const char* name, const QByteArray& bytes)
    {
        // The file closes when this helper returns, so its bytes are on disk before the test reads
        // them.
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void link(const char* target, const char* name)
    {
        // The target is stored as given, so a relative one such as "ten" resolves within the
        // link's own folder.
        ASSERT_EQ(symlink(target, QFile::encodeName(path(name)).constData()), 0);
    }

    QTemporaryDir dir;
};

TEST_F(RegularFileRead, ReadsARegularFileWholeUpToItsLimit)
{
    write("ten", "0123456789");
    // The limit is inclusive: ten bytes pass with 10 and are too large with 9.
    EXPECT_EQ(readRegularFile(path("ten"), 10, Links::refuse).value(), QByteArray("0123456789"));
    EXPECT_EQ(readRegularFile(path("ten"), 9, Links::refuse).error().kind, FileReadError::Kind::tooLarge);
    write("empty", {});
    EXPECT_EQ(readRegularFile(path("empty"), 10, Links::refuse).value(), QByteArray());
    // A link to a regular file is followed only where the name is the user's.
    link("ten", "to-ten");
    EXPECT_EQ(readRegularFile(path("to-ten"), 10, Links::follow).value(), QByteArray("0123456789"));
    EXPECT_EQ(readRegularFile(path("to-ten"), 10, Links::refuse).error().kind, FileReadError::Kind::notRegular);
}

// None of these may block, grow without end or take memory for what it claims.
TEST_F(RegularFileRead, RefusesWhatIsNotAFileOfItsSizeWithoutWaitingOrReading)
{
    // Nothing ever opens this pipe for writing, so a plain blocking open for reading would hang
    // the test.
    ASSERT_EQ(mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    link("/dev/zero", "zero");
    link("nowhere", "dangling");
    // 30 GB that take no disk: only the size is looked at.
    const int fd = ::open(QFile::encodeName(path("sparse")).constData(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // The LL matters: 30 << 30 does not fit a 32-bit int.
    ASSERT_EQ(ftruncate(fd, 30LL << 30), 0);
    ::close(fd);

    using Kind = FileReadError::Kind;
    // The dangling link shows the difference between the modes: refused, the link itself is not a
    // regular file; followed, its target is missing.
    const struct {
        const char* name;
        Links links;
        Kind kind;
    } cases[] = {
        {"fifo", Links::follow, Kind::notRegular},   {"fifo", Links::refuse, Kind::notRegular},
        {"folder", Links::follow, Kind::notRegular}, {"zero", Links::follow, Kind::notRegular},
        {"zero", Links::refuse, Kind::notRegular},   {"dangling", Links::refuse, Kind::notRegular},
        {"dangling", Links::follow, Kind::missing},  {"missing", Links::refuse, Kind::missing},
        {"sparse", Links::follow, Kind::tooLarge},
    };
    for (const auto& c : cases) {
        const auto read = readRegularFile(path(c.name), 1 << 20, c.links);
        ASSERT_FALSE(read.hasValue()) << c.name;
        EXPECT_EQ(read.error().kind, c.kind) << c.name << (c.links == Links::follow ? " followed" : " not followed");
        EXPECT_TRUE(read.error().description().contains(path(c.name))) << read.error().description().toStdString();
    }
    const auto stdinRead = readRegularFile(QStringLiteral("/dev/stdin"), 1 << 20, Links::follow);
    // Standard input is whatever the test was started with, so success and the specific error
    // kinds are accepted, but not the general `failed`.
    if (!stdinRead) {
        EXPECT_NE(stdinRead.error().kind, Kind::failed);
    }
}

} // namespace
