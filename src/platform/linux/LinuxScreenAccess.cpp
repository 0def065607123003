/*
 * Opens the desktop's privacy settings by starting the program its desktop entry names, or returns
 * words that tell the user where to look. openSettings passes the stored desktops and folders to
 * privacySettings, which picks an entry file; desktopEntryLaunch then reads that file, checks it
 * and has desktopEntryCommand split its Exec value. A failure at one of these steps ends in the
 * fallback text, not in an error. The free functions work from their arguments and share no
 * changing state.
 */
#include "platform/linux/LinuxScreenAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QtGlobal>

namespace platform::linuxos {

namespace {

// The desktops that name a program for their privacy settings, by their XDG_CURRENT_DESKTOP names.
struct DesktopSettings {
    QLatin1String desktop;
    QLatin1String entry;
    QLatin1String where;
};
const DesktopSettings knownDesktops[] = {
    {QLatin1String("GNOME"), QLatin1String("gnome-privacy-panel.desktop"),
     QLatin1String("This desktop keeps its privacy settings in Settings, under Privacy.")},
    {QLatin1String("Unity"), QLatin1String("gnome-privacy-panel.desktop"),
     QLatin1String("This desktop keeps its privacy settings in Settings, under Privacy.")},
};

// The entry's [Desktop Entry] group, key by key; localised keys are left out.
QHash<QString, QString> desktopEntryGroup(const QString& path)
{
    QHash<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    // Off until the right header is met and off again at the next one, so the Exec of a later
    // group, such as a desktop action, can't be taken for the entry's own.
    bool inGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // An index of -1 means no equals sign and 0 an empty key; both lines are skipped.
        if (!inGroup || line.startsWith(QLatin1Char('#')) || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        // The first of two equal keys wins.
        if (!keys.contains(key))
            keys.insert(key, line.mid(equals + 1).trimmed());
    }
    return keys;
}

// Returns what to run, or an empty string when nothing suitable is installed. A bare name is
// searched in PATH; a name with a slash must be absolute, since a relative one would depend on the
// working directory.
QString installedProgram(const QString& program)
{
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo info(program);
        return info.isAbsolute() && info.isFile() && info.isExecutable() ? program : QString();
    }
    return QStandardPaths::findExecutable(program);
}

} // namespace

// Either sign is enough: an empty session type with a display of wayland-0 counts as Wayland.
bool isWaylandSession(const QString& sessionType, const QString& waylandDisplay)
{
    return sessionType.compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0 || !waylandDisplay.isEmpty();
}

// Works in two passes whose order matters: four backslashes inside quotes become two in the first
// pass and one in the second.
std::optional<QStringList> desktopEntryCommand(const QString& value)
{
    // The string escapes of every value first; quoting escapes are left for the command's rules.
    QString exec;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept. An unknown escape below
        // also keeps its backslash, so that the second pass can judge it.
        if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
            exec += value[i];
            continue;
        }
        const QChar c = value[++i];
        if (c == QLatin1Char('s'))
            exec += QLatin1Char(' ');
        else if (c == QLatin1Char('n'))
            exec += QLatin1Char('\n');
        else if (c == QLatin1Char('t'))
            exec += QLatin1Char('\t');
        else if (c == QLatin1Char('r'))
            exec += QLatin1Char('\r');
        else if (c == QLatin1Char('\\'))
            exec += c;
        else
            exec += QLatin1Char('\\') + QString(c);
    }
    QStringList arguments;
    QString argument;
    // Kept apart from the text because an argument may be empty: prog "" gives two arguments,
    // while trailing spaces add none.
    bool open = false;   // an argument has begun
    bool quoted = false; // inside double quotes
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            // Inside quotes a backslash escapes only these four characters; before others it stays
            // as text.
            if (c == QLatin1Char('\\') && i + 1 < exec.size() && QStringLiteral("\"`$\\").contains(exec[i + 1]))
                argument += exec[++i];
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                argument += c;
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            if (open)
                arguments << argument;
            argument.clear();
            open = false;
        } else if (c == QLatin1Char('"')) {
            // The text so far is kept, so a"b c"d becomes the single argument ab cd.
            open = quoted = true;
        } else if (c == QLatin1Char('%')) {
            if (i + 1 == exec.size())
                return std::nullopt;
            const QChar code = exec[++i];
            // A doubled percent sign is a literal one. A known field code adds nothing and opens
            // no argument, so prog %U yields prog alone, while an unknown code rejects the whole
            // value.
            if (code == QLatin1Char('%')) {
                argument += code;
                open = true;
            } else if (!QStringLiteral("fFuUdDnNickvm").contains(code)) {
                return std::nullopt;
            }
        } else if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
            argument += exec[++i];
            open = true;
        } else {
            argument += c;
            open = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (open)
        arguments << argument;
    // A quoted empty first argument names no program either.
    if (arguments.isEmpty() || arguments.front().isEmpty())
        return std::nullopt;
    return arguments;
}

// Missing keys read as empty strings, so an unreadable file already fails the Type test.
std::optional<QStringList> desktopEntryLaunch(const QString& path)
{
    const QHash<QString, QString> entry = desktopEntryGroup(path);
    if (entry.value(QStringLiteral("Type")) != QLatin1String("Application")
        || entry.value(QStringLiteral("Hidden")) == QLatin1String("true"))
        return std::nullopt;
    // TryExec is optional and only tests for presence; the program started comes from Exec.
    const QString tryExec = entry.value(QStringLiteral("TryExec"));
    if (!tryExec.isEmpty() && installedProgram(tryExec).isEmpty())
        return std::nullopt;
    std::optional<QStringList> command = desktopEntryCommand(entry.value(QStringLiteral("Exec")));
    if (!command)
        return std::nullopt;
    const QString program = installedProgram(command->front());
    if (program.isEmpty())
        return std::nullopt;
    // The resolved path replaces the name, so the program started is the one just checked.
    command->front() = program;
    return command;
}

// The first listed desktop found in the table decides. For ubuntu:GNOME, the first name matches no
// row and the second selects the GNOME one. The first folder holding the entry wins; if none does,
// the desktop's own words still come back with an empty path.
PrivacySettings privacySettings(const QStringList& desktops, const QStringList& applicationFolders, bool wayland)
{
    for (const QString& desktop : desktops)
        for (const DesktopSettings& known : knownDesktops)
            if (desktop.compare(known.desktop, Qt::CaseInsensitive) == 0) {
                PrivacySettings found{QString(), known.where};
                for (const QString& folder : applicationFolders) {
                    const QString path = QDir(folder).filePath(known.entry);
                    if (QFileInfo(path).isFile()) {
                        found.entryPath = path;
                        break;
                    }
                }
                return found;
            }
    return {QString(), wayland ? QStringLiteral("This desktop keeps no screen access switch: under Wayland it shows "
                                                "this program only some windows. Log in with an X11 session for the "
                                                "full window list.")
                               : QStringLiteral("This desktop keeps no screen access switch: under X11 every program "
                                                "may read the screen.")};
}

// XDG_CURRENT_DESKTOP is a colon-separated list; when unset it gives no desktops, which leads to
// the general text.
LinuxScreenAccess::LinuxScreenAccess()
    : LinuxScreenAccess(
        isWaylandSession(qEnvironmentVariable("XDG_SESSION_TYPE"), qEnvironmentVariable("WAYLAND_DISPLAY")),
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts),
        QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
{
}

// Success means that the process was started, not that its window appeared. The words are returned
// only on failure.
SettingsOpening LinuxScreenAccess::openSettings()
{
    const PrivacySettings settings = privacySettings(desktops_, applicationFolders_, wayland_);
    if (!settings.entryPath.isEmpty())
        if (const std::optional<QStringList> command = desktopEntryLaunch(settings.entryPath)) {
            const QString program = command->front();
            if (QProcess::startDetached(program, command->mid(1)))
                return {true, {}};
        }
    return {false, settings.where};
}

} // namespace platform::linuxos
