#pragma once

#include "capture/CaptureError.h"
#include "capture/CaptureFiles.h"
#include "capture/CaptureFolder.h"
#include "capture/CaptureFormat.h"
#include "capture/CaptureOutputError.h"
#include "capture/CaptureSource.h"
#include "capture/CaptureTrace.h"
#include "capture/CapturedFrame.h"
#include "capture/DeliveryRecord.h"
#include "capture/EncodedCapture.h"
#include "capture/ImageFile.h"
#include "capture/SavedCaptureFile.h"
#include "platform/Clock.h"
#include "platform/SpareMemory.h"
#include "platform/Task.h"
#include "platform/Trace.h"

#include <QObject>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace platform {
class Clipboard;
class FileSystem;
} // namespace platform

namespace capture {

class CaptureProviding;
class ScreenRecordingPermission;

// A picture file that did not open: it could not be read, or it holds no picture that opens.
struct PictureLoadError {
    std::optional<ImageFile::Failure> failure; // none: reading the file failed
    QString readError;

    QString description() const { return failure ? failure->description() : readError; }
};

// Every capture the program delivers, one at a time: the commit and its number, the clipboard and the
// folder, the repeat of the last capture, frames captured elsewhere, marked-up pictures and picture
// files to mark up. The picker's session commits through it; the commands use it directly. Main
// thread only.
class CaptureDelivery final : public QObject {
public:
    // The picker's session as a delivery sees it: nothing else is delivered while it is open, its
    // previews and a repeat take one screenshot at a time, and the end of a delivery closes it.
    class Picker {
    public:
        virtual bool isOpen() const = 0;
        virtual bool previewRunning() const = 0;
        virtual void close() = 0;
        virtual void missingAccess() = 0;
        // A preview that waited for the repeat's screenshot starts now.
        virtual void requestPreview() = 0;

    protected:
        ~Picker() = default;
    };

    // The capture being committed and delivered; the delivery is busy while one is set.
    struct Commit {
        CaptureSource source;
        CaptureFormat format = CaptureFormat::png;
        CaptureFolder folder;
        int number = 0;
    };

    // What became of one delivery. A delivery reports Copied then Published, Copied then CopyOnly,
    // SavedOnly, Failed, or nothing when it was abandoned.
    struct Report {
        struct Copied {
            CaptureRevision revision;
            CapturedFrame frame;
            qint64 clipboard = 0;   // the change count of this clipboard write
            EncodedCapture encoded; // the bytes the clipboard was given
        };
        struct Published {
            CaptureRevision revision;
            SavedCaptureFile file;
        };
        struct SavedOnly {
            CaptureRevision revision;
            SavedCaptureFile file;
            EncodedCapture encoded;
            CapturedFrame frame;
        };
        struct CopyOnly {
            CaptureRevision revision;
            EncodedCapture encoded;
            QString message;
        };
        struct Failed {
            QString message;
        };
        struct SourceUnavailable {
            QString message;
        };

        std::variant<Copied, Published, SavedOnly, CopyOnly, Failed, SourceUnavailable> outcome;
    };

    // Arms paste-back for a capture number; empty when there is nothing to arm.
    using ArmPaste = std::function<void(int number)>;
    using WriteClipboard = std::function<platform::Expected<qint64, CaptureOutputError>(const EncodedCapture&)>;
    using SaveResult = platform::Expected<SavedCaptureFile, SavedCaptureFile::SaveError>;
    // Writes the file off the main thread; done runs once, queued on context's thread.
    using SaveFile = std::function<void(const EncodedCapture&, const CaptureFolder&, QObject* context,
                                        std::function<void(SaveResult)> done)>;
    using Options = std::function<std::pair<CaptureFormat, CaptureFolder>()>;
    using LoadResult = platform::Expected<Picture, PictureLoadError>;
    // Reads and decodes a picture file off the main thread; done runs once, queued on context's thread,
    // unless the handle is cancelled first.
    using LoadImage =
        std::function<platform::TaskHandle(const QUrl&, QObject* context, std::function<void(LoadResult)> done)>;
    using ImageOpened = std::function<void(const QUrl&, const LoadResult&, const ArmPaste&)>;

    static inline const QString finishingMessage = QStringLiteral("A capture is finishing. Try again in a moment.");
    static inline const QString copyOrSaveFailedPrefix = QStringLiteral("Couldn’t copy or save the capture. ");

    // Reads the file and decodes it with ImageFile::open.
    static LoadImage standardImageLoader();

    CaptureDelivery(CaptureProviding& engine, ScreenRecordingPermission& permission, platform::FileSystem& files,
                    platform::Clipboard& clipboard, platform::Clock& clock, platform::Trace& trace,
                    QObject* parent = nullptr);
    ~CaptureDelivery() override;

    // The encoder's memory, kept between captures, is given back when the program rests.
    void keepSpareMemoryWith(platform::SpareMemory& spare);

    // Installed by the owner once; each does nothing (or answers PNG and the default folder) until then.
    std::function<void(const Report&)> onDelivered = [](const Report&) {};
    Options options = [] { return std::pair{CaptureFormat::png, CaptureFolder{}}; };

    // The picker's session attaches itself for its lifetime.
    void setPicker(Picker* picker) { picker_ = picker; }

    // The picker's commit: a number is taken when it is accepted, its frame is delivered once it is
    // there, and the commit is dropped or abandoned with the picker.
    void begin(const CaptureSource& source);
    void deliverCommit(const CapturedFrame& frame, const ArmPaste& arm);
    void dropCommit() { commit_.reset(); }
    // Work still under way finds itself abandoned and reports nothing.
    void abandon();

    // A frame encoded and written to a hidden file of the folder ahead of its delivery, for a capture
    // whose picture may turn out the same once it is taken: delivered with it, a frame whose picture,
    // format and folder are the same uses what is done. Dropped, its file goes.
    class Prepared;
    std::shared_ptr<Prepared> prepare(const CapturedFrame& frame);
    // Runs `then` queued once the work has ended, done or failed.
    void whenPrepared(const std::shared_ptr<Prepared>& prepared, std::function<void()> then);

    void deliverFrame(const CapturedFrame& frame, const ArmPaste& arm = {},
                      const std::shared_ptr<Prepared>& prepared = {});
    void repeatLastCapture(const ArmPaste& arm = {});
    // One markup window delivers once: refused (none) while its delivery runs and after it succeeded.
    std::optional<int> deliverMarkup(const CapturedFrame& frame, const CaptureSource& source,
                                     std::shared_ptr<CaptureFiles> files, const ArmPaste& arm,
                                     std::function<void(bool)> finished, const std::shared_ptr<bool>& delivered);
    // A picture file for the markup editor: busy from startOpeningImage() while the shell asks for the
    // file, and on through openImage() until it has loaded. None while another capture is under way;
    // openImage() drops the answer (none: no file chosen) of an opening abandoned meanwhile.
    std::optional<QUuid> startOpeningImage();
    void openImage(const QUuid& opening, const std::optional<QUrl>& url, const ArmPaste& arm, const LoadImage& load,
                   ImageOpened completion);
    // Writes the clipboard as a delivery does; a marked-up picture's last number then starts the trail.
    platform::Expected<qint64, CaptureOutputError> copyToClipboard(const EncodedCapture& encoded,
                                                                   std::optional<int> lastNumber);

    bool busy() const { return commit_ || openingImage_; }
    bool repeating() const { return repeating_; }
    bool repeatScreenshotRunning() const { return repeatScreenshotRunning_; }
    bool openingImage() const { return openingImage_; }
    const std::optional<Commit>& commit() const { return commit_; }
    const DeliveryRecord& record() const { return record_; }
    DeliveryRecord& record() { return record_; }

private:
    struct Job {
        CapturedFrame frame;
        Commit commit;
        CaptureRevision revision;
        QUuid version;
        std::function<void(bool)> completion; // marked-up pictures only
        SharedInterval prepareClipboard;
        // Written ahead for a picture that turned out otherwise: its file goes before this one's is
        // written, since on a nearly full disk it may hold the room this one needs.
        std::shared_ptr<Prepared> unused;
    };

    bool mayStart() const { return !(picker_ && picker_->isOpen()) && !busy() && !repeating_; }
    void close();
    void missingAccess();
    Commit makeCommit(const CaptureSource& source);

    void startDelivery(const CapturedFrame& frame, std::shared_ptr<CaptureFiles> files, const ArmPaste& arm,
                       std::function<void(bool)> completion = {}, const std::shared_ptr<Prepared>& prepared = {});
    void encode(Job job);
    void encoded(Job job, platform::Expected<EncodedCapture, EncodedCapture::EncodeError> result,
                 const std::shared_ptr<Prepared>& prepared = {});
    void saved(const Job& job, const EncodedCapture& encoded, bool copied, const SaveResult& result,
               const SharedInterval& saveInterval);

    void repeatFailed(const QUuid& version, const CaptureError& error);
    void repeatLookedUp(const QUuid& version, const ArmPaste& arm, const CaptureResult<CaptureSource>& result);
    void repeatCaptured(const QUuid& version, const ArmPaste& arm, const CaptureResult<CapturedFrame>& result);

    CaptureProviding& engine_;
    ScreenRecordingPermission& permission_;
    platform::FileSystem& files_;
    SaveFile save_;
    WriteClipboard writeClipboard_;
    platform::Clock& clock_;
    platform::Trace& trace_;
    // Every capture's PNG encode needs the same memory again: kept here between captures.
    std::shared_ptr<platform::PngEncoder> pngEncoder_ = std::make_shared<platform::PngEncoder>();
    std::shared_ptr<platform::SpareMemory::Keeper> encoderKeeper_;
    Picker* picker_ = nullptr;
    std::optional<Commit> commit_;
    QUuid version_ = QUuid::createUuid();
    DeliveryRecord record_;
    bool repeating_ = false;
    bool repeatScreenshotRunning_ = false;
    bool openingImage_ = false;
    std::optional<QUuid> choosing_; // the opening whose file is being chosen
    platform::TaskHandle loading_;
};

} // namespace capture
