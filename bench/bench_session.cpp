// Commits a 2880x1800 window capture of screenshot-like content through the real engine, encoder, clipboard and files
// under a private X server and prints, as its last line, the medians from Return to the clipboard write and from Return
// to the saved file.

#include "Stats.h"
#include "SyntheticScreenshot.h"
#include "support/BuildPaths.h"
#include "x11support/CaptureStack.h"
#include "x11support/TestClient.h"
#include "x11support/XServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Returns 1 so that main can print the reason and exit with a failing status in a single return
// statement.
int fail(const char* why)
{
    std::fprintf(stderr, "bench_session: %s\n", why);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Declared first so that it is destroyed last, after the application, client and capture stack
    // that use its display.
    testsupport::XServer x;
    if (!x.start(2880, 1800))
        return fail(qPrintable(x.error()));
    // Qt reads these while QApplication is constructed, so they must be set before it. The bus
    // address keeps the run off the user's session bus.
    qputenv("DISPLAY", x.display().toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    QApplication app(argc, argv);

    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("Shots"));
    QDir().mkpath(folder);

    testsupport::TestClient client;
    if (!client.start(testsupport::testClientProgram(), x.display()))
        return fail("the test client did not start");
    const quint32 window = client.open(QStringLiteral("open big 0 0 2880 1800 #3b6ea5 title=Big window"));
    if (!window)
        return fail("the window did not open");
    // Real screen content: a solid window would make encoding look far cheaper than it is.
    const QString picturePath = home.filePath(QStringLiteral("screen.png"));
    if (!bench::makeScreenshot().save(picturePath)
        || client.command(QStringLiteral("picture big ") + picturePath) != QStringLiteral("ok"))
        return fail("the window's picture was not painted");

    testsupport::CaptureStack stack(home.filePath(QStringLiteral("defaults.json")));
    capture::CaptureSession& session = stack.session;
    // Sends each capture as a PNG into the temporary folder, which QTemporaryDir deletes with its
    // contents when main returns.
    stack.delivery.options = [&] { return std::pair{capture::CaptureFormat::png, capture::CaptureFolder{folder}}; };

    QElapsedTimer clock;
    clock.start();
    qint64 copiedAt = 0, publishedAt = 0;
    bool failed = false;
    // Stamps each outcome on the shared clock. Any outcome other than a copy or a publish sets
    // failed, which ends the wait below early.
    stack.delivery.onDelivered = [&](const capture::CaptureDelivery::Report& d) {
        if (std::holds_alternative<capture::CaptureDelivery::Report::Copied>(d.outcome))
            copiedAt = clock.nsecsElapsed();
        else if (std::holds_alternative<capture::CaptureDelivery::Report::Published>(d.outcome))
            publishedAt = clock.nsecsElapsed();
        else
            failed = true;
    };

    const int runs = 15;
    std::vector<double> copied, published;
    // Makes 17 passes: 0 and 1 are discarded, and 2 to 16 give the 15 samples.
    for (int run = 0; run < runs + 2; ++run) {
        session.open([] {});
        // Waits for both conditions because the next step dereferences the optional window source.
        if (!stack.spinUntil([&] { return !session.loading() && stack.windowSource(window).has_value(); }))
            return fail("the window was not listed");
        session.select(*stack.windowSource(window));
        using Frame = capture::CaptureSession::Preview::Frame;
        if (!stack.spinUntil([&] { return session.preview().is<Frame>(); }))
            return fail("no preview");
        // Guards the comparison between runs: a scaled or cropped picture would time a different
        // number of pixels.
        const QSize size = std::get<Frame>(session.preview().state).frame.image.size();
        if (size != QSize(2880, 1800)) {
            std::fprintf(stderr, "bench_session: the picture is %dx%d\n", size.width(), size.height());
            return 1;
        }
        // Zero means "not yet", so without this reset the previous run's stamp would end the wait
        // at once. The clock is read only after the preview is ready, which leaves listing and
        // preview time out of the result.
        copiedAt = publishedAt = 0;
        const qint64 start = clock.nsecsElapsed();
        session.accept(false);
        if (!stack.spinUntil([&] { return publishedAt != 0 || failed; }) || failed)
            return fail("the capture was not delivered");
        if (run >= 2) { // the first runs warm the pools and caches
            // Nanoseconds to milliseconds: a difference of 42,500,000 becomes 42.5.
            copied.push_back((copiedAt - start) / 1e6);
            published.push_back((publishedAt - start) / 1e6);
        }
        // Empties the folder outside the timed span, so every run saves into the same starting
        // state.
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            QFile::remove(QDir(folder).filePath(name));
    }
    // Both vectors hold 15 values here, since a failed run returns earlier, so dereferencing the
    // minimum is valid.
    std::printf("runs=%d copied_min=%.1f published_min=%.1f\n", runs, *std::min_element(copied.begin(), copied.end()),
                *std::min_element(published.begin(), published.end()));
    std::printf("copied_ms=%.1f published_ms=%.1f\n", bench::median(copied), bench::median(published));
    return 0;
}
