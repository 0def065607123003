#pragma once

#include "capture/CaptureDelivery.h"
#include "capture/CaptureEngine.h"
#include "capture/CaptureSession.h"
#include "capture/ScreenRecordingPermission.h"
#include "picker/WindowPicker.h"
#include "platform/Services.h"
#include "prefs/HotKeys.h"
#include "prefs/PasteAccess.h"
#include "prefs/Preferences.h"
#include "services/UpdateService.h"
#include "services/UsageReporter.h"
#include "settings/SettingsModel.h"
#include "shell/CommandOrigin.h"
#include "shell/NotePanel.h"
#include "shell/Paster.h"
#include "shell/WindowPresenter.h"

#include <functional>
#include <memory>

namespace prefs {
class SetupModel;
}

namespace shell {

// Every command and handler runs on the main thread.
void assertMainThread();

// The long-lived objects of the running program that the controller, its commands and its windows
// share, made in this order. The windows come last: what a window shows goes only after it.
struct ShellParts {
    ShellParts(const platform::Services& services, services::UsageReporter::Deliver deliverUsage,
               std::function<qint64()> capturesThisRun);
    ~ShellParts();
    ShellParts(const ShellParts&) = delete;
    ShellParts& operator=(const ShellParts&) = delete;

    // What the settings window edits.
    settings::SettingsModel settingsModel();

    // A note with its close button and, when given, its follow-up button.
    void showNote(const QString& title, const QString& detail, bool transient, std::shared_ptr<NoteButton> button = {});

    platform::Services services;
    prefs::Preferences preferences;
    services::UpdateService updates;
    prefs::HotKeys hotkeys;
    capture::CaptureEngine engine;
    capture::ScreenRecordingPermission screenPermission;
    capture::CaptureDelivery delivery;
    capture::CaptureSession session;
    // Made once the look follows the desktop's appearance.
    std::unique_ptr<picker::WindowPicker> picker;
    NotePanel notes;
    Paster paster;
    prefs::PasteAccess pasteAccess;
    CommandOrigin origin;
    services::UsageReporter usage;
    // The walkthrough's model while its window is open.
    std::unique_ptr<prefs::SetupModel> setup;
    WindowPresenter windows;
};

} // namespace shell
