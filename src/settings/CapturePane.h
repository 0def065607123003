#pragma once

#include <QWidget>

#include <functional>

class QAbstractButton;

namespace capture {
class ScreenRecordingPermission;
}

namespace platform {
class Clock;
class PointerWatch;
} // namespace platform

namespace settings {

class AfterCaptureGroup;
class ShortcutsGroup;
struct SettingsModel;

// The shortcuts and what happens after a capture: a warning while the window list lacks screen
// access, the Shortcuts group and the "After a capture" group.
class CapturePane final : public QWidget {
    Q_OBJECT
public:
    // `warn` puts a failed action's reason in the window's warning line (the empty text clears it);
    // `screenAccess` opens the screen-access window.
    CapturePane(const SettingsModel& model, capture::ScreenRecordingPermission& screenPermission,
                std::function<void(const QString&)> warn, std::function<void()> screenAccess,
                QWidget* parent = nullptr);

    QWidget* screenAccessWarning() const { return warning_; }
    QAbstractButton* screenAccessButton() const { return screenAccessButton_; }
    ShortcutsGroup* shortcuts() const { return shortcuts_; }
    AfterCaptureGroup* afterCapture() const { return afterCapture_; }

private:
    QWidget* makeScreenAccessWarning();
    void refresh();

    capture::ScreenRecordingPermission& screenPermission_;
    std::function<void()> screenAccess_;
    QWidget* warning_ = nullptr;
    QAbstractButton* screenAccessButton_ = nullptr;
    ShortcutsGroup* shortcuts_ = nullptr;
    AfterCaptureGroup* afterCapture_ = nullptr;
};

} // namespace settings
