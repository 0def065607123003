#pragma once

#include "capture/CaptureError.h"
#include "capture/CaptureFiles.h"
#include "capture/CaptureFolder.h"
#include "capture/CaptureFormat.h"
#include "capture/CaptureOutputError.h"
#include "capture/CaptureSource.h"
#include "capture/CapturedFrame.h"
#include "capture/EncodedCapture.h"
#include "capture/ImageFile.h"
#include "capture/SavedCaptureFile.h"
#include "capture/NumberTrail.h"
#include "platform/Clock.h"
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
#include <vector>

namespace platform {
class Clipboard;
class FileSystem;
}

namespace capture {

class CaptureProviding;
class ScreenRecordingPermission;

// Why the catalogue is read.
enum class CatalogueReason { opening, sourcesChanged, retry };

// A picture file that did not open: it could not be read, or it holds no picture that opens.
struct PictureLoadError {
    std::optional<ImageFile::Failure> failure; // none: reading the file failed
    QString readError;

    QString description() const { return failure ? failure->description() : readError; }
};

// The state machine behind the window picker and behind every capture the program delivers: the
// catalogue, the search, the selection with its preview, the commit, and the delivery to the
// clipboard and the folder. Main thread only. The picker reads the state below and redraws on
// onChange; nothing outside the session writes it.
class CaptureSession final : public QObject {
public:
    struct Preview {
        struct Frame {
            CapturedFrame frame;
        };
        struct Failed {
            QString message;
        };
        struct Empty {};
        struct Loading {};

        std::variant<Frame, Failed, Empty, Loading> state = Empty{};

        template <class T>
        bool is() const { return std::holds_alternative<T>(state); }
    };

    // The capture being committed and delivered; the session is busy while one is set.
    struct Commit {
        CaptureSource source;
        CaptureFormat format = CaptureFormat::png;
        CaptureFolder folder;
        int number = 0;
    };

    // What became of one delivery. A delivery reports Copied then Published, Copied then CopyOnly,
    // SavedOnly, Failed, or nothing when it was abandoned.
    struct Delivery {
        struct Copied {
            CaptureRevision revision;
            CapturedFrame frame;
            qint64 clipboard = 0; // the change count of this clipboard write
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
    // Reads and decodes a picture file off the main thread; done runs once, queued on context's thread.
    using LoadImage = std::function<void(const QUrl&, QObject* context, std::function<void(LoadResult)> done)>;
    using ImageOpened = std::function<void(const QUrl&, const LoadResult&, const ArmPaste&)>;

    static inline const QString finishingMessage = QStringLiteral("A capture is finishing. Try again in a moment.");
    static inline const QString copyOrSaveFailedPrefix = QStringLiteral("Couldn’t copy or save the capture. ");
    static inline const QString accessRequiredMessage =
        QStringLiteral("Screen access is required to list windows and displays.");
    static inline const QString waitingForGrantMessage =
        QStringLiteral("Waiting for the system to grant screen access. After enabling Quillbox, choose Try again.");

    // The clipboard write and the file writer the program uses.
    static WriteClipboard clipboardWriter(platform::Clipboard& clipboard);
    static SaveFile fileSaver(platform::FileSystem& files);
    // Reads the file and decodes it with ImageFile::open.
    static LoadImage standardImageLoader();

    CaptureSession(CaptureProviding& engine, ScreenRecordingPermission& permission, platform::Clock::Duration delay,
                   SaveFile save, WriteClipboard writeClipboard, platform::Clock& clock, platform::Trace& trace,
                   QObject* parent = nullptr);
    CaptureSession(CaptureProviding& engine, ScreenRecordingPermission& permission, platform::Clock::Duration delay,
                   platform::FileSystem& files, platform::Clipboard& clipboard, platform::Clock& clock,
                   platform::Trace& trace, QObject* parent = nullptr);
    ~CaptureSession() override;

    // Installed by the owner once; each does nothing (or answers PNG and the default folder) until then.
    std::function<void()> onChange = [] {};
    std::function<void()> onDismiss = [] {};
    std::function<void(const Delivery&)> onDelivered = [](const Delivery&) {};
    std::function<void(const CapturedFrame&, const ArmPaste&)> onMarkup = [](const CapturedFrame&, const ArmPaste&) {};
    Options options = [] { return std::pair{CaptureFormat::png, CaptureFolder{}}; };

    // Browsing.
    void open(const std::function<void()>& present, ArmPaste preparePickerCopy = {});
    void close();
    void refreshCatalogue(CatalogueReason reason);
    std::vector<CaptureSource> filteredSources() const;
    void setQuery(const QString& text);
    void select(const std::optional<CaptureSource>& source, bool force = false);
    void moveSelection(int offset);
    void accept(bool markup);
    void showScreenAccessNeeded();
    void requestPreview();

    // Delivery.
    void deliver(const CapturedFrame& frame);
    void repeatLastCapture(const ArmPaste& preparePickerCopy = {});
    void deliverFrame(const CapturedFrame& frame, const ArmPaste& preparePickerCopy = {});
    // One markup window delivers once: refused (none) while its delivery runs and after it succeeded.
    std::optional<int> deliverMarkup(const CapturedFrame& frame, const CaptureSource& source,
                                     std::shared_ptr<CaptureFiles> files, const ArmPaste& preparePickerCopy,
                                     std::function<void(bool)> finished, const std::shared_ptr<bool>& delivered);
    void openImage(const ArmPaste& preparePickerCopy, const std::function<std::optional<QUrl>()>& chooseURL,
                   const LoadImage& load, ImageOpened completion);
    void rememberSuccess(int number, const CaptureSource& source);

    // State read by the picker and the owner.
    bool isOpen() const { return isOpen_; }
    bool loading() const { return loading_; }
    bool repeating() const { return repeating_; }
    bool openingImage() const { return openingImage_; }
    bool needsScreenAccess() const { return needsScreenAccess_; }
    bool markup() const { return markup_; }
    const std::vector<CaptureSource>& sources() const { return sources_; }
    const QString& query() const { return query_; }
    const std::optional<CaptureSource>& selected() const { return selected_; }
    const Preview& preview() const { return preview_; }
    const std::optional<QString>& catalogueError() const { return catalogueError_; }
    const std::optional<Commit>& commit() const { return commit_; }
    int nextNumber() const { return nextNumber_; }
    int lastSuccess() const { return lastSuccess_; }
    const std::optional<CaptureSource>& lastSource() const { return lastSource_; }
    const ArmPaste& preparePickerCopy() const { return preparePickerCopy_; }
    const std::optional<NumberTrail>& numberTrail() const { return numberTrail_; }
    // The owner's copy-again writes the clipboard the same way and keeps the trail the same way.
    const WriteClipboard& writeClipboard() const { return writeClipboard_; }
    void setNumberTrail(std::optional<NumberTrail> trail) { numberTrail_ = std::move(trail); }

private:
    struct DeliveryJob {
        CapturedFrame frame;
        Commit commit;
        CaptureRevision revision;
        QUuid session;
        std::function<void(bool)> completion; // marked-up pictures only
        std::shared_ptr<platform::Trace::Interval> prepareClipboard;
    };
    using SharedInterval = std::shared_ptr<platform::Trace::Interval>;

    bool busy() const { return commit_ || openingImage_; }
    void missingAccess();
    SharedInterval beginInterval(const char* name);
    void emitEvent(const char* name);
    Commit makeCommit(const CaptureSource& source);

    void catalogueArrived(const QUuid& session, const platform::CancelToken& token,
                          const CaptureResult<std::vector<CaptureSource>>& result);
    void previewArrived(const QUuid& selection, const CaptureSource& source, const CaptureResult<CapturedFrame>& result);

    void startDelivery(const CapturedFrame& frame, std::shared_ptr<CaptureFiles> files, const ArmPaste& arm,
                       std::function<void(bool)> completion = {});
    void encoded(DeliveryJob job, platform::Expected<EncodedCapture, EncodedCapture::EncodeError> result);
    void saved(const DeliveryJob& job, const EncodedCapture& encoded, bool copied, const SaveResult& result,
               const SharedInterval& saveInterval);
    template <class Outcome>
    void report(Outcome outcome) { onDelivered(Delivery{std::move(outcome)}); }

    void repeatFailed(const QUuid& session, const CaptureError& error);
    void repeatLookedUp(const QUuid& session, const ArmPaste& arm, const CaptureResult<CaptureSource>& result);
    void repeatCaptured(const QUuid& session, const ArmPaste& arm, const CaptureResult<CapturedFrame>& result);

    ScreenRecordingPermission& permission_;
    CaptureProviding& engine_;
    platform::Clock::Duration delay_;
    WriteClipboard writeClipboard_;
    SaveFile save_;
    platform::Clock& clock_;
    platform::Trace& trace_;
    // Every capture's PNG encode needs the same memory again: kept here between captures.
    std::shared_ptr<platform::PngEncoder> pngEncoder_ = std::make_shared<platform::PngEncoder>();
    std::optional<platform::TaskHandle> catalogueTask_;
    std::unique_ptr<platform::Timer> debounce_;
    std::optional<QUuid> runningRequest_;
    QUuid selectionVersion_ = QUuid::createUuid();
    QUuid sessionVersion_ = QUuid::createUuid();
    bool requested_ = false;
    bool markup_ = false;
    std::optional<Commit> commit_;
    int nextNumber_ = 0;
    int lastSuccess_ = 0;
    std::optional<CaptureSource> lastSource_;
    bool isOpen_ = false;
    bool loading_ = false;
    bool repeating_ = false;
    std::vector<CaptureSource> sources_;
    QString query_;
    std::optional<CaptureSource> selected_;
    Preview preview_;
    std::optional<QString> catalogueError_;
    bool openingImage_ = false;
    ArmPaste preparePickerCopy_;
    bool needsScreenAccess_ = false;
    std::optional<NumberTrail> numberTrail_;
};

} // namespace capture
