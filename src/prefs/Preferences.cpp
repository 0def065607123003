/*
 * Loads the user's settings from the defaults once, in the constructor, and afterwards serves them
 * from members. A setter changes its member, emits its signal and then writes the stored value.
 * The login item differs: the system holds that state, so it is asked rather than stored. The
 * output folder changes only through a modal chooser, and cancelling it leaves everything as it
 * was.
 */
#include "prefs/Preferences.h"

#include "capture/SavedCaptureFile.h"
#include "platform/StoredKeys.h"

#include <QFileDialog>
#include <QFileInfo>

namespace prefs {

namespace stored = platform::stored;
using capture::CaptureFolder;
using capture::CaptureFormat;

QString rawValue(NotePosition position)
{
    switch (position) {
    case NotePosition::left: return QStringLiteral("left");
    case NotePosition::center: return QStringLiteral("center");
    // Right is returned after the switch, so a value outside the enum also gets a valid stored
    // form.
    case NotePosition::right: break;
    }
    return QStringLiteral("right");
}

std::optional<NotePosition> notePositionFromRaw(const QString& raw)
{
    // Searching through rawValue keeps both directions in agreement. The match is exact: "left" is
    // found, "Left" is not.
    for (NotePosition p : allNotePositions)
        if (rawValue(p) == raw)
            return p;
    return std::nullopt;
}

Preferences::Preferences(platform::Defaults& defaults, platform::LoginItem& loginItem, QObject* parent)
    : QObject(parent), defaults_(defaults), loginItem_(loginItem)
{
    defaults_.registerDefault(stored::confirmation);
    // Any text other than "jpeg" reads as PNG.
    format_ = defaults_.value(stored::outputFormat) == QStringLiteral("jpeg") ? CaptureFormat::jpeg
                                                                              : CaptureFormat::png;
    // A stored value of another type reads as missing, which means the default.
    confirmation_ = defaults_.value(stored::confirmation);
    pasteIntoOrigin_ = defaults_.value(stored::pasteIntoOrigin);
    notePosition_ = notePositionFromRaw(defaults_.value(stored::notePosition)).value_or(NotePosition::right);
    // An empty path names no folder.
    if (const QString path = defaults_.value(stored::outputFolder); !path.isEmpty())
        folder_.bookmark = path;
    atLogin_ = loginItem_.isEnabled();
}

void Preferences::setFormat(CaptureFormat format)
{
    format_ = format;
    // A directly connected slot sees the new format() but still the old stored value, which is
    // written after the signal.
    Q_EMIT formatChanged(format_);
    defaults_.setValue(stored::outputFormat, capture::rawValue(format_));
}

void Preferences::setConfirmation(bool on)
{
    confirmation_ = on;
    Q_EMIT confirmationChanged(on);
    defaults_.setValue(stored::confirmation, on);
}

void Preferences::setPasteIntoOrigin(bool on)
{
    pasteIntoOrigin_ = on;
    Q_EMIT pasteIntoOriginChanged(on);
    defaults_.setValue(stored::pasteIntoOrigin, on);
}

void Preferences::setNotePosition(NotePosition position)
{
    notePosition_ = position;
    Q_EMIT notePositionChanged(position);
    defaults_.setValue(stored::notePosition, rawValue(position));
}

platform::Expected<platform::Done, platform::LoginItemError> Preferences::setAtLogin(bool on)
{
    auto done = loginItem_.setEnabled(on);
    // No signal is sent on failure, so a control that already shows the requested state must go by
    // the result.
    if (!done)
        return done;
    atLogin_ = loginItem_.isEnabled();
    Q_EMIT atLoginChanged(atLogin_);
    return done;
}

std::optional<QString> Preferences::chooserStartDirectory() const
{
    // The default folder is a fallback only while no folder has been chosen. A chosen one that is
    // no longer a directory gives none, and chooseFolder then leaves the starting place to Qt.
    if (folder_.bookmark) {
        if (QFileInfo(*folder_.bookmark).isDir())
            return *folder_.bookmark;
        return std::nullopt;
    }
    const QString fallback = capture::defaultCaptureFolderPath();
    if (fallback.isEmpty())
        return std::nullopt;
    return fallback;
}

std::optional<CaptureFolder> Preferences::chooseFolder(QWidget* parent, const std::function<void(QWidget*)>& place)
{
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::Directory);
    // Qt's own dialog, so that the button shows our prompt.
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Use Folder"));
    if (const auto start = chooserStartDirectory())
        dialog.setDirectory(*start);
    // Must come before exec(), which shows the dialog and blocks until it closes.
    if (place)
        place(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // value(0) gives an empty string for an empty list, where indexing would be invalid.
    const QString chosen = dialog.selectedFiles().value(0);
    if (chosen.isEmpty())
        return std::nullopt;
    // Made absolute so that the stored path does not depend on the working directory of a later
    // run.
    const QString path = QFileInfo(chosen).absoluteFilePath();
    defaults_.setValue(stored::outputFolder, path);
    folder_ = CaptureFolder{path};
    Q_EMIT folderChanged(folder_);
    return folder_;
}

} // namespace prefs
