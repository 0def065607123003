#pragma once

#include "capture/CaptureEngine.h"
#include "capture/CaptureSession.h"
#include "capture/ScreenRecordingPermission.h"
#include "platform/Services.h"
#include "services/FeedbackMessage.h"
#include "services/UpdateService.h"
#include "services/UsageReporter.h"
#include "shell/HotKeys.h"
#include "shell/Notices.h"
#include "shell/PasteAccess.h"
#include "shell/Paster.h"
#include "shell/Preferences.h"
#include "shell/ShellSettingsModel.h"
#include "shell/StatusIcon.h"
#include "shell/StatusMenu.h"
#include "shell/WindowPresenter.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

namespace services {
class FeedbackDraft;
class FeedbackOutbox;
}

class QFileDialog;
class QMenu;

namespace capture {
class CaptureSession;
}

namespace area {
class AreaSelector;
}

namespace picker {
class WindowPicker;
}

namespace screenaccess {
class SystemCapturePicker;
}

namespace markup {
class MarkupWindow;
}

namespace services {
class CrashReports;
}

namespace shell {

using markup::MarkupWindow;
class SetupModel;

// The most recent delivered capture, kept for marking up and for feedback.
struct LastCapture {
    capture::CapturedFrame frame;
    capture::CaptureRevision revision;
    QDateTime taken;
};

// The owner of every long-lived object of the running program: it makes them, wires them together
// when the launch finishes, follows the session's sleep, wake and screens, and shuts the capture
// work down. Commands, notes, menus and windows are classes of their own. Main thread only.
class AppController final : public QObject {
    Q_OBJECT
public:
    explicit AppController(const platform::Services& services, QObject* parent = nullptr);
    ~AppController() override;

    void finishLaunching();
    // Builds the feedback outbox over its folder and starts it: one pass now, more when the network
    // comes back and while messages wait; the attachments of earlier mails go. Once, after launching.
    void startFeedbackOutbox();
    services::FeedbackOutbox* feedbackOutbox() const { return feedbackOutbox_.get(); }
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
    void raiseSetupWindow();
    void openPickerFromAccess();
    void showScreenAccess();
    // From the window list's recovery view the list stays open beside the window, at the normal level.
    void showScreenAccessOverList();
    void showAboutWindow();
    void closeWindow(const QString& id);
    // The crash dialog, when a report of an earlier run is pending.
    void showCrashReport(services::CrashReports& crashes);
    // The feedback window over the kept draft, or a new one when that was sent or waits in the outbox.
    void showFeedbackWindow();
    // The outbox's report of a queued message: to its draft when that still waits for it, else a note.
    void feedbackFinished(const services::FeedbackMessage& message, services::FeedbackOutcome outcome);
    services::FeedbackDraft* feedback() const { return feedback_.get(); }

    // What the usage-note gate answers now.
    bool canShowUsageNote() const;

    capture::CaptureDelivery& delivery();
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

    // Capture commands.
    void handleHotKey(HotKeys::Action action, quint32 eventTime = 0);
    void openPickerCommand(bool pasteBack, quint32 eventTime = 0);
    void repeatCaptureCommand();
    void captureFrontCommand();
    // The same from its shortcut: once the application in front has the keyboard back.
    void captureFrontFromShortcut();
    void captureAreaCommand();
    void capturePickerPanel();
    void startSystemPicker();
    void sessionDismissed();
    void pasteIntoOriginChanged(bool on);

    // Mark-up commands.
    void markUpLastCapture(const LastCapture& last);
    void markUpImageCommand();
    void openInMarkup(const std::optional<QUrl>& url, int waiting, std::optional<qint64> origin,
                      const capture::CaptureSession::ArmPaste& arm);
    void openMarkup(const capture::CapturedFrame& frame, std::optional<qint64> origin,
                    const capture::CaptureSession::ArmPaste& arm, const std::optional<capture::CaptureRevision>& revision);
    void markupFromPicker(const capture::CapturedFrame& frame, const capture::CaptureSession::ArmPaste& arm);

    // Delivery outcomes.
    void showDeliveryNote(const capture::CaptureDelivery::Report& delivery);
    bool rememberLastCapture(const LastCapture& last);
    void copyAgain(const capture::EncodedCapture& encoded, const QString& name, std::optional<int> lastNumber);
    void saveCopyOnly(const capture::CaptureRevision& revision, const capture::EncodedCapture& encoded);
    void markupCopyFinished(bool ok);

    picker::WindowPicker& picker();
    const std::optional<LastCapture>& lastCapture() const { return lastCapture_; }
    MarkupWindow* markup() const { return markup_.get(); }
    area::AreaSelector* area() const { return area_.get(); }
    bool askedFromOutside() const { return askedFromOutside_; }
    bool frontShotRunning() const { return frontShot_.has_value(); }
    bool areaShotRunning() const { return areaShot_.has_value(); }
    bool panelShotRunning() const { return panelShot_.has_value(); }
    Paster& paster() { return paster_; }
    capture::CaptureEngine& engine() { return engine_; }

    // The open dialog of "Mark Up Image…", before it is shown.
    static std::unique_ptr<QFileDialog> pictureDialog();

    // The dialogs, replaceable for tests: the folder for "Choose Folder…" (none: cancelled) and the
    // picture for "Mark Up Image…".
    std::function<std::optional<capture::CaptureFolder>()> chooseFolder;
    std::function<std::optional<QUrl>()> chooseImageToMarkUp;
    // The pending crash reports, made and started by main before the controller; none: no crash dialog.
    services::CrashReports* crashes = nullptr;
    // How the check-in reaches the maker's service; replaceable for tests until the reporter exists.
    services::UsageReporter::Deliver deliverUsage;

Q_SIGNALS:
    // Each wiring step of finishLaunching, by name, as it completes.
    void launchStep(const QString& step);

private:
    struct MarkupContext;

    // Every action and handler runs on the main thread.
    static void assertMain();
    static void followContentSize(QWidget* window);

    void openWaitingFiles(const QStringList& files);
    void windowClosing(const QString& id);
    void watchScreens();

    std::optional<qint64> frontApplication();
    // The application the user came from: the one in front, unless that is this program.
    std::optional<qint64> originOf(std::optional<qint64> front) const;
    // The open dialog of "Mark Up Image…"; none when cancelled.
    std::optional<QUrl> choosePicture();
    capture::CaptureSession::ArmPaste preparePasteBack(std::optional<qint64> front, bool pasteBack);
    void presentPicker(std::optional<qint64> front, quint32 eventTime);
    void areaFinished(const std::optional<capture::CapturedFrame>& frame, bool markUp, std::optional<qint64> front,
                      const capture::CaptureSession::ArmPaste& arm);
    void beginAreaSelection(std::vector<capture::FrozenDisplay> frozen, std::optional<qint64> front,
                            const capture::CaptureSession::ArmPaste& arm);
    void concludeArea();
    void cancelCaptureJobs();
    void showNote(const QString& title, const QString& detail, bool transient,
                  std::shared_ptr<NoticeButton> button = {});
    std::shared_ptr<NoticeButton> chooseWindowButton();
    std::shared_ptr<NoticeButton> screenAccessButton();
    void raiseMarkup();
    void dropMarkup();

    void copied(const capture::CaptureDelivery::Report::Copied& copied);
    void fileDelivered(int number, const std::shared_ptr<capture::CaptureFiles>& files,
                       const capture::SavedCaptureFile& file);
    void trashSuperseded(const capture::SavedCaptureFile& file);
    void showSavedNotCopiedNote(const capture::EncodedCapture& encoded, const QString& name,
                                std::optional<int> lastNumber);
    void showCopyOnlyNote(const capture::CaptureRevision& revision, const capture::EncodedCapture& encoded,
                          const QString& message);
    void markupFinished(const std::optional<capture::CapturedFrame>& frame, const std::shared_ptr<MarkupContext>& context);
    std::optional<int> markupDelivery(const capture::CapturedFrame& frame, const std::shared_ptr<MarkupContext>& context);
    void openFileForMarkup(const QUrl& url, const capture::CaptureDelivery::LoadResult& result,
                           const capture::CaptureSession::ArmPaste& arm, std::optional<qint64> origin, int waiting);
    void deliveryCounted();
    bool systemPickerRunning() const;
    // What keeps the front-window and area commands from starting.
    bool busyForScreenCapture();
    bool mayCaptureFront();
    void takeFrontWindow(const platform::CancelToken& token);
    void finishSystemPicker();
    services::FeedbackDetails feedbackDetails() const;
    static bool sendFeedbackByEmail(const services::FeedbackMessage& message);

    platform::Services services_;
    Preferences preferences_;
    std::unique_ptr<UsageReporter> usage_;
    // Delivered captures of this run, for the check-in.
    qint64 capturesThisRun_ = 0;
    services::UpdateService updates_;
    HotKeys hotkeys_;
    capture::CaptureEngine engine_;
    std::unique_ptr<capture::CaptureDelivery> delivery_;
    std::unique_ptr<capture::CaptureSession> session_;
    capture::ScreenRecordingPermission screenPermission_;
    std::optional<platform::TaskHandle> panelShot_, frontShot_, areaShot_;
    // The front-window shortcut's waits for the application to have the keyboard back.
    std::unique_ptr<platform::Timer> frontRedrawWait_, frontKeysLimit_;
    std::unique_ptr<area::AreaSelector> area_;
    bool askedFromOutside_ = false;
    bool presentingOverList_ = false;
    std::unique_ptr<picker::WindowPicker> picker_;
    std::unique_ptr<screenaccess::SystemCapturePicker> systemPicker_;
    Notices notices_;
    Paster paster_;
    PasteAccess pasteAccess_;
    bool suspended_ = false;
    std::unique_ptr<MarkupWindow> markup_;
    QStringList waitingFiles_;
    bool launched_ = false;
    std::optional<LastCapture> lastCapture_;
    std::unique_ptr<SetupModel> setup_;
    // Before the windows: the settings window uses it until it is gone.
    std::unique_ptr<ShellSettingsModel> settingsModel_;
    WindowPresenter windows_;
    StatusIcon statusIcon_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<services::FeedbackOutbox> feedbackOutbox_;
    // After the outbox, which it uses until it is gone.
    std::unique_ptr<services::FeedbackDraft> feedback_;
};

} // namespace shell
