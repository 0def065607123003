#pragma once

#include "capture/CaptureDelivery.h"
#include "platform/SpareMemory.h"
#include "shell/LastCapture.h"

#include <QObject>

#include <functional>
#include <optional>

namespace shell {

class CaptureCommands;
class MarkupCommands;
class WindowCommands;
struct ShellParts;

// What follows each delivery: the last capture, the run's count of captures, the note of each
// outcome and its follow-ups (Mark Up, Show in Files, Copy Again, Choose Folder…, Finish setup),
// and the earlier file that a marked-up copy replaced. Main thread only.
class DeliveryFollowUps final : public QObject {
public:
    // The folder for "Choose Folder…"; none: cancelled.
    using ChooseFolder = std::function<std::optional<capture::CaptureFolder>()>;

    // Without chooseFolder the folder dialog asks.
    DeliveryFollowUps(ShellParts& parts, CaptureCommands& captures, MarkupCommands& markups, WindowCommands& windows,
                      ChooseFolder chooseFolder, QObject* parent = nullptr);
    ~DeliveryFollowUps() override;

    void showDeliveryNote(const capture::CaptureDelivery::Report& delivery);
    void copyAgain(const capture::EncodedCapture& encoded, const QString& name, std::optional<int> lastNumber);
    void saveCopyOnly(const capture::CaptureRevision& revision, const capture::EncodedCapture& encoded);

    // The last capture, its pixels read back first if they were let go at a rest (none when they
    // cannot be read back).
    const std::optional<LastCapture>& lastCapture();
    bool hasLastCapture() const { return lastCapture_.has_value(); }
    // Delivered captures of this run, for the check-in.
    qint64 capturesThisRun() const { return capturesThisRun_; }

private:
    void copied(const capture::CaptureDelivery::Report::Copied& copied);
    std::shared_ptr<NoteButton> finishSetupButton(bool isFile);
    void counted();
    bool rememberLastCapture(const LastCapture& last);
    // At a rest: the last capture's pixels go when its PNG can give them back.
    void letPixelsGo();
    void fileDelivered(int number, const std::shared_ptr<capture::CaptureFiles>& files,
                       const capture::SavedCaptureFile& file);
    void trashSuperseded(const capture::SavedCaptureFile& file);
    void showSavedNotCopiedNote(const capture::EncodedCapture& encoded, const QString& name,
                                std::optional<int> lastNumber);
    void showCopyOnlyNote(const capture::CaptureRevision& revision, const capture::EncodedCapture& encoded,
                          const QString& message);

    ShellParts& parts_;
    CaptureCommands& captures_;
    MarkupCommands& markups_;
    WindowCommands& windows_;
    ChooseFolder chooseFolder_;
    std::optional<LastCapture> lastCapture_;
    // The last capture's pixels are its format once read back.
    QImage::Format lastFormat_ = QImage::Format_Invalid;
    std::shared_ptr<platform::SpareMemory::Keeper> lastPixels_;
    qint64 capturesThisRun_ = 0;
};

} // namespace shell
