#include "platform/linux/LinuxInstanceSystem.h"
#include "platform/x11/ProcessApplications.h"
#include "support/ReconnectingPeers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <future>

#include <csignal>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::HandOverMessage;
using platform::LinuxInstanceSystem;

namespace {

TEST(InstanceLock, TakesAFreshOrLeftOverFileAndRefusesASecondHolder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Quillbox.instance.lock"));
    LinuxInstanceSystem first;
    auto held = first.acquireLock(path);
    ASSERT_TRUE(held);
    EXPECT_TRUE(*held);
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Another open file description is another holder, as a second process would be.
    LinuxInstanceSystem second;
    auto refused = second.acquireLock(path);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(*refused);
}

TEST(InstanceLock, ALeftOverFileIsSimplyLockedAgain)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Quillbox.instance.lock"));
    {
        LinuxInstanceSystem earlier;
        ASSERT_TRUE(earlier.acquireLock(path));
    }
    ASSERT_TRUE(QFile::exists(path));
    LinuxInstanceSystem later;
    auto held = later.acquireLock(path);
    ASSERT_TRUE(held);
    EXPECT_TRUE(*held);
}

TEST(InstanceLock, ALinkOrAnythingButAFileInItsPlaceIsAnError)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("elsewhere"));
    const QString path = dir.filePath(QStringLiteral("Quillbox.instance.lock"));
    ASSERT_TRUE(QFile::link(target, path));
    LinuxInstanceSystem system;
    auto held = system.acquireLock(path);
    ASSERT_FALSE(held);
    EXPECT_EQ(held.error().errorNumber, ELOOP);
    EXPECT_TRUE(held.error().description().startsWith(path));
    EXPECT_FALSE(QFile::exists(target));

    const QString fifo = dir.filePath(QStringLiteral("fifo.lock"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("folder.lock"));
    ASSERT_TRUE(QDir().mkdir(folder));
    for (const QString& place : {fifo, folder}) {
        auto refused = system.acquireLock(place);
        ASSERT_FALSE(refused) << place.toStdString();
        EXPECT_TRUE(refused.error().description().startsWith(place)) << refused.error().description().toStdString();
    }
}

TEST(InstanceDataFolder, IsMadeOwnerOnlyUnderTheDataHome)
{
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("deep/share"))));
    LinuxInstanceSystem system;
    auto folder = system.makeDataFolder();
    qunsetenv("XDG_DATA_HOME");
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, dir.filePath(QStringLiteral("deep/share/com.quillbox.mac")));
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(*folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(InstanceDataFolder, ALinkInItsPlaceIsNotFollowed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("elsewhere")));
    ASSERT_TRUE(
        QFile::link(dir.filePath(QStringLiteral("elsewhere")), dir.filePath(QStringLiteral("com.quillbox.mac"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
    LinuxInstanceSystem system;
    auto folder = system.makeDataFolder();
    qunsetenv("XDG_DATA_HOME");
    ASSERT_FALSE(folder);
    EXPECT_TRUE(folder.error().description().startsWith(dir.filePath(QStringLiteral("com.quillbox.mac"))));
}

TEST(InstanceDisplay, NamesTheDisplayWithoutItsScreen)
{
    const QByteArray saved = qgetenv("DISPLAY");
    LinuxInstanceSystem system;
    for (const auto& [display, name] : {std::pair{":1", "_1"}, {":1.0", "_1"}, {"host:12.3", "host_12"}, {"", ""}}) {
        qputenv("DISPLAY", display);
        EXPECT_EQ(system.displayName(), QString::fromLatin1(name)) << display;
    }
    qputenv("DISPLAY", saved);
}

// The read calls this thread has made so far.
qint64 readCallsSoFar()
{
    QFile io(QStringLiteral("/proc/thread-self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("syscr: "))
            return line.mid(7).toLongLong();
    return -1;
}

TEST(WindowProcesses, AProcessIsReadOnceWhileItRunsAndIsGoneOnceItHasEnded)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (;;)
            pause();
    }
    platform::x11::ProcessApplications processes;
    const platform::x11::ProcessApplications::Process first = processes.process(child);
    ASSERT_TRUE(first.launched);
    EXPECT_LE(*first.launched, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(first.program, QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));

    // Every window of every listing asks after its process: a process known to run is not read again.
    const qint64 before = readCallsSoFar();
    ASSERT_GE(before, 0);
    for (int i = 0; i < 100; ++i) {
        const platform::x11::ProcessApplications::Process again = processes.process(child);
        EXPECT_EQ(again.launched, first.launched);
        EXPECT_EQ(again.program, first.program);
    }
    EXPECT_LT(readCallsSoFar() - before, 10);

    ASSERT_EQ(kill(child, SIGKILL), 0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const platform::x11::ProcessApplications::Process gone = processes.process(child);
    EXPECT_FALSE(gone.launched);
    EXPECT_TRUE(gone.program.isEmpty());
}

TEST(InstanceCopies, ThisTestIsNotACopyOfTheProgram)
{
    LinuxInstanceSystem system;
    EXPECT_EQ(system.currentCopy().processID, getpid());
    EXPECT_TRUE(system.currentCopy().launchDate.has_value());
    for (const platform::RunningCopy& copy : system.runningCopies())
        EXPECT_NE(copy.processID, getpid());
}

// A local socket's address for a path, or an abstract name when it starts with a zero byte.
std::pair<sockaddr_un, socklen_t> unixAddress(const QByteArray& address)
{
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    std::memcpy(sa.sun_path, address.constData(), size_t(address.size()));
    return {sa,
            socklen_t(offsetof(sockaddr_un, sun_path) + size_t(address.size()) + (address.startsWith('\0') ? 0 : 1))};
}

// A listening copy and a place for the files its tests hand over.
class HandOverTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // With a runtime folder the socket lives there; without, in the abstract namespace.
        if (GetParam())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        else
            qunsetenv("XDG_RUNTIME_DIR");
        display = qgetenv("DISPLAY");
        qputenv("DISPLAY", ":" + QByteArray::number(getpid() % 10000 + 20000));
        ASSERT_TRUE(listener.listen([this](const HandOverMessage& m) { received.push_back(m); }));
        picture = files.filePath(QStringLiteral("shot.png"));
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("png");
    }
    void TearDown() override
    {
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("DISPLAY", display);
    }

    // A socket of `type` connected to the listener's address as any peer could; whether it connected.
    static std::pair<int, bool> connectedSocket(const QByteArray& address, int type = SOCK_STREAM)
    {
        const auto [sa, length] = unixAddress(address);
        const int fd = socket(AF_UNIX, type, 0);
        return {fd, ::connect(fd, reinterpret_cast<const sockaddr*>(&sa), length) == 0};
    }
    // Sends bytes as any peer could, and closes.
    static bool sendRaw(const QByteArray& address, const QByteArray& bytes)
    {
        auto [fd, ok] = connectedSocket(address);
        for (qsizetype done = 0; ok && done < bytes.size();) {
            const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            ok = n > 0;
            done += n;
        }
        ::close(fd);
        return ok;
    }

    // A later start's hand-over, made from another thread as another process would while this
    // thread's event loop serves the listener; its result.
    platform::Expected<platform::Done, QString> handOver(const HandOverMessage& message)
    {
        auto sent = std::async(std::launch::async, [&] { return sender.handOver(message); });
        (void)QTest::qWaitFor([&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                              10000);
        return sent.get();
    }

    // Hands over a good file after whatever the test sent, and waits for both to be read: what was
    // received then is everything the earlier send produced.
    void settle()
    {
        ASSERT_TRUE(handOver({false, {picture}}));
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return !received.empty() && received.back().files == QStringList{picture}
                   && listener.openConnections() == 0;
        }));
        received.pop_back();
    }

    QByteArray display;
    QTemporaryDir runtime;
    QTemporaryDir files;
    QString picture;
    LinuxInstanceSystem listener;
    LinuxInstanceSystem sender;
    std::vector<HandOverMessage> received;
};

TEST_P(HandOverTest, APictureFileAndAPlainStartReachTheListener)
{
    ASSERT_TRUE(handOver({false, {picture, picture}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 1; }));
    EXPECT_FALSE(received[0].reopen);
    EXPECT_EQ(received[0].files, (QStringList{picture, picture}));
    ASSERT_TRUE(handOver({true, {}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 2; }));
    EXPECT_TRUE(received[1].reopen);
    if (GetParam()) {
        struct stat st {};
        ASSERT_EQ(lstat(LinuxInstanceSystem::socketAddress().constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

// Every absolute name reaches the copy that runs, so that it can say what it cannot open; the
// listener looks at none of them, and a relative name, which no start of ours sends, is dropped.
TEST_P(HandOverTest, PassesOnEveryAbsoluteNameAndDropsRelativeOnes)
{
    const QString fifo = files.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = files.filePath(QStringLiteral("folder.png"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString missing = files.filePath(QStringLiteral("missing.png"));
    ASSERT_TRUE(handOver({false, {QStringLiteral("shot.png")}}));
    settle();
    EXPECT_TRUE(received.empty());
    ASSERT_TRUE(handOver({false, {fifo, folder, missing, QStringLiteral("shot.png"), picture}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0].files, (QStringList{fifo, folder, missing, picture}));
}

TEST_P(HandOverTest, MalformedAndOversizedMessagesAreDroppedAndTheListenerGoesOn)
{
    const QByteArray address = LinuxInstanceSystem::socketAddress();
    const QByteArray tooLarge = "QUILLBOX-OPEN\n" + QByteArray(LinuxInstanceSystem::maxMessageSize, 'a') + '\0';
    for (const QByteArray& bytes :
         {QByteArray("hello"), QByteArray("QUILLBOX-OPEN\n"), QByteArray("QUILLBOX-OPEN\n/no/terminator"),
          QByteArray("QUILLBOX-OPEN\n\0\0", 16), QByteArray("QUILLBOX-REOPEN\nextra"), tooLarge})
        ASSERT_TRUE(sendRaw(address, bytes) || bytes == tooLarge);
    settle();
    EXPECT_TRUE(received.empty());
}

// Over the cap even a well-formed message of good paths is dropped whole; a peer that never stops
// sending is cut off at the cap (not at its deadline, which would let it in for a second), and nothing
// of what it sent is used.
TEST_P(HandOverTest, AMessageOverTheCapIsDroppedWholeAndAStreamingPeerIsCutOffThere)
{
    const QByteArray address = LinuxInstanceSystem::socketAddress();
    QStringList many;
    while (LinuxInstanceSystem::encode({false, many}).size() <= LinuxInstanceSystem::maxMessageSize)
        many.append(picture);
    const QByteArray overCap = LinuxInstanceSystem::encode({false, many});
    ASSERT_TRUE(LinuxInstanceSystem::decode(overCap));
    (void)sendRaw(address, overCap);
    settle();
    EXPECT_TRUE(received.empty());

    // The peer streams good paths from another thread, as another process would, until it is closed.
    auto streamed = std::async(std::launch::async, [&] {
        const auto [fd, connected] = connectedSocket(address);
        std::pair<qint64, int> sentAndBuffer{0, 0};
        socklen_t size = sizeof sentAndBuffer.second;
        getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sentAndBuffer.second, &size);
        if (!connected) {
            ::close(fd);
            return std::pair<qint64, int>{-1, 0};
        }
        QByteArray chunk = LinuxInstanceSystem::encode({false, {picture}});
        const QByteArray more = chunk.mid(chunk.indexOf('\n') + 1);
        while (chunk.size() < 4096)
            chunk += more;
        // Bounded, so that a listener without a cap cannot keep this test running.
        while (sentAndBuffer.first < 256LL * 1024 * 1024) {
            const ssize_t n = ::send(fd, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sentAndBuffer.first += n;
            chunk = more.repeated(chunk.size() / more.size());
        }
        ::close(fd);
        return sentAndBuffer;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return streamed.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                20000));
    const auto [sent, buffer] = streamed.get();
    ASSERT_GT(sent, 0);
    // What the listener read (the cap and one read more) and what the socket held when it closed.
    EXPECT_LT(sent, LinuxInstanceSystem::maxMessageSize + 4096 + 4LL * buffer);
    settle();
    EXPECT_TRUE(received.empty());
}

// A peer that sends a whole message but never ends it keeps its connection only until its deadline:
// then it is closed unanswered, and nothing it sent is used.
TEST_P(HandOverTest, APeerThatNeverEndsItsMessageIsClosedUnansweredAndNothingOfItIsUsed)
{
    const auto [fd, connected] = connectedSocket(LinuxInstanceSystem::socketAddress());
    ASSERT_TRUE(connected);
    const QByteArray bytes = LinuxInstanceSystem::encode({false, {picture}});
    ASSERT_EQ(::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL), bytes.size());
    QByteArray answer;
    const bool closed = QTest::qWaitFor(
        [&] {
            char chunk[16];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n > 0)
                answer.append(chunk, n);
            return n == 0 || (n < 0 && errno != EAGAIN);
        },
        10000);
    ::close(fd);
    ASSERT_TRUE(closed) << "the connection is still open";
    EXPECT_EQ(answer, QByteArray());
    settle();
    EXPECT_TRUE(received.empty());
}

// Peers that connect and never finish are closed at their deadline: a real start waits its turn.
TEST_P(HandOverTest, SlowConnectionsCannotKeepARealStartOut)
{
    const QByteArray address = LinuxInstanceSystem::socketAddress();
    std::vector<int> slow;
    for (int i = 0; i < 10; ++i) {
        const auto [fd, connected] = connectedSocket(address, SOCK_STREAM | SOCK_NONBLOCK);
        if (connected)
            (void)::send(fd, "QUILLBOX-OP", 11, MSG_NOSIGNAL);
        slow.push_back(fd);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.openConnections() == LinuxInstanceSystem::maxConnections; }));

    const auto handed = handOver({false, {picture}});
    EXPECT_TRUE(handed) << (handed ? "" : handed.error().toStdString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.size() == 1; }));
    EXPECT_EQ(received.empty() ? QStringList() : received[0].files, QStringList{picture});
    for (int fd : slow)
        ::close(fd);
}

// Peers that connect, send a byte and connect again as soon as they are dropped would keep every
// slot taken for good: the oldest unfinished one makes room for each newcomer, so a real start
// always gets through.
TEST_P(HandOverTest, PeersThatComeBackAtOnceCannotKeepARealStartOut)
{
    testsupport::ReconnectingPeers peers(LinuxInstanceSystem::socketAddress(), 10);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return listener.openConnections() == LinuxInstanceSystem::maxConnections && peers.connects() >= 20; }));

    sender.setHandOverPatience(3000);
    const auto handed = handOver({false, {picture}});
    EXPECT_TRUE(handed) << (handed ? "" : handed.error().toStdString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.size() == 1; }));
    EXPECT_EQ(received.empty() ? QStringList() : received[0].files, QStringList{picture});
    EXPECT_LE(listener.openConnections(), LinuxInstanceSystem::maxConnections);
}

TEST_P(HandOverTest, AnotherUserIsNotListenedTo)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    if (GetParam()) {
        ASSERT_EQ(chmod(QFile::encodeName(runtime.path()).constData(), 0755), 0);
    }
    const QByteArray address = LinuxInstanceSystem::socketAddress();
    if (GetParam()) {
        ASSERT_EQ(chmod(address.constData(), 0666), 0);
    }
    const QByteArray bytes = LinuxInstanceSystem::encode({false, {picture}});
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        _exit(sendRaw(address, bytes) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 2);
    settle();
    EXPECT_TRUE(received.empty());
}

INSTANTIATE_TEST_SUITE_P(Places, HandOverTest, testing::Values(true, false),
                         [](const auto& info) { return info.param ? "RuntimeFolder" : "AbstractName"; });

// Anyone may take an abstract name (or a name in a folder others may write to): a listener there
// of another user is given nothing.
TEST(HandOver, AListenerOfAnotherUserOnTheSocketsNameIsGivenNothing)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    qunsetenv("XDG_RUNTIME_DIR");
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":" + QByteArray::number(getpid() % 10000 + 30000));
    const auto [sa, length] = unixAddress(LinuxInstanceSystem::socketAddress());
    int ready[2];
    int heard[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(heard), 0);
    const pid_t child = fork();
    if (child == 0) {
        // The other user's listener: it says how many bytes its one peer sent before closing.
        alarm(10);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (setgid(65534) != 0 || setuid(65534) != 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&sa), length) != 0
            || ::listen(fd, 1) != 0 || ::write(ready[1], "r", 1) != 1)
            _exit(2);
        const int peer = ::accept(fd, nullptr, nullptr);
        qint64 total = 0;
        char chunk[4096];
        for (ssize_t n; (n = ::read(peer, chunk, sizeof chunk)) > 0;)
            total += n;
        _exit(::write(heard[1], &total, sizeof total) == sizeof total ? 0 : 3);
    }
    // Our copies of the write ends go, so that a child that failed reads as the end of its pipe.
    ::close(ready[1]);
    ::close(heard[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    LinuxInstanceSystem sender;
    sender.setHandOverPatience(2000);
    QTemporaryDir files;
    const auto handed = sender.handOver({false, {files.filePath(QStringLiteral("shot.png"))}});
    qint64 total = -1;
    EXPECT_EQ(::read(heard[0], &total, sizeof total), ssize_t(sizeof total));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {ready[0], heard[0]})
        ::close(fd);
    qputenv("DISPLAY", display);
    EXPECT_EQ(total, 0);
    ASSERT_FALSE(handed);
    EXPECT_EQ(handed.error().toStdString(), "the socket belongs to another user");
}

TEST(HandOver, NoCopyListeningMeansNothingWasHandedOverAndSaysSo)
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    LinuxInstanceSystem sender;
    sender.setHandOverPatience(200);
    const auto handed = sender.handOver({true, {}});
    ASSERT_FALSE(handed);
    EXPECT_EQ(handed.error(), QStringLiteral("no running copy answers on its socket"));
    // More than one message may carry is refused before anything is sent.
    const auto tooMany = sender.handOver(
        {false, QStringList(LinuxInstanceSystem::maxMessageSize / 8, QStringLiteral("/tmp/a.png"))});
    ASSERT_FALSE(tooMany);
    EXPECT_EQ(tooMany.error(), QStringLiteral("too many files at once"));
    qunsetenv("XDG_RUNTIME_DIR");
}

} // namespace
