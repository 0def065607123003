/*
 * Keeps the user's settings in memory, loaded once from the stored defaults, and writes each
 * change back. The simple setters update the member, emit the signal and then store, so a directly
 * connected slot sees the new value in the getter before it is in the defaults. Start at login is
 * the exception: its state is read from the login item and not stored here.
 */
#include "shell/Preferences.h"

#include "capture/SavedCaptureFile.h"
#include "platform/Defaults.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QJsonObject>

namespace shell {

using capture::CaptureFolder;
using capture::CaptureFormat;

QString rawValue(NotePosition position)
{
    switch (position) {
    case NotePosition::left: return QStringLiteral("left");
    case NotePosition::center: return QStringLiteral("center");
    // Leaves the switch so that right and a value outside the enum share the final return.
    case NotePosition::right: break;
    }
    return QStringLiteral("right");
}

// Inverse of rawValue, found by comparing against each position's text; unknown text gives
// nothing, and the constructor then falls back to right.
std::optional<NotePosition> notePositionFromRaw(const QString& raw)
{
    for (NotePosition p : allNotePositions)
        if (rawValue(p) == raw)
            return p;
    return std::nullopt;
}

Preferences::Preferences(platform::Defaults& defaults, platform::LoginItem& loginItem, QObject* parent)
    : QObject(parent), defaults_(defaults), loginItem_(loginItem)
{
    defaults_.registerDefaults(QJsonObject{{confirmationKey, true}});
    const auto string = [this](const QString& key) { return defaults_.stringValue(key).value_or(QString()); };
    // Anything but "jpeg", a missing value included, means PNG.
    format_ = string(formatKey) == QStringLiteral("jpeg") ? CaptureFormat::jpeg : CaptureFormat::png;
    // A stored value of another type reads as missing, which means the registered default.
    confirmation_ = defaults_.boolValue(confirmationKey).value_or(true);
    pasteIntoOrigin_ = defaults_.boolValue(pasteIntoOriginKey).value_or(false);
    notePosition_ = notePositionFromRaw(string(notePositionKey)).value_or(NotePosition::right);
    // An empty path names no folder.
    if (const QString path = string(folderKey); !path.isEmpty())
        folder_.bookmark = path;
    atLogin_ = loginItem_.isEnabled();
}

void Preferences::setFormat(CaptureFormat format)
{
    format_ = format;
    Q_EMIT formatChanged(format_);
    defaults_.setValue(formatKey, capture::rawValue(format_));
}

void Preferences::setConfirmation(bool on)
{
    confirmation_ = on;
    Q_EMIT confirmationChanged(on);
    defaults_.setValue(confirmationKey, on);
}

void Preferences::setPasteIntoOrigin(bool on)
{
    pasteIntoOrigin_ = on;
    Q_EMIT pasteIntoOriginChanged(on);
    defaults_.setValue(pasteIntoOriginKey, on);
}

void Preferences::setNotePosition(NotePosition position)
{
    notePosition_ = position;
    Q_EMIT notePositionChanged(position);
    defaults_.setValue(notePositionKey, rawValue(position));
}

platform::Expected<platform::Done, platform::LoginItemError> Preferences::setAtLogin(bool on)
{
    auto done = loginItem_.setEnabled(on);
    if (!done)
        return done;
    // Asks the login item again instead of trusting the requested value. After a failure, neither
    // the member nor the signal changes anything for listeners.
    atLogin_ = loginItem_.isEnabled();
    Q_EMIT atLoginChanged(atLogin_);
    return done;
}

std::optional<QString> Preferences::chooserStartDirectory() const
{
    if (folder_.bookmark) {
        // A chosen folder that no longer exists yields nothing rather than the default capture
        // folder, so the dialog keeps its own starting directory.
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
    // Must come before exec, which blocks until the dialog is closed.
    if (place)
        place(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // value(0) gives an empty string for an empty selection, where indexing would be out of range.
    const QString chosen = dialog.selectedFiles().value(0);
    if (chosen.isEmpty())
        return std::nullopt;
    const QString path = QFileInfo(chosen).absoluteFilePath();
    // Stored before the signal here, so a slot that reads the defaults already finds the new
    // folder. Cancelling returns earlier and leaves the old one in place.
    defaults_.setValue(folderKey, path);
    folder_ = CaptureFolder{path};
    Q_EMIT folderChanged(folder_);
    return folder_;
}

} // namespace shell
