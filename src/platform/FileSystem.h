#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>

namespace platform {

// A failed file-system call: the system's error number and the path it was about.
struct FileError {
    int code = 0;
    QString path;

    QString description() const;
    bool operator==(const FileError&) const = default;
};

// What the file system says about one entry, links not followed.
struct FileStatus {
    enum class Kind { regular, directory, symbolicLink, other };

    Kind kind = Kind::other;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 createdSeconds = 0; // birth time; 0 where the file system keeps none
    qint64 createdNanoseconds = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;
    qint64 size = 0;
    quint32 ownerId = 0;
    quint32 mode = 0; // permission bits, sticky bit included

    bool operator==(const FileStatus&) const = default;
};

// Who may read a file that createFile makes: this user alone (the program's own records), or whoever
// the user's umask lets (0666 narrowed by it), as a desktop program writes a document the user saves.
enum class FileAccess { ownerOnly, byUmask };

// An open folder. Names given to its members are single entries inside it, never paths; the folder
// stays the same folder even when its path is renamed or replaced meanwhile. A folder must not
// outlive the FileSystem that opened it.
class Folder {
public:
    virtual ~Folder() = default;

    virtual QString path() const = 0;
    QString pathOf(const QString& name) const { return path() + QLatin1Char('/') + name; }

    // Creates the file exclusively (an existing entry or link there fails with EEXIST) with the given
    // access, writes all of data, flushes it to the disk and reads its status before closing it. On
    // every failure after the file was created, the file is removed again.
    virtual Expected<FileStatus, FileError> createFile(const QString& name, const QByteArray& data,
                                                       FileAccess access) = 0;

    virtual Expected<FileStatus, FileError> status(const QString& name) const = 0;

    // Moves the entry to `to` in target without ever replacing an entry there (EEXIST when taken).
    // Where the file system has no exclusive rename, a hard link then removal of the old name.
    virtual Expected<Done, FileError> moveExclusive(const QString& name, Folder& target, const QString& to) = 0;

    // A plain rename, which replaces an entry at `to`.
    virtual Expected<Done, FileError> rename(const QString& name, Folder& target, const QString& to) = 0;

    // Removes a file's name; errors are ignored.
    virtual void remove(const QString& name) = 0;

    // Removes this user's regular files here whose names `ours` accepts and that were last written
    // at least minimumAgeSeconds ago; errors are ignored. How many were removed.
    virtual int removeLeftovers(const std::function<bool(const QString& name)>& ours, qint64 minimumAgeSeconds) = 0;

    // Creates an owner-only subfolder (EEXIST when the name is taken) and opens it.
    virtual Expected<std::unique_ptr<Folder>, FileError> createFolder(const QString& name) = 0;

    // Removes an empty subfolder; a folder that is not empty stays, and errors are ignored.
    virtual void removeFolder(const QString& name) = 0;

    // Moves the entry into the user's Trash by renaming it (never by copying), so that the Trash lists
    // it under originalPath, deleted at deletedAt.
    virtual Expected<Done, FileError> moveToTrash(const QString& name, const QString& originalPath,
                                                  const QDateTime& deletedAt) = 0;
};

// Why a file was not read by readRegularFile.
struct FileReadError {
    enum class Kind { missing, notRegular, tooLarge, refused, failed };

    Kind kind = Kind::failed;
    int code = 0; // the system's error number, for failed
    QString path;

    QString description() const;
    bool operator==(const FileReadError&) const = default;
};

// Whether a link at the file's own name is followed: a name we chose never holds one.
enum class Links { follow, refuse };

// Reads up to count bytes at offset of a file; how many it read, fewer at the end, -1 on a failure.
using ReadAt = std::function<qint64(qint64 offset, char* into, qint64 count)>;
// Looks at an open file through reads of its own before the whole of it is read: false refuses it.
using LookFirst = std::function<bool(qint64 size, const ReadAt& read)>;

// Reads a whole regular file of at most limit bytes. Nothing else is read, or opened where that
// could have an effect: a pipe, a device or a folder is notRegular (so is a link, with
// Links::refuse), and opening never waits for a writer. A file that look refuses is refused
// without being read whole. Any thread.
Expected<QByteArray, FileReadError> readRegularFile(const QString& path, qint64 limit, Links links,
                                                    const LookFirst& look = {});

// Writes all of data to fd and syncs it to the disk: 0, or the error number of the first call that
// failed (a write that makes no progress counts as EIO). Every file the program keeps is written
// through this one loop; the calls are given so that tests can script a full disk.
using WriteCall = std::function<long(int fd, const void* data, std::size_t size)>;
using SyncCall = std::function<int(int fd)>;
int writeAllAndSync(int fd, const QByteArray& data, const WriteCall& write, const SyncCall& sync);

// Replaces the file at path (its folder must exist) with data: written whole to a hidden temporary
// file beside it, synced and closed, each step checked, and only then renamed over the old file. On
// any failure the temporary is removed, the old file stays as it was and the error is returned. A
// temporary left by a run that ended midway is replaced. Any thread.
Expected<Done, FileError> replaceFile(const QString& path, const QByteArray& data, FileAccess access);

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Opens an existing folder (links in the path are followed: the path is the user's choice).
    virtual Expected<std::unique_ptr<Folder>, FileError> openFolder(const QString& path) = 0;

    // Creates the folder and any missing parents; an existing folder is fine.
    virtual Expected<Done, FileError> makePath(const QString& path) = 0;
};

} // namespace platform
