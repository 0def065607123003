#pragma once

#include "capture/CaptureEngine.h"
#include "capture/ScreenRecordingPermission.h"
#include "platform/Services.h"
#include "shell/HotKeys.h"
#include "shell/Notices.h"
#include "shell/PasteAccess.h"
#include "shell/Paster.h"
#include "shell/Preferences.h"
#include "shell/StatusIcon.h"
#include "shell/StatusMenu.h"
#include "shell/UpdateServiceStandIn.h"
#include "shell/UsageReporterStandIn.h"
#include "shell/WindowPresenter.h"

#include <QObject>
#include <QStringList>

#include <memory>

class QMenu;

namespace capture {
class CaptureSession;
}

namespace shell {

class SetupModel;

// The owner of every long-lived object of the running program: it makes them, wires them together
// when the launch finishes, follows the session's sleep, wake and screens, and shuts the capture
// work down. Commands, notes, menus and windows are classes of their own. Main thread only.
class AppController final : public QObject {
    Q_OBJECT
public:
    explicit AppController(const platform::Services& services, QObject* parent = nullptr);
    ~AppController() override;

    void finishLaunching();
    void prepareToQuit();

    // Picture files handed to the program (at start or by a later start): queued until the launch
    // has finished, then handed on at once.
    void openURLs(const QStringList& files);
    // A later start without files: shows the settings unless a window of ours is visible.
    void reopen();

    void refreshSources();
    void suspend();
    void resumeSession();
    void clockChanged();

    void rebuildStatusMenu();
    void showSettingsWindow();
    void showSetup(bool replay);
    void restartSetup();
    void showScreenAccess();
    void showAboutWindow();
    void closeWindow(const QString& id);

    // What the usage-note gate answers now.
    bool canShowUsageNote() const;

    capture::CaptureSession& session();
    UsageReporter& usage();

    Preferences& preferences() { return preferences_; }
    HotKeys& hotkeys() { return hotkeys_; }
    Notices& notices() { return notices_; }
    WindowPresenter& windows() { return windows_; }
    QMenu& menu() { return *menu_; }
    bool launched() const { return launched_; }
    bool suspended() const { return suspended_; }
    const QStringList& waitingFiles() const { return waitingFiles_; }
    SetupModel* setup() const { return setup_.get(); }

    // Where opened picture files go until the markup editor exists: the first file and how many
    // more came with it.
    std::function<void(const QString& file, int others)> openInMarkup;

Q_SIGNALS:
    // Each wiring step of finishLaunching, by name, as it completes.
    void launchStep(const QString& step);

private:
    void openWaitingFiles(const QStringList& files);
    void windowClosing(const QString& id);
    void watchScreens();

    platform::Services services_;
    Preferences preferences_;
    std::unique_ptr<UsageReporter> usage_;
    UpdateService updates_;
    HotKeys hotkeys_;
    capture::CaptureEngine engine_;
    std::unique_ptr<capture::CaptureSession> session_;
    capture::ScreenRecordingPermission screenPermission_;
    Notices notices_;
    Paster paster_;
    PasteAccess pasteAccess_;
    bool suspended_ = false;
    QStringList waitingFiles_;
    bool launched_ = false;
    std::unique_ptr<SetupModel> setup_;
    WindowPresenter windows_;
    StatusIcon statusIcon_;
    std::unique_ptr<QMenu> menu_;
};

} // namespace shell
