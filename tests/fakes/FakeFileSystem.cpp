/*
 * Keeps a file tree in memory as one map from full path to entry. A FakeFolder is a thin view, a
 * path plus a reference to the file system, and works directly on that map. Operations on the
 * entries take the shared mutex, while helpers such as takeFailure(), newStatus() and
 * makePathLocked() leave locking to their caller. Where an operation can be scripted to fail, that
 * failure is taken before the entries are looked at. Time is the counter tick_, which moves with
 * new entries, rewrites and age().
 */
#include "fakes/FakeFileSystem.h"

#include <QFileInfo>

#include <cerrno>

namespace fakes {

using platform::Done;
using platform::Expected;
using platform::FileError;
using platform::FileStatus;
using platform::unexpected;

class FakeFolder final : public platform::Folder {
public:
    // The file system must outlive the folders it hands out, as they hold a reference to it.
    FakeFolder(FakeFileSystem& fs, QString path) : fs_(fs), path_(std::move(path)) {}

    QString path() const override { return path_; }

    // The checks run in a fixed order: scripted failure, existing name, missing parent, lack of
    // room. The entry is stored after the last of them, so a failed call leaves the tree as it
    // was.
    Expected<FileStatus, FileError> createFile(const QString& name, const QByteArray& data,
                                               platform::FileAccess access) override
    {
        QMutexLocker lock(&fs_.mutex_);
        const QString full = pathOf(name);
        if (auto code = fs_.takeFailure(FakeFileSystem::Op::createFile))
            return unexpected(FileError{*code, full});
        if (fs_.entries_.count(full))
            return unexpected(FileError{EEXIST, full});
        if (!fs_.parentIsFolder(full))
            return unexpected(FileError{ENOENT, full});
        // The limit is on the bytes of the whole tree, the new file included. With room for 10 and
        // 7 in use, a file of 3 bytes fits and one of 5 gives ENOSPC.
        if (fs_.room_) {
            qint64 used = data.size();
            for (const auto& [path, held] : fs_.entries_)
                used += held.data.size();
            if (used > *fs_.room_)
                return unexpected(FileError{ENOSPC, full});
        }
        FakeFileSystem::Entry entry{fs_.newStatus(FileStatus::Kind::regular, data.size()), data};
        // As the kernel makes it under the common umask 022.
        if (access == platform::FileAccess::byUmask)
            entry.status.mode = 0644;
        fs_.entries_[full] = entry;
        return entry.status;
    }

    // Though const, this can use up a scripted failure, because fs_ is a reference.
    Expected<FileStatus, FileError> status(const QString& name) const override
    {
        QMutexLocker lock(&fs_.mutex_);
        const QString full = pathOf(name);
        if (auto code = fs_.takeFailure(FakeFileSystem::Op::status))
            return unexpected(FileError{*code, full});
        auto it = fs_.entries_.find(full);
        if (it == fs_.entries_.end())
            return unexpected(FileError{ENOENT, full});
        return it->second.status;
    }

    // Never replaces: a taken destination gives EEXIST. Errors name the destination, except for a
    // missing source, which is named itself.
    Expected<Done, FileError> moveExclusive(const QString& name, Folder& target, const QString& to) override
    {
        QMutexLocker lock(&fs_.mutex_);
        const QString from = pathOf(name);
        const QString dest = target.pathOf(to);
        if (auto code = fs_.takeFailure(FakeFileSystem::Op::moveExclusive))
            return unexpected(FileError{*code, dest});
        // Without exclusive rename the move is a hard link, which folders and volumes without links refuse.
        if (!fs_.exclusiveRename_ && !fs_.hardLinks_)
            return unexpected(FileError{EPERM, dest});
        return move(from, dest, false);
    }

    // Unlike moveExclusive(), this replaces an entry at the destination.
    Expected<Done, FileError> rename(const QString& name, Folder& target, const QString& to) override
    {
        QMutexLocker lock(&fs_.mutex_);
        const QString dest = target.pathOf(to);
        if (auto code = fs_.takeFailure(FakeFileSystem::Op::rename))
            return unexpected(FileError{*code, dest});
        return move(pathOf(name), dest, true);
    }

    // A missing name and a folder are passed over silently; folders go through removeFolder().
    void remove(const QString& name) override
    {
        QMutexLocker lock(&fs_.mutex_);
        auto it = fs_.entries_.find(pathOf(name));
        if (it != fs_.entries_.end() && it->second.status.kind != FileStatus::Kind::directory)
            fs_.entries_.erase(it);
    }

    // Looks at direct children of this folder and removes regular files alone, so links and
    // folders stay. `ours` is called while the lock is held.
    int removeLeftovers(const std::function<bool(const QString& name)>& ours, qint64 minimumAgeSeconds) override
    {
        QMutexLocker lock(&fs_.mutex_);
        const QString prefix = path_ + QLatin1Char('/');
        int removed = 0;
        for (auto it = fs_.entries_.begin(); it != fs_.entries_.end();) {
            const QString name = it->first.mid(prefix.size());
            // A file modified at tick 5 is 60 seconds old at tick 65, which is enough for a
            // minimum of 60.
            const bool old = fs_.tick_ - it->second.status.modifiedSeconds >= minimumAgeSeconds;
            if (it->first.startsWith(prefix) && !name.contains(QLatin1Char('/')) && ours(name) && old
                && it->second.status.kind == FileStatus::Kind::regular) {
                // erase() returns the next position, which is why the loop header doesn't advance
                // the iterator.
                it = fs_.entries_.erase(it);
                ++removed;
            } else {
                ++it;
            }
        }
        return removed;
    }

    Expected<std::unique_ptr<Folder>, FileError> createFolder(const QString& name) override
    {
        QMutexLocker lock(&fs_.mutex_);
        const QString full = pathOf(name);
        if (auto code = fs_.takeFailure(FakeFileSystem::Op::createFolder))
            return unexpected(FileError{*code, full});
        if (fs_.entries_.count(full))
            return unexpected(FileError{EEXIST, full});
        fs_.entries_[full] = FakeFileSystem::Entry{fs_.newStatus(FileStatus::Kind::directory, 0), {}};
        return std::unique_ptr<Folder>(std::make_unique<FakeFolder>(fs_, full));
    }

    void removeFolder(const QString& name) override
    {
        QMutexLocker lock(&fs_.mutex_);
        const QString full = pathOf(name);
        auto it = fs_.entries_.find(full);
        if (it == fs_.entries_.end() || it->second.status.kind != FileStatus::Kind::directory)
            return;
        // The slash keeps siblings out: /a/bc doesn't stop the removal of /a/b, but /a/b/c does.
        const QString prefix = full + QLatin1Char('/');
        for (const auto& [path, entry] : fs_.entries_)
            if (path.startsWith(prefix))
                return;
        fs_.entries_.erase(it);
    }

    Expected<Done, FileError> moveToTrash(const QString& name, const QString& originalPath,
                                          const QDateTime& deletedAt) override
    {
        QMutexLocker lock(&fs_.mutex_);
        const QString full = pathOf(name);
        if (auto code = fs_.takeFailure(FakeFileSystem::Op::moveToTrash))
            return unexpected(FileError{*code, full});
        auto it = fs_.entries_.find(full);
        if (it == fs_.entries_.end())
            return unexpected(FileError{ENOENT, full});
        // The data is copied before the entry goes, and the path is recorded as the caller gave
        // it.
        fs_.trash_.push_back({originalPath, deletedAt, it->second.data});
        fs_.entries_.erase(it);
        return Done{};
    }

private:
    // Caller holds the lock.
    Expected<Done, FileError> move(const QString& from, const QString& dest, bool replace)
    {
        auto it = fs_.entries_.find(from);
        if (it == fs_.entries_.end())
            return unexpected(FileError{ENOENT, from});
        if (!fs_.parentIsFolder(dest))
            return unexpected(FileError{ENOENT, dest});
        if (fs_.entries_.count(dest) && !replace)
            return unexpected(FileError{EEXIST, dest});
        // Copied and erased before it is stored again, so a rename onto the same path keeps the
        // entry. The status goes along: inode and times are those from before the move.
        FakeFileSystem::Entry entry = it->second;
        fs_.entries_.erase(it);
        fs_.entries_[dest] = entry;
        return Done{};
    }

    FakeFileSystem& fs_;
    QString path_;
};

FakeFileSystem::FakeFileSystem()
{
    // The root has to exist from the start, since parentIsFolder() looks up "/" for a path such as
    // /a.
    entries_[QStringLiteral("/")] = Entry{newStatus(FileStatus::Kind::directory, 0), {}};
}

// A scripted failure works once: it is removed as it is taken, and the next call of that operation
// goes through.
std::optional<int> FakeFileSystem::takeFailure(Op op)
{
    auto it = failures_.find(op);
    if (it == failures_.end())
        return std::nullopt;
    const int code = it->second;
    failures_.erase(it);
    return code;
}

FileStatus FakeFileSystem::newStatus(FileStatus::Kind kind, qint64 size)
{
    FileStatus s;
    s.kind = kind;
    s.device = 42;
    s.inode = nextInode_++;
    // Each new entry is one second later than the one before, so creation times differ and rise
    // without a real clock.
    s.createdSeconds = s.modifiedSeconds = ++tick_;
    s.createdNanoseconds = s.modifiedNanoseconds = 500;
    s.size = size;
    s.mode = kind == FileStatus::Kind::directory ? 0700 : 0600;
    return s;
}

bool FakeFileSystem::parentIsFolder(const QString& path) const
{
    // path() just cuts the text, /a/b.txt to /a, and asks nothing of the real disk. A link in the
    // parent's place doesn't count as a folder.
    auto it = entries_.find(QFileInfo(path).path());
    return it != entries_.end() && it->second.status.kind == FileStatus::Kind::directory;
}

// The path is compared as written: "/a/" doesn't find "/a". A link is not followed and gives
// ENOTDIR.
Expected<std::unique_ptr<platform::Folder>, FileError> FakeFileSystem::openFolder(const QString& path)
{
    QMutexLocker lock(&mutex_);
    if (auto code = takeFailure(Op::openFolder))
        return unexpected(FileError{*code, path});
    auto it = entries_.find(path);
    if (it == entries_.end())
        return unexpected(FileError{ENOENT, path});
    if (it->second.status.kind != FileStatus::Kind::directory)
        return unexpected(FileError{ENOTDIR, path});
    return std::unique_ptr<platform::Folder>(std::make_unique<FakeFolder>(*this, path));
}

Expected<Done, FileError> FakeFileSystem::makePath(const QString& path)
{
    QMutexLocker lock(&mutex_);
    if (auto code = takeFailure(Op::makePath))
        return unexpected(FileError{*code, path});
    return makePathLocked(path);
}

// Goes down one part at a time: "/a/b" makes sure of /a and then of /a/b. Folders already there
// keep their status, and empty parts are skipped, so "//a/" means /a.
Expected<Done, FileError> FakeFileSystem::makePathLocked(const QString& path)
{
    QString at;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        at += QLatin1Char('/') + part;
        auto it = entries_.find(at);
        if (it == entries_.end())
            entries_[at] = Entry{newStatus(FileStatus::Kind::directory, 0), {}};
        else if (it->second.status.kind != FileStatus::Kind::directory)
            return unexpected(FileError{ENOTDIR, at});
    }
    return Done{};
}

// One code is kept per operation; a second call before the first was used replaces it.
void FakeFileSystem::failNext(Op op, int code)
{
    QMutexLocker lock(&mutex_);
    failures_[op] = code;
}

void FakeFileSystem::setExclusiveRename(bool supported)
{
    QMutexLocker lock(&mutex_);
    exclusiveRename_ = supported;
}

void FakeFileSystem::setHardLinks(bool supported)
{
    QMutexLocker lock(&mutex_);
    hardLinks_ = supported;
}

// Limits the total size and not what is still free. createFile() alone checks it, so addFile() and
// rewrite() can go beyond.
void FakeFileSystem::setRoom(qint64 bytes)
{
    QMutexLocker lock(&mutex_);
    room_ = bytes;
}

void FakeFileSystem::addFolder(const QString& path)
{
    QMutexLocker lock(&mutex_);
    makePathLocked(path);
}

// Sets the scene without scripted failures. A file already at the path is replaced by one with a
// new inode.
void FakeFileSystem::addFile(const QString& path, const QByteArray& data)
{
    QMutexLocker lock(&mutex_);
    makePathLocked(QFileInfo(path).path());
    entries_[path] = Entry{newStatus(FileStatus::Kind::regular, data.size()), data};
}

// The link has no target recorded; what matters to the operations is its kind.
void FakeFileSystem::addLink(const QString& path)
{
    QMutexLocker lock(&mutex_);
    makePathLocked(QFileInfo(path).path());
    entries_[path] = Entry{newStatus(FileStatus::Kind::symbolicLink, 0), {}};
}

// Changes the content in place: inode and creation time stay, size and modification time move.
// This looks like an edit of the same file, where addFile() looks like a new one.
void FakeFileSystem::rewrite(const QString& path, const QByteArray& data)
{
    QMutexLocker lock(&mutex_);
    auto it = entries_.find(path);
    if (it == entries_.end())
        return;
    it->second.data = data;
    it->second.status.size = data.size();
    it->second.status.modifiedSeconds = ++tick_;
}

void FakeFileSystem::erase(const QString& path)
{
    QMutexLocker lock(&mutex_);
    entries_.erase(path);
}

// Moves the clock and leaves the entries alone, so each becomes older by that many seconds.
void FakeFileSystem::age(qint64 seconds)
{
    QMutexLocker lock(&mutex_);
    tick_ += seconds;
}

bool FakeFileSystem::exists(const QString& path) const
{
    QMutexLocker lock(&mutex_);
    return entries_.count(path) > 0;
}

// Empty for a missing path as well as for an empty file; exists() tells them apart.
QByteArray FakeFileSystem::data(const QString& path) const
{
    QMutexLocker lock(&mutex_);
    auto it = entries_.find(path);
    return it == entries_.end() ? QByteArray() : it->second.data;
}

// Comparing the number before and after shows whether a file was replaced or rewritten in place.
quint64 FakeFileSystem::inode(const QString& path) const
{
    QMutexLocker lock(&mutex_);
    auto it = entries_.find(path);
    return it == entries_.end() ? 0 : it->second.status.inode;
}

// Names of direct children, folders included: for /a, the entry /a/b gives "b" and /a/b/c is left
// out.
QStringList FakeFileSystem::names(const QString& folder) const
{
    QMutexLocker lock(&mutex_);
    QStringList out;
    const QString prefix = folder + QLatin1Char('/');
    for (const auto& [path, entry] : entries_)
        if (path.startsWith(prefix) && !path.mid(prefix.size()).contains(QLatin1Char('/')))
            out << path.mid(prefix.size());
    out.sort();
    return out;
}

// A copy taken under the lock, in the order of deletion, so later moves to the trash don't change
// it.
std::vector<FakeFileSystem::Trashed> FakeFileSystem::trash() const
{
    QMutexLocker lock(&mutex_);
    return trash_;
}

} // namespace fakes
