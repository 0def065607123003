#include "shell/ShellSettingsModel.h"

#include "platform/Defaults.h"
#include "platform/PasteTargetSystem.h"
#include "services/UpdateService.h"
#include "services/UsageReporter.h"
#include "shell/HotKeys.h"
#include "shell/PasteAccess.h"
#include "shell/Preferences.h"

namespace shell {

using look::Shortcut;

namespace {

HotKeys::Action hotKeyAction(settings::ShortcutAction action)
{
    // The same four actions under the same stored numbers.
    return static_cast<HotKeys::Action>(static_cast<quint32>(action));
}

} // namespace

ShellSettingsModel::ShellSettingsModel(Preferences& prefs, PasteAccess& pasteAccess, HotKeys& hotkeys,
                                       platform::PasteTargetSystem& pasteSystem, platform::Clock& clock,
                                       platform::PointerWatch& pointerWatch,
                                       std::function<services::UsageReporter&()> usage,
                                       services::UpdateService& updates, QObject* parent)
    : SettingsModel(parent), prefs_(prefs), pasteAccess_(pasteAccess), hotkeys_(hotkeys), pasteSystem_(pasteSystem),
      clock_(clock), pointerWatch_(pointerWatch), usage_(std::move(usage)), updates_(updates)
{
    const auto announce = [this] { Q_EMIT changed(); };
    connect(&prefs_, &Preferences::formatChanged, this, announce);
    connect(&prefs_, &Preferences::folderChanged, this, announce);
    connect(&prefs_, &Preferences::confirmationChanged, this, announce);
    connect(&prefs_, &Preferences::pasteIntoOriginChanged, this, announce);
    connect(&prefs_, &Preferences::notePositionChanged, this, announce);
    connect(&pasteAccess_, &PasteAccess::allowedChanged, this, announce);
    connect(&hotkeys_, &HotKeys::changed, this, announce);
    connect(&prefs_, &Preferences::atLoginChanged, this, announce);
    connect(&updates_, &services::UpdateService::automaticallyChecksChanged, this, announce);
    connect(&updates_, &services::UpdateService::automaticallyDownloadsChanged, this, announce);
}

services::UsageReporter& ShellSettingsModel::usage() const
{
    services::UsageReporter& reporter = usage_();
    if (!watchingUsage_) {
        watchingUsage_ = true;
        auto* self = const_cast<ShellSettingsModel*>(this);
        connect(&reporter, &services::UsageReporter::enabledChanged, self, [self] { Q_EMIT self->changed(); });
    }
    return reporter;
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

std::optional<Shortcut> ShellSettingsModel::shortcut(settings::ShortcutAction action) const
{
    const auto& bindings = hotkeys_.bindings();
    auto it = bindings.find(hotKeyAction(action));
    if (it == bindings.end())
        return std::nullopt;
    return it->second;
}

std::optional<settings::ShortcutAction> ShellSettingsModel::recordingRow() const
{
    if (!settingsRecording())
        return std::nullopt;
    return static_cast<settings::ShortcutAction>(static_cast<quint32>(hotkeys_.recording()->action));
}

bool ShellSettingsModel::recordingAny() const
{
    return hotkeys_.recording().has_value();
}

void ShellSettingsModel::beginRecording(settings::ShortcutAction action)
{
    hotkeys_.beginRecording(HotKeys::Recorder::settings(hotKeyAction(action)));
}

void ShellSettingsModel::endRecording(settings::ShortcutAction action)
{
    hotkeys_.endRecording(HotKeys::Recorder::settings(hotKeyAction(action)));
}

std::optional<QString> ShellSettingsModel::setShortcut(settings::ShortcutAction action, const Shortcut& shortcut)
{
    auto done = hotkeys_.setShortcut(shortcut, hotKeyAction(action));
    if (!done)
        return HotKeys::description(done.error());
    return std::nullopt;
}

std::optional<QString> ShellSettingsModel::resetShortcuts()
{
    auto done = hotkeys_.resetToDefaults();
    if (!done)
        return HotKeys::description(done.error());
    return std::nullopt;
}

bool ShellSettingsModel::differsFromDefault(settings::ShortcutAction action) const
{
    return hotkeys_.differsFromDefault(hotKeyAction(action));
}

const platform::KeyboardLayout* ShellSettingsModel::keyboardLayout() const
{
    return hotkeys_.layout();
}

bool ShellSettingsModel::confirmation() const
{
    return prefs_.confirmation();
}

void ShellSettingsModel::setConfirmation(bool on)
{
    prefs_.setConfirmation(on);
}

bool ShellSettingsModel::pasteIntoOrigin() const
{
    return prefs_.pasteIntoOrigin();
}

void ShellSettingsModel::setPasteIntoOrigin(bool on)
{
    prefs_.setPasteIntoOrigin(on);
}

settings::NotePosition ShellSettingsModel::notePosition() const
{
    switch (prefs_.notePosition()) {
    case NotePosition::left: return settings::NotePosition::left;
    case NotePosition::center: return settings::NotePosition::center;
    case NotePosition::right: return settings::NotePosition::right;
    }
    return settings::NotePosition::right;
}

void ShellSettingsModel::setNotePosition(settings::NotePosition position)
{
    switch (position) {
    case settings::NotePosition::left: prefs_.setNotePosition(NotePosition::left); return;
    case settings::NotePosition::center: prefs_.setNotePosition(NotePosition::center); return;
    case settings::NotePosition::right: prefs_.setNotePosition(NotePosition::right); return;
    }
}

bool ShellSettingsModel::atLogin() const
{
    return prefs_.atLogin();
}

std::optional<QString> ShellSettingsModel::setAtLogin(bool on)
{
    auto done = prefs_.setAtLogin(on);
    if (!done)
        return done.error().description();
    return std::nullopt;
}

bool ShellSettingsModel::usageEnabled() const
{
    return usage().enabled();
}

void ShellSettingsModel::setUsageEnabled(bool on)
{
    usage().setEnabled(on);
}

bool ShellSettingsModel::usageExplained() const
{
    return usage().explained();
}

void ShellSettingsModel::explainUsage()
{
    usage().markExplained();
}

bool ShellSettingsModel::automaticallyChecks() const
{
    return updates_.automaticallyChecks();
}

void ShellSettingsModel::setAutomaticallyChecks(bool on)
{
    updates_.setAutomaticallyChecks(on);
}

bool ShellSettingsModel::automaticallyDownloads() const
{
    return updates_.automaticallyDownloads();
}

void ShellSettingsModel::setAutomaticallyDownloads(bool on)
{
    updates_.setAutomaticallyDownloads(on);
}

void ShellSettingsModel::checkForUpdates()
{
    updates_.checkForUpdates();
}

} // namespace shell
