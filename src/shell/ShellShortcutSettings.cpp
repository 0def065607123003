/*
 * Translates between the settings' shortcut actions and the hot keys, which hold the bindings and
 * the recording state. The hot keys can record for a settings row or for the setup guide, so the
 * methods here tell the two apart. Each change in the hot keys is passed on as changed().
 */
#include "shell/ShellShortcutSettings.h"

#include "shell/HotKeys.h"

namespace shell {

using look::Shortcut;

namespace {

HotKeys::Action hotKeyAction(settings::ShortcutAction action)
{
    // The same four actions under the same stored numbers.
    return static_cast<HotKeys::Action>(static_cast<quint32>(action));
}

} // namespace

ShellShortcutSettings::ShellShortcutSettings(HotKeys& hotkeys, QObject* parent)
    : ShortcutSettings(parent), hotkeys_(hotkeys)
{
    connect(&hotkeys_, &HotKeys::changed, this, [this] { Q_EMIT changed(); });
}

bool ShellShortcutSettings::settingsRecording() const
{
    const auto& recording = hotkeys_.recording();
    // A recording by the setup guide does not count. While it runs, recordingAny() is true, this
    // is false and recordingRow() is empty.
    return recording && recording->kind == HotKeys::Recorder::Kind::settings;
}

void ShellShortcutSettings::endSettingsRecording()
{
    // The test also guarantees that there is a recording to dereference, and it leaves one begun
    // by the setup guide running.
    if (settingsRecording())
        hotkeys_.endRecording(*hotkeys_.recording());
}

std::optional<Shortcut> ShellShortcutSettings::shortcut(settings::ShortcutAction action) const
{
    const auto& bindings = hotkeys_.bindings();
    auto it = bindings.find(hotKeyAction(action));
    // An action without a binding has no shortcut, which is a normal state and not an error.
    if (it == bindings.end())
        return std::nullopt;
    return it->second;
}

std::optional<settings::ShortcutAction> ShellShortcutSettings::recordingRow() const
{
    if (!settingsRecording())
        return std::nullopt;
    return static_cast<settings::ShortcutAction>(static_cast<quint32>(hotkeys_.recording()->action));
}

bool ShellShortcutSettings::recordingAny() const
{
    return hotkeys_.recording().has_value();
}

void ShellShortcutSettings::beginRecording(settings::ShortcutAction action)
{
    hotkeys_.beginRecording(HotKeys::Recorder::settings(hotKeyAction(action)));
}

void ShellShortcutSettings::endRecording(settings::ShortcutAction action)
{
    // Names the row that is ending, so the hot keys are told which recorder is meant.
    hotkeys_.endRecording(HotKeys::Recorder::settings(hotKeyAction(action)));
}

std::optional<QString> ShellShortcutSettings::setShortcut(settings::ShortcutAction action, const Shortcut& shortcut)
{
    auto done = hotkeys_.setShortcut(shortcut, hotKeyAction(action));
    // Failures come back as text made by the hot keys; an empty optional means the shortcut was
    // set.
    if (!done)
        return HotKeys::description(done.error());
    return std::nullopt;
}

std::optional<QString> ShellShortcutSettings::resetShortcuts()
{
    auto done = hotkeys_.resetToDefaults();
    if (!done)
        return HotKeys::description(done.error());
    return std::nullopt;
}

bool ShellShortcutSettings::differsFromDefault(settings::ShortcutAction action) const
{
    return hotkeys_.differsFromDefault(hotKeyAction(action));
}

const platform::KeyboardLayout* ShellShortcutSettings::keyboardLayout() const
{
    return hotkeys_.layout();
}

} // namespace shell
