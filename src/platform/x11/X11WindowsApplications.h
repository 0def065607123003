#pragma once

// Running applications synthesised from the window list: one per process that owns a window, named
// by its desktop entry (or WM_CLASS), and the icons windows publish in _NET_WM_ICON.

#include "platform/Screen.h"
#include "platform/x11/ProcessApplications.h"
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

// The applications' desktop entries: $XDG_DATA_HOME/applications first, then each of
// $XDG_DATA_DIRS/applications; an id found earlier hides the same id later. Scanned on first use and
// again by refresh() once a folder changed (a file added, removed or renamed in it, or the folder
// itself made or removed), never otherwise.
class DesktopEntries {
public:
    // Reads the entries again when their folders changed since they were read: a status of each
    // folder, no more.
    void refresh();
    // Counts the readings, so that what was matched against an earlier one is known to be stale.
    uint64_t generation();
    // What the windows' processes resolve to, kept with the entries they were matched to.
    ProcessApplications& processes() { return processes_; }

    // The entry the window names by its application id (_KDE_NET_WM_DESKTOP_FILE, then
    // _GTK_APPLICATION_ID); else one whose StartupWMClass is its class (class, then instance) or whose
    // file name is (case-insensitive). Of several that claim the class, the one whose Exec starts
    // `program` (the window's executable, absolute) is preferred; with none, an entry that
    // starts it and claims no other class.
    std::optional<DesktopEntry> match(const WindowRecord& window, const QString& program);
    // The Icon of the entry with this id; empty when none.
    QString iconName(const QString& id);

private:
    struct Folder {
        QString path;
        std::optional<QDateTime> modified; // none: no folder there
    };
    void scanOnce();
    void scan();
    bool changedSinceScan(const std::vector<Folder>& now) const;
    std::vector<Folder> folders() const;
    // The program Exec names, absolute and with its links resolved; empty when PATH has none.
    QString programFile(const QString& exec);
    // How surely the entry's program is the window's: the same file (2), the same name where Exec
    // gives no path (1), or not (0).
    int startsProgram(const QString& exec, const QString& program, const QString& real);

    std::mutex mutex_; // held by each public call
    bool scanned_ = false;
    QDateTime scannedAt_;
    uint64_t generation_ = 0;
    std::vector<Folder> folders_;
    std::map<QString, QString> programFiles_; // Exec's program to programFile(), for this reading
    ProcessApplications processes_;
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
