#pragma once

#include "capture/CaptureDelivery.h"
#include "capture/CaptureEngine.h"
#include "capture/CaptureSession.h"
#include "capture/ScreenRecordingPermission.h"
#include "picker/WindowPicker.h"
#include "platform/Services.h"
#include "services/UpdateService.h"
#include "services/UsageReporter.h"
#include "shell/CommandOrigin.h"
#include "shell/HotKeys.h"
#include "shell/Notices.h"
#include "shell/PasteAccess.h"
#include "shell/Paster.h"
#include "shell/Preferences.h"
#include "shell/ShellSettingsModel.h"
#include "shell/WindowPresenter.h"

#include <functional>
#include <memory>

namespace shell {

class SetupModel;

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

    // A note with its close button and, when given, its follow-up button.
    void showNote(const QString& title, const QString& detail, bool transient,
                  std::shared_ptr<NoticeButton> button = {});

    platform::Services services;
    Preferences preferences;
    services::UpdateService updates;
    HotKeys hotkeys;
    capture::CaptureEngine engine;
    capture::ScreenRecordingPermission screenPermission;
    capture::CaptureDelivery delivery;
    capture::CaptureSession session;
    // Made once the look follows the desktop's appearance.
    std::unique_ptr<picker::WindowPicker> picker;
    Notices notices;
    Paster paster;
    PasteAccess pasteAccess;
    CommandOrigin origin;
    services::UsageReporter usage;
    ShellSettingsModel settingsModel;
    // The walkthrough's model while its window is open.
    std::unique_ptr<SetupModel> setup;
    WindowPresenter windows;
};

} // namespace shell
