// The built program as a user runs it: a 2880x1800 screen with 50 client windows and a tray.
// - its resident memory once idle, 8 s after start (VmRSS, and RssAnon: most of a Qt program's resident
//   pages are its libraries, mapped from files and shared);
// - the growth of the anonymous part from the first front-window capture to the 200th in a row, each
//   measured as idle memory is after the start: once the program has rested after the capture (eight
//   seconds, longer than it keeps memory for the next capture), then settled. `after_200_anon_mb` and
//   `after_200_rss_mb` (on the second-to-last line) are what it holds then, after every phase before;
// - each paste of a 2880x1800 capture of the photo-like picture (below) as another program reads it
//   (xclip), timed alternately against the same bytes served by xclip itself as the owner of another
//   selection.
// - where a user waits, each the median of 15 runs timed from outside (LatencyProbe.h): a shortcut to
//   the window list focused, an area's release (the whole screen) to its file, the front-window shortcut
//   over an xterm to its file, an area released with Ctrl to the focused mark-up editor, and a start to
//   the tray icon docked and to the shortcuts taken; and the front-window shortcut to its file as a user
//   meets it after a rest, the program idle longer than it keeps memory for the next capture before each
//   of 5 runs (median), and the window list's shortcut to its focus and the whole-screen area's
//   release to its file after such rests (5 runs each).
// - the same two captures over a photo: the whole-screen area over a photo-like desktop (a window
//   of the screen's size holding the photo-like picture of SyntheticScreenshot.h), and the
//   front-window shortcut over a 1600x1000 window holding that picture (15 runs each).
// Prints `list_focus_ms=<n> area_file_ms=<n> front_file_ms=<n> markup_open_ms=<n> tray_ms=<n>
// hotkeys_ms=<n> idle_rss_mb=<n> idle_anon_mb=<n> growth_mb=<n> paste_ratio_vs_xclip=<median>
// small_area_file_ms=<n> front_after_rest_ms=<n> area_after_rest_ms=<n> list_after_rest_ms=<n>
// area_photo_file_ms=<n> front_photo_file_ms=<n>` last; small_area_file_ms is an area of 1200x800
// pixels, under a quarter of the screen, released to its file. The line before says which picture
// each capture's figures are of.
//
// With --only=list,area,smallarea,front,rest,markup,photo,paste,start (any of them) only those are measured, and
// the rest are printed as -1 (the memory figures always are measured: idle_rss_mb after start, growth_mb
// with paste).
//
// With --soak instead: 1,000 captures of a window through the repeat shortcut, every file checked to
// be a whole PNG of the window's size, and what the program holds after the first 10 and after the
// last. Prints `files_valid=<n>/1000 fd_growth=<n> thread_growth=<n> rss_growth_mb=<n>` last.

#include "ClientWindows.h"
#include "LatencyProbe.h"
#include "Stats.h"
#include "SyntheticScreenshot.h"
#include "support/BuildPaths.h"
#include "x11support/TestClient.h"
#include "x11support/XServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace {

// The program measured: the one built beside the bench, or another build named in QUILLBOX_BENCH_BINARY
// (to compare two builds on the same machine in turns).
QString binary()
{
    const QString named = qEnvironmentVariable("QUILLBOX_BENCH_BINARY");
    return named.isEmpty() ? testsupport::quillboxProgram() : named;
}

int fail(const char* why)
{
    std::fprintf(stderr, "bench_program: %s\n", why);
    return 1;
}

struct Memory {
    double rssMb = 0;
    double anonMb = 0;
};

std::optional<Memory> memoryOf(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    Memory m;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() < 2)
            continue;
        if (words[0] == "VmRSS:")
            m.rssMb = words[1].toDouble() / 1024;
        else if (words[0] == "RssAnon:")
            m.anonMb = words[1].toDouble() / 1024;
    }
    return m;
}

// Polls until `done` holds or the time is up, letting queued events run.
template <class Done>
bool waitFor(Done done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return true;
}

// The wait before idle memory is read, after the start or after a capture: longer than the program
// keeps memory for the next capture (five seconds).
constexpr int kIdleMs = 8000;

class Bench {
public:
    explicit Bench(const testsupport::XServer& server) : server_(server)
    {
        environment_.insert(QStringLiteral("DISPLAY"), server.display());
        environment_.insert(QStringLiteral("HOME"), home_.path());
        environment_.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("data")));
        environment_.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
        environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.filePath(QStringLiteral("runtime")));
        environment_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        environment_.remove(QStringLiteral("QT_QPA_PLATFORM"));
        QDir(home_.path()).mkpath(QStringLiteral("runtime"));
        // A user who has been through the walkthrough: its window, open for the whole run otherwise,
        // would take part in every figure (activation repaints it; it is in the idle memory).
        QDir(home_.path()).mkpath(QStringLiteral("config/com.quillbox.mac"));
        QFile defaults(home_.filePath(QStringLiteral("config/com.quillbox.mac/defaults.json")));
        if (defaults.open(QIODevice::WriteOnly))
            defaults.write(
                R"({"shownIntroduction": true, "usageExplained": true, "screenRecordingPromptHandled": true})");
        QFile::setPermissions(home_.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    ~Bench()
    {
        for (QProcess* p : {&owner_, &program_}) {
            p->terminate();
            if (!p->waitForFinished(5000))
                p->kill();
            p->waitForFinished();
        }
    }

    QString path(const QString& name) const { return home_.filePath(name); }

    bool startProgram()
    {
        program_.setProcessEnvironment(environment_);
        program_.setProcessChannelMode(QProcess::MergedChannels);
        program_.start(binary(), {});
        started_.start();
        const QString socket = path(QStringLiteral("runtime/com.quillbox.mac._%1.socket")).arg(server_.display().mid(1));
        return program_.waitForStarted()
               && waitFor([&] { return QFile::exists(socket) || program_.state() != QProcess::Running; }, 20000)
               && program_.state() == QProcess::Running;
    }

    // Memory once idle: eight seconds after the start (what loads late has loaded), then the same
    // anonymous size over a second.
    std::optional<Memory> idleMemory()
    {
        QThread::msleep(std::max<qint64>(0, kIdleMs - started_.elapsed()));
        return settledMemory();
    }

    // Memory once idle after a capture, measured the same way: the same wait after it, then settled.
    std::optional<Memory> restedMemory()
    {
        QThread::msleep(kIdleMs);
        return settledMemory();
    }

    // Memory once it stopped changing: the same anonymous size over a second.
    std::optional<Memory> settledMemory()
    {
        std::optional<Memory> last;
        int steady = 0;
        for (int sample = 0; sample < 100 && steady < 5; ++sample) {
            QThread::msleep(200);
            const std::optional<Memory> now = memoryOf(program_.processId());
            if (!now)
                return std::nullopt;
            steady = last && std::abs(now->anonMb - last->anonMb) < 0.05 ? steady + 1 : 0;
            last = now;
        }
        return last;
    }

    bool run(const QString& program, const QStringList& args, QByteArray* out = nullptr, int timeoutMs = 10000)
    {
        QProcess p;
        p.setProcessEnvironment(environment_);
        p.start(program, args);
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            return false;
        }
        if (out)
            *out = p.readAllStandardOutput();
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    // One front-window capture (or, with the repeat's keys, the last capture again), delivered: its
    // note shown. A press while the last capture is still being delivered is refused, as it is for a
    // user, who presses again. The files are removed unless asked to keep them.
    bool captureFront(const char* keys = "ctrl+super+s", bool keepFiles = false)
    {
        const int before = copiedNotes();
        for (int press = 0; press < 10; ++press) {
            if (!run(QStringLiteral("xdotool"), {QStringLiteral("key"), QLatin1String(keys)}))
                return false;
            if (waitFor([&] { return copiedNotes() > before; }, 3000)) {
                if (!keepFiles)
                    QDir(savedFolder()).removeRecursively();
                return true;
            }
        }
        return false;
    }
    QString savedFolder() const { return path(QStringLiteral("Pictures/Quillbox")); }
    int copiedNoteCount() { return copiedNotes(); }
    // The program's last words, for a failure.
    QByteArray lastOutput() { return (output_ += program_.readAll()).right(800); }

    // Descriptors and threads the program holds now, and its resident memory.
    struct Holdings {
        qsizetype descriptors = 0;
        qsizetype threads = 0;
        double rssMb = 0;
    };
    std::optional<Holdings> holdings()
    {
        const std::optional<Memory> memory = settledMemory();
        if (!memory)
            return std::nullopt;
        const auto count = [&](const char* what) {
            return QDir(QStringLiteral("/proc/%1/%2").arg(pid()).arg(QLatin1String(what)))
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                .size();
        };
        return Holdings{count("fd"), count("task"), memory->rssMb};
    }

    // Seconds for another program to read the clipboard's picture from `selection`, and the bytes.
    std::optional<double> paste(const char* selection, QByteArray* bytes)
    {
        QElapsedTimer timer;
        timer.start();
        if (!run(QStringLiteral("xclip"),
                 {QStringLiteral("-selection"), QLatin1String(selection), QStringLiteral("-t"),
                  QStringLiteral("image/png"), QStringLiteral("-o")},
                 bytes, 30000))
            return std::nullopt;
        return timer.nsecsElapsed() / 1e9;
    }

    // xclip owns the primary selection with these bytes until it ends.
    bool serveWithXclip(const QString& file)
    {
        owner_.setProcessEnvironment(environment_);
        owner_.start(QStringLiteral("xclip"),
                     {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("primary"),
                      QStringLiteral("-t"), QStringLiteral("image/png"), QStringLiteral("-i"), file});
        QByteArray served;
        return owner_.waitForStarted()
               && waitFor(
                   [&] {
                       return run(QStringLiteral("xclip"),
                                  {QStringLiteral("-selection"), QStringLiteral("primary"), QStringLiteral("-t"),
                                   QStringLiteral("TARGETS"), QStringLiteral("-o")},
                                  &served)
                              && served.contains("image/png");
                   },
                   10000);
    }

    // Ends the running copy and starts a new one; the moment it was started.
    std::optional<double> restart()
    {
        program_.terminate();
        if (!program_.waitForFinished(5000))
            program_.kill();
        program_.waitForFinished();
        output_.clear();
        const double at = bench::LatencyProbe::nowMs();
        program_.start(binary(), {});
        if (!program_.waitForStarted())
            return std::nullopt;
        return at;
    }

    // Waits for the note of one more delivered capture than `before`.
    bool waitCopied(int before)
    {
        return waitFor([&] { return copiedNotes() > before; }, 5000);
    }
    int copied() { return copiedNotes(); }

    qint64 pid() const { return program_.processId(); }
    bool running() const { return program_.state() == QProcess::Running; }

private:
    int copiedNotes()
    {
        output_ += program_.readAll();
        return int(output_.count("Note: Copied. Ready to paste"));
    }

    const testsupport::XServer& server_;
    QTemporaryDir home_;
    QProcessEnvironment environment_ = QProcessEnvironment::systemEnvironment();
    QProcess program_;
    QElapsedTimer started_;
    QProcess owner_;
    QByteArray output_;
};

} // namespace

// Saved files that are whole PNG pictures of the size, counted and then removed, once the saves
// of the captures delivered since the last count have landed (a file is saved after its note).
int takeValidFiles(const QString& folder, QSize size, int delivered)
{
    int valid = 0;
    QDir dir(folder);
    (void)waitFor([&] { return dir.entryList(QDir::Files).size() >= delivered; }, 10000);
    for (const QString& name : dir.entryList(QDir::Files)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            if (name.endsWith(QLatin1String(".png")) && bytes.endsWith(QByteArray("IEND\xae\x42\x60\x82", 8))
                && QImage::fromData(bytes, "png").size() == size)
                ++valid;
        }
        dir.remove(name);
    }
    return valid;
}

int soak(Bench& bench, const std::function<bool(const QString&, QRect)>& openInFront)
{
    const QRect frame(200, 150, 960, 600);
    if (!openInFront(QStringLiteral("Soak"), frame))
        return fail("the soaked window did not open");
    constexpr int captures = 1000;
    int valid = 0;
    // Taken from the window list: the repeat takes the same window again.
    bool picked = false;
    for (int attempt = 0; attempt < 5 && !picked; ++attempt) {
        const int before = bench.copiedNoteCount();
        picked = bench.run(QStringLiteral("xdotool"),
                           {QStringLiteral("key"), QStringLiteral("ctrl+alt+w"), QStringLiteral("sleep"),
                            QStringLiteral("1"), QStringLiteral("type"), QStringLiteral("--delay"),
                            QStringLiteral("40"), QStringLiteral("Soak")})
                 && bench.run(QStringLiteral("xdotool"), {QStringLiteral("sleep"), QStringLiteral("0.5"),
                                                          QStringLiteral("key"), QStringLiteral("Return")})
                 && waitFor([&] { return bench.copiedNoteCount() > before; }, 5000);
    }
    if (!picked)
        return fail(QByteArray("the first capture was not delivered:\n" + bench.lastOutput()).constData());
    for (int capture = 2; capture <= 10; ++capture)
        if (!bench.captureFront("ctrl+alt+r", true))
            return fail(QByteArray("a repeated capture was not delivered:\n" + bench.lastOutput()).constData());
    valid += takeValidFiles(bench.savedFolder(), frame.size(), 10);
    const auto before = bench.holdings();
    for (int capture = 11; capture <= captures; ++capture) {
        if (!bench.captureFront("ctrl+alt+r", true))
            return fail(QByteArray("a repeated capture was not delivered:\n" + bench.lastOutput()).constData());
        // Checked as they come, so that the folder never holds more than a hundred.
        if (capture % 100 == 0)
            valid += takeValidFiles(bench.savedFolder(), frame.size(), capture == 100 ? 90 : 100);
    }
    const auto after = bench.holdings();
    if (!before || !after || !bench.running())
        return fail("the program ended");
    std::printf(
        "captures=%d window=%dx%d fds=%lld threads=%lld rss_mb=%.1f after_10 fds=%lld threads=%lld rss_mb=%.1f\n",
        captures, frame.width(), frame.height(), static_cast<long long>(after->descriptors),
        static_cast<long long>(after->threads), after->rssMb, static_cast<long long>(before->descriptors),
        static_cast<long long>(before->threads), before->rssMb);
    std::printf("files_valid=%d/%d fd_growth=%lld thread_growth=%lld rss_growth_mb=%.1f\n", valid, captures,
                static_cast<long long>(after->descriptors - before->descriptors),
                static_cast<long long>(after->threads - before->threads), after->rssMb - before->rssMb);
    return valid == captures ? 0 : 1;
}

int main(int argc, char** argv)
{
    testsupport::XServer server;
    if (!server.start(bench::kWidth, bench::kHeight) || !server.startTray())
        return fail(qPrintable(server.error()));
    qputenv("DISPLAY", server.display().toLatin1());
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    QGuiApplication app(argc, argv);

    Bench bench(server);
    const QString screenshot = bench.path(QStringLiteral("screenshot.png"));
    if (!bench::makeScreenshot().save(screenshot))
        return fail("the screenshot picture could not be written");
    const QString photo = bench.path(QStringLiteral("photo.png"));
    if (!bench::makeDesktopScreenshot().save(photo))
        return fail("the photo-like picture could not be written");

    testsupport::TestClient client;
    if (!client.start(testsupport::testClientProgram(), server.display()))
        return fail("the test client did not start");
    if (bench::openDocumentWindows(client).empty())
        return fail("a client window did not open");

    if (!bench.startProgram())
        return fail("the program did not start");
    const std::optional<Memory> idle = bench.idleMemory();
    if (!idle)
        return fail("the program's memory could not be read");

    // Window captures in a row of a window the size of a laptop screen's picture.
    // A client window showing the picture (the window-like screenshot unless named), in front.
    const auto openInFront = [&](const QString& name, QRect frame, const QString& picture = {}) {
        const quint32 window = client.open(QStringLiteral("open %1 %2 %3 %4 %5 #808080 title=%1")
                                               .arg(name)
                                               .arg(frame.x())
                                               .arg(frame.y())
                                               .arg(frame.width())
                                               .arg(frame.height()));
        return window
               && client.command(QStringLiteral("picture ") + name + QLatin1Char(' ')
                                 + (picture.isEmpty() ? screenshot : picture))
                      == QStringLiteral("ok")
               && bench.run(QStringLiteral("xdotool"),
                            {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)});
    };
    if (QCoreApplication::arguments().contains(QStringLiteral("--soak")))
        return soak(bench, openInFront);

    // Measures asked for with --only=a,b,...; all without it.
    QStringList only;
    for (const QString& argument : QCoreApplication::arguments())
        if (argument.startsWith(QLatin1String("--only=")))
            only = argument.mid(7).split(QLatin1Char(','));
    const auto measures = [&](const char* what) { return only.isEmpty() || only.contains(QLatin1String(what)); };

    // Where a user waits, from outside.
    bench::LatencyProbe probe(server.display().toStdString());
    const QString folder = bench.path(QStringLiteral("Pictures/Quillbox"));
    if (!probe.ok() || !QDir().mkpath(folder) || !probe.watchFolder(folder.toStdString()))
        return fail("the probe could not watch the display or the save folder");
    QProcess xterm;
    xterm.start(QStringLiteral("xterm"),
                {QStringLiteral("-display"), server.display(), QStringLiteral("-geometry"),
                 QStringLiteral("100x30+300+200"), QStringLiteral("-title"), QStringLiteral("Terminal")});
    if (!xterm.waitForStarted())
        return fail("xterm did not start");
    const auto xtermInFront = [&] {
        QByteArray id;
        return waitFor(
                   [&] {
                       return bench.run(
                                  QStringLiteral("xdotool"),
                                  {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Terminal$")},
                                  &id)
                              && !id.trimmed().isEmpty();
                   },
                   10000)
               && bench.run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                                        QString::fromLatin1(id.trimmed().split('\n').first())});
    };
    if (!xtermInFront())
        return fail("xterm did not come to the front");
    constexpr int kRuns = 15;
    constexpr int kWait = 5000;
    const long pid = long(bench.pid());
    std::vector<double> listFocus, listAfterRest, frontFile, frontAfterRest, areaFile, smallAreaFile, areaAfterRest,
        markupOpen, tray, hotkeys, areaPhotoFile, frontPhotoFile;
    const auto settle = [] { QThread::msleep(150); };
    // kRuns runs of `measure`, each followed by a pause; false when one gave no figure.
    const auto inARow = [&](const auto& measure, std::vector<double>& into) {
        for (int run = 0; run < kRuns; ++run) {
            const std::optional<double> ms = measure();
            if (!ms)
                return false;
            into.push_back(*ms);
            settle();
        }
        return true;
    };
    // The window list's shortcut to its focus, and the list dismissed again.
    const auto listToFocus = [&]() -> std::optional<double> {
        const double pressed = probe.chord({XK_Control_L, XK_Alt_L}, XK_w);
        const std::optional<double> focused = probe.waitFocus(pid, kWait);
        if (!focused)
            return std::nullopt;
        probe.chord({}, XK_Escape);
        if (!probe.waitFocusAway(pid, kWait))
            return std::nullopt;
        return *focused - pressed;
    };
    if (measures("list") && !inARow(listToFocus, listFocus))
        return fail("the window list did not take the focus, or kept it");
    // The front-window shortcut to its file.
    const auto frontToFile = [&]() -> std::optional<double> {
        const int before = bench.copied();
        const double pressed = probe.chord({XK_Control_L, XK_Super_L}, XK_s);
        const std::optional<double> saved = probe.waitFile(kWait);
        if (!saved || !bench.waitCopied(before))
            return std::nullopt;
        return *saved - pressed;
    };
    if (measures("front") && !inARow(frontToFile, frontFile))
        return fail("the front window's picture was not saved");
    // Five runs of `measure`, each after a rest longer than the program keeps memory for the next
    // capture; false when one gave no figure.
    const auto afterRests = [&](const auto& measure, std::vector<double>& into) {
        for (int run = 0; run < 5 && measures("rest"); ++run) {
            QThread::msleep(kIdleMs - 1500);
            const std::optional<double> ms = measure();
            if (!ms)
                return false;
            into.push_back(*ms);
        }
        return true;
    };
    if (!afterRests(frontToFile, frontAfterRest))
        return fail("the front window's picture was not saved after a rest");
    if (!afterRests(listToFocus, listAfterRest))
        return fail("the window list did not take the focus after a rest");
    // The whole screen dragged from corner to corner (or `to`, a smaller area from the top left); with
    // Ctrl held at the release, into mark-up.
    const auto dragArea = [&](bool markup,
                              QPoint to = QPoint(bench::kWidth - 1, bench::kHeight - 1)) -> std::optional<double> {
        probe.chord({XK_Control_L, XK_Alt_L}, XK_a);
        if (!probe.waitMapped(pid, kWait))
            return std::nullopt;
        QThread::msleep(100);
        probe.moveTo(0, 0);
        probe.button(true);
        probe.moveTo(to.x() / 2, to.y() / 2);
        probe.moveTo(to.x(), to.y());
        QThread::msleep(50);
        if (markup)
            probe.key(XK_Control_L, true);
        const double released = probe.button(false);
        if (markup)
            probe.key(XK_Control_L, false);
        return released;
    };
    const auto areaToFile = [&]() -> std::optional<double> {
        const int before = bench.copied();
        const std::optional<double> released = dragArea(false);
        const std::optional<double> saved = released ? probe.waitFile(kWait) : std::nullopt;
        if (!saved || !bench.waitCopied(before))
            return std::nullopt;
        return *saved - *released;
    };
    if (measures("area") && !inARow(areaToFile, areaFile))
        return fail("the area's picture was not saved");
    // The same after rests: the hidden panels and the frame's memory have been given back.
    if (!afterRests(areaToFile, areaAfterRest))
        return fail("the area's picture was not saved after a rest");
    // An area under a quarter of the screen, whose pixels are copied out of the frozen frame.
    for (int run = 0; run < kRuns && measures("smallarea"); ++run) {
        const int before = bench.copied();
        const std::optional<double> released = dragArea(false, QPoint(1200, 800));
        const std::optional<double> saved = released ? probe.waitFile(kWait) : std::nullopt;
        if (!saved || !bench.waitCopied(before))
            return fail("the small area's picture was not saved");
        smallAreaFile.push_back(*saved - *released);
        settle();
    }
    for (int run = 0; run < kRuns && measures("markup"); ++run) {
        const std::optional<double> released = dragArea(true);
        const std::optional<double> open = released ? probe.waitFocus(pid, kWait) : std::nullopt;
        if (!open)
            return fail("the mark-up editor did not open");
        markupOpen.push_back(*open - *released);
        probe.chord({}, XK_Escape);
        if (!probe.waitFocusAway(pid, kWait))
            return fail("the mark-up editor did not close");
        settle();
    }
    // Over a photo: a window of it in front, then the whole screen of the photo-like desktop.
    const QRect photoWindow(300, 200, 1600, 1000);
    if (measures("photo")) {
        if (!openInFront(QStringLiteral("Photo"), photoWindow, photo))
            return fail("the photo window did not open");
        if (!inARow(frontToFile, frontPhotoFile))
            return fail("the photo window's picture was not saved");
        if (!openInFront(QStringLiteral("Desktop"), QRect(0, 0, bench::kWidth, bench::kHeight), photo))
            return fail("the photo-like desktop did not open");
        if (!inARow(areaToFile, areaPhotoFile))
            return fail("the photo-like desktop's area was not saved");
        if (client.command(QStringLiteral("close Photo")) != QStringLiteral("ok")
            || client.command(QStringLiteral("close Desktop")) != QStringLiteral("ok"))
            return fail("the photo windows did not close");
    }
    xterm.terminate();
    xterm.waitForFinished();

    std::optional<Memory> afterFirst = Memory{}, afterLast = Memory{};
    std::vector<double> ratios, oursSeconds, theirsSeconds;
    QByteArray ours(24, '\0');
    if (measures("paste")) {
        if (!openInFront(QStringLiteral("Work"), QRect(200, 150, 1440, 900)))
            return fail("the working window did not open");
        if (!bench.captureFront())
            return fail("the first capture was not delivered");
        afterFirst = bench.restedMemory();
        for (int capture = 2; capture <= 200; ++capture)
            if (!bench.captureFront())
                return fail("a capture in the row was not delivered");
        afterLast = bench.restedMemory();
        if (!afterFirst || !afterLast)
            return fail("the program's memory could not be read");

        // A whole-screen picture of a photo on the clipboard (its PNG some 4.6 MB), read the way
        // another program pastes it.
        if (!openInFront(QStringLiteral("Screen"), QRect(0, 0, bench::kWidth, bench::kHeight), photo))
            return fail("the whole-screen window did not open");
        if (!bench.captureFront())
            return fail("the whole-screen capture was not delivered");
        if (!bench.paste("clipboard", &ours) || ours.size() < 24)
            return fail("the clipboard gave no picture");
    }
    const QByteArray header = ours.mid(16, 8);
    const auto be32 = [&](int at) {
        return (quint32(uchar(header[at])) << 24) | (quint32(uchar(header[at + 1])) << 16)
               | (quint32(uchar(header[at + 2])) << 8) | quint32(uchar(header[at + 3]));
    };
    if (measures("paste")) {
        const QString copy = bench.path(QStringLiteral("pasted.png"));
        QFile file(copy);
        if (!file.open(QIODevice::WriteOnly) || file.write(ours) != ours.size())
            return fail("the pasted picture could not be written");
        file.close();
        if (!bench.serveWithXclip(copy))
            return fail("xclip did not take the primary selection");

        const int pairs = 41;
        for (int pair = 0; pair < pairs; ++pair) {
            QByteArray a, b;
            std::optional<double> fromUs, fromXclip;
            // Alternate which goes first, so neither always finds the caches warm.
            if (pair % 2 == 0) {
                fromUs = bench.paste("clipboard", &a);
                fromXclip = bench.paste("primary", &b);
            } else {
                fromXclip = bench.paste("primary", &b);
                fromUs = bench.paste("clipboard", &a);
            }
            if (!fromUs || !fromXclip || a != ours || b != ours)
                return fail("a paste did not give the picture's bytes");
            ratios.push_back(*fromUs / *fromXclip);
            oursSeconds.push_back(*fromUs);
            theirsSeconds.push_back(*fromXclip);
        }
    }
    if (!bench.running())
        return fail("the program ended");

    // Starts: to the tray icon docked, and to the shortcuts taken.
    for (int run = 0; run < kRuns && measures("start"); ++run) {
        const std::optional<double> started = bench.restart();
        const std::optional<double> docked = started ? probe.waitDocked(long(bench.pid()), 10000) : std::nullopt;
        if (!docked)
            return fail("the tray icon did not dock");
        const std::optional<double> taken = probe.waitKeyTaken(XK_w, 10000);
        if (!taken)
            return fail("the shortcuts were not taken");
        tray.push_back(*docked - *started);
        hotkeys.push_back(*taken - *started);
        QThread::msleep(300);
    }

    std::printf("screen=%dx%d windows=50 captures=200 picture=%ux%u png_bytes=%lld paste_ms=%.1f xclip_ms=%.1f "
                "after_first_anon_mb=%.1f after_200_anon_mb=%.1f after_200_rss_mb=%.1f\n",
                bench::kWidth, bench::kHeight, be32(0), be32(4), static_cast<long long>(ours.size()),
                bench::median(oursSeconds) * 1000, bench::median(theirsSeconds) * 1000, afterFirst->anonMb,
                afterLast->anonMb, afterLast->rssMb);
    std::printf("pictures: area_file_ms, area_after_rest_ms, small_area_file_ms and markup_open_ms over the "
                "window-like desktop (50 document windows and an xterm); front_file_ms and front_after_rest_ms "
                "the xterm; area_photo_file_ms the photo-like desktop; front_photo_file_ms a %dx%d window of "
                "it; the paste a whole-screen window of the photo-like picture\n",
                photoWindow.width(), photoWindow.height());
    std::printf(
        "list_focus_ms=%.1f area_file_ms=%.1f front_file_ms=%.1f markup_open_ms=%.1f tray_ms=%.1f hotkeys_ms=%.1f "
        "idle_rss_mb=%.1f idle_anon_mb=%.1f growth_mb=%.1f paste_ratio_vs_xclip=%.2f small_area_file_ms=%.1f "
        "front_after_rest_ms=%.1f area_after_rest_ms=%.1f list_after_rest_ms=%.1f area_photo_file_ms=%.1f "
        "front_photo_file_ms=%.1f\n",
        bench::median(listFocus), bench::median(areaFile), bench::median(frontFile), bench::median(markupOpen),
        bench::median(tray), bench::median(hotkeys), idle->rssMb, idle->anonMb, afterLast->anonMb - afterFirst->anonMb,
        bench::median(ratios), bench::median(smallAreaFile), bench::median(frontAfterRest),
        bench::median(areaAfterRest), bench::median(listAfterRest), bench::median(areaPhotoFile),
        bench::median(frontPhotoFile));
    return 0;
}
