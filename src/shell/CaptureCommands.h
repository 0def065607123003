#pragma once

#include "capture/CaptureDelivery.h"
#include "capture/FrontWindowCapture.h"
#include "platform/Task.h"
#include "prefs/HotKeys.h"
#include "shell/NoteButton.h"

#include <QObject>

#include <memory>
#include <optional>

namespace area {
class AreaSelector;
}

namespace screenaccess {
class SystemCapturePicker;
}

namespace shell {

class FrontRedrawWait;
class MarkupCommands;
class WindowCommands;
struct ShellParts;

// The capture commands: the window list, the repeat, the front window, an area, the window list's
// picture of itself and the system's picker. One capture runs at a time: a command asked for while
// another runs does nothing. Main thread only.
class CaptureCommands final : public QObject {
public:
    CaptureCommands(ShellParts& parts, MarkupCommands& markups, WindowCommands& windows, QObject* parent = nullptr);
    ~CaptureCommands() override;

    void handleHotKey(prefs::HotKeys::Action action, quint32 eventTime = 0);
    void openPickerCommand(bool pasteBack, quint32 eventTime = 0);
    void repeatCaptureCommand();
    void captureFrontCommand();
    // The same from its shortcut: once the application in front has the keyboard back.
    void captureFrontFromShortcut();
    void captureAreaCommand();
    void capturePickerPanel();
    void startSystemPicker();
    // The window list went: so does its picture of itself.
    void sessionDismissed();
    // The screens changed under a selection of an area: it ends without a picture.
    void endAreaSelection();
    // Sleep or quit: every capture of the screen ends without a picture.
    void cancelAll();

    // A picture of the screen is on its way: the front window's, an area's or the system picker's.
    bool screenCaptureRunning() const;
    bool frontShotRunning() const { return frontShot_.has_value(); }
    bool areaShotRunning() const { return areaShot_.has_value(); }
    area::AreaSelector* area() const { return area_.get(); }
    // The follow-up of a capture that went wrong: the window list.
    std::shared_ptr<NoteButton> chooseWindowButton();

private:
    // Something that the user attends to runs: a markup window, a capture, the window list, a delivery.
    bool occupied() const;
    // What keeps the front-window and area commands from starting.
    bool busyForScreenCapture() const;
    bool mayCaptureFront();
    struct Ahead;
    // With a listing read meanwhile, only the picture is left to take; without one, the whole capture.
    void takeFrontWindow(
        const platform::CancelToken& token,
        std::optional<capture::CaptureResult<capture::FrontWindowCapture::ListingResult>> listing = std::nullopt,
        std::shared_ptr<Ahead> ahead = nullptr);
    void frontWindowTaken(const platform::CancelToken& token,
                          const capture::CaptureResult<capture::CapturedFrame>& result, Ahead* ahead);
    // Our window that the front window's picture leaves out: the note, while it is shown.
    std::optional<quint32> noteLeftOut() const;
    void beginAreaSelection(std::vector<capture::FrozenDisplay> frozen, std::optional<qint64> front,
                            const capture::CaptureDelivery::ArmPaste& arm);
    void areaFinished(const std::optional<capture::CapturedFrame>& frame, bool markUp, std::optional<qint64> front,
                      const capture::CaptureDelivery::ArmPaste& arm);
    void concludeArea();
    std::shared_ptr<NoteButton> screenAccessButton();

    ShellParts& parts_;
    MarkupCommands& markups_;
    WindowCommands& windows_;
    std::optional<platform::TaskHandle> panelShot_, frontShot_, areaShot_;
    // The front-window shortcut's wait for the application to have the keyboard back.
    std::unique_ptr<FrontRedrawWait> frontWait_;
    std::unique_ptr<area::AreaSelector> area_;
    std::unique_ptr<screenaccess::SystemCapturePicker> systemPicker_;
};

} // namespace shell
