/*
 * Checks the login entry from the outside: XdgAutostart writes a desktop entry, and the tests read
 * it back with a parser of their own. Two tests go on to start the program, from the parsed
 * arguments or through GLib's gio, and read the marker file in which it records its path and
 * argument count. Where Preferences sits on top, its answer is compared with what the file says.
 * The entries are written in temporary folders, so the user's own autostart folder is left alone.
 */
#include "fakes/FakeDefaults.h"
#include "platform/linux/XdgAutostart.h"
#include "prefs/Preferences.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A reader of desktop entries written from the Desktop Entry Specification, independent of the
// writer: the value's string escapes first, then the quoting of arguments, then field codes.
std::optional<QStringList> execArguments(const QString& entryPath)
{
    // No value means that the file can't be read, that the main group has no Exec, or that Exec
    // breaks a rule of quoting or of field codes. The tests can so tell a malformed line from a
    // wrong program.
    QFile file(entryPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QString raw;
    // Other groups, such as those of actions, may have an Exec of their own; only the one under
    // [Desktop Entry] counts.
    bool inMain = false;
    for (const QByteArray& bytes : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(bytes);
        if (line.startsWith(QLatin1Char('[')))
            inMain = line == QStringLiteral("[Desktop Entry]");
        else if (inMain && line.startsWith(QStringLiteral("Exec=")))
            raw = line.mid(5);
    }
    if (raw.isEmpty())
        return std::nullopt;

    // A backslash in a path passes two layers of escaping, so it stands in the file as four: this
    // pass makes two of them and the quoting pass one. An unknown escape keeps its backslash, as
    // does one at the end of the line.
    QString value;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != QLatin1Char('\\') || i + 1 == raw.size()) {
            value += raw[i];
            continue;
        }
        const QChar next = raw[++i];
        if (next == QLatin1Char('s'))
            value += QLatin1Char(' ');
        else if (next == QLatin1Char('n'))
            value += QLatin1Char('\n');
        else if (next == QLatin1Char('t'))
            value += QLatin1Char('\t');
        else if (next == QLatin1Char('r'))
            value += QLatin1Char('\r');
        else if (next == QLatin1Char('\\'))
            value += QLatin1Char('\\');
        else
            value += QLatin1Char('\\') + QString(next);
    }

    QStringList args;
    QString current;
    bool quoted = false;
    // Kept apart from current, because a quoted empty string is an argument while the gap between
    // two spaces is not: current is empty in both cases.
    bool inArgument = false;
    // The space and the double quote are dealt with by earlier branches, so the check below
    // rejects the others, such as a bare $ or a tab.
    const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < value.size()
                       && QStringLiteral("\"`$\\").contains(value[i + 1])) {
                current += value[++i];
            } else {
                current += c;
            }
        } else if (c == QLatin1Char(' ')) {
            if (inArgument)
                args << current;
            current.clear();
            inArgument = false;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            inArgument = true;
        } else if (reserved.contains(c)) {
            return std::nullopt; // must have been quoted
        } else {
            current += c;
            inArgument = true;
        }
    }
    // A quote that never closes makes the whole line invalid, not just its last argument.
    if (quoted)
        return std::nullopt;
    // No space follows the last argument, so the loop has not stored it yet.
    if (inArgument)
        args << current;

    // Runs on the split arguments, so an expansion can't change where they divide. 100%% becomes
    // 100%, while %f or a % at the end is refused.
    for (QString& arg : args) {
        QString expanded;
        for (qsizetype i = 0; i < arg.size(); ++i) {
            if (arg[i] != QLatin1Char('%')) {
                expanded += arg[i];
            } else if (i + 1 < arg.size() && arg[i + 1] == QLatin1Char('%')) {
                expanded += QLatin1Char('%');
                ++i;
            } else {
                return std::nullopt; // a field code where a literal was meant
            }
        }
        arg = expanded;
    }
    return args;
}

QString entryValue(const QString& path, const QString& key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Takes the first line that begins with the key, in whatever group, and returns the value with
    // its escapes untouched. A missing key and an empty value look the same.
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(QByteArray(key.toUtf8() + '=')))
            return QString::fromUtf8(line.mid(key.size() + 1));
    return {};
}

// A program at `folder`/prog that writes the path it was started as into `marker`.
QString makeProgram(const QString& folder, const QString& marker)
{
    // An empty path reports failure; the callers assert on it before they use the program.
    if (!QDir().mkpath(folder))
        return {};
    const QString path = folder + QStringLiteral("/prog");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // Writes $0 and the number of arguments, so a start with the exact path and nothing else
    // leaves the path followed by |0. printf with %s prints backslashes in the path as they are.
    // The marker's path stands in single quotes and must not contain one.
    file.write("#!/bin/sh\nprintf '%s|%s' \"$0\" \"$#\" > '" + marker.toUtf8() + "'\n");
    // The script must be completely written and no longer open for writing before it can be
    // executed.
    file.close();
    // The shell has to read the script as well as be allowed to run it, hence both rights.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QString readMarker(const QString& marker)
{
    QFile file(marker);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(Autostart, TheEntryStartsExactlyTheProgramWhateverItsPathHolds)
{
    QTemporaryDir home;
    const QString marker = home.filePath(QStringLiteral("started"));
    // The folder's name has something for each layer: a space, quotes and a tab for the quoting,
    // $, a backtick and a backslash for the escapes inside quotes, and % for the field codes.
    const QString program = makeProgram(
        home.path() + QStringLiteral("/a dir/100% \"sure\" $HOME `x` back\\slash tab\there"), marker);
    ASSERT_FALSE(program.isEmpty());
    // Neither config nor autostart exists yet, so writing the entry has to create both.
    const QString entry = home.filePath(QStringLiteral("config/autostart/com.quillbox.mac.desktop"));
    platform::linuxos::XdgAutostart login(entry, program);
    fakes::FakeDefaults defaults;
    prefs::Preferences prefs(defaults, login);
    EXPECT_FALSE(prefs.atLogin());

    ASSERT_TRUE(prefs.setAtLogin(true).hasValue());
    EXPECT_TRUE(prefs.atLogin());
    EXPECT_EQ(entryValue(entry, QStringLiteral("Hidden")), QStringLiteral("false"));
    EXPECT_EQ(entryValue(entry, QStringLiteral("Type")), QStringLiteral("Application"));
    const auto args = execArguments(entry);
    ASSERT_TRUE(args.has_value()) << entryValue(entry, QStringLiteral("Exec")).toStdString();
    // One element only: a path split at its spaces would give several.
    EXPECT_EQ(*args, QStringList{program});

    // Started as a login session starts it: the arguments as they are, no shell.
    ASSERT_EQ(QProcess::execute(args->first(), args->mid(1)), 0);
    EXPECT_EQ(readMarker(marker), program + QStringLiteral("|0"));
}

TEST(Autostart, GLibsLauncherStartsTheSameProgram)
{
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty())
        GTEST_SKIP() << "gio is not installed";
    QTemporaryDir home;
    const QString marker = home.filePath(QStringLiteral("started"));
    // GLib looks the program up before it expands %%, so a literal % is left out here.
    const QString program = makeProgram(home.path() + QStringLiteral("/b dir/$x \"q\" `t` back\\slash"), marker);
    ASSERT_FALSE(program.isEmpty());
    const QString entry = home.filePath(QStringLiteral("com.quillbox.mac.desktop"));
    platform::linuxos::XdgAutostart login(entry, program);
    ASSERT_TRUE(login.setEnabled(true).hasValue());

    QProcess launch;
    launch.start(gio, {QStringLiteral("launch"), entry});
    ASSERT_TRUE(launch.waitForFinished(10000));
    EXPECT_EQ(launch.exitCode(), 0) << launch.readAllStandardError().toStdString();
    // gio leaves the program running on its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return readMarker(marker).contains(QLatin1Char('|')); }, 10000));
    // The shell creates the marker empty before printf fills it, so the wait looks for the
    // separator and not for the file.
    EXPECT_EQ(readMarker(marker), program + QStringLiteral("|0"));
}

TEST(Autostart, TurningItOffKeepsTheEntryHidden)
{
    QTemporaryDir home;
    const QString entry = home.filePath(QStringLiteral("autostart/com.quillbox.mac.desktop"));
    platform::linuxos::XdgAutostart login(entry, QStringLiteral("/usr/bin/quillbox"));
    fakes::FakeDefaults defaults;
    prefs::Preferences prefs(defaults, login);
    ASSERT_TRUE(prefs.setAtLogin(true).hasValue());
    // Off is recorded as Hidden=true in a file that stays, so its presence alone doesn't mean on.
    // Exec is kept as well and still names the program.
    ASSERT_TRUE(prefs.setAtLogin(false).hasValue());
    EXPECT_FALSE(prefs.atLogin());
    ASSERT_TRUE(QFile::exists(entry));
    EXPECT_EQ(entryValue(entry, QStringLiteral("Hidden")), QStringLiteral("true"));
    EXPECT_EQ(execArguments(entry), QStringList{QStringLiteral("/usr/bin/quillbox")});

    // Off from the start writes the hidden entry too, masking a system-wide one of the same name.
    QFile::remove(entry);
    // There is no earlier entry to edit now, so the whole file has to be written anew.
    ASSERT_TRUE(login.setEnabled(false).hasValue());
    EXPECT_EQ(entryValue(entry, QStringLiteral("Hidden")), QStringLiteral("true"));
    EXPECT_FALSE(login.isEnabled());
}

TEST(Autostart, ReadsEntriesWrittenByOthers)
{
    QTemporaryDir home;
    const QString entry = home.filePath(QStringLiteral("com.quillbox.mac.desktop"));
    platform::linuxos::XdgAutostart login(entry, QStringLiteral("/usr/bin/quillbox"));
    // Spaces around = are accepted, and an entry without Hidden is on. Hidden under an action's
    // group doesn't count, and a file without the main group is off even when it says
    // Hidden=false.
    const std::pair<const char*, bool> cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=quillbox\n", true},
        {"# edited by hand\n[Desktop Entry]\nHidden = true\nExec=quillbox\n", false},
        {"[Desktop Entry]\nExec=quillbox\n[Desktop Action x]\nHidden=true\n", true},
        {"Hidden=false\n", false},
        {"", false},
    };
    for (const auto& [text, enabled] : cases) {
        QFile file(entry);
        // The file is used again for each case; truncating keeps the tail of a longer text out of
        // a shorter one.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        EXPECT_EQ(login.isEnabled(), enabled) << text;
    }
    QFile::remove(entry);
    EXPECT_FALSE(login.isEnabled());
}

TEST(Autostart, AFailedWriteIsReportedAndChangesNothing)
{
    QTemporaryDir home;
    // The autostart folder's place is taken by a file.
    QFile blocker(home.filePath(QStringLiteral("autostart")));
    // A plain file now has the folder's name, so the folder can't be created and no entry can be
    // written below it.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    platform::linuxos::XdgAutostart login(home.filePath(QStringLiteral("autostart/com.quillbox.mac.desktop")),
                                          QStringLiteral("/usr/bin/quillbox"));
    fakes::FakeDefaults defaults;
    prefs::Preferences prefs(defaults, login);
    const auto result = prefs.setAtLogin(true);
    ASSERT_FALSE(result.hasValue());
    EXPECT_FALSE(result.error().description().isEmpty());
    // After the failure the preference must still read as off, in line with the disk, and not echo
    // the value that was asked for.
    EXPECT_FALSE(prefs.atLogin());
}

TEST(Autostart, TheEntryLivesInTheUsersAutostartFolder)
{
    QTemporaryDir config;
    // A null result means that the variable was not set, an empty one that it was set to nothing.
    // The environment belongs to the whole process, so the difference matters when it is put back
    // for the other tests.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const QString path = platform::linuxos::XdgAutostart::standardPath();
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
    EXPECT_EQ(path, config.path() + QStringLiteral("/autostart/com.quillbox.mac.desktop"));
    EXPECT_EQ(platform::linuxos::XdgAutostart::currentProgram(), QCoreApplication::applicationFilePath());
}
