#pragma once

// Helpers shared by the Linux file layer and its Trash; not for use outside src/platform/linux/.

#include "platform/FileSystem.h"
#include "platform/linux/LinuxFileSystem.h"

#include <QByteArray>
#include <QString>

#include <utility>

namespace platform::linuxos {

// An owned descriptor, closed through the table.
class Fd {
public:
    Fd(const Syscalls& sys, int fd) : sys_(&sys), fd_(fd) {}
    Fd(Fd&& other) noexcept : sys_(other.sys_), fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&&) = delete;
    ~Fd()
    {
        if (fd_ >= 0)
            sys_->close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    bool isOpen() const { return fd_ >= 0; }
    // Closes now and reports the error number of close, 0 on success.
    int closeNow();

private:
    const Syscalls* sys_;
    int fd_;
};

inline QByteArray encoded(const QString& s)
{
    return s.toLocal8Bit();
}

// Status of name in dirfd ("" = dirfd itself); follow decides whether a final link is followed.
// On failure the error number is returned in errorCode.
bool statusAt(const Syscalls& sys, int dirfd, const QByteArray& name, bool follow, FileStatus& out, int& errorCode);

// Renames without replacing; where the file system has no exclusive rename (EINVAL, ENOSYS,
// EOPNOTSUPP), links the new name and removes the old. Returns 0 or the error number.
int moveExclusiveAt(const Syscalls& sys, int fromDir, const QByteArray& from, int toDir, const QByteArray& to);

// Creates the folder and its missing parents.
Expected<Done, FileError> makePathAt(const Syscalls& sys, const QString& path);

// Opens a folder for use as the base of *at calls.
int openDirectory(const Syscalls& sys, int dirfd, const QByteArray& path, bool follow);

// Writes all of data to a new file created exclusively in dirfd, flushes and closes it; removes it on
// failure. Returns 0 or the error number; status is read before the file is closed when out is given.
int writeNewFile(const Syscalls& sys, int dirfd, const QByteArray& name, const QByteArray& data, FileStatus* out,
                 FileAccess access);

// The freedesktop.org Trash: moves name in dirfd to the Trash that serves its device.
Expected<Done, FileError> moveToFreedesktopTrash(const Syscalls& sys, int dirfd, const QString& name,
                                                 const QString& originalPath, const QDateTime& deletedAt);

} // namespace platform::linuxos
