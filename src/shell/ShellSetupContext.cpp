/*
 * Drives the setup guide from the walkthrough's model, the hot keys, the preferences and the
 * shared shortcut settings. The model may be destroyed first, so each method that uses it tests
 * the pointer and has an answer without it. Changes in the sources arrive as one changed(), on
 * which the guide reads the state again.
 */
#include "shell/ShellSetupContext.h"

#include "shell/HotKeys.h"
#include "shell/Preferences.h"
#include "shell/SetupModel.h"

namespace shell {

using look::Shortcut;

// Of the settings model only the shortcut settings are kept, so those must outlive this object.
ShellSetupContext::ShellSetupContext(SetupModel& model, HotKeys& hotkeys, Preferences& prefs,
                                     const settings::SettingsModel& settings,
                                     capture::ScreenRecordingPermission& permission, services::UsageReporter& usage,
                                     platform::Clock& clock, platform::PointerWatch& pointerWatch, Actions actions,
                                     QObject* parent)
    : SetupContext(parent), model_(&model), hotkeys_(hotkeys), prefs_(prefs), shortcuts_(settings.shortcuts),
      permission_(permission), usage_(usage), clock_(clock), pointerWatch_(pointerWatch), actions_(std::move(actions))
{
    const auto announce = [this] { Q_EMIT changed(); };
    connect(&model, &SetupModel::capturedChanged, this, announce);
    connect(&model, &SetupModel::replayStepChanged, this, announce);
    connect(&model, &SetupModel::startedChanged, this, announce);
    connect(&hotkeys_, &HotKeys::changed, this, announce);
    connect(&prefs_, &Preferences::atLoginChanged, this, announce);
}

bool ShellSetupContext::captured() const
{
    return model_ && model_->captured();
}

setup::SetupStep ShellSetupContext::nextStep(bool fullAccess) const
{
    // Without a model no replay can hold the guide back, so access alone decides.
    if (!model_)
        return fullAccess ? setup::SetupStep::shortcut : setup::SetupStep::access;
    // The model's enum and the guide's are separate types, matched here by hand. In a replay with
    // full access the model still answers access until continuePastAccess() is called, then
    // shortcut.
    return model_->nextStep(fullAccess) == SetupStep::access ? setup::SetupStep::access : setup::SetupStep::shortcut;
}

void ShellSetupContext::continuePastAccess()
{
    if (model_)
        model_->continuePastAccess();
}

bool ShellSetupContext::started() const
{
    return model_ && model_->started();
}

void ShellSetupContext::markStarted()
{
    if (model_)
        model_->markStarted();
}

std::optional<Shortcut> ShellSetupContext::shortcut(settings::ShortcutAction action) const
{
    return shortcuts_.shortcut(action);
}

bool ShellSetupContext::setupRecording() const
{
    // False both when nothing is being recorded and when a settings row is recording.
    return hotkeys_.recording() == HotKeys::Recorder::setup();
}

void ShellSetupContext::beginSetupRecording()
{
    hotkeys_.beginRecording(HotKeys::Recorder::setup());
}

void ShellSetupContext::endSetupRecording()
{
    hotkeys_.endRecording(HotKeys::Recorder::setup());
}

const platform::KeyboardLayout* ShellSetupContext::keyboardLayout() const
{
    return shortcuts_.keyboardLayout();
}

bool ShellSetupContext::atLogin() const
{
    return prefs_.atLogin();
}

std::optional<QString> ShellSetupContext::setAtLogin(bool on)
{
    const auto result = prefs_.setAtLogin(on);
    // The error's description on failure; an empty optional means success.
    if (!result)
        return result.error().description();
    return std::nullopt;
}

} // namespace shell
