// The freedesktop.org Trash (version 1.0) of our own: Qt's moveToTrash misplaces files when the data
// folder is missing. A file is only ever renamed into a Trash on its own device, never copied.

#include "platform/linux/LinuxFileCalls.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::linuxos {

namespace {

// Gives up on finding a free Trash name after this many taken ones rather than looping forever.
constexpr int maxTrashNameAttempts = 100000;

QString dataHome()
{
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    return QDir::cleanPath(qEnvironmentVariable("HOME") + QStringLiteral("/.local/share"));
}

// Device of the nearest folder of path that exists (the home Trash may not exist yet).
bool deviceOfNearest(const Syscalls& sys, QString path, quint64& device)
{
    for (;;) {
        FileStatus status;
        int code = 0;
        if (statusAt(sys, AT_FDCWD, encoded(path), true, status, code)) {
            device = status.device;
            return true;
        }
        if (path == QLatin1String("/") || path.isEmpty())
            return false;
        path = QFileInfo(path).path();
    }
}

// Opens the subfolder name of base, creating it owner-only when missing. -1 with errno set on failure.
int openOrCreateFolder(const Syscalls& sys, int base, const char* name)
{
    if (sys.mkdirat(base, name, 0700) != 0 && errno != EEXIST)
        return -1;
    return openDirectory(sys, base, QByteArray(name), false);
}

struct TrashPlace {
    int filesFd = -1;
    int infoFd = -1;
    QString root;
    QString recordedPath; // what the info file's Path= holds
};

// A folder on a shared volume is only ours to use when it is a real folder (not a link) owned by us.
bool isOwnFolder(const Syscalls& sys, int dirfd, const QByteArray& name)
{
    FileStatus status;
    int code = 0;
    return statusAt(sys, dirfd, name, false, status, code) && status.kind == FileStatus::Kind::directory
           && status.ownerId == ::getuid();
}

// The top folder of the volume that holds folder: the highest ancestor on the same device.
QString topFolderOf(const Syscalls& sys, const QString& folder, quint64 device)
{
    QString top = folder;
    while (top != QLatin1String("/")) {
        const QString parent = QFileInfo(top).path();
        FileStatus status;
        int code = 0;
        if (!statusAt(sys, AT_FDCWD, encoded(parent), true, status, code) || status.device != device)
            break;
        top = parent;
    }
    return top;
}

// Opens the files and info folders of the Trash at root (named rootPath), creating them when missing.
Expected<Done, FileError> openTrashFolders(const Syscalls& sys, int root, const QString& rootPath, TrashPlace& place)
{
    place.filesFd = openOrCreateFolder(sys, root, "files");
    if (place.filesFd < 0)
        return unexpected(FileError{errno, rootPath + QStringLiteral("/files")});
    place.infoFd = openOrCreateFolder(sys, root, "info");
    if (place.infoFd < 0) {
        const int code = errno;
        sys.close(place.filesFd);
        return unexpected(FileError{code, rootPath + QStringLiteral("/info")});
    }
    return Done{};
}

Expected<TrashPlace, FileError> homeTrashPlace(const Syscalls& sys, const QString& home, const QString& originalPath)
{
    const QString homeTrash = home + QStringLiteral("/Trash");
    if (auto made = makePathAt(sys, home); !made)
        return unexpected(made.error());
    const int homeFd = openDirectory(sys, AT_FDCWD, encoded(home), true);
    if (homeFd < 0)
        return unexpected(FileError{errno, home});
    Fd homeOwned(sys, homeFd);
    // The user may have made the home Trash a link to elsewhere on the device: follow it.
    if (sys.mkdirat(homeFd, "Trash", 0700) != 0 && errno != EEXIST)
        return unexpected(FileError{errno, homeTrash});
    const int root = openDirectory(sys, homeFd, QByteArrayLiteral("Trash"), true);
    if (root < 0)
        return unexpected(FileError{errno, homeTrash});
    Fd rootFd(sys, root);
    TrashPlace place;
    if (auto opened = openTrashFolders(sys, root, homeTrash, place); !opened)
        return unexpected(opened.error());
    place.root = homeTrash;
    place.recordedPath = originalPath;
    return place;
}

// $top/.Trash/$uid, only when .Trash is a real folder with the sticky bit that an administrator made;
// -1 when there is none to use.
int openSharedTrash(const Syscalls& sys, int topFd, const QString& uid)
{
    FileStatus shared;
    int code = 0;
    if (!statusAt(sys, topFd, QByteArrayLiteral(".Trash"), false, shared, code)
        || shared.kind != FileStatus::Kind::directory || !(shared.mode & S_ISVTX))
        return -1;
    const int sharedFd = openDirectory(sys, topFd, QByteArrayLiteral(".Trash"), false);
    if (sharedFd < 0)
        return -1;
    Fd sharedOwned(sys, sharedFd);
    const QByteArray mine = encoded(uid);
    if (sys.mkdirat(sharedFd, mine.constData(), 0700) != 0 && errno != EEXIST)
        return -1;
    if (!isOwnFolder(sys, sharedFd, mine))
        return -1;
    return openDirectory(sys, sharedFd, mine, false);
}

// Another volume: its own Trash in its top folder, so the file is renamed, never copied.
Expected<TrashPlace, FileError> volumeTrashPlace(const Syscalls& sys, quint64 device, const QString& originalPath)
{
    const QString canonicalFolder = QFileInfo(QFileInfo(originalPath).path()).canonicalFilePath();
    if (canonicalFolder.isEmpty())
        return unexpected(FileError{ENOENT, QFileInfo(originalPath).path()});
    const QString top = topFolderOf(sys, canonicalFolder, device);
    const int topFd = openDirectory(sys, AT_FDCWD, encoded(top), true);
    if (topFd < 0)
        return unexpected(FileError{errno, top});
    Fd topOwned(sys, topFd);
    const QString uid = QString::number(::getuid());

    TrashPlace place;
    int trashRoot = openSharedTrash(sys, topFd, uid);
    if (trashRoot >= 0) {
        place.root = top + QStringLiteral("/.Trash/") + uid;
    } else {
        const QByteArray mine = encoded(QStringLiteral(".Trash-") + uid);
        const QString rootPath = top + QStringLiteral("/.Trash-") + uid;
        if (sys.mkdirat(topFd, mine.constData(), 0700) != 0 && errno != EEXIST)
            return unexpected(FileError{errno, rootPath});
        if (!isOwnFolder(sys, topFd, mine))
            return unexpected(FileError{EACCES, rootPath});
        trashRoot = openDirectory(sys, topFd, mine, false);
        if (trashRoot < 0)
            return unexpected(FileError{errno, rootPath});
        place.root = rootPath;
    }
    Fd rootOwned(sys, trashRoot);
    if (auto opened = openTrashFolders(sys, trashRoot, place.root, place); !opened)
        return unexpected(opened.error());
    // Relative to the top folder, so the entry stays right wherever the volume is mounted next.
    const QString canonicalOriginal = canonicalFolder + QLatin1Char('/') + QFileInfo(originalPath).fileName();
    place.recordedPath = top == QLatin1String("/") ? canonicalOriginal.mid(1) : canonicalOriginal.mid(top.size() + 1);
    return place;
}

Expected<TrashPlace, FileError> findTrash(const Syscalls& sys, quint64 device, const QString& originalPath)
{
    const QString home = dataHome();
    quint64 homeDevice = 0;
    if (deviceOfNearest(sys, home + QStringLiteral("/Trash"), homeDevice) && homeDevice == device)
        return homeTrashPlace(sys, home, originalPath);
    return volumeTrashPlace(sys, device, originalPath);
}

QString trashName(const QString& name, int attempt)
{
    if (attempt == 1)
        return name;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString number = QString::number(attempt);
    if (dot <= 0)
        return name + QLatin1Char('.') + number;
    return name.left(dot) + QLatin1Char('.') + number + name.mid(dot);
}

QByteArray infoText(const QString& recordedPath, const QDateTime& deletedAt)
{
    const QByteArray path = encoded(recordedPath).toPercentEncoding("/");
    const QByteArray date =
        QLocale::c().toString(deletedAt.toLocalTime(), QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1();
    return QByteArrayLiteral("[Trash Info]\nPath=") + path + QByteArrayLiteral("\nDeletionDate=") + date + '\n';
}

} // namespace

Expected<Done, FileError> moveToFreedesktopTrash(const Syscalls& sys, int dirfd, const QString& name,
                                                 const QString& originalPath, const QDateTime& deletedAt)
{
    const QByteArray local = encoded(name);
    FileStatus status;
    int code = 0;
    if (!statusAt(sys, dirfd, local, false, status, code))
        return unexpected(FileError{code, originalPath});

    auto found = findTrash(sys, status.device, originalPath);
    if (!found)
        return unexpected(found.error());
    const TrashPlace& place = found.value();
    Fd files(sys, place.filesFd);
    Fd info(sys, place.infoFd);
    const QByteArray text = infoText(place.recordedPath, deletedAt);

    for (int attempt = 1; attempt <= maxTrashNameAttempts; ++attempt) {
        const QString entry = trashName(name, attempt);
        const QByteArray infoName = encoded(entry + QStringLiteral(".trashinfo"));
        // The info file claims the name first, as the Trash's other users expect.
        if (const int infoCode = writeNewFile(sys, info.get(), infoName, text, nullptr, FileAccess::ownerOnly)) {
            if (infoCode == EEXIST)
                continue;
            return unexpected(
                FileError{infoCode, place.root + QStringLiteral("/info/") + entry + QStringLiteral(".trashinfo")});
        }
        const int moveCode = moveExclusiveAt(sys, dirfd, local, files.get(), encoded(entry));
        if (moveCode == 0)
            return Done{};
        sys.unlinkat(info.get(), infoName.constData(), 0);
        if (moveCode != EEXIST)
            return unexpected(FileError{moveCode, originalPath});
    }
    return unexpected(FileError{EEXIST, place.root + QStringLiteral("/files/") + name});
}

} // namespace platform::linuxos
