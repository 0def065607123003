/*
 * Saves a capture in two steps and can later move that same file to the Trash. writeTemporaryNow()
 * creates the file under a hidden name and takes its identity from the status that createFile()
 * returns; publishNow() then moves it to the first free name built from the capture's date.
 * moveToTrashNow() compares that identity twice, before and after it moves the file into a staging
 * folder. Both a save and removeLeftovers() sweep old temporary files, sharing one record of the
 * folders already swept.
 */
#include "capture/SavedCaptureFile.h"

#include "capture/CaptureError.h"

#include "platform/Clock.h"

#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>

namespace capture {

namespace {

using platform::FileError;
using platform::unexpected;

const QString hiddenPrefix = QStringLiteral(".Quillbox-");
const QString temporarySuffix = QStringLiteral(".tmp");

QString hiddenName()
{
    return hiddenPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Once a run for each folder path: a save that was cut off leaves its temporary file for ever.
void removeLeftoversOnce(platform::Folder& folder)
{
    // Saves run on pool threads, so the set needs the lock. It is held only for the lookup and the
    // insert, not during the sweep; the path is entered first, so a second save neither waits nor
    // sweeps again, and a sweep that fails is not repeated in this run.
    static QMutex mutex;
    static QSet<QString> swept;
    {
        QMutexLocker lock(&mutex);
        if (swept.contains(folder.path()))
            return;
        swept.insert(folder.path());
    }
    // The age limit spares the temporary files of saves still under way, perhaps in another
    // process.
    folder.removeLeftovers(&SavedCaptureFile::isTemporaryName, SavedCaptureFile::leftoverAgeSeconds);
}

platform::Expected<QString, FileError> folderPathOf(const CaptureFolder& folder)
{
    // A bookmark is used as the path as it stands; without one the default folder is meant.
    if (folder.bookmark)
        return *folder.bookmark;
    const QString path = defaultCaptureFolderPath();
    if (path.isEmpty())
        return unexpected(FileError{ENOENT, QStringLiteral("Pictures")});
    return path;
}

// Whether the entry is the recorded file; false when there is none.
platform::Expected<bool, SavedCaptureFile::TrashError> checkIdentity(const platform::Folder& folder,
                                                                     const QString& name,
                                                                     const CaptureFileIdentity& identity)
{
    auto status = folder.status(name);
    if (!status) {
        if (status.error().code == ENOENT)
            return false;
        return unexpected(SavedCaptureFile::TrashError(status.error()));
    }
    // The entry must be a regular file, so a link or a folder never matches. An identity that was
    // never filled in has inode 0 and is refused too. An edit that changes the size or the
    // modification time also makes the comparison fail.
    const bool same = status->kind == platform::FileStatus::Kind::regular && identity.inode != 0
                      && CaptureFileIdentity::of(*status) == identity;
    if (!same)
        return unexpected(SavedCaptureFile::TrashError(CaptureOutputError::fileChanged()));
    return true;
}

} // namespace

QString SavedCaptureFile::describe(const SaveError& error)
{
    if (auto* file = std::get_if<platform::FileError>(&error))
        return file->description();
    return CaptureError(platform::Cancelled{}).description();
}

QString SavedCaptureFile::describe(const TrashError& error)
{
    return std::visit([](const auto& e) { return e.description(); }, error);
}

CaptureFileIdentity CaptureFileIdentity::of(const platform::FileStatus& status)
{
    return {status.device,
            status.inode,
            status.createdSeconds,
            status.createdNanoseconds,
            status.modifiedSeconds,
            status.modifiedNanoseconds,
            status.size};
}

QString captureFileStem(const QDateTime& date)
{
    return QStringLiteral("Quillbox ")
           + QLocale::c().toString(date.toLocalTime(), QStringLiteral("yyyy-MM-dd HH.mm.ss"));
}

// The counter goes before the extension: attempt 1 gives the plain stem, attempt 2 the stem
// followed by " (2)".
QString captureFileName(const QString& stem, int attempt, CaptureFormat format)
{
    QString name = stem;
    if (attempt > 1)
        name += QStringLiteral(" (") + QString::number(attempt) + QLatin1Char(')');
    return name + QLatin1Char('.') + fileExtension(format);
}

QString defaultCaptureFolderPath()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty())
        return {};
    return pictures + QStringLiteral("/Quillbox");
}

platform::Expected<SavedCaptureFile, SavedCaptureFile::SaveError> SavedCaptureFile::saveNow(
    const EncodedCapture& capture, const CaptureFolder& folder, platform::FileSystem& files,
    const platform::CancelToken& token)
{
    auto temporary = writeTemporaryNow(capture, folder, files, token);
    if (!temporary)
        return unexpected(temporary.error());
    return publishNow(*temporary, capture, folder, token);
}

platform::Expected<TemporaryCaptureFile, SavedCaptureFile::SaveError> SavedCaptureFile::writeTemporaryNow(
    const EncodedCapture& capture, const CaptureFolder& folder, platform::FileSystem& files,
    const platform::CancelToken& token)
{
    if (token.isCancelled())
        return unexpected(SaveError(platform::Cancelled{}));

    const auto folderPath = folderPathOf(folder);
    if (!folderPath)
        return unexpected(SaveError(folderPath.error()));
    // Only the default folder is created on demand. A folder the user chose that has since gone is
    // reported by the opening below, not made anew.
    if (!folder.bookmark) {
        if (auto made = files.makePath(*folderPath); !made)
            return unexpected(SaveError(made.error()));
    }
    auto opened = files.openFolder(*folderPath);
    if (!opened)
        return unexpected(SaveError(opened.error()));
    std::shared_ptr<platform::Folder> target = std::move(opened).value();
    removeLeftoversOnce(*target);

    const QString temporary = hiddenName() + temporarySuffix;
    // A picture the user saves, readable as the user's umask allows, like any other program's.
    auto written = target->createFile(temporary, capture.data, platform::FileAccess::byUmask);
    // The user knows the folder, not our hidden temporary name.
    if (!written)
        return unexpected(SaveError(FileError{written.error().code, *folderPath}));
    return TemporaryCaptureFile{std::move(target), *folderPath, temporary, CaptureFileIdentity::of(*written)};
}

platform::Expected<SavedCaptureFile, SavedCaptureFile::SaveError> SavedCaptureFile::publishNow(
    const TemporaryCaptureFile& temporary, const EncodedCapture& capture, const CaptureFolder& folder,
    const platform::CancelToken& token)
{
    platform::Folder& target = *temporary.folder;
    const QString stem = captureFileStem(capture.date);
    // The exclusive move is itself the test for a free name. Asking first whether the name exists
    // would leave a gap in which another program could take it. A taken name moves on to the next
    // counter; cancellation or any other error removes the temporary file before returning.
    for (int attempt = 1;; ++attempt) {
        if (token.isCancelled()) {
            removeNow(temporary);
            return unexpected(SaveError(platform::Cancelled{}));
        }
        const QString candidate = captureFileName(stem, attempt, capture.format);
        auto moved = target.moveExclusive(temporary.name, target, candidate);
        // The identity recorded at writing still holds here, because a rename changes neither the
        // inode, the size nor the creation and modification times.
        if (moved)
            return SavedCaptureFile{QUrl::fromLocalFile(target.pathOf(candidate)), folder, temporary.identity};
        if (moved.error().code == EEXIST)
            continue;
        removeNow(temporary);
        return unexpected(SaveError(FileError{moved.error().code, target.pathOf(candidate)}));
    }
}

bool SavedCaptureFile::isTemporaryName(const QString& name)
{
    constexpr qsizetype uuidLength = 36;
    // The length must be exactly 10 + 36 + 4 = 50 characters. Staging folders use the same prefix
    // but have no suffix, so they do not match.
    if (name.size() != hiddenPrefix.size() + uuidLength + temporarySuffix.size() || !name.startsWith(hiddenPrefix)
        || !name.endsWith(temporarySuffix))
        return false;
    const QString uuid = name.mid(hiddenPrefix.size(), uuidLength);
    // hiddenName() writes upper case, so a name with a lower-case UUID is not one of ours and is
    // left alone.
    return uuid == uuid.toUpper() && !QUuid::fromString(uuid).isNull();
}

// The file system is captured by reference and must outlive the task. A folder that cannot be
// found or opened is passed over silently, as the next save reports such an error itself.
void SavedCaptureFile::removeLeftovers(QObject* context, CaptureFolder folder, platform::FileSystem& files)
{
    platform::runOffMain(
        context,
        [folder = std::move(folder), &files](const platform::CancelToken&) {
            const auto path = folderPathOf(folder);
            if (!path)
                return 0;
            if (auto opened = files.openFolder(*path))
                removeLeftoversOnce(*opened.value());
            return 0;
        },
        [](int) {});
}

platform::Expected<bool, SavedCaptureFile::TrashError> SavedCaptureFile::verifyIdentity(
    const QUrl& url, const CaptureFileIdentity& identity, platform::FileSystem& files)
{
    const QFileInfo info(url.toLocalFile());
    auto folder = files.openFolder(info.path());
    if (!folder) {
        // A missing folder counts as a missing file, the same answer checkIdentity() gives for a
        // missing entry.
        if (folder.error().code == ENOENT)
            return false;
        return unexpected(TrashError(folder.error()));
    }
    return checkIdentity(*folder.value(), info.fileName(), identity);
}

platform::Expected<platform::Done, SavedCaptureFile::TrashError> SavedCaptureFile::moveToTrashNow(
    const SavedCaptureFile& file, platform::FileSystem& files, const platform::Clock& clock)
{
    // Paths come from the file's own location; the folder's path needs no access grant here.
    const QString path = file.url.toLocalFile();
    const QFileInfo info(path);
    const QString name = info.fileName();

    auto opened = files.openFolder(info.path());
    if (!opened) {
        if (opened.error().code == ENOENT)
            return platform::Done{};
        return unexpected(TrashError(opened.error()));
    }
    platform::Folder& folder = *opened.value();

    auto present = checkIdentity(folder, name, file.identity);
    if (!present)
        return unexpected(present.error());
    if (!present.value())
        return platform::Done{};

    // Staged in a private folder beside the file, so that a file put in its place after the check
    // is never the one trashed.
    const QString stagingName = hiddenName();
    auto created = folder.createFolder(stagingName);
    // The error names the folder the user knows, not the hidden staging name.
    if (!created)
        return unexpected(TrashError(FileError{created.error().code, info.path()}));
    platform::Folder& staging = *created.value();

    // The file may vanish between the check and this move; that counts as success, like a file
    // that was gone from the start. Either way the empty staging folder is removed first.
    if (auto staged = folder.rename(name, staging, name); !staged) {
        folder.removeFolder(stagingName);
        if (staged.error().code == ENOENT)
            return platform::Done{};
        return unexpected(TrashError(staged.error()));
    }

    // This first value stands when the entry has disappeared from staging, where the check answers
    // false without an error of its own.
    TrashError failure = CaptureOutputError::fileChanged();
    // The name may have passed to another file since the first check, so what was actually moved
    // is checked again, now out of the way of programs that use the original name.
    auto still = checkIdentity(staging, name, file.identity);
    if (still && still.value()) {
        // The original path is handed over as well, since the file now lies in the staging folder.
        auto trashed = staging.moveToTrash(name, path, clock.now());
        if (trashed) {
            folder.removeFolder(stagingName);
            return platform::Done{};
        }
        failure = trashed.error();
    } else if (!still) {
        failure = still.error();
    }

    // Back under its own name, never over a file that took the name meanwhile.
    auto restored = staging.moveExclusive(name, folder, name);
    // ENOENT means that nothing was left to put back, so the earlier failure stands. On any other
    // error the file could not return to its name, and the message gives its path in staging so
    // that the user can find it.
    if (!restored && restored.error().code != ENOENT)
        failure = CaptureOutputError::restoreConflict(staging.pathOf(name));
    folder.removeFolder(stagingName);
    return unexpected(failure);
}

} // namespace capture
