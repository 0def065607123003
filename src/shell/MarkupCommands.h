#pragma once

#include "capture/CaptureDelivery.h"
#include "shell/LastCapture.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QFileDialog;

namespace markup {
class MarkupWindow;
}

namespace shell {

class CaptureCommands;
struct ShellParts;

// The mark-up commands: the last capture, a picture file or an area in the markup window, one
// picture at a time, and where the window's result goes. Main thread only.
class MarkupCommands final : public QObject {
public:
    // The picture for "Mark Up Image…"; none: cancelled.
    using ChooseImage = std::function<std::optional<QUrl>()>;

    // Without chooseImage the open dialog asks.
    MarkupCommands(ShellParts& parts, const CaptureCommands& captures, ChooseImage chooseImage,
                   QObject* parent = nullptr);
    ~MarkupCommands() override;

    void markUpLastCapture(const LastCapture& last);
    void markUpImageCommand();
    // A picture file (none: the user chooses one), with `waiting` more handed over after it.
    void openInMarkup(const std::optional<QUrl>& url, int waiting, std::optional<qint64> origin,
                      const capture::CaptureDelivery::ArmPaste& arm);
    void openMarkup(const capture::CapturedFrame& frame, std::optional<qint64> origin,
                    const capture::CaptureDelivery::ArmPaste& arm,
                    const std::optional<capture::CaptureRevision>& revision);
    void markupFromPicker(const capture::CapturedFrame& frame, const capture::CaptureDelivery::ArmPaste& arm);
    // Brings the open markup window forward.
    void raise();

    markup::MarkupWindow* window() const { return window_.get(); }

    // The open dialog of "Mark Up Image…", before it is shown.
    static std::unique_ptr<QFileDialog> pictureDialog();

private:
    struct Context;

    // A capture or a delivery runs that a picture to mark up waits for.
    bool captureRunning() const;
    std::optional<QUrl> choosePicture();
    void fileOpened(const QUrl& url, const capture::CaptureDelivery::LoadResult& result,
                    const capture::CaptureDelivery::ArmPaste& arm, std::optional<qint64> origin, int waiting);
    void finished(const std::optional<capture::CapturedFrame>& frame, const std::shared_ptr<Context>& context);
    std::optional<int> deliver(const capture::CapturedFrame& frame, const std::shared_ptr<Context>& context);
    void copyFinished(bool ok);
    void drop();

    ShellParts& parts_;
    const CaptureCommands& captures_;
    ChooseImage chooseImage_;
    std::unique_ptr<markup::MarkupWindow> window_;
};

} // namespace shell
