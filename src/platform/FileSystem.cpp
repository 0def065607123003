/*
 * Reads a whole file within a size limit, and replaces a file so that its path holds either the
 * old content or the new. Reading checks the name before opening it and the descriptor after, lets
 * an optional callback inspect the content, then reads to the end. Replacing writes a temporary
 * through writeAllAndSync and renames it only after sync and close succeeded. Failures travel back
 * as values holding the system's error number, which description() turns into text.
 */
#include "platform/FileSystem.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

QString FileError::description() const
{
    const QString reason = QString::fromLocal8Bit(std::strerror(code));
    if (path.isEmpty())
        return reason + QLatin1Char('.');
    return reason + QStringLiteral(": ") + path;
}

QString FileReadError::description() const
{
    switch (kind) {
    case Kind::missing: return QStringLiteral("no such file: ") + path;
    case Kind::notRegular: return QStringLiteral("not a regular file: ") + path;
    case Kind::tooLarge: return QStringLiteral("too large to read: ") + path;
    case Kind::refused: return QStringLiteral("refused for what it holds: ") + path;
    case Kind::failed: break;
    }
    return QString::fromLocal8Bit(std::strerror(code)) + QStringLiteral(": ") + path;
}

Expected<QByteArray, FileReadError> readRegularFile(const QString& path, qint64 limit, Links links,
                                                    const LookFirst& look)
{
    using Kind = FileReadError::Kind;
    const QByteArray name = QFile::encodeName(path);
    const auto failure = [&](int code) {
        if (code == ENOENT || code == ENOTDIR)
            return unexpected(FileReadError{Kind::missing, code, path});
        // O_NOFOLLOW makes open fail with ELOOP when a link took the name after lstat; that gets
        // the same answer as a link lstat saw.
        if (code == ELOOP && links == Links::refuse)
            return unexpected(FileReadError{Kind::notRegular, code, path});
        return unexpected(FileReadError{Kind::failed, code, path});
    };
    // Opening a device can itself do something (a tape rewinds, a modem line rises): look first.
    struct stat st {};
    const int looked = links == Links::follow ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st);
    if (looked != 0)
        return failure(errno);
    if (!S_ISREG(st.st_mode))
        return unexpected(FileReadError{Kind::notRegular, 0, path});
    // Should a pipe have taken the name by now, O_NONBLOCK lets open return without waiting for a
    // writer, and O_NOCTTY keeps a terminal from becoming the controlling one. The check on the
    // descriptor then turns either away.
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (links == Links::refuse ? O_NOFOLLOW : 0);
    const int fd = ::open(name.constData(), flags);
    if (fd < 0)
        return failure(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // The name may have been pointed elsewhere since it was looked at.
    if (::fstat(fd, &st) != 0)
        return failure(errno);
    if (!S_ISREG(st.st_mode))
        return unexpected(FileReadError{Kind::notRegular, 0, path});
    if (st.st_size > limit)
        return unexpected(FileReadError{Kind::tooLarge, 0, path});
    if (look) {
        // pread leaves the descriptor's own offset at 0, so the full read below still starts at
        // the first byte whatever look has read.
        const ReadAt readAt = [fd](qint64 offset, char* into, qint64 count) -> qint64 {
            qint64 have = 0;
            while (have < count) {
                const ssize_t n = ::pread(fd, into + have, size_t(count - have), off_t(offset + have));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    return -1;
                if (n == 0)
                    break;
                have += n;
            }
            return have;
        };
        if (!look(qint64(st.st_size), readAt))
            return unexpected(FileReadError{Kind::refused, 0, path});
    }

    // The file may grow while it is read: read to the end, but never past the limit.
    QByteArray data;
    // The reported size is only a first guess: a file that reports 0 but has content, as many in
    // /proc do, is still read by the loop.
    data.resize(qsizetype(st.st_size));
    qint64 have = 0;
    for (;;) {
        // A read into no space returns 0 and would pass for the end of the file, so a full buffer
        // grows first. Its cap of limit + 1 leaves room for one byte that proves the file too
        // large. With limit 100 and size 40, the buffer grows to 101; if the file has grown to
        // 150, have reaches 101 and the next round refuses it.
        if (have == data.size()) {
            if (have > limit)
                return unexpected(FileReadError{Kind::tooLarge, 0, path});
            data.resize(qsizetype(std::min<qint64>(limit + 1, have + 65536)));
        }
        const ssize_t n = ::read(fd, data.data() + have, size_t(data.size() - have));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failure(errno);
        }
        if (n == 0)
            break;
        have += n;
    }
    if (have > limit)
        return unexpected(FileReadError{Kind::tooLarge, 0, path});
    data.resize(qsizetype(have));
    return data;
}

int writeAllAndSync(int fd, const QByteArray& data, const WriteCall& write, const SyncCall& sync)
{
    const char* at = data.constData();
    std::size_t left = static_cast<std::size_t>(data.size());
    while (left > 0) {
        // A write may take only part: of 10 bytes it may accept 4, and the next round offers the
        // other 6. Empty data skips the loop but is still synced.
        const long written = write(fd, at, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // Without this, a call that keeps accepting nothing would loop forever.
        if (written == 0)
            return EIO;
        at += written;
        left -= static_cast<std::size_t>(written);
    }
    // A full disk may show only here, when the cached pages are written out.
    if (sync(fd) != 0)
        return errno;
    return 0;
}

Expected<Done, FileError> replaceFile(const QString& path, const QByteArray& data, FileAccess access)
{
    const QFileInfo info(path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray name = QFile::encodeName(info.fileName());
    // For settings.json this is .settings.json.writing. Being in the target's folder keeps both
    // names on one file system, which rename requires.
    const QByteArray temporary = '.' + name + ".writing";
    // The steps below name their files relative to this descriptor, so they stay in one folder
    // even if its path is renamed meanwhile.
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return unexpected(FileError{errno, info.absolutePath()});
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closeDir{dir};
    // The code is passed by value, so the caller's errno is kept before unlinkat can overwrite it.
    const auto fail = [&](int code) {
        ::unlinkat(dir, temporary.constData(), 0);
        return unexpected(FileError{code, path});
    };
    ::unlinkat(dir, temporary.constData(), 0);
    // The umask narrows this: 0666 under umask 022 gives 0644. The mode of the file being replaced
    // is not carried over.
    const mode_t mode = access == FileAccess::ownerOnly ? 0600 : 0666;
    // O_EXCL makes this fail if the name is taken again after the removal above, so an existing
    // file or a link's target is never written to.
    const int fd = ::openat(dir, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return unexpected(FileError{errno, path});
    const int written = writeAllAndSync(
        fd, data, [](int to, const void* bytes, std::size_t size) { return long(::write(to, bytes, size)); },
        [](int to) { return ::fsync(to); });
    // Linux frees the descriptor even when close reports EINTR, and the data is synced by then.
    const int closed = ::close(fd) == 0 || errno == EINTR ? 0 : errno;
    // The descriptor is already closed on both paths here, and a write or sync error is reported
    // ahead of a close error.
    if (written != 0)
        return fail(written);
    if (closed != 0)
        return fail(closed);
    // The switch is one step, so someone opening the path gets the old file or the complete new
    // one. A link at the path is itself replaced; its target stays untouched.
    if (::renameat(dir, temporary.constData(), dir, name.constData()) != 0)
        return fail(errno);
    // The new name on the disk as well; the file is whole either way.
    ::fsync(dir);
    return Done{};
}

} // namespace platform
