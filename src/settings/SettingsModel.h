#pragma once

#include "capture/CaptureFolder.h"
#include "capture/CaptureFormat.h"

#include <QObject>
#include <QString>

#include <optional>

class QWidget;

namespace settings {

// What the settings window edits and reads of the program's own models (preferences, paste access,
// hot keys). The program implements it over those models and keeps it alive while the window is open.
// Main thread only.
class SettingsModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual capture::CaptureFormat format() const = 0;
    // Stored at once; the next capture uses it.
    virtual void setFormat(capture::CaptureFormat format) = 0;
    virtual capture::CaptureFolder folder() const = 0;
    // Runs the folder chooser modally over `parent`. The reason when the choice could not be kept;
    // none when it was kept or cancelled.
    virtual std::optional<QString> chooseFolder(QWidget* parent) = 0;

    // The stored paste-access state, and the system's answer now (asking never prompts).
    virtual bool pasteAllowed() const = 0;
    virtual bool pasteAllowedNow() const = 0;
    virtual void setPasteAllowed(bool allowed) = 0;

    // A settings shortcut row records, and ending that recording (which registers the shortcuts again).
    virtual bool settingsRecording() const = 0;
    virtual void endSettingsRecording() = 0;

Q_SIGNALS:
    // Any of the values above changed.
    void changed();
};

} // namespace settings
