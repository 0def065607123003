#pragma once

#include "platform/ScreenAccess.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace platform::linuxos {

// Whether a desktop session runs on Wayland, from its XDG_SESSION_TYPE and WAYLAND_DISPLAY.
bool isWaylandSession(const QString& sessionType, const QString& waylandDisplay);

// The command of a desktop entry's Exec value, unquoted as the Desktop Entry specification says, with
// the field codes for files, URLs and the entry itself left out (nothing is handed to the program).
// None when the value is malformed or names no program.
std::optional<QStringList> desktopEntryCommand(const QString& exec);

// The program and arguments of the desktop entry at `path`, when it is an application that is not
// hidden and whose program is installed.
std::optional<QStringList> desktopEntryLaunch(const QString& path);

// Where the desktops of XDG_CURRENT_DESKTOP keep their privacy settings: the desktop entry of the
// settings program (found in the application folders, in their order) and the words for the user.
struct PrivacySettings {
    QString entryPath; // empty: none found
    QString where;
};
PrivacySettings privacySettings(const QStringList& desktops, const QStringList& applicationFolders, bool wayland);

// X11 has no screen-access permission: every program may read the screen, and no prompt exists.
// Under Wayland, X11 sees only the windows of other X clients, so the full list is not available.
class LinuxScreenAccess final : public ScreenAccess {
public:
    // Reads the session type, the desktop and the application folders from the environment once.
    LinuxScreenAccess();
    LinuxScreenAccess(bool wayland, QStringList desktops = {}, QStringList applicationFolders = {})
        : wayland_(wayland), desktops_(std::move(desktops)), applicationFolders_(std::move(applicationFolders))
    {
    }

    bool preflight() override { return true; }
    bool requestPrompt() override { return true; }
    bool listsAllWindows() const override { return !wayland_; }
    // Starts the settings program directly, never through a shell.
    SettingsOpening openSettings() override;

private:
    bool wayland_;
    QStringList desktops_;
    QStringList applicationFolders_;
};

} // namespace platform::linuxos
