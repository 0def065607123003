#pragma once

#include "shell/CaptureCommands.h"
#include "shell/DeliveryFollowUps.h"
#include "shell/FeedbackCommands.h"
#include "shell/MarkupCommands.h"
#include "shell/ShellParts.h"
#include "shell/StatusIcon.h"
#include "shell/WindowCommands.h"

#include <QObject>
#include <QStringList>

#include <memory>

class QMenu;

namespace services {
class CrashReports;
}

namespace shell {

// The owner of every long-lived object of the running program: it makes them and the commands,
// wires them together when the launch finishes, follows the session's sleep, wake and screens and
// later starts, and shuts the capture work down. Main thread only.
class AppController final : public QObject {
public:
    // What main and the tests hand the controller; each left empty takes the program's own.
    struct Options {
        // The pending crash reports, made and started by main before the controller; none: no crash dialog.
        services::CrashReports* crashes = nullptr;
        // How the check-in reaches the maker's service.
        services::UsageReporter::Deliver deliverUsage;
        // The folder for "Choose Folder…" (none: cancelled) and the picture for "Mark Up Image…".
        DeliveryFollowUps::ChooseFolder chooseFolder;
        MarkupCommands::ChooseImage chooseImageToMarkUp;
    };

    AppController(const platform::Services& services, Options options, QObject* parent = nullptr);
    explicit AppController(const platform::Services& services) : AppController(services, Options{}) {}
    ~AppController() override;

    void finishLaunching();
    void prepareToQuit();
    // Picture files handed to the program (at start or by a later start): queued until the launch
    // has finished, then handed on at once.
    void openURLs(const QStringList& files);
    // What the usage-note gate answers now.
    bool canShowUsageNote() const;

    ShellParts& parts() { return parts_; }
    CaptureCommands& captures() { return captures_; }
    MarkupCommands& markups() { return markups_; }
    DeliveryFollowUps& deliveries() { return deliveries_; }
    WindowCommands& windowCommands() { return windowCommands_; }
    FeedbackCommands& feedback() { return feedback_; }
    QMenu& menu() { return *menu_; }
    bool launched() const { return launched_; }
    bool suspended() const { return suspended_; }
    const QStringList& waitingFiles() const { return waitingFiles_; }

private:
    // The launch, step by step.
    void gateNotes();
    void showStatusItem();
    void wireCommands();
    bool startHotKeys();
    void followSession();
    void listenForLaterStarts();
    void greet(bool allShortcutsRegistered);
    // The observers.
    void rebuildStatusMenu();
    void openWaitingFiles(const QStringList& files);
    void refreshSources();
    void suspend();
    void resumeSession();

    Options options_;
    ShellParts parts_;
    StatusIcon statusIcon_;
    std::unique_ptr<QMenu> menu_;
    // The commands call each other: each is handed the others before they are made, and uses them
    // only once all are.
    WindowCommands windowCommands_;
    CaptureCommands captures_;
    MarkupCommands markups_;
    DeliveryFollowUps deliveries_;
    FeedbackCommands feedback_;
    bool suspended_ = false;
    QStringList waitingFiles_;
    bool launched_ = false;
};

} // namespace shell
