/*
 * Hands a picture to a helper process over a socket pair and reads back the text lines.
 * findLines() sets one deadline, starts a Helper, writes the picture, closes the sending side,
 * reads the answer and then reaps the process. A failure before the answer is complete gives an
 * empty list, and the Helper going out of scope kills and reaps the child.
 */
#include "platform/ocr/ProcessTextLineFinder.h"

#include "platform/Log.h"
#include "platform/ocr/TextLinesWire.h"

#include <QFile>

#include <csignal>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace platform::ocr {

namespace {

// One helper process: started on a socket that is its standard input and output, with no other
// descriptor of ours and the default signal state (this program blocks some signals to read them
// as events); killed if still running when it is dropped, and always reaped.
class Helper {
public:
    // Leaves either a valid socket and pid or an error number with socket_ at -1. The parent
    // closes its copy of the child's end after the spawn, so that a helper that exits shows as end
    // of file on the socket.
    explicit Helper(const QByteArray& program)
    {
        int ends[2];
        // Close-on-exec keeps both ends out of other children started meanwhile; the copies made
        // by dup2 below do not carry the flag.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            error_ = errno;
            return;
        }
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        // File actions run in the order they are added: the socket must be copied to 0 and 1
        // before everything from 3 up is closed.
        posix_spawn_file_actions_adddup2(&files, ends[1], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&files, ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclosefrom_np(&files, STDERR_FILENO + 1);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        char* argv[] = {const_cast<char*>(program.constData()), nullptr};
        // posix_spawn returns the error number itself and does not report through errno.
        error_ = posix_spawn(&pid_, program.constData(), &files, &attributes, argv, environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&files);
        ::close(ends[1]);
        if (error_ == 0)
            socket_ = ends[0];
        else
            ::close(ends[0]);
    }
    ~Helper()
    {
        if (socket_ >= 0)
            ::close(socket_);
        // After reap() the pid may belong to another process, so it must not be signalled again.
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            reap();
        }
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    int socket() const { return socket_; }
    int error() const { return error_; }
    // The exit status once the helper ended by itself.
    int reap()
    {
        int status = 0;
        // A signal may interrupt the wait, which then starts over.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        return status;
    }

private:
    pid_t pid_ = -1;
    int socket_ = -1;
    int error_ = 0;
    bool reaped_ = false;
};

} // namespace

ProcessTextLineFinder::ProcessTextLineFinder(const QString& helper, std::chrono::milliseconds timeout)
    : helper_(QFile::encodeName(helper)), timeout_(timeout)
{
}

QList<QRect> ProcessTextLineFinder::findLines(const QImage& picture, double scale) const
{
    if (picture.isNull())
        return {};
    // One point in time shared by writing and reading, so a slow write leaves less time for the
    // answer.
    const Deadline deadline = std::chrono::steady_clock::now() + timeout_;
    Helper helper(helper_);
    if (helper.socket() < 0) {
        qCWarning(lcLaunch) << "text lines: cannot start" << helper_ << std::strerror(helper.error());
        return {};
    }
    std::optional<QList<QRect>> lines;
    // Shutting down the sending side gives the helper an end of file while the socket stays open
    // for its answer.
    if (writePicture(helper.socket(), picture, scale, deadline) && ::shutdown(helper.socket(), SHUT_WR) == 0)
        lines = readLines(helper.socket(), deadline);
    if (!lines) {
        qCWarning(lcLaunch) << "text lines: the helper failed or gave no answer in time";
        return {};
    }
    // The answer is already complete here, so a bad exit status is logged and the lines are still
    // returned.
    if (const int status = helper.reap(); !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        qCWarning(lcLaunch) << "text lines: the helper ended with status" << status;
    return *lines;
}

} // namespace platform::ocr
