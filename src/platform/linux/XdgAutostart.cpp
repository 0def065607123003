/*
 * Keeps the login item as a desktop entry file, with that file as the only state: isEnabled()
 * parses it afresh on each call and setEnabled() writes it whole. Both work on the path given at
 * construction, and the program path matters only when writing. Switching off also writes an
 * entry, so a missing file and one with Hidden=true both read as disabled.
 */
#include "platform/linux/XdgAutostart.h"

#include "platform/FileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstring>

namespace platform::linuxos {

QString XdgAutostart::standardPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/autostart/com.quillbox.mac.desktop");
}

QString XdgAutostart::currentProgram()
{
    return QCoreApplication::applicationFilePath();
}

XdgAutostart::XdgAutostart(QString entryPath, QString program)
    : path_(std::move(entryPath)), program_(std::move(program))
{
}

// Two passes whose order matters, since the second must also double the backslashes that the first
// one added. For the path /a$b the first gives "/a\$b" and the second "/a\\$b", quotes included.
QString XdgAutostart::execLine(const QString& program)
{
    // The argument is quoted whole, with ", `, $ and \ escaped inside the quotes; a literal % is
    // written %% so that it is never a field code. Then the value as a whole gets the string escapes
    // (backslash, newline, tab, carriage return), which a reader undoes before it unquotes.
    QString quoted = QStringLiteral("\"");
    for (QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        // Adds the first of the two percent signs; the common append below adds the other.
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    QString value;
    for (QChar c : quoted) {
        switch (c.unicode()) {
        case '\\': value += QStringLiteral("\\\\"); break;
        case '\n': value += QStringLiteral("\\n"); break;
        case '\t': value += QStringLiteral("\\t"); break;
        case '\r': value += QStringLiteral("\\r"); break;
        default: value += c;
        }
    }
    return value;
}

bool XdgAutostart::isEnabled() const
{
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // Keys count only inside [Desktop Entry]. Another group header switches inMainGroup off again,
    // while sawMainGroup remembers that the group was there at all.
    bool inMainGroup = false;
    bool sawMainGroup = false;
    bool hidden = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QStringLiteral("[Desktop Entry]");
            sawMainGroup = sawMainGroup || inMainGroup;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inMainGroup || eq < 0)
            continue;
        // The last Hidden line wins, and only the exact lower-case value true hides the entry.
        if (line.left(eq).trimmed() == QStringLiteral("Hidden"))
            hidden = line.mid(eq + 1).trimmed() == QStringLiteral("true");
    }
    // An empty file, or one without the main group, is no valid entry and reads as disabled.
    return sawMainGroup && !hidden;
}

Expected<Done, LoginItemError> XdgAutostart::setEnabled(bool enabled)
{
    const QString folder = QFileInfo(path_).absolutePath();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        return unexpected(LoginItemError{QStringLiteral("Could not create the folder %1.").arg(folder)});
    // Built from scratch, so keys that someone added to the old entry do not survive a switch.
    QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=Quillbox\nExec=") + execLine(program_)
                    + QStringLiteral("\nTerminal=false\n");
    entry += enabled ? QStringLiteral("Hidden=false\n") : QStringLiteral("Hidden=true\n");
    // Readable as the umask allows, as the desktop's own entries are.
    if (const auto written = replaceFile(path_, entry.toUtf8(), FileAccess::byUmask); !written)
        return unexpected(LoginItemError{QStringLiteral("Could not write %1: %2")
                                             .arg(path_, QString::fromLocal8Bit(std::strerror(written.error().code)))});
    return Done{};
}

} // namespace platform::linuxos
