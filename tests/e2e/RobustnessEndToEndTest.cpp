// What a careless or hostile user can name, store or connect: the program says what it refused and
// goes on; a start that cannot do what it was asked says why and fails.

#include "e2e/RunningProgram.h"
#include "support/BuildPaths.h"
#include "support/DecodeBombs.h"
#include "support/ReconnectingPeers.h"
#include "support/TestFiles.h"
#include "x11support/TestClient.h"
#include "x11support/XServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <csignal>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

class Robustness : public testsupport::RunningProgram {
protected:
    void beforeStart() override { storeDefaults(pastFirstLaunch()); }
    void TearDown() override
    {
        for (int fd : sockets)
            ::close(fd);
        RunningProgram::TearDown();
    }

    QString display() const { return testsupport::sharedXServer->display().mid(1); }
    QString socketPath() const { return runtime() + QStringLiteral("/com.quillbox.mac._%1.socket").arg(display()); }
    QString settingsPath() const { return home.filePath(QStringLiteral("config/com.quillbox.mac/defaults.json")); }
    void stop()
    {
        first.terminate();
        ASSERT_TRUE(first.waitForFinished(5000));
    }
    // How often the first copy's output holds text, once it holds it at all.
    qsizetype countInOutput(const QByteArray& text) { return firstOutputWith(text).count(text); }

    // A peer that connects to the running copy, sends part of a message and then nothing.
    void connectSlowly()
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socketPath());
        std::memcpy(sa.sun_path, path.constData(), size_t(path.size()));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0)
            (void)::send(fd, "QUILLBOX-OPEN\n/tmp", 18, MSG_NOSIGNAL);
        sockets.push_back(fd);
    }

    std::vector<int> sockets;
    testsupport::TestClient client;
};

// The first start's files go through the same filter as a later start's: a pipe is never opened,
// its name gets the note of a picture that cannot open, the hot keys work, and the program quits at
// once when told to.
TEST_F(Robustness, PipesNamedAtTheFirstStartAreNotedAndNothingWaitsOnThem)
{
    stop();
    const QString fifo = home.filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    launch({fifo, QStringLiteral("/dev/stdin")});
    ASSERT_FALSE(HasFatalFailure());
    const QByteArray note = noteShown("Couldn\xe2\x80\x99t open pipe.png");
    EXPECT_TRUE(note.contains("Quillbox opens PNG, JPEG, HEIC, TIFF and WebP pictures.")) << output.constData();
    // Nothing holds the pipe open for reading.
    EXPECT_EQ(::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK), -1);
    EXPECT_EQ(errno, ENXIO);

    ASSERT_NE(captureFrontClientWindow(client), 0u);
    EXPECT_FALSE(noteShown("Copied. Ready to paste").isEmpty()) << output.constData();

    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(1000));
    readOutput();
    // Quitting the ordinary way: the signal ends the event loop, nothing crashes on the way out.
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit) << output.constData();
    EXPECT_EQ(first.exitCode(), 0) << output.constData();
}

// Whatever a later start names that cannot be opened, the running copy says so, naming it, as it
// does for a broken picture; the start itself succeeds, for its names were handed over.
TEST_F(Robustness, EveryNameARunningCopyCannotOpenGetsANote)
{
    const QString fifo = home.filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("folder.png")));
    const QByteArray unreadable = "Quillbox opens PNG, JPEG, HEIC, TIFF and WebP pictures.";
    const struct {
        QString argument;
        QByteArray title;
        QByteArray detail;
    } cases[] = {
        {QStringLiteral("/missing.png"), "missing.png", "no such file: /missing.png"},
        {QStringLiteral("pipe.png"), "pipe.png", unreadable},
        {QStringLiteral("folder.png"), "folder.png", unreadable},
        {QStringLiteral("/dev/zero"), "zero", unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        const auto [code, said] = startAgain({c.argument});
        EXPECT_EQ(code, 0) << said.constData();
        const QByteArray note = noteShown("Couldn\xe2\x80\x99t open " + c.title);
        EXPECT_TRUE(note.contains(c.detail)) << output.constData();
        output.clear();
    }
    EXPECT_EQ(first.state(), QProcess::Running);
}

// A file larger than any picture is refused by its size, with the note of an unreadable picture.
TEST_F(Robustness, AHugeFileIsRefusedWithANoteAndTheProgramRunsOn)
{
    QFile big(home.filePath(QStringLiteral("big.png")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.write("\x89PNG\r\n\x1a\n") == 8 && big.resize(30LL << 30)); // sparse: no disk taken
    big.close();
    const auto [code, said] = startAgain({QStringLiteral("big.png")});
    EXPECT_EQ(code, 0) << said.constData();
    const QByteArray note = noteShown("Couldn\xe2\x80\x99t open big.png");
    EXPECT_TRUE(note.contains("Quillbox opens PNG, JPEG, HEIC, TIFF and WebP pictures.")) << output.constData();
    EXPECT_EQ(first.state(), QProcess::Running);
    ASSERT_NE(captureFrontClientWindow(client), 0u);
    EXPECT_FALSE(noteShown("Copied. Ready to paste").isEmpty()) << output.constData();
}

// The program's resident and peak memory in KB, and its processor time in seconds, as /proc has them.
struct ProcessUse {
    qint64 residentKB = 0;
    qint64 peakKB = 0;
    double seconds = 0;
};
ProcessUse useOf(qint64 pid)
{
    ProcessUse use;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                use.residentKB = line.mid(6).trimmed().split(' ').first().toLongLong();
            else if (line.startsWith("VmHWM:"))
                use.peakKB = line.mid(6).trimmed().split(' ').first().toLongLong();
        }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 13)
            use.seconds = double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
    }
    return use;
}

// Files built to hold a decoder for minutes or take gigabytes: each gets the note of a picture that
// does not open within 5 s of the program's processor time and 300 MB over its idle memory, and a
// termination while a slow one decodes ends the program at once.
TEST_F(Robustness, DecodeBombsGetTheirNoteAndNeverHoldTheProgram)
{
    testsupport::writeFile(home.filePath(QStringLiteral("scans.jpg")),
                           testsupport::jpegWithRepeatedLastScan({640, 480}, 2000));
    testsupport::writeFile(home.filePath(QStringLiteral("excess.png")),
                           testsupport::pngWithExcessImageData({640, 480}, 40 << 20));
    ASSERT_TRUE(
        testsupport::writeJpegPaddedWithApp1(home.filePath(QStringLiteral("padded.jpg")), {640, 480}, 9000, 60 << 10));
    ASSERT_GT(QFileInfo(home.filePath(QStringLiteral("padded.jpg"))).size(), 500 << 20);
    const qint64 pid = first.processId();
    const qint64 idleKB = useOf(pid).residentKB;
    ASSERT_GT(idleKB, 0);
    for (const char* name : {"scans.jpg", "excess.png", "padded.jpg"}) {
        SCOPED_TRACE(name);
        const double before = useOf(pid).seconds;
        const auto [code, said] = startAgain({QString::fromLatin1(name)});
        EXPECT_EQ(code, 0) << said.constData();
        const QByteArray note = noteShown("Couldn\xe2\x80\x99t open " + QByteArray(name));
        EXPECT_TRUE(note.contains("Quillbox opens PNG, JPEG, HEIC, TIFF and WebP pictures.")) << output.constData();
        const ProcessUse after = useOf(pid);
        EXPECT_LT(after.seconds - before, 5.0);
        EXPECT_LT(after.peakKB - idleKB, 300 * 1024) << "KB over idle at the peak";
        output.clear();
    }

    // A decode the file's structure cannot tell from a real one's, stopped by a termination.
    testsupport::writeFile(home.filePath(QStringLiteral("slow.jpg")),
                           testsupport::jpegWithRepeatedLastScan({4000, 3000}, 450));
    const auto [code, said] = startAgain({QStringLiteral("slow.jpg")});
    EXPECT_EQ(code, 0) << said.constData();
    ASSERT_TRUE(firstOutputWith("Picture file handed over").contains("Picture file handed over"));
    QElapsedTimer quitting;
    quitting.start();
    ::kill(pid_t(pid), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(1000)) << "still running after " << quitting.elapsed() << " ms";
    output += first.readAll();
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit) << output.constData();
    EXPECT_FALSE(output.contains("Couldn\xe2\x80\x99t open slow.jpg")) << "the decode had ended already";
}

// Whatever stands at the settings file's place, the program starts with the defaults and says so once.
TEST_F(Robustness, ASettingsFileThatIsNotAFileGivesTheDefaultsAndOneLine)
{
    const struct {
        const char* name;
        std::function<bool(const QByteArray&)> make;
    } cases[] = {
        {"a pipe", [](const QByteArray& path) { return mkfifo(path.constData(), 0600) == 0; }},
        {"a link to /dev/zero", [](const QByteArray& path) { return symlink("/dev/zero", path.constData()) == 0; }},
        {"a file of 100 MB",
         [](const QByteArray& path) {
             QFile file(QFile::decodeName(path));
             return file.open(QIODevice::WriteOnly) && file.write("{") == 1 && file.resize(100 << 20);
         }},
        {"a dangling link", [](const QByteArray& path) { return symlink("gone.json", path.constData()) == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stop();
        ASSERT_TRUE(QFile::remove(settingsPath()) || !QFileInfo::exists(settingsPath()));
        ASSERT_TRUE(c.make(QFile::encodeName(settingsPath())));
        launch();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(countInOutput("The settings file could not be used"), 1) << output.constData();
        // The defaults: a first launch's setup guide opens.
        EXPECT_TRUE(windowNamed(QStringLiteral("^Set Up Quillbox$"), 15000)) << output.constData();
    }
}

// Connections that never finish are closed at their deadline, so a real start gets through.
TEST_F(Robustness, SlowConnectionsCannotKeepARealStartOut)
{
    for (int i = 0; i < 10; ++i)
        connectSlowly();
    ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(home.filePath(QStringLiteral("shot.png"))));
    const auto [code, said] = startAgain({QStringLiteral("shot.png")});
    EXPECT_EQ(code, 0) << said.constData();
    EXPECT_TRUE(firstOutputWith("Picture file handed over").contains("Picture file handed over")) << output.constData();
    EXPECT_TRUE(windowNamed(QStringLiteral("^Mark Up$")));
}

// Peers that connect, send a byte and come back as soon as they are dropped cannot keep every slot:
// the oldest unfinished one makes room for each newcomer, and a real start gets through.
TEST_F(Robustness, PeersThatComeBackAtOnceCannotKeepARealStartOut)
{
    ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(home.filePath(QStringLiteral("shot.png"))));
    testsupport::ReconnectingPeers peers(QFile::encodeName(socketPath()), 10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return peers.connects() >= 50; }));
    const auto [code, said] = startAgain({QStringLiteral("shot.png")});
    EXPECT_EQ(code, 0) << said.constData();
    EXPECT_TRUE(windowNamed(QStringLiteral("^Mark Up$"))) << firstOutputWith("").constData();
}

// A lock that cannot be taken, or a hand-over that cannot be delivered, fails the start with a reason.
TEST_F(Robustness, AStartThatCannotDoWhatItWasAskedSaysWhyAndFails)
{
    stop();
    const QString lock =
        home.filePath(QStringLiteral("data/com.quillbox.mac/Quillbox.instance._%1.lock")).arg(display());
    ASSERT_TRUE(QFile::remove(lock));
    ASSERT_TRUE(QFile::link(home.filePath(QStringLiteral("elsewhere")), lock));
    const auto [code, said] = startAgain({});
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(said.contains(QByteArray("Quillbox: could not take the instance lock (" + QFile::encodeName(lock)
                                         + ": Too many levels of symbolic links).\n")))
        << said.constData();
    ASSERT_TRUE(QFile::remove(lock));

    // A copy that holds the lock but does not listen (stopped) cannot be handed anything.
    launch();
    ASSERT_FALSE(HasFatalFailure());
    ::kill(pid_t(first.processId()), SIGSTOP);
    const auto [stoppedCode, stoppedSaid] = startAgain({});
    ::kill(pid_t(first.processId()), SIGCONT);
    EXPECT_EQ(stoppedCode, 1);
    EXPECT_TRUE(stoppedSaid.startsWith("Quillbox: another copy runs, but it could not be handed to it: "))
        << stoppedSaid.constData();
}

// One copy per user and display: a start on another display runs a copy of its own.
TEST_F(Robustness, AStartOnAnotherDisplayRunsItsOwnCopy)
{
    testsupport::XServer other;
    ASSERT_TRUE(other.start(800, 600)) << other.error().toStdString();
    QProcess second;
    QProcessEnvironment env = environment;
    env.insert(QStringLiteral("DISPLAY"), other.display());
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(testsupport::quillboxProgram(), {});
    ASSERT_TRUE(second.waitForStarted());
    const QString otherSocket = runtime() + QStringLiteral("/com.quillbox.mac._%1.socket").arg(other.display().mid(1));
    const bool listening = QTest::qWaitFor(
        [&] { return QFile::exists(otherSocket) || second.state() != QProcess::Running; }, 15000);
    EXPECT_TRUE(listening && second.state() == QProcess::Running) << notListening(second, otherSocket);
    EXPECT_EQ(first.state(), QProcess::Running);
    second.terminate();
    EXPECT_TRUE(second.waitForFinished(5000));
}

// A socket file left where the program listens (the X server died under the last run, which then
// could not remove it) is taken over by the next start.
class LeftSocket : public Robustness {
protected:
    void beforeStart() override
    {
        Robustness::beforeStart();
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socketPath());
        std::memcpy(sa.sun_path, path.constData(), size_t(path.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
        ::close(fd);
    }
};

TEST_F(LeftSocket, IsTakenOverByTheNextStart)
{
    ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(home.filePath(QStringLiteral("shot.png"))));
    const auto [code, said] = startAgain({QStringLiteral("shot.png")});
    EXPECT_EQ(code, 0) << said.constData();
    EXPECT_TRUE(firstOutputWith("Picture file handed over").contains("Picture file handed over")) << output.constData();
}

} // namespace
