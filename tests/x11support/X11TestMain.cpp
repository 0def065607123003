// The main of test executables that need a real X server: before Qt connects anywhere, it points the
// whole process (and the programs it starts) at a private Xvfb with openbox. Under ctest that is the
// server its suite shares (started by `--x-server-start=STATE`, stopped by `--x-server-stop=STATE`,
// named to each case by QUILLBOX_TEST_X_STATE), with a fresh window manager state for each case; run
// by hand, the process starts one of its own.
#include "x11support/XServer.h"

#include <QApplication>
#include <QFile>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace testsupport {
XServer* sharedXServer = nullptr;
}

namespace {

const char* optionValue(int argc, char** argv, const char* name)
{
    const size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=')
            return argv[i] + length + 1;
    return nullptr;
}

// The state file: the display on its first line, the serving process on its second.
bool readState(const char* path, QString* display, pid_t* pid)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.size() < 2 || !lines[0].startsWith(':'))
        return false;
    *display = QString::fromLatin1(lines[0]);
    *pid = pid_t(lines[1].toInt());
    return *pid > 0;
}

// Starts the suite's server in a process of its own that outlives this one, and returns once the
// server answers. The server ends on --x-server-stop, or when ctest (our parent) is gone.
int serveShared(const char* statePath)
{
    const pid_t ctest = getppid();
    int ready[2];
    if (pipe(ready) != 0)
        return 1;
    const pid_t child = fork();
    if (child < 0)
        return 1;
    if (child > 0) {
        close(ready[1]);
        char answer = 0;
        pollfd p{ready[0], POLLIN, 0};
        if (poll(&p, 1, 60000) > 0 && read(ready[0], &answer, 1) == 1 && answer == '1')
            return 0;
        char message[512] = {};
        [[maybe_unused]] const ssize_t n = read(ready[0], message, sizeof message - 1);
        std::fprintf(stderr, "cannot start the shared X server%s%s\n", answer ? ": " : "", message);
        return 1;
    }
    close(ready[0]);
    setsid();
    // ctest waits for the end of the output of what it started: this process keeps none of it.
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);

    testsupport::XServer server;
    if (!server.start()) {
        const QByteArray message = "0" + server.error().toLocal8Bit();
        [[maybe_unused]] const ssize_t n = write(ready[1], message.constData(), size_t(message.size()));
        _exit(1);
    }
    server.keepKeyboardLayout();
    const QString path = QString::fromLocal8Bit(statePath);
    QFile state(path + QStringLiteral(".new"));
    if (!state.open(QIODevice::WriteOnly)
        || state.write(server.display().toLatin1() + '\n' + QByteArray::number(getpid()) + '\n') <= 0
        || !state.flush()) {
        [[maybe_unused]] const ssize_t n = write(ready[1], "0cannot write the state file", 28);
        _exit(1);
    }
    state.close();
    QFile::remove(path);
    QFile::rename(state.fileName(), path);
    [[maybe_unused]] const ssize_t n = write(ready[1], "1", 1);
    close(ready[1]);

    const timespec tick{0, 500 * 1000 * 1000};
    while (sigtimedwait(&stopSignals, nullptr, &tick) < 0 && kill(ctest, 0) == 0) {
    }
    server.stop();
    QFile::remove(path);
    _exit(0);
}

int stopShared(const char* statePath)
{
    QString display;
    pid_t pid = -1;
    if (!readState(statePath, &display, &pid))
        return 0;
    kill(pid, SIGTERM);
    // The server is gone when its state file is.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (QFile::exists(QString::fromLocal8Bit(statePath)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return QFile::exists(QString::fromLocal8Bit(statePath)) ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (const char* path = optionValue(argc, argv, "--x-server-start"))
        return serveShared(path);
    if (const char* path = optionValue(argc, argv, "--x-server-stop"))
        return stopShared(path);
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            listing = true;
    testing::InitGoogleMock(&argc, argv);
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    if (listing) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return RUN_ALL_TESTS();
    }
    testsupport::XServer server;
    QString shared;
    pid_t servingPid = -1;
    const QByteArray statePath = qgetenv("QUILLBOX_TEST_X_STATE");
    const bool attached = !statePath.isEmpty() && readState(statePath.constData(), &shared, &servingPid)
                          && server.attach(shared);
    if (!attached && !server.start()) {
        std::fprintf(stderr, "cannot start the private X server: %s\n", qPrintable(server.error()));
        return 1;
    }
    testsupport::sharedXServer = &server;
    qputenv("DISPLAY", server.display().toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    std::fprintf(stderr, "%s X server %s with openbox\n", attached ? "the suite's" : "private",
                 qPrintable(server.display()));
    int rc = 0;
    {
        QApplication app(argc, argv);
        rc = RUN_ALL_TESTS();
    }
    testsupport::sharedXServer = nullptr;
    return rc;
}
