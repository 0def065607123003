#pragma once

#include "platform/FileSystem.h"

#include <QMutex>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace fakes {

// A file system in memory, keyed by absolute path. Tests script refusals and change files behind the
// program's back. Safe to use from worker threads.
class FakeFileSystem final : public platform::FileSystem {
public:
    enum class Op { openFolder, makePath, createFile, status, moveExclusive, rename, createFolder, moveToTrash };

    struct Trashed {
        QString originalPath;
        QDateTime deletedAt;
        QByteArray data;
    };

    FakeFileSystem();

    platform::Expected<std::unique_ptr<platform::Folder>, platform::FileError> openFolder(const QString& path) override;
    platform::Expected<platform::Done, platform::FileError> makePath(const QString& path) override;

    // The next call of op fails with code (errno), once.
    void failNext(Op op, int code);
    // A volume without exclusive rename (the link fallback is used) and, further, without hard links.
    void setExclusiveRename(bool supported);
    void setHardLinks(bool supported);
    // A volume that holds this many bytes of files at most: a file that does not fit fails with ENOSPC.
    void setRoom(qint64 bytes);

    void addFolder(const QString& path);
    void addFile(const QString& path, const QByteArray& data);
    void addLink(const QString& path);
    // Rewrites a file in place: same inode, new size and modification time.
    void rewrite(const QString& path, const QByteArray& data);
    void erase(const QString& path);
    // Time passes for the files: every entry there now is older by seconds.
    void age(qint64 seconds);

    bool exists(const QString& path) const;
    QByteArray data(const QString& path) const;
    // The entry's inode; 0 when there is none.
    quint64 inode(const QString& path) const;
    // Names directly inside a folder, sorted, hidden ones included.
    QStringList names(const QString& folder) const;
    std::vector<Trashed> trash() const;

private:
    friend class FakeFolder;
    struct Entry {
        platform::FileStatus status;
        QByteArray data;
    };

    std::optional<int> takeFailure(Op op);
    platform::Expected<platform::Done, platform::FileError> makePathLocked(const QString& path);
    platform::FileStatus newStatus(platform::FileStatus::Kind kind, qint64 size);
    bool parentIsFolder(const QString& path) const;

    mutable QMutex mutex_;
    std::map<QString, Entry> entries_;
    std::map<Op, int> failures_;
    std::vector<Trashed> trash_;
    bool exclusiveRename_ = true;
    bool hardLinks_ = true;
    std::optional<qint64> room_;
    quint64 nextInode_ = 100;
    qint64 tick_ = 1'700'000'000;
};

} // namespace fakes
