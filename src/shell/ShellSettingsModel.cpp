#include "shell/ShellSettingsModel.h"

#include "platform/PasteTargetSystem.h"
#include "shell/HotKeys.h"
#include "shell/PasteAccess.h"
#include "shell/Preferences.h"

namespace shell {

ShellSettingsModel::ShellSettingsModel(Preferences& prefs, PasteAccess& pasteAccess, HotKeys& hotkeys,
                                       platform::PasteTargetSystem& pasteSystem, QObject* parent)
    : SettingsModel(parent), prefs_(prefs), pasteAccess_(pasteAccess), hotkeys_(hotkeys), pasteSystem_(pasteSystem)
{
    const auto announce = [this] { Q_EMIT changed(); };
    connect(&prefs_, &Preferences::formatChanged, this, announce);
    connect(&prefs_, &Preferences::folderChanged, this, announce);
    connect(&pasteAccess_, &PasteAccess::allowedChanged, this, announce);
    connect(&hotkeys_, &HotKeys::changed, this, announce);
}

capture::CaptureFormat ShellSettingsModel::format() const
{
    return prefs_.format();
}

void ShellSettingsModel::setFormat(capture::CaptureFormat format)
{
    prefs_.setFormat(format);
}

capture::CaptureFolder ShellSettingsModel::folder() const
{
    return prefs_.folder();
}

std::optional<QString> ShellSettingsModel::chooseFolder(QWidget* parent)
{
    // A folder is kept as its path, which cannot fail to be made.
    prefs_.chooseFolder(parent);
    return std::nullopt;
}

bool ShellSettingsModel::pasteAllowed() const
{
    return pasteAccess_.allowed();
}

bool ShellSettingsModel::pasteAllowedNow() const
{
    return pasteSystem_.canPostEvents();
}

void ShellSettingsModel::setPasteAllowed(bool allowed)
{
    pasteAccess_.setAllowed(allowed);
}

bool ShellSettingsModel::settingsRecording() const
{
    const auto& recording = hotkeys_.recording();
    return recording && recording->kind == HotKeys::Recorder::Kind::settings;
}

void ShellSettingsModel::endSettingsRecording()
{
    if (settingsRecording())
        hotkeys_.endRecording(*hotkeys_.recording());
}

} // namespace shell
