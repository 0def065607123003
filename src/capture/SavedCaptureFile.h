#pragma once

#include "capture/CaptureFolder.h"
#include "capture/CaptureFormat.h"
#include "capture/CaptureOutputError.h"
#include "capture/EncodedCapture.h"
#include "platform/Expected.h"
#include "platform/FileSystem.h"
#include "platform/Task.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <memory>

#include <variant>

namespace platform {
class Clock;
}

namespace capture {

// What the file system said about a written file while it was still open. A file is trashed only
// while all seven fields still hold.
struct CaptureFileIdentity {
    quint64 device = 0;
    quint64 inode = 0; // 0 matches nothing
    qint64 createdSeconds = 0;
    qint64 createdNanoseconds = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;
    qint64 size = 0;

    static CaptureFileIdentity of(const platform::FileStatus& status);
    bool operator==(const CaptureFileIdentity&) const = default;
};

// "Quillbox yyyy-MM-dd HH.mm.ss" in the user's time zone, whatever their language or clock style.
QString captureFileStem(const QDateTime& date);

// The name of the given attempt (1, 2, ...): no counter first, then " (2)", " (3)" and so on.
QString captureFileName(const QString& stem, int attempt, CaptureFormat format);

// The default capture folder, "Quillbox" in the user's Pictures folder; empty when there is none.
QString defaultCaptureFolderPath();

// A capture written and flushed to the disk under a hidden name, not yet given its own.
struct TemporaryCaptureFile {
    std::shared_ptr<platform::Folder> folder; // open where it was written
    QString folderPath;
    QString name;
    CaptureFileIdentity identity;
};

// One saved capture.
struct SavedCaptureFile {
    QUrl url;
    CaptureFolder folder;
    CaptureFileIdentity identity;

    using SaveError = std::variant<platform::FileError, platform::Cancelled>;
    using TrashError = std::variant<CaptureOutputError, platform::FileError>;
    static QString describe(const SaveError& error);
    static QString describe(const TrashError& error);

    bool operator==(const SavedCaptureFile&) const = default;

    // Writes the capture under a new name in the folder; never replaces a file and leaves no
    // temporary file behind. Blocks: call it off the main thread.
    static platform::Expected<SavedCaptureFile, SaveError> saveNow(const EncodedCapture& capture,
                                                                   const CaptureFolder& folder,
                                                                   platform::FileSystem& files,
                                                                   const platform::CancelToken& token);

    // saveNow in two steps, so that the bytes can be on the disk before the capture is known to be
    // wanted: the file under its hidden name (removed again on a failure), then under the capture's
    // name, or removed. Both block.
    static platform::Expected<TemporaryCaptureFile, SaveError> writeTemporaryNow(const EncodedCapture& capture,
                                                                                 const CaptureFolder& folder,
                                                                                 platform::FileSystem& files,
                                                                                 const platform::CancelToken& token);
    static platform::Expected<SavedCaptureFile, SaveError> publishNow(const TemporaryCaptureFile& temporary,
                                                                      const EncodedCapture& capture,
                                                                      const CaptureFolder& folder,
                                                                      const platform::CancelToken& token);
    static void removeNow(const TemporaryCaptureFile& temporary) { temporary.folder->remove(temporary.name); }

    // saveNow on the pool; done(Expected<SavedCaptureFile, SaveError>) runs queued on context's thread.
    template <class Done>
    static platform::TaskHandle save(QObject* context, EncodedCapture capture, CaptureFolder folder,
                                     platform::FileSystem& files, Done done)
    {
        return platform::runOffMain(
            context,
            [capture = std::move(capture), folder = std::move(folder), &files](const platform::CancelToken& token) {
                return saveNow(capture, folder, files, token);
            },
            std::move(done));
    }

    // Moves the file to the Trash if it is still the file that was written. Succeeds also when the
    // file is gone. Blocks: call it off the main thread.
    static platform::Expected<platform::Done, TrashError> moveToTrashNow(const SavedCaptureFile& file,
                                                                         platform::FileSystem& files,
                                                                         const platform::Clock& clock);

    // moveToTrashNow on the pool; done(Expected<Done, TrashError>) runs queued on context's thread.
    template <class Done>
    static platform::TaskHandle moveToTrash(QObject* context, SavedCaptureFile file, platform::FileSystem& files,
                                            const platform::Clock& clock, Done done)
    {
        return platform::runOffMain(
            context,
            [file = std::move(file), &files, &clock](const platform::CancelToken&) {
                return moveToTrashNow(file, files, clock);
            },
            std::move(done));
    }

    // A save's temporary file is this old at most; an older one was left by a run that was cut off.
    static constexpr qint64 leftoverAgeSeconds = 60;
    // Whether the name is that of a save's temporary file: ".Quillbox-" + a UUID + ".tmp".
    static bool isTemporaryName(const QString& name);
    // Removes the temporary files that runs cut off in the middle of a save left in the folder, once
    // a run for each folder (saveNow does it too); off the main thread.
    static void removeLeftovers(QObject* context, CaptureFolder folder, platform::FileSystem& files);

    // true when the entry at url is still the recorded file, false when there is no entry; fails
    // with fileChanged when another or a modified file (or a link, or a folder) is there.
    static platform::Expected<bool, TrashError> verifyIdentity(const QUrl& url, const CaptureFileIdentity& identity,
                                                               platform::FileSystem& files);
};

} // namespace capture
