/*
 * Declares the adapter that lets the settings interface read and write the program's preferences
 * and paste access without holding any values itself.
 */
#pragma once

#include "settings/AfterCaptureSettings.h"

namespace platform {
class PasteTargetSystem;
}

namespace shell {

class PasteAccess;
class Preferences;

// Paste-back and the confirmation note over the program's preferences and paste access.
// Main thread only.
class ShellAfterCaptureSettings final : public settings::AfterCaptureSettings {
    Q_OBJECT
public:
    ShellAfterCaptureSettings(Preferences& prefs, PasteAccess& pasteAccess, platform::PasteTargetSystem& pasteSystem,
                              QObject* parent = nullptr);

    bool pasteAllowed() const override;
    // The paste system's own answer at the moment of the call, where pasteAllowed() gives the one
    // held by the paste access.
    bool pasteAllowedNow() const override;
    void setPasteAllowed(bool allowed) override;
    bool pasteIntoOrigin() const override;
    void setPasteIntoOrigin(bool on) override;

    bool confirmation() const override;
    void setConfirmation(bool on) override;
    settings::NotePosition notePosition() const override;
    void setNotePosition(settings::NotePosition position) override;

private:
    // Held by reference and not owned, so all three must outlive this object.
    Preferences& prefs_;
    PasteAccess& pasteAccess_;
    platform::PasteTargetSystem& pasteSystem_;
};

} // namespace shell
