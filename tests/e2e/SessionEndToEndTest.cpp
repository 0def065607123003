/*
 * Drives a capture session inside the test's own process against the shared X server, while the
 * windows it looks for belong to separate processes: two xterms in one test, the test client in
 * the other. Each test opens the session, then spins the capture stack until the catalogue lists
 * its windows, since a window appears there only some time after its process starts. The first
 * test checks titles, query filtering and the icon. The second accepts a source and follows the
 * delivery reports to the clipboard and the folder, with the clock held so that file names are
 * predictable.
 */
#include "support/BuildPaths.h"
#include "support/TestFiles.h"
#include "x11support/CaptureStack.h"
#include "x11support/SharedXServer.h"
#include "x11support/TestClient.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using capture::CaptureSession;
using Delivery = capture::CaptureDelivery::Report;

namespace {

// A null result means either that no report has arrived at this index or that the report there
// holds another outcome, so one null check covers both.
template <class T>
const T* outcomeOf(const std::vector<Delivery>& outcomes, size_t index)
{
    return index < outcomes.size() ? std::get_if<T>(&outcomes[index].outcome) : nullptr;
}

// The pattern needs a name that starts with "Quillbox ", so dot-prefixed entries stay out of the
// list and need a check of their own.
QStringList captureFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("Quillbox *")}, QDir::Files, QDir::Name);
}

// A real xterm with a title, in a UTF-8 locale; ended with the test.
class Xterm {
public:
    // start() returns before xterm is up, so started() has to succeed before pid() can identify
    // the process.
    Xterm(const QString& display, const QString& title)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        // LC_ALL overrides the other locale variables, whatever the machine running the test has
        // set.
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // xterm closes when its command ends, so the sleep keeps the window there for up to 120 s,
        // well beyond the 20 s the test waits for it.
        process_.start(QStringLiteral("xterm"), {QStringLiteral("-T"), title, QStringLiteral("-e"),
                                                 QStringLiteral("sleep"), QStringLiteral("120")});
    }
    ~Xterm()
    {
        process_.kill();
        process_.waitForFinished(5000);
    }
    bool started() { return process_.waitForStarted(5000); }
    qint64 pid() const { return process_.processId(); }

private:
    QProcess process_;
};

// Matches by process id and not by title, so a wrongly decoded title still finds its window and
// fails in the title comparison. Sources without a window target or an owning application are
// passed over, and the first match is returned as a copy.
std::optional<capture::CaptureSource> sourceOfProcess(const std::vector<capture::CaptureSource>& sources, qint64 pid)
{
    for (const capture::CaptureSource& s : sources)
        if (s.target)
            if (auto* w = std::get_if<capture::WindowTarget>(&*s.target);
                w && w->window.owningApplication && w->window.owningApplication->processID == pid)
                return s;
    return std::nullopt;
}

} // namespace

// xterm writes a title beyond Latin-1 as COMPOUND_TEXT and a Latin-1 one as STRING, with no _NET_WM_NAME,
// and gives its icon in WM_HINTS only.
TEST(SessionEndToEnd, XtermTitlesAreListedAndSearchedAsTheirTextWithTheirIcon)
{
    ASSERT_NE(testsupport::sharedXServer, nullptr);
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xterm")).isEmpty())
        << "scripts/install-deps brings xterm";
    const QString display = testsupport::sharedXServer->display();
    // Reads "Привет €5 café": the Cyrillic letters and the euro sign lie outside Latin-1, é within
    // it. "café" stands in both titles so that one query can match both.
    const QString cyrillic = QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442 \u20ac5 caf\u00e9");
    const QString latin = QStringLiteral("caf\u00e9 se\u00f1or");
    Xterm first(display, cyrillic), second(display, latin);
    ASSERT_TRUE(first.started() && second.started());

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    testsupport::CaptureStack stack(home.filePath(QStringLiteral("defaults.json")));
    CaptureSession& session = stack.session;
    session.open([] {});
    // xterm maps its window a moment after it starts: read the catalogue again until both are there.
    ASSERT_TRUE(stack.spinUntil(
        [&] {
            // While a read is under way, neither judge the list nor ask for another read; the next
            // round looks again.
            if (session.loading())
                return false;
            if (sourceOfProcess(session.sources(), first.pid()) && sourceOfProcess(session.sources(), second.pid()))
                return true;
            session.refreshCatalogue(capture::CatalogueReason::sourcesChanged);
            return false;
        },
        20000));

    // The dereference relies on the wait above, which succeeds only once both processes are in the
    // list.
    const auto compound = *sourceOfProcess(session.sources(), first.pid());
    const auto plain = *sourceOfProcess(session.sources(), second.pid());
    EXPECT_EQ(compound.title, cyrillic);
    EXPECT_EQ(plain.title, latin);

    // Each row gives a query and which of the two terminals must remain. "SEÑOR" has to find "café
    // señor", so ignoring case must work for Ñ as well as for ASCII letters.
    const struct {
        QString query;
        bool compound, plain;
    } searches[] = {
        {QStringLiteral("\u043f\u0440\u0438\u0432\u0435\u0442"), true, false}, // lower case finds it
        {QStringLiteral("\u20ac5"), true, false},
        {QStringLiteral("SE\u00d1OR"), false, true},
        {QStringLiteral("caf\u00e9"), true, true},
    };
    for (const auto& s : searches) {
        session.setQuery(s.query);
        const auto shown = session.filteredSources();
        EXPECT_EQ(sourceOfProcess(shown, first.pid()).has_value(), s.compound) << s.query.toStdString();
        EXPECT_EQ(sourceOfProcess(shown, second.pid()).has_value(), s.plain) << s.query.toStdString();
    }

    ASSERT_TRUE(compound.appIcon) << "xterm's WM_HINTS icon";
    // value(0) yields an invalid size when the icon offers none, where indexing an empty list
    // would be out of bounds.
    const QSize size = compound.appIcon->availableSizes().value(0);
    // A picture without an alpha channel becomes fully opaque here, which leaves `clear` at 0 and
    // fails the mask check below.
    const QImage icon = compound.appIcon->pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(icon.isNull());
    int opaque = 0, clear = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            const int alpha = qAlpha(icon.pixel(x, y));
            opaque += alpha == 255;
            clear += alpha == 0;
        }
    }
    EXPECT_GT(opaque, 0);
    EXPECT_GT(clear, 0) << "the mask shapes the icon";
    session.close();
}

// The picker's path without a window of our own: open the session, pick the client's window, accept.
TEST(SessionEndToEnd, PickedWindowLandsOnTheClipboardAndInTheFolderUnderUniqueNames)
{
    ASSERT_NE(testsupport::sharedXServer, nullptr);
    const testsupport::XServer& x = *testsupport::sharedXServer;
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString folder = home.filePath(QStringLiteral("Shots"));
    ASSERT_TRUE(QDir().mkpath(folder));

    testsupport::TestClient client;
    ASSERT_TRUE(client.start(testsupport::testClientProgram(), x.display()));
    const quint32 window = client.open(QStringLiteral("open editor 100 120 400 300 #2a7ae2 title=Quarterly notes"));
    ASSERT_NE(window, 0u);

    testsupport::CaptureStack stack(home.filePath(QStringLiteral("defaults.json")));
    CaptureSession& session = stack.session;
    std::vector<Delivery> outcomes;
    // Reports are kept in order of arrival, and the checks below go by index: each capture adds
    // two, the clipboard copy first and then the published file.
    stack.delivery.onDelivered = [&](const Delivery& d) { outcomes.push_back(d); };
    stack.delivery.options = [&] { return std::pair{capture::CaptureFormat::png, capture::CaptureFolder{folder}}; };
    // Both captures get the same second, so the second file must take the next free name.
    stack.clock.hold(QDateTime(QDate(2026, 12, 15), QTime(9, 41, 7)));

    int presented = 0;
    session.open([&] { ++presented; });
    ASSERT_TRUE(stack.spinUntil([&] { return !session.loading() && stack.windowSource(window).has_value(); }))
        << "the client's window was not listed";
    // Spinning until the catalogue was read must not have presented the session a second time.
    EXPECT_EQ(presented, 1);
    const capture::CaptureSource source = *stack.windowSource(window);
    EXPECT_EQ(source.title, QStringLiteral("Quarterly notes"));

    session.select(source);
    session.accept(false);
    ASSERT_TRUE(stack.spinUntil([&] { return outcomes.size() >= 2; }));
    ASSERT_NE(outcomeOf<Delivery::Copied>(outcomes, 0), nullptr);
    const auto* published = outcomeOf<Delivery::Published>(outcomes, 1);
    ASSERT_NE(published, nullptr);

    QStringList names = captureFiles(folder);
    // The held time 9:41:07 appears with dots in the name, as 09.41.07.
    ASSERT_EQ(names, QStringList{QStringLiteral("Quillbox 2026-12-15 09.41.07.png")});
    const QByteArray saved = testsupport::readAll(QDir(folder).filePath(names[0]));

    // Starts at a value that is not success, so the check below passes only if the run sets it to
    // 0.
    int rc = -1;
    // xclip is another X client, so this reads what other programs would be given on a paste.
    const QByteArray pasted = x.run(QStringLiteral("xclip"),
                                    {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                                     QStringLiteral("image/png"), QStringLiteral("-o")},
                                    &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(pasted, saved) << "the clipboard must hold exactly the saved file's bytes";

    // The picture is the client's window at its own size and colour.
    const QImage picture = QImage::fromData(saved);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(400, 300));
    // (200, 150) is the middle of the 400 x 300 window, well away from its edges.
    EXPECT_EQ(picture.pixelColor(200, 150), QColor(0x2a, 0x7a, 0xe2));

    // A repeat in the same second takes " (2)".
    stack.delivery.repeatLastCapture();
    // The count runs on from the first capture: two reports then and two now, so the second file's
    // report is at index 3.
    ASSERT_TRUE(stack.spinUntil([&] { return outcomes.size() >= 4; }));
    ASSERT_NE(outcomeOf<Delivery::Published>(outcomes, 3), nullptr);
    names = captureFiles(folder);
    // The "(2)" name sorts first because the two names part after "07", where a space (0x20) comes
    // before a dot (0x2e).
    EXPECT_EQ(names, (QStringList{QStringLiteral("Quillbox 2026-12-15 09.41.07 (2).png"),
                                  QStringLiteral("Quillbox 2026-12-15 09.41.07.png")}));
    // QDir leaves out dot-prefixed names unless Hidden is given; without it this check would pass
    // whatever was left behind.
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral(".Quillbox-*")}, QDir::Hidden | QDir::AllEntries).isEmpty());
}
