#pragma once

// Running applications synthesised from the window list: one per process that owns a window, named
// by its desktop entry (or WM_CLASS), and the icons windows publish in _NET_WM_ICON.

#include "platform/Screen.h"
#include "platform/x11/X11Windows.h"

#include <QImage>

#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::x11 {

struct DesktopEntry {
    QString id;   // the file name without ".desktop"
    QString name; // Name, localised when the file has it for our locale
    QString startupWMClass;
    QString icon; // Icon: a theme icon's name or an absolute path
    QString exec; // the program Exec starts (its first word, unquoted, past an `env` and its settings)
};

// Parses the [Desktop Entry] group; none for files that are not applications or are Hidden.
// `locale` is like "de_DE" ("de_DE@euro" and "de" work too).
std::optional<DesktopEntry> parseDesktopEntry(const QByteArray& content, const QString& fileID, const QString& locale);

// The applications' desktop entries, scanned once on first use: $XDG_DATA_HOME/applications first, then
// each of $XDG_DATA_DIRS/applications; an id found earlier hides the same id later.
class DesktopEntries {
public:
    // The entry the window names by its application id (_KDE_NET_WM_DESKTOP_FILE, then
    // _GTK_APPLICATION_ID); else one whose StartupWMClass is its class (class, then instance) or whose
    // file name is (case-insensitive). Of several that claim the class, the one whose Exec starts
    // `program` (the window's executable, absolute) is preferred; with none, an entry that
    // starts it and claims no other class.
    std::optional<DesktopEntry> match(const WindowRecord& window, const QString& program);
    // The Icon of the entry with this id; empty when none.
    QString iconName(const QString& id);

private:
    void scan();

    std::once_flag scanned_;
    std::vector<DesktopEntry> entries_; // in the order of precedence
    std::map<QString, size_t> byID_;
    std::map<QString, size_t> byFileName_; // lower case
    std::multimap<QString, size_t> byWMClass_;
    std::multimap<QString, size_t> byProgramName_; // the file name of what Exec starts
};

// One application per process that owns a window of the snapshot (desktop windows do not count), by
// process id ascending.
std::vector<RunningApplication> synthesiseApplications(const WindowSnapshot& s, const WindowAtoms& atoms,
                                                       DesktopEntries& entries);

// The image of a _NET_WM_ICON value (width, height, then width x height non-premultiplied ARGB, repeated)
// whose larger side is nearest `wanted`; none when no image is whole. Images above `maxSide` on either
// side are refused, and a malformed entry ends the reading.
std::optional<QImage> pickIcon(const std::vector<uint32_t>& data, int wanted = 64, int maxSide = 512);

} // namespace platform::x11
