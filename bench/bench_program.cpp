// The built program as a user runs it: a 2880x1800 screen with 50 client windows and a tray.
// - its resident memory once idle after start (VmRSS, and RssAnon: most of a Qt program's resident
//   pages are its libraries, mapped from files and shared);
// - the growth of the anonymous part from the first front-window capture to the 200th in a row;
// - each paste of a 2880x1800 capture as another program reads it (xclip), timed alternately against
//   the same bytes served by xclip itself as the owner of another selection.
// Prints `idle_rss_mb=<n> idle_anon_mb=<n> growth_mb=<n> paste_ratio_vs_xclip=<median>` last.

#include "ClientWindows.h"
#include "SyntheticScreenshot.h"
#include "support/TestClient.h"
#include "support/XServer.h"

#include <QGuiApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

int fail(const char* why)
{
    std::fprintf(stderr, "bench_program: %s\n", why);
    return 1;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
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
        QFile::setPermissions(home_.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                              | QFileDevice::ExeOwner);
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
        program_.start(QStringLiteral(QUILLBOX_BINARY), {});
        const QString socket = path(QStringLiteral("runtime/com.quillbox.mac._%1.socket")).arg(server_.display().mid(1));
        return program_.waitForStarted()
               && waitFor([&] { return QFile::exists(socket) || program_.state() != QProcess::Running; }, 20000)
               && program_.state() == QProcess::Running;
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

    // One front-window capture, delivered: its note shown. A press while the last capture is still
    // being delivered is refused, as it is for a user, who presses again.
    bool captureFront()
    {
        const int before = copiedNotes();
        for (int press = 0; press < 10; ++press) {
            if (!run(QStringLiteral("xdotool"), {"key", "ctrl+super+s"}))
                return false;
            if (waitFor([&] { return copiedNotes() > before; }, 3000)) {
                QDir(path(QStringLiteral("Pictures/Quillbox"))).removeRecursively();
                return true;
            }
        }
        return false;
    }

    // Seconds for another program to read the clipboard's picture from `selection`, and the bytes.
    std::optional<double> paste(const char* selection, QByteArray* bytes)
    {
        QElapsedTimer timer;
        timer.start();
        if (!run(QStringLiteral("xclip"), {"-selection", selection, "-t", "image/png", "-o"}, bytes, 30000))
            return std::nullopt;
        return timer.nsecsElapsed() / 1e9;
    }

    // xclip owns the primary selection with these bytes until it ends.
    bool serveWithXclip(const QString& file)
    {
        owner_.setProcessEnvironment(environment_);
        owner_.start(QStringLiteral("xclip"), {"-quiet", "-selection", "primary", "-t", "image/png", "-i", file});
        QByteArray served;
        return owner_.waitForStarted() && waitFor([&] { return run(QStringLiteral("xclip"), {"-selection", "primary", "-t", "TARGETS", "-o"}, &served) && served.contains("image/png"); }, 10000);
    }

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
    QProcess owner_;
    QByteArray output_;
};

} // namespace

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

    testsupport::TestClient client;
    if (!client.start(QStringLiteral(QUILLBOX_TEST_CLIENT), server.display()))
        return fail("the test client did not start");
    if (bench::openDocumentWindows(client).empty())
        return fail("a client window did not open");

    if (!bench.startProgram())
        return fail("the program did not start");
    const std::optional<Memory> idle = bench.settledMemory();
    if (!idle)
        return fail("the program's memory could not be read");

    // Window captures in a row of a window the size of a laptop screen's picture.
    // A client window showing the screenshot, in front.
    const auto openInFront = [&](const QString& name, QRect frame) {
        const quint32 window = client.open(QStringLiteral("open %1 %2 %3 %4 %5 #808080 title=%1")
                                               .arg(name).arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()));
        return window && client.command(QStringLiteral("picture ") + name + QLatin1Char(' ') + screenshot) == QStringLiteral("ok")
               && bench.run(QStringLiteral("xdotool"), {"windowactivate", "--sync", QString::number(window)});
    };
    if (!openInFront(QStringLiteral("Work"), QRect(200, 150, 1440, 900)))
        return fail("the working window did not open");
    if (!bench.captureFront())
        return fail("the first capture was not delivered");
    const std::optional<Memory> afterFirst = bench.settledMemory();
    for (int capture = 2; capture <= 200; ++capture)
        if (!bench.captureFront())
            return fail("a capture in the row was not delivered");
    const std::optional<Memory> afterLast = bench.settledMemory();
    if (!afterFirst || !afterLast)
        return fail("the program's memory could not be read");

    // A whole-screen picture on the clipboard, read the way another program pastes it.
    if (!openInFront(QStringLiteral("Screen"), QRect(0, 0, bench::kWidth, bench::kHeight)))
        return fail("the whole-screen window did not open");
    if (!bench.captureFront())
        return fail("the whole-screen capture was not delivered");
    QByteArray ours;
    if (!bench.paste("clipboard", &ours) || ours.size() < 24)
        return fail("the clipboard gave no picture");
    const QByteArray header = ours.mid(16, 8);
    const auto be32 = [&](int at) {
        return (quint32(uchar(header[at])) << 24) | (quint32(uchar(header[at + 1])) << 16)
               | (quint32(uchar(header[at + 2])) << 8) | quint32(uchar(header[at + 3]));
    };
    const QString copy = bench.path(QStringLiteral("pasted.png"));
    QFile file(copy);
    if (!file.open(QIODevice::WriteOnly) || file.write(ours) != ours.size())
        return fail("the pasted picture could not be written");
    file.close();
    if (!bench.serveWithXclip(copy))
        return fail("xclip did not take the primary selection");

    const int pairs = 41;
    std::vector<double> ratios, oursSeconds, theirsSeconds;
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
    if (!bench.running())
        return fail("the program ended");

    std::printf("screen=%dx%d windows=50 captures=200 picture=%ux%u png_bytes=%lld paste_ms=%.1f xclip_ms=%.1f "
                "after_first_anon_mb=%.1f after_200_anon_mb=%.1f after_200_rss_mb=%.1f\n",
                bench::kWidth, bench::kHeight, be32(0), be32(4), static_cast<long long>(ours.size()),
                median(oursSeconds) * 1000, median(theirsSeconds) * 1000, afterFirst->anonMb, afterLast->anonMb,
                afterLast->rssMb);
    std::printf("idle_rss_mb=%.1f idle_anon_mb=%.1f growth_mb=%.1f paste_ratio_vs_xclip=%.2f\n", idle->rssMb,
                idle->anonMb, afterLast->anonMb - afterFirst->anonMb, median(ratios));
    return 0;
}
