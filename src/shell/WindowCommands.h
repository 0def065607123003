#pragma once

#include "services/UpdateService.h"

#include <QObject>

class QWidget;

namespace services {
class CrashReports;
}

namespace shell {

class CaptureCommands;
class FeedbackCommands;
struct ShellParts;

// The commands that open the program's own windows: the settings, the setup walkthrough, Screen
// Access, About, a crash report and the update prompt; and what closing them leaves behind. Main
// thread only.
class WindowCommands final : public QObject {
public:
    WindowCommands(ShellParts& parts, CaptureCommands& captures, FeedbackCommands& feedback, QObject* parent = nullptr);
    ~WindowCommands() override;

    void showSettingsWindow();
    void showSetup(bool replay);
    void restartSetup();
    void raiseSetupWindow();
    void showScreenAccess();
    // From the window list's recovery view the list stays open beside the window, at the normal level.
    void showScreenAccessOverList();
    void showAboutWindow();
    // The crash dialog, when a report of an earlier run is pending.
    void showCrashReport(services::CrashReports& crashes);

    // The walkthrough was closed once, and not started again since.
    bool introductionShown() const;
    // The walkthrough was closed once or has started.
    bool setupSeen() const;

    // The window grows with its content: an error line or a banner that comes later must not push
    // its buttons out.
    static void followContentSize(QWidget* window);

private:
    void showUpdatePrompt(const services::UpdateService::Prompt& prompt);
    void openPickerFromAccess();
    void windowClosing(const QString& id);

    ShellParts& parts_;
    CaptureCommands& captures_;
    FeedbackCommands& feedback_;
    bool presentingOverList_ = false;
};

} // namespace shell
