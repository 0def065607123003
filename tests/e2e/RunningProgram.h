#pragma once

#include "support/BuildPaths.h"
#include "x11support/SharedXServer.h"
#include "x11support/TestClient.h"
#include "x11support/WindowSearch.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QProcess>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace testsupport {

// The program as a user starts it, on a real X server with a tray, in a home of its own.
class RunningProgram : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(testsupport::sharedXServer, nullptr);
        testsupport::sharedXServer->startTray();
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("runtime")));
        chmod(QFile::encodeName(runtime()).constData(), 0700);
        environment.insert(QStringLiteral("DISPLAY"), testsupport::sharedXServer->display());
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        // The capture trace's marks in the output tell the tests when a step has happened.
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("com.quillbox.mac.Capture.debug=true"));
        beforeStart();
        launch();
    }
    // Starts the first copy (again, once the last one has ended) and waits until it listens.
    void launch(const QStringList& args = {})
    {
        output.clear();
        log_.clear();
        first.setProcessEnvironment(environment);
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.start(testsupport::quillboxProgram(), args);
        ASSERT_TRUE(first.waitForStarted());
        // Ready once later starts can reach it.
        const QString socket =
            runtime()
            + QStringLiteral("/com.quillbox.mac._%1.socket").arg(environment.value(QStringLiteral("DISPLAY")).mid(1));
        const bool listening = QTest::qWaitFor(
            [&] { return QFile::exists(socket) || first.state() != QProcess::Running; }, 15000);
        if (!listening || first.state() != QProcess::Running)
            readOutput();
        ASSERT_TRUE(listening && first.state() == QProcess::Running) << notListening(first, socket, log_);
    }
    // Why a copy is not listening at `socket`: how it ended, or where each of its threads waits while
    // it still runs; then everything it printed (`printed` so far, and what it has printed since).
    static std::string notListening(QProcess& copy, const QString& socket, const QByteArray& printed = {})
    {
        QByteArray why;
        if (copy.state() == QProcess::Running) {
            why = "still running, and no socket at " + QFile::encodeName(socket) + " after 15 s; its threads:\n";
            QProcess gdb;
            gdb.setProcessChannelMode(QProcess::MergedChannels);
            gdb.start(QStringLiteral("gdb"),
                      {QStringLiteral("-p"), QString::number(copy.processId()), QStringLiteral("-batch"),
                       QStringLiteral("-nx"), QStringLiteral("-ex"), QStringLiteral("thread apply all bt")});
            if (!gdb.waitForStarted())
                why += "(gdb is not there to show them)\n";
            else if (gdb.waitForFinished(60000))
                why += gdb.readAll();
            else
                why += "(gdb did not finish)\n";
        } else {
            why = copy.exitStatus() == QProcess::CrashExit ? "ended by signal " : "exited with status ";
            why += QByteArray::number(copy.exitCode()) + " before its socket was there\n";
        }
        why += "its output:\n" + printed + copy.readAll();
        return why.toStdString();
    }
    void TearDown() override
    {
        first.terminate();
        if (!first.waitForFinished(5000))
            first.kill();
        first.waitForFinished();
    }

    // Runs once the home and environment exist, before the program starts.
    virtual void beforeStart() {}

    QString runtime() const { return home.filePath(QStringLiteral("runtime")); }

    // xdotool on our display; whether it ran and succeeded. What it said, and how it ended, is kept
    // in `xdotoolSaid` for a failure's message.
    bool xdotool(const QStringList& args)
    {
        QProcess run;
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QStringLiteral("xdotool"), args);
        const bool finished = run.waitForFinished(10000);
        const QByteArray end = finished ? QByteArray("ended with status ") + QByteArray::number(run.exitCode())
                                        : QByteArray("ran for 10 s");
        xdotoolSaid = QByteArray("xdotool ") + args.join(QLatin1Char(' ')).toLocal8Bit() + ' ' + end + ": "
                      + run.readAll();
        return finished && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
    }
    QByteArray xdotoolSaid;
    // Output of an xdotool run, empty when it fails.
    QByteArray xdotoolOutput(const QStringList& args)
    {
        QProcess run;
        run.setProcessEnvironment(environment);
        run.start(QStringLiteral("xdotool"), args);
        run.waitForFinished(5000);
        return run.readAllStandardOutput();
    }
    // Ids of the windows on the program's display whose name (or class) matches, in decimal; viewable
    // ones alone by default.
    QList<QByteArray> windowsMatching(const QString& pattern, bool viewableOnly = true,
                                      WindowMatch by = WindowMatch::title) const
    {
        QList<QByteArray> ids;
        for (const quint32 id : findWindows(environment.value(QStringLiteral("DISPLAY")), pattern, viewableOnly, by))
            ids.append(QByteArray::number(id));
        return ids;
    }
    bool windowNamed(const QString& pattern, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return !windowsMatching(pattern, false).isEmpty(); }, timeoutMs);
    }
    // Activates the first visible window whose name matches, then runs `then` (more xdotool commands)
    // on it. A window is found by name before it is mapped, when the window manager refuses to
    // activate it: this waits until it can be had.
    bool activateWindowNamed(const QString& pattern, const QStringList& then = {}, int timeoutMs = 10000)
    {
        return QTest::qWaitFor(
            [&] {
                const QByteArray id = windowsMatching(pattern).value(0);
                return !id.isEmpty()
                       && xdotool(QStringList{QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                              QString::fromLatin1(id)}
                                  + then);
            },
            timeoutMs);
    }

    // A later start, from the home folder; its exit code and what it printed.
    std::pair<int, QByteArray> startAgain(const QStringList& args)
    {
        QProcess second;
        second.setProcessEnvironment(environment);
        second.setWorkingDirectory(home.path());
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(testsupport::quillboxProgram(), args);
        if (!second.waitForFinished(10000)) {
            second.kill();
            second.waitForFinished();
            return {-1, second.readAll()};
        }
        return {second.exitCode(), second.readAll()};
    }

    // Everything the first copy printed, once `text` is among it (or all of it so far, after 10 s).
    QByteArray firstOutputWith(const QByteArray& text)
    {
        (void)QTest::qWaitFor(
            [&] {
                readOutput();
                return output.contains(text);
            },
            10000);
        return output;
    }
    // Takes in what the first copy printed since the last call: into `output`, which a test may
    // clear, and into the copy's whole log.
    void readOutput()
    {
        const QByteArray more = first.readAll();
        output += more;
        log_ += more;
    }
    // How often the copy's capture trace has marked `mark` since it started.
    qsizetype traced(const QByteArray& mark)
    {
        readOutput();
        return log_.count(mark);
    }
    static constexpr const char* catalogueRead = "end Source catalogue";
    // True once the window list has the keyboard and has read the windows it lists since `reads`
    // (traced(catalogueRead) before it was asked for), so that what is typed next filters the whole
    // list and a Return takes the match.
    bool windowListReady(qsizetype reads, int timeoutMs = 10000)
    {
        return QTest::qWaitFor(
            [&] {
                return traced(catalogueRead) > reads
                       && visibleWindows(QStringLiteral("^Capture Window$")).contains(activeWindow());
            },
            timeoutMs);
    }
    // How long after a capture the program may still paste it back.
    static constexpr int pasteDeadlineMs = 1500;
    static constexpr const char* saveEnded = "end Save file";
    // True once n deliveries have ended since the copy started, the file written or not: the program
    // then takes the next command instead of refusing it as one that comes while it is busy.
    bool deliveriesEnded(qsizetype n, int timeoutMs = 15000)
    {
        return QTest::qWaitFor([&] { return traced(saveEnded) >= n; }, timeoutMs);
    }
    // Ctrl+Alt+W, the list ready, `query` typed.
    bool openWindowListAndType(const QString& query)
    {
        const qsizetype reads = traced(catalogueRead);
        return xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+w")}) && windowListReady(reads)
               && xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), query});
    }
    // The markup window is up and has the keyboard: placed, and takes what is typed and clicked.
    bool editorReady(int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return visibleWindows(QStringLiteral("^Mark Up$")).contains(activeWindow()); },
                               timeoutMs);
    }

    // Settings the program finds at its start; call before SetUp() starts it.
    void storeDefaults(const QJsonObject& values)
    {
        const QString dir = home.filePath(QStringLiteral("config/com.quillbox.mac"));
        ASSERT_TRUE(QDir().mkpath(dir));
        QFile file(dir + QStringLiteral("/defaults.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(values).toJson());
    }
    // Settings of a home whose first launch is behind it: the setup guide (a window of 960 x 600
    // that takes the focus at launch) and the usage note stay closed, for tests of other things.
    static QJsonObject pastFirstLaunch()
    {
        return {{QStringLiteral("shownIntroduction"), true}, {QStringLiteral("usageExplained"), true}};
    }
    QJsonObject storedDefaults() const
    {
        QFile file(home.filePath(QStringLiteral("config/com.quillbox.mac/defaults.json")));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }

    // Standard output of a program run on our display, empty when it fails.
    QByteArray outputOf(const QString& program, const QStringList& args, int timeoutMs = 10000)
    {
        QProcess run;
        run.setProcessEnvironment(environment);
        run.start(program, args);
        if (!run.waitForFinished(timeoutMs)) {
            run.kill();
            run.waitForFinished();
            return {};
        }
        return run.exitCode() == 0 ? run.readAllStandardOutput() : QByteArray();
    }
    // Ids of the visible windows whose name matches.
    QList<QByteArray> visibleWindows(const QString& namePattern) const { return windowsMatching(namePattern); }
    // The top-left corner of a window's client area on the screen.
    QPoint windowPosition(const QByteArray& id)
    {
        const QByteArray geometry = outputOf(QStringLiteral("xdotool"),
                                             {QStringLiteral("getwindowgeometry"), QString::fromLatin1(id)});
        const qsizetype at = geometry.indexOf("Position: ");
        if (at < 0)
            return {-1, -1};
        const QList<QByteArray> xy = geometry.mid(at + 10, geometry.indexOf(' ', at + 10) - at - 10).split(',');
        return xy.size() == 2 ? QPoint(xy[0].toInt(), xy[1].toInt()) : QPoint(-1, -1);
    }
    QSize windowSize(const QByteArray& id)
    {
        const QByteArray geometry = outputOf(QStringLiteral("xdotool"),
                                             {QStringLiteral("getwindowgeometry"), QString::fromLatin1(id)});
        const qsizetype at = geometry.indexOf("Geometry: ");
        if (at < 0)
            return {};
        const QList<QByteArray> wh = geometry.mid(at + 10).trimmed().split('x');
        return wh.size() == 2 ? QSize(wh[0].toInt(), wh[1].toInt()) : QSize();
    }
    // A click as a hand makes it: the pointer comes to rest first.
    bool clickAt(QPoint at, int button = 1)
    {
        return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                        QStringLiteral("sleep"), QStringLiteral("0.3"), QStringLiteral("click"),
                        QString::number(button)});
    }
    // A 320 x 200 window of the test client, filled with 0x3366cc, brought to the front and taken with
    // the front-window shortcut. Its id; 0 when a step fails.
    quint32 captureFrontClientWindow(testsupport::TestClient& client)
    {
        if (!client.start(testsupport::testClientProgram(), testsupport::sharedXServer->display()))
            return 0;
        const quint32 window = client.open(QStringLiteral("open front 300 200 320 200 #3366cc title=Front"));
        if (!window || !xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)})
            || !xdotool({QStringLiteral("key"), QStringLiteral("ctrl+super+s")}))
            return 0;
        return window;
    }
    // The window xdotool reports as active, in decimal.
    QByteArray activeWindow()
    {
        return outputOf(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed();
    }

    // Ids of our own visible windows.
    QList<QByteArray> ownWindows() const
    {
        return windowsMatching(QStringLiteral("quillbox"), true, WindowMatch::className);
    }
    // Opens the tray icon's menu and clicks the row at `row` (a point in the menu that opens under the
    // icon at the screen's top-right corner) once the menu is up.
    bool chooseFromTrayMenu(QPoint row) { return openTrayMenu() && clickAt(row); }
    // Opens the tray icon's menu; true once it is up.
    bool openTrayMenu()
    {
        const qsizetype before = ownWindows().size();
        QByteArray icon;
        return QTest::qWaitFor(
                   [&] { return !(icon = windowsMatching(QStringLiteral("^Quillbox$")).value(0)).isEmpty(); }, 10000)
               && xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::fromLatin1(icon),
                           QStringLiteral("4"), QStringLiteral("4"), QStringLiteral("click"), QStringLiteral("3")})
               && QTest::qWaitFor([&] { return ownWindows().size() > before; }, 5000);
    }

    QByteArray clipboardPng()
    {
        return outputOf(QStringLiteral("xclip"),
                        {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                         QStringLiteral("image/png"), QStringLiteral("-o")});
    }
    // What the screen shows of a window, as X gives it to any client.
    QImage screenOfWindow(quint32 window)
    {
        return QImage::fromData(outputOf(QStringLiteral("import"),
                                         {QStringLiteral("-window"), QString::number(window), QStringLiteral("png:-")}))
            .convertToFormat(QImage::Format_RGB32);
    }

    // The words tesseract reads in a picture of the screen, taken at three times its size, on one line.
    static QString textIn(const QImage& picture) { return readText(picture).simplified(); }
    // The same, line by line as tesseract finds the lines, each with its spaces simplified.
    static QStringList textLinesIn(const QImage& picture)
    {
        QStringList lines;
        for (const QString& line : readText(picture).split(QLatin1Char('\n')))
            if (const QString simple = line.simplified(); !simple.isEmpty())
                lines.append(simple);
        return lines;
    }
    // What tesseract reads, as it gives it.
    static QString readText(const QImage& picture)
    {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.scaled(picture.size() * 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(&buffer, "PNG");
        QProcess reader;
        // OpenMP's threads make tesseract many times slower on a busy machine.
        QProcessEnvironment single = QProcessEnvironment::systemEnvironment();
        single.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
        reader.setProcessEnvironment(single);
        reader.start(QStringLiteral("tesseract"),
                     {QStringLiteral("stdin"), QStringLiteral("stdout"), QStringLiteral("--psm"), QStringLiteral("6")});
        reader.write(png);
        reader.closeWriteChannel();
        if (!reader.waitForFinished(60000)) {
            reader.kill();
            reader.waitForFinished();
            return {};
        }
        return QString::fromUtf8(reader.readAllStandardOutput());
    }

    // Waits until `look` shows the same picture twice in a row: what it looks at has been drawn and
    // no longer changes.
    static bool steady(const std::function<QImage()>& look, int timeoutMs = 10000)
    {
        QImage last;
        return QTest::qWaitFor(
            [&] {
                const QImage now = look();
                const bool same = !last.isNull() && now == last;
                last = now;
                return same;
            },
            timeoutMs);
    }

    // Empty when both pictures have the same size and pixels; else where they first differ.
    static std::string pixelDifference(const QImage& a, const QImage& b)
    {
        if (a.size() != b.size())
            return "sizes " + std::to_string(a.width()) + "x" + std::to_string(a.height()) + " and "
                   + std::to_string(b.width()) + "x" + std::to_string(b.height());
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y))
                    return "pixel " + std::to_string(x) + "," + std::to_string(y) + ": "
                           + QColor(a.pixel(x, y)).name().toStdString() + " and "
                           + QColor(b.pixel(x, y)).name().toStdString();
        return {};
    }

    // The PNG pictures in the capture folder, sorted.
    QStringList savedFiles() const
    {
        QStringList files;
        QDirIterator it(home.filePath(QStringLiteral("Pictures/Quillbox")), {QStringLiteral("*.png")}, QDir::Files);
        while (it.hasNext())
            files.append(it.next());
        files.sort();
        return files;
    }

    // A picture in the capture folder that is not among `earlier`; empty while there is none.
    QString savedSince(const QStringList& earlier) const
    {
        for (const QString& file : savedFiles())
            if (!earlier.contains(file))
                return file;
        return {};
    }

    // The names in a folder, hidden ones too, sorted.
    static QStringList entriesOf(const QString& folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    // Waits until the first copy has said it showed the note with this title; its whole line.
    QByteArray noteShown(const QByteArray& title, int timeoutMs = 15000)
    {
        const QByteArray mark = "Note: " + title + " ";
        QByteArray line;
        const bool shown = QTest::qWaitFor(
            [&] {
                readOutput();
                const qsizetype at = output.lastIndexOf(mark);
                if (at < 0)
                    return false;
                line = output.mid(at, output.indexOf('\n', at) - at);
                return true;
            },
            timeoutMs);
        return shown ? line : QByteArray();
    }

    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess first;
    QByteArray output;

private:
    QByteArray log_;
};

} // namespace testsupport
