/*
 * Does file work on Linux through a replaceable table of system calls, relative to an open folder
 * descriptor rather than by full path. LinuxFileSystem turns an absolute path into a descriptor
 * and hands it to a LinuxFolder, whose methods pass names to the free helpers here. The table is
 * held by shared pointer, so a folder keeps it alive on its own. Errors travel as errno values:
 * helpers return them as plain integers, and the folder methods pair them with a path in a
 * FileError.
 */
#include "platform/linux/LinuxFileSystem.h"

#include "platform/linux/LinuxFileCalls.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform::linuxos {

Syscalls Syscalls::real()
{
    Syscalls s;
    // openat is variadic in C; the lambda gives it a fixed shape, and the kernel looks at mode
    // only when the flags can create a file.
    s.openat = [](int dirfd, const char* path, int flags, unsigned mode) {
        return ::openat(dirfd, path, flags, static_cast<mode_t>(mode));
    };
    s.write = [](int fd, const void* data, std::size_t size) { return static_cast<long>(::write(fd, data, size)); };
    s.fsync = [](int fd) { return ::fsync(fd); };
    s.close = [](int fd) { return ::close(fd); };
    s.statx = [](int dirfd, const char* path, int flags, unsigned mask, struct statx* out) {
        return ::statx(dirfd, path, flags, mask, out);
    };
    s.renameat2 = [](int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
        return ::renameat2(fromDir, from, toDir, to, flags);
    };
    s.linkat = [](int fromDir, const char* from, int toDir, const char* to, int flags) {
        return ::linkat(fromDir, from, toDir, to, flags);
    };
    s.unlinkat = [](int dirfd, const char* path, int flags) { return ::unlinkat(dirfd, path, flags); };
    s.mkdirat = [](int dirfd, const char* path, unsigned mode) {
        return ::mkdirat(dirfd, path, static_cast<mode_t>(mode));
    };
    return s;
}

int Fd::closeNow()
{
    // A second call finds -1 and returns 0, and the destructor then does nothing. The number is
    // given up before close runs because it may be reused at once, and closing it twice could hit
    // an unrelated file.
    if (fd_ < 0)
        return 0;
    const int result = sys_->close(std::exchange(fd_, -1));
    // Linux frees the descriptor even when close reports EINTR; the data was already flushed.
    return result == 0 || errno == EINTR ? 0 : errno;
}

// Fills out only on success and errorCode only on failure, so callers must check the result before
// reading either.
bool statusAt(const Syscalls& sys, int dirfd, const QByteArray& name, bool follow, FileStatus& out, int& errorCode)
{
    struct statx st {};
    int flags = AT_STATX_SYNC_AS_STAT | (follow ? 0 : AT_SYMLINK_NOFOLLOW);
    // With this flag an empty name means dirfd itself, which may be a plain file; writeNewFile
    // uses that to query the file it has just written.
    if (name.isEmpty())
        flags |= AT_EMPTY_PATH;
    const unsigned mask = STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO | STATX_MTIME | STATX_SIZE | STATX_BTIME;
    if (sys.statx(dirfd, name.constData(), flags, mask, &st) != 0) {
        errorCode = errno;
        return false;
    }
    const auto type = st.stx_mode & S_IFMT;
    out.kind = type == S_IFREG   ? FileStatus::Kind::regular
               : type == S_IFDIR ? FileStatus::Kind::directory
               : type == S_IFLNK ? FileStatus::Kind::symbolicLink
                                 : FileStatus::Kind::other;
    out.device = makedev(st.stx_dev_major, st.stx_dev_minor);
    out.inode = st.stx_ino;
    // Not every file system records a creation time. The mask tells whether the kernel filled it
    // in; zero in both fields stands for unknown.
    if (st.stx_mask & STATX_BTIME) {
        out.createdSeconds = st.stx_btime.tv_sec;
        out.createdNanoseconds = st.stx_btime.tv_nsec;
    } else {
        out.createdSeconds = 0;
        out.createdNanoseconds = 0;
    }
    out.modifiedSeconds = st.stx_mtime.tv_sec;
    out.modifiedNanoseconds = st.stx_mtime.tv_nsec;
    out.size = static_cast<qint64>(st.stx_size);
    out.ownerId = st.stx_uid;
    // Drops the file type bits and keeps the permissions with setuid, setgid and sticky: 0100644
    // becomes 0644.
    out.mode = st.stx_mode & 07777;
    return true;
}

int moveExclusiveAt(const Syscalls& sys, int fromDir, const QByteArray& from, int toDir, const QByteArray& to)
{
    if (sys.renameat2(fromDir, from.constData(), toDir, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    const int renameError = errno;
    // Only errors that can mean the exclusive flag is unsupported lead to the fallback. Others,
    // such as EEXIST for a taken name, are final.
    if (renameError != EINVAL && renameError != ENOSYS && renameError != EOPNOTSUPP)
        return renameError;
    // linkat also refuses an existing target with EEXIST, so the fallback keeps the no-replace
    // rule. Flag 0 links a symbolic link itself, not what it points to. Folders cannot be
    // hard-linked, so moving one this way returns an error.
    if (sys.linkat(fromDir, from.constData(), toDir, to.constData(), 0) != 0)
        return errno;
    sys.unlinkat(fromDir, from.constData(), 0);
    return 0;
}

int openDirectory(const Syscalls& sys, int dirfd, const QByteArray& path, bool follow)
{
    // An O_PATH descriptor serves as a base for *at calls but cannot be read, which is why
    // removeLeftovers opens the folder again to list it.
    const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
    return sys.openat(dirfd, path.constData(), flags, 0);
}

int writeNewFile(const Syscalls& sys, int dirfd, const QByteArray& name, const QByteArray& data, FileStatus* out,
                 FileAccess access)
{
    // The kernel narrows the mode by the umask itself.
    const unsigned mode = access == FileAccess::ownerOnly ? 0600 : 0666;
    // O_EXCL makes a taken name fail with EEXIST, even if it is a dangling link. That return comes
    // before the cleanup below, so a file that was already there is not removed.
    const int fd = sys.openat(dirfd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return errno;
    Fd file(sys, fd);
    // Takes the code by value, so whatever the cleanup calls do to errno cannot replace the first
    // error.
    auto fail = [&](int code) {
        file.closeNow();
        sys.unlinkat(dirfd, name.constData(), 0);
        return code;
    };
    // The bytes must be on the disk before any visible name points at them.
    if (const int code = writeAllAndSync(file.get(), data, sys.write, sys.fsync))
        return fail(code);
    // Asked through the descriptor, after the last write, so the status describes this very file
    // whatever happens to its name.
    if (out) {
        int code = 0;
        if (!statusAt(sys, file.get(), {}, false, *out, code))
            return fail(code);
    }
    if (const int code = file.closeNow())
        return fail(code);
    return 0;
}

// Works from the root down: "/a/b" tries "/a", then "/a/b". Folders made before a failure stay,
// and "/" alone succeeds without a call.
Expected<Done, FileError> makePathAt(const Syscalls& sys, const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    if (!QDir::isAbsolutePath(clean))
        return unexpected(FileError{EINVAL, path});
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString& part : parts) {
        current += QLatin1Char('/') + part;
        if (sys.mkdirat(AT_FDCWD, encoded(current).constData(), 0777) == 0)
            continue;
        const int code = errno;
        FileStatus status;
        int statusCode = 0;
        // An existing part is fine if it is a folder or a link to one. Anything else in its place
        // is reported as ENOTDIR, since EEXIST would hide the real obstacle.
        if (code == EEXIST && statusAt(sys, AT_FDCWD, encoded(current), true, status, statusCode)
            && status.kind == FileStatus::Kind::directory)
            continue;
        return unexpected(FileError{code == EEXIST ? ENOTDIR : code, current});
    }
    return Done{};
}

namespace {

// Owns the folder's descriptor. If the folder is renamed while open, operations still reach the
// same folder, while path_ keeps the text it was opened with.
class LinuxFolder final : public Folder {
public:
    // The table is shared: a folder may outlast the file system that opened it (a file written ahead
    // is removed when the program ends).
    LinuxFolder(std::shared_ptr<const Syscalls> sys, int fd, QString path)
        : calls_(std::move(sys)), sys_(*calls_), fd_(sys_, fd), path_(std::move(path))
    {
    }

    QString path() const override { return path_; }

    Expected<FileStatus, FileError> createFile(const QString& name, const QByteArray& data, FileAccess access) override
    {
        FileStatus status;
        if (const int code = writeNewFile(sys_, fd_.get(), encoded(name), data, &status, access))
            return unexpected(FileError{code, pathOf(name)});
        return status;
    }

    Expected<FileStatus, FileError> status(const QString& name) const override
    {
        FileStatus status;
        int code = 0;
        if (!statusAt(sys_, fd_.get(), encoded(name), false, status, code))
            return unexpected(FileError{code, pathOf(name)});
        return status;
    }

    Expected<Done, FileError> moveExclusive(const QString& name, Folder& target, const QString& to) override
    {
        // The cast is unchecked: target must be a LinuxFolder, because its descriptor is needed
        // for a move between folders.
        auto& other = static_cast<LinuxFolder&>(target);
        if (const int code = moveExclusiveAt(sys_, fd_.get(), encoded(name), other.fd_.get(), encoded(to)))
            return unexpected(FileError{code, other.pathOf(to)});
        return Done{};
    }

    Expected<Done, FileError> rename(const QString& name, Folder& target, const QString& to) override
    {
        auto& other = static_cast<LinuxFolder&>(target);
        // Without flags the rename replaces an existing file at the target in one step, unlike
        // moveExclusive.
        if (sys_.renameat2(fd_.get(), encoded(name).constData(), other.fd_.get(), encoded(to).constData(), 0) != 0)
            return unexpected(FileError{errno, other.pathOf(to)});
        return Done{};
    }

    void remove(const QString& name) override { sys_.unlinkat(fd_.get(), encoded(name).constData(), 0); }

    int removeLeftovers(const std::function<bool(const QString& name)>& ours, qint64 minimumAgeSeconds) override
    {
        // Opening "." relative to fd_ gives a readable descriptor for the same folder, with a read
        // position of its own.
        const int listing = sys_.openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
        if (listing < 0)
            return 0;
        // On success the stream owns the descriptor and closedir closes it; only on failure must
        // it be closed here.
        DIR* dir = fdopendir(listing);
        if (!dir) {
            sys_.close(listing);
            return 0;
        }
        const qint64 now = ::time(nullptr);
        int removed = 0;
        while (const dirent* entry = readdir(dir)) {
            // The raw bytes go to the system calls and the decoded name only to the callback, so a
            // name that does not survive decoding still reaches the right file.
            const QByteArray name(entry->d_name);
            if (!ours(QFile::decodeName(name)))
                continue;
            FileStatus status;
            int code = 0;
            // Only regular files of the effective user that are old enough go. With a minimum of
            // 60, a file changed 59 seconds ago stays and one changed 60 seconds ago is removed.
            // Links are not followed, so they fail the kind test.
            if (!statusAt(sys_, fd_.get(), name, false, status, code) || status.kind != FileStatus::Kind::regular
                || status.ownerId != ::geteuid() || now - status.modifiedSeconds < minimumAgeSeconds)
                continue;
            if (sys_.unlinkat(fd_.get(), name.constData(), 0) == 0)
                ++removed;
        }
        closedir(dir);
        return removed;
    }

    Expected<std::unique_ptr<Folder>, FileError> createFolder(const QString& name) override
    {
        const QByteArray local = encoded(name);
        if (sys_.mkdirat(fd_.get(), local.constData(), 0700) != 0)
            return unexpected(FileError{errno, pathOf(name)});
        // Not following links means a link put in the new folder's place makes the open fail
        // instead of leading elsewhere.
        const int fd = openDirectory(sys_, fd_.get(), local, false);
        if (fd < 0) {
            // Saved first, because unlinkat may overwrite errno.
            const int code = errno;
            sys_.unlinkat(fd_.get(), local.constData(), AT_REMOVEDIR);
            return unexpected(FileError{code, pathOf(name)});
        }
        return std::unique_ptr<Folder>(std::make_unique<LinuxFolder>(calls_, fd, pathOf(name)));
    }

    void removeFolder(const QString& name) override
    {
        // AT_REMOVEDIR succeeds only on an empty folder, so contents are not lost here.
        sys_.unlinkat(fd_.get(), encoded(name).constData(), AT_REMOVEDIR);
    }

    Expected<Done, FileError> moveToTrash(const QString& name, const QString& originalPath,
                                          const QDateTime& deletedAt) override
    {
        return moveToFreedesktopTrash(sys_, fd_.get(), name, originalPath, deletedAt);
    }

private:
    // The order of these members matters: sys_ refers into the table calls_ holds, and fd_ closes
    // through it. Destruction runs in reverse, so the descriptor is closed while the table still
    // exists.
    std::shared_ptr<const Syscalls> calls_;
    const Syscalls& sys_;
    Fd fd_;
    QString path_;
};

} // namespace

LinuxFileSystem::LinuxFileSystem(Syscalls sys) : sys_(std::make_shared<const Syscalls>(std::move(sys))) {}

Expected<std::unique_ptr<Folder>, FileError> LinuxFileSystem::openFolder(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    if (!QDir::isAbsolutePath(clean))
        return unexpected(FileError{EINVAL, path});
    // A link as the last part is followed here, unlike in createFolder: the caller may name a
    // folder through a link.
    const int fd = openDirectory(*sys_, AT_FDCWD, encoded(clean), true);
    if (fd < 0)
        return unexpected(FileError{errno, clean});
    return std::unique_ptr<Folder>(std::make_unique<LinuxFolder>(sys_, fd, clean));
}

Expected<Done, FileError> LinuxFileSystem::makePath(const QString& path)
{
    return makePathAt(*sys_, path);
}

} // namespace platform::linuxos
