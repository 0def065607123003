#pragma once

#include "capture/CaptureFolder.h"
#include "capture/CaptureFormat.h"
#include "platform/Expected.h"
#include "platform/LoginItem.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <optional>

class QWidget;

namespace platform {
class Defaults;
}

namespace prefs {

// Where the note sits at the top of the screen, in the order a chooser offers them.
enum class NotePosition { left, center, right };

inline constexpr std::array<NotePosition, 3> allNotePositions{NotePosition::left, NotePosition::center,
                                                              NotePosition::right};

// "left" / "center" / "right": the stored form.
QString rawValue(NotePosition position);
std::optional<NotePosition> notePositionFromRaw(const QString& raw);

// The user's settings. Every assignment is published and written to the defaults at once, also when
// the value did not change, so the stored state always equals the published one. Main thread only.
class Preferences final : public QObject {
    Q_OBJECT
public:
    Preferences(platform::Defaults& defaults, platform::LoginItem& loginItem, QObject* parent = nullptr);

    capture::CaptureFormat format() const { return format_; }
    void setFormat(capture::CaptureFormat format);

    bool confirmation() const { return confirmation_; }
    void setConfirmation(bool on);

    bool pasteIntoOrigin() const { return pasteIntoOrigin_; }
    void setPasteIntoOrigin(bool on);

    NotePosition notePosition() const { return notePosition_; }
    void setNotePosition(NotePosition position);

    const capture::CaptureFolder& folder() const { return folder_; }

    // What the system reports, read at construction and after each setAtLogin.
    bool atLogin() const { return atLogin_; }
    // On failure atLogin keeps its value. On success it follows the system's answer, not the request.
    platform::Expected<platform::Done, platform::LoginItemError> setAtLogin(bool on);

    // Runs the folder chooser modally. The chosen folder, or none when the user cancelled.
    // `place` puts the dialog where it opens, before it shows; by default Qt centres it over `parent`.
    std::optional<capture::CaptureFolder> chooseFolder(QWidget* parent = nullptr,
                                                       const std::function<void(QWidget*)>& place = {});

    // Where the chooser opens: the current folder when it still exists, else the default folder.
    std::optional<QString> chooserStartDirectory() const;

Q_SIGNALS:
    void formatChanged(capture::CaptureFormat format);
    void confirmationChanged(bool on);
    void pasteIntoOriginChanged(bool on);
    void notePositionChanged(prefs::NotePosition position);
    void folderChanged(const capture::CaptureFolder& folder);
    void atLoginChanged(bool on);

private:
    platform::Defaults& defaults_;
    platform::LoginItem& loginItem_;
    capture::CaptureFormat format_ = capture::CaptureFormat::png;
    bool confirmation_ = true;
    bool pasteIntoOrigin_ = false;
    NotePosition notePosition_ = NotePosition::right;
    capture::CaptureFolder folder_;
    bool atLogin_ = false;
};

} // namespace prefs
