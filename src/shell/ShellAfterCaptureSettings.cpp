/*
 * Answers the after-capture settings from the preferences and the paste access, and turns four of
 * their change signals into a single changed(). Nothing is cached here: each getter asks its
 * source again, so a listener rereads what it shows when changed() arrives.
 */
#include "shell/ShellAfterCaptureSettings.h"

#include "platform/PasteTargetSystem.h"
#include "shell/PasteAccess.h"
#include "shell/Preferences.h"

namespace shell {

ShellAfterCaptureSettings::ShellAfterCaptureSettings(Preferences& prefs, PasteAccess& pasteAccess,
                                                     platform::PasteTargetSystem& pasteSystem, QObject* parent)
    : AfterCaptureSettings(parent), prefs_(prefs), pasteAccess_(pasteAccess), pasteSystem_(pasteSystem)
{
    // changed() carries no hint of what changed, so one lambda serves all four signals. With this
    // as the context object, Qt drops the connections when this object is destroyed.
    const auto announce = [this] { Q_EMIT changed(); };
    connect(&prefs_, &Preferences::confirmationChanged, this, announce);
    connect(&prefs_, &Preferences::pasteIntoOriginChanged, this, announce);
    connect(&prefs_, &Preferences::notePositionChanged, this, announce);
    connect(&pasteAccess_, &PasteAccess::allowedChanged, this, announce);
}

bool ShellAfterCaptureSettings::pasteAllowed() const
{
    return pasteAccess_.allowed();
}

bool ShellAfterCaptureSettings::pasteAllowedNow() const
{
    // Asks the paste system directly instead of the paste access behind pasteAllowed(), so the two
    // can differ. No signal is connected for this answer.
    return pasteSystem_.canPostEvents();
}

void ShellAfterCaptureSettings::setPasteAllowed(bool allowed)
{
    pasteAccess_.setAllowed(allowed);
}

bool ShellAfterCaptureSettings::pasteIntoOrigin() const
{
    return prefs_.pasteIntoOrigin();
}

void ShellAfterCaptureSettings::setPasteIntoOrigin(bool on)
{
    prefs_.setPasteIntoOrigin(on);
}

bool ShellAfterCaptureSettings::confirmation() const
{
    return prefs_.confirmation();
}

void ShellAfterCaptureSettings::setConfirmation(bool on)
{
    prefs_.setConfirmation(on);
}

settings::NotePosition ShellAfterCaptureSettings::notePosition() const
{
    switch (prefs_.notePosition()) {
    case NotePosition::left: return settings::NotePosition::left;
    case NotePosition::center: return settings::NotePosition::center;
    case NotePosition::right: return settings::NotePosition::right;
    }
    // Reached only if the stored value is none of the three enumerators; the note then counts as
    // being on the right.
    return settings::NotePosition::right;
}

void ShellAfterCaptureSettings::setNotePosition(settings::NotePosition position)
{
    // The reverse of notePosition(). A value outside the enum leaves the preference as it was.
    switch (position) {
    case settings::NotePosition::left: prefs_.setNotePosition(NotePosition::left); return;
    case settings::NotePosition::center: prefs_.setNotePosition(NotePosition::center); return;
    case settings::NotePosition::right: prefs_.setNotePosition(NotePosition::right); return;
    }
}

} // namespace shell
