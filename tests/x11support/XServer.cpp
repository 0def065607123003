/*
 * Gives tests an X server with openbox, either one started here or a shared one that is already
 * running. start launches Xvfb, learns its display number through a pipe and waits until openbox
 * takes in new windows; attach joins a running server and clears away what earlier cases left. The
 * process ids are the shared state: a positive one is a child still to be reaped. attach sets none
 * of them, so stop, which the destructor also calls, does not end a server that was merely joined.
 */
#include "x11support/XServer.h"

#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {

namespace {

// The parent gets the child's id, or -1 when fork fails. A program that cannot be executed shows
// up later, as a child that ended with status 127.
pid_t spawn(const std::vector<std::string>& argv, const std::string& display, int keepFd = -1)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // Child: quiet, own process group so a stop takes everything it started, and gone with the test
    // process even when that one crashes.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The shared server's keeper blocks the signals it waits for; what it starts must hear them.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
        dup2(devnull, 0);
        dup2(devnull, 1);
        if (!getenv("QUILLBOX_TEST_X_VERBOSE"))
            dup2(devnull, 2);
    }
    // Drops the descriptors inherited from the test process, such as its X connections and the
    // read end of start's pipe. keepFd is the one the new program is told to use.
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keepFd)
            close(fd);
    if (!display.empty())
        setenv("DISPLAY", display.c_str(), 1);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// Ends a child and reaps it, then sets the id to -1, so that a second call does nothing and cannot
// signal a reused id.
void terminate(pid_t& pid)
{
    if (pid <= 0)
        return;
    kill(-pid, SIGTERM);
    // The group does not exist until the child has reached its setpgid, so the process is
    // signalled by its own id as well.
    kill(pid, SIGTERM);
    // 200 tries 10 ms apart give the child about two seconds to end by itself. SIGKILL follows,
    // which it cannot ignore, so the last wait may block.
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

} // namespace

XServer::~XServer()
{
    stop();
}

bool XServer::start(int width, int height, bool withWindowManager, const std::vector<std::string>& serverOptions)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error_ = QStringLiteral("pipe failed");
        return false;
    }
    // The write end must survive exec in the child.
    fcntl(fds[1], F_SETFD, 0);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // With -displayfd the server picks a free display and writes its number to the pipe. -noreset
    // keeps it from resetting, and losing the properties on its root window, when the last client
    // leaves.
    std::vector<std::string> argv{
        "Xvfb",      "-displayfd", std::to_string(fds[1]), "-screen",   "0",          screen, "-noreset",
        "-nolisten", "tcp",        "+extension",           "Composite", "+extension", "RANDR"};
    argv.insert(argv.end(), serverOptions.begin(), serverOptions.end());
    xvfb_ = spawn(argv, {}, fds[1]);
    // With our copy of the write end closed, a server that dies makes read return 0 at once;
    // otherwise the loop would run to its deadline.
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        if (poll(&p, 1, 100) > 0) {
            char buf[32];
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0)
                break;
            // The number may come in pieces: "1" and then "07" with a newline make 107, and the
            // newline tells that it is complete. It is stripped below, giving the display ":107".
            number.append(buf, static_cast<size_t>(n));
            if (number.find('\n') != std::string::npos)
                break;
        }
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r'))
        number.pop_back();
    if (number.empty()) {
        error_ = QStringLiteral("Xvfb did not start (is the package xvfb installed?)");
        stop();
        return false;
    }
    display_ = QStringLiteral(":") + QString::fromStdString(number);
    if (withWindowManager) {
        wm_ = spawn({"openbox", "--sm-disable"}, display_.toStdString());
        if (!waitForWindowManager(15000)) {
            error_ = QStringLiteral("openbox did not take the display ") + display_;
            stop();
            return false;
        }
    }
    return true;
}

namespace {

// Maps a small probe window and watches its parent: a window manager that takes it in puts it into
// a frame, so the parent is no longer the root. The deadline is the caller's, so both waits keep
// to one limit.
bool managesNewWindows(xcb_connection_t* c, xcb_screen_t* screen, std::chrono::steady_clock::time_point deadline)
{
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 16, 16, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    bool managed = false;
    auto mappedAt = std::chrono::steady_clock::now();
    xcb_map_window(c, probe);
    xcb_flush(c);
    while (!managed && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, probe), nullptr);
        managed = tree && tree->parent != screen->root;
        free(tree);
        // Mapping a window that is already mapped does nothing, so it is unmapped first to make
        // the server pass on a new request. Restarting the clock spaces the retries half a second
        // apart.
        if (!managed && std::chrono::steady_clock::now() - mappedAt > std::chrono::milliseconds(500)) {
            // Asked before the window manager listened: ask again.
            xcb_unmap_window(c, probe);
            xcb_map_window(c, probe);
            xcb_flush(c);
            mappedAt = std::chrono::steady_clock::now();
        }
    }
    xcb_destroy_window(c, probe);
    xcb_flush(c);
    return managed;
}

} // namespace

bool XServer::waitForWindowManager(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const QByteArray name = display_.toLatin1();
    while (std::chrono::steady_clock::now() < deadline) {
        xcb_connection_t* c = xcb_connect(name.constData(), nullptr);
        // xcb_connect returns an object even when it fails, so the failing branch has to
        // disconnect too.
        if (!xcb_connection_has_error(c)) {
            xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
            const char* atomName = "_NET_SUPPORTING_WM_CHECK";
            auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(atomName), atomName), nullptr);
            bool ready = false;
            if (atom) {
                auto* prop = xcb_get_property_reply(
                    c, xcb_get_property(c, 0, screen->root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
                ready = prop && xcb_get_property_value_length(prop) == 4;
                free(prop);
                free(atom);
            }
            // The check property comes early in openbox's start; a window mapped before its event loop
            // runs can stay unmanaged. Ready means: a window of ours is taken in (reparented).
            if (ready)
                ready = managesNewWindows(c, screen, deadline);
            xcb_disconnect(c);
            if (ready)
                return true;
        } else {
            xcb_disconnect(c);
        }
        // waitpid reaps an openbox that has ended, so its id must be dropped, or terminate could
        // signal an unrelated process.
        if (wm_ > 0 && waitpid(wm_, nullptr, WNOHANG) == wm_) {
            wm_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

namespace {

bool hasSelectionOwner(const QByteArray& display, const char* selection)
{
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    bool owned = false;
    if (!xcb_connection_has_error(c)) {
        auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(selection), selection), nullptr);
        if (atom) {
            auto* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
            owned = owner && owner->owner != XCB_WINDOW_NONE;
            free(owner);
            free(atom);
        }
    }
    xcb_disconnect(c);
    return owned;
}

} // namespace

bool XServer::startTray(bool asPanel)
{
    const QByteArray name = display_.toLatin1();
    // A tray already started is not started again, and asPanel has no effect then; the answer is
    // whether the selection has an owner now.
    if (tray_ > 0)
        return hasSelectionOwner(name, "_NET_SYSTEM_TRAY_S0");
    tray_ = spawn(asPanel ? std::vector<std::string>{"trayer", "--edge", "top", "--widthtype", "percent", "--width",
                                                     "100", "--height", "32", "--SetPartialStrut", "true"}
                          : std::vector<std::string>{"trayer", "--edge", "top", "--align", "right", "--widthtype",
                                                     "request", "--height", "24"},
                  display_.toStdString());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        if (hasSelectionOwner(name, "_NET_SYSTEM_TRAY_S0"))
            return true;
        if (waitpid(tray_, nullptr, WNOHANG) == tray_) {
            tray_ = -1;
            error_ = QStringLiteral("trayer ended (is the package trayer installed?)");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The tray is still running here and tray_ keeps its id, so stopTray or stop has to end it.
    error_ = QStringLiteral("trayer did not take the tray selection");
    return false;
}

namespace {

xcb_atom_t atomOf(xcb_connection_t* c, const char* name)
{
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

// Copies the value out before the reply is freed. The length asked for counts 4-byte units, so at
// most 16384 bytes come back; a missing property gives an empty array.
QByteArray propertyOf(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property)
{
    auto* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
    QByteArray value;
    if (reply)
        value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    free(reply);
    return value;
}

// Where the layout the server started with is kept, on its root window.
constexpr const char* startLayoutProperty = "_QUILLBOX_TEST_START_LAYOUT";

// Windows on the root that belong to clients other than the window manager.
std::vector<xcb_window_t> clientWindows(xcb_connection_t* c, xcb_window_t root, uint32_t windowManagerBase)
{
    std::vector<xcb_window_t> windows;
    const uint32_t mask = xcb_get_setup(c)->resource_id_mask;
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree)
        return windows;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        // A window id is its client's base plus a number within the mask: with the mask 0x1fffff,
        // window 0x400003 belongs to base 0x400000. Base 0 marks the server's own windows.
        const uint32_t base = children[i] & ~mask;
        if (base != 0 && base != windowManagerBase)
            windows.push_back(children[i]);
    }
    free(tree);
    return windows;
}

} // namespace

// Needs a running server. The copy goes on the root window, where it outlasts this connection, so
// that attach can compare against it from another process.
void XServer::keepKeyboardLayout()
{
    const QByteArray name = display_.toLatin1();
    xcb_connection_t* c = xcb_connect(name.constData(), nullptr);
    if (!xcb_connection_has_error(c)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const QByteArray layout = propertyOf(c, root, atomOf(c, "_XKB_RULES_NAMES"));
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atomOf(c, startLayoutProperty), XCB_ATOM_STRING, 8,
                            uint32_t(layout.size()), layout.constData());
        // The answer comes after the server has handled the requests before it, so the property is
        // stored by the time we disconnect.
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    xcb_disconnect(c);
}

// display_ is set before the checks, so it names the shared display even after a failure, until a
// later start replaces it.
bool XServer::attach(const QString& display)
{
    display_ = display;
    const QByteArray name = display.toLatin1();
    xcb_connection_t* c = xcb_connect(name.constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        error_ = QStringLiteral("the shared X server ") + display + QStringLiteral(" does not answer");
        return false;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const QByteArray check = propertyOf(c, screen->root, atomOf(c, "_NET_SUPPORTING_WM_CHECK"));
    if (check.size() != 4) {
        xcb_disconnect(c);
        error_ = QStringLiteral("no window manager on the shared X server ") + display;
        return false;
    }
    xcb_window_t windowManager;
    std::memcpy(&windowManager, check.constData(), 4);
    // The check window is the window manager's own, so its base tells which client the killing
    // below must spare.
    const uint32_t windowManagerBase = windowManager & ~xcb_get_setup(c)->resource_id_mask;

    // What earlier cases left (programs they started that outlived them) goes.
    for (xcb_window_t window : clientWindows(c, screen->root, windowManagerBase))
        xcb_kill_client(c, window);
    xcb_warp_pointer(c, XCB_WINDOW_NONE, screen->root, 0, 0, 0, 0, int16_t(screen->width_in_pixels / 2),
                     int16_t(screen->height_in_pixels / 2));
    xcb_flush(c);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool clean = false;
    // The killed clients' windows may take a moment to go, hence the polling. The result is kept
    // rather than returned here, so that the layout is restored in either case.
    while (!(clean = clientWindows(c, screen->root, windowManagerBase).empty())
           && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    // The keyboard layout the server started with.
    const QByteArray start = propertyOf(c, screen->root, atomOf(c, startLayoutProperty));
    const QByteArray now = propertyOf(c, screen->root, atomOf(c, "_XKB_RULES_NAMES"));
    xcb_disconnect(c);
    if (!start.isEmpty() && start != now) {
        // The names are separated by nuls in the order rules, model, layout, variant, options.
        // value() gives an empty array for a missing field, where indexing would be out of range.
        const QList<QByteArray> names = start.split('\0');
        std::vector<std::string> argv{"setxkbmap",
                                      "-rules",
                                      names.value(0).toStdString(),
                                      "-model",
                                      names.value(1).toStdString(),
                                      "-layout",
                                      names.value(2).toStdString(),
                                      "-variant",
                                      names.value(3).toStdString(),
                                      "-option",
                                      ""};
        if (!names.value(4).isEmpty())
            argv.insert(argv.end(), {"-option", names.value(4).toStdString()});
        const pid_t pid = spawn(argv, name.toStdString());
        int status = 0;
        waitpid(pid, &status, 0);
        // A setxkbmap that could not be executed ends with spawn's 127 and is reported here too.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            error_ = QStringLiteral("cannot restore the keyboard layout");
            return false;
        }
    }
    if (!clean)
        error_ = QStringLiteral("windows of earlier cases stay on ") + display;
    return clean;
}

void XServer::stopTray()
{
    terminate(tray_);
    const QByteArray name = display_.toLatin1();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The server gives up the selection when it sees the tray's connection close. Without this
    // wait a following startTray could take the old owner for the new tray.
    while (hasSelectionOwner(name, "_NET_SYSTEM_TRAY_S0") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void XServer::stop()
{
    // The clients go before the server they are connected to. terminate passes over ids that are
    // not positive, so stop can follow a failed start or an earlier stop.
    terminate(tray_);
    terminate(wm_);
    terminate(xvfb_);
}

// Returns the program's standard output. exitCode may be null; it gets -1 when the program did not
// start, crashed or ran out of time. timeoutMs bounds the start and the run separately.
QByteArray XServer::run(const QString& program, const QStringList& args, int* exitCode, const QByteArray& stdinData,
                        int timeoutMs) const
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    process.setProcessEnvironment(env);
    process.start(program, args);
    if (!process.waitForStarted(timeoutMs)) {
        if (exitCode)
            *exitCode = -1;
        return {};
    }
    if (!stdinData.isEmpty())
        process.write(stdinData);
    // The program sees the end of its input after the data; one that reads to the end would
    // otherwise wait until the timeout.
    process.closeWriteChannel();
    // Keep our own event loop running: the program may ask this process for the clipboard.
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // The loop is the timer's context, so a timer still pending when the function returns is
    // dropped with it.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // A program that has already ended may have sent its signal before the connect, and the loop
    // would then wait out the whole timeout.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    // Taken before the kill, so that a program stopped for running too long is reported as -1
    // although it is no longer running afterwards.
    const bool finished = process.state() == QProcess::NotRunning;
    if (!finished) {
        process.kill();
        process.waitForFinished(1000);
    }
    if (exitCode)
        *exitCode = finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

} // namespace testsupport
