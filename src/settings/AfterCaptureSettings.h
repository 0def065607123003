#pragma once

#include <QObject>

namespace settings {

// Where the note sits along the top of the screen, in the order the pane offers them.
enum class NotePosition { left, center, right };
inline constexpr NotePosition allNotePositions[] = {NotePosition::left, NotePosition::center, NotePosition::right};

// What happens once a picture is taken: pasting it back into the window it came from (with the
// permission to post keys that needs) and the confirmation note with its position. Main thread only.
class AfterCaptureSettings : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The stored paste-access state, and the system's answer now (asking never prompts).
    virtual bool pasteAllowed() const = 0;
    virtual bool pasteAllowedNow() const = 0;
    virtual void setPasteAllowed(bool allowed) = 0;
    virtual bool pasteIntoOrigin() const = 0;
    virtual void setPasteIntoOrigin(bool on) = 0;

    virtual bool confirmation() const = 0;
    virtual void setConfirmation(bool on) = 0;
    virtual NotePosition notePosition() const = 0;
    virtual void setNotePosition(NotePosition position) = 0;

Q_SIGNALS:
    void changed();
};

} // namespace settings
