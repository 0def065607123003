/*
 * Writes a report when the process is hit by a fatal signal, and hands that report to a later
 * reader. enable() fills one static state object, takes a first list of the loaded images and only
 * then installs onCrash, which works from that state. While the program runs, a timer reads the
 * list again into the buffer not in use and then switches to it. On a crash, one thread claims the
 * handler, packs frames and images into static storage, writes them under a private name and
 * renames the file to the pending one. A reader moves it aside, reads it, and drops it or puts it
 * back.
 */
#include "platform/linux/CrashCatcher.h"

#include "CrashReport.pb-c.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace platform::linuxos {

namespace {

// Fixed capacities, since the handler works in static arrays. Images beyond maxImages are left
// out, longer paths are cut, and a longer build id is skipped.
constexpr int maxImages = 512;
constexpr size_t maxPath = 1024;
constexpr size_t maxBuildId = 64;
constexpr int maxFrames = 128;
constexpr unsigned watchdogSeconds = 10;
// A raw report is at most this big on disk; anything larger is not ours.
constexpr qint64 maxReportBytes = 8 << 20;

const int caughtSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};

const char* signalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    case SIGSYS: return "SIGSYS";
    default: return "SIGNAL";
    }
}

// One loaded file. The addresses from low up to but not including high span its loadable segments;
// bias is what the loader added to the addresses in the file. A buildIdSize of 0 means no build id
// was found.
struct ImageRecord {
    char path[maxPath];
    uint8_t buildId[maxBuildId];
    size_t buildIdSize;
    uint64_t bias;
    uint64_t low;
    uint64_t high;
};

// Only the first count entries hold data; those after may be left over from an earlier reading.
struct Snapshot {
    ImageRecord images[maxImages];
    int count;
};

// Everything the handler touches is here, filled before the handler is installed.
struct HandlerState {
    char version[256];
    char build[256];
    char os[512];
    char processPath[maxPath];
    char writingPath[maxPath + 64];
    char pendingPath[maxPath + 64];
    // One buffer is current while the other is filled, so a crash during a refresh still finds a
    // whole list.
    Snapshot snapshots[2];
    // Index of the current buffer, or -1 before the first snapshot.
    std::atomic<int> current{-1};
    Snapshot atCrash; // the images read again by the handler, when they changed since the last snapshot
    unsigned long seenAdds = 0;
    unsigned long seenSubs = 0;
    // Id of the thread that claimed the crash, 0 while there is none. It is not reset, so one
    // process writes at most one report.
    std::atomic<long> crashingThread{0};

    // The message being packed, in static storage: the handler allocates nothing.
    Quillbox__Crash__Image imageMessages[maxImages];
    // Protobuf-c takes a repeated message field as an array of pointers, hence this second array
    // beside the messages.
    Quillbox__Crash__Image* imagePointers[maxImages];
    Quillbox__Crash__Thread thread;
    Quillbox__Crash__Thread* threadPointer;
    uint64_t frames[maxFrames];
    uint8_t packed[1 << 20];
};

HandlerState state;
bool installed = false;

void copyText(char* to, size_t size, const QByteArray& from)
{
    // Cuts to leave room for the terminator: with a size of 256, a text of 300 bytes keeps 255.
    // The size must be at least 1, or the subtraction wraps round.
    const size_t n = std::min(size - 1, static_cast<size_t>(from.size()));
    std::memcpy(to, from.constData(), n);
    to[n] = '\0';
}

// Also runs inside the handler, through addImage, so it stays a plain loop. The source must not be
// null.
void copyText(char* to, size_t size, const char* from)
{
    size_t n = 0;
    while (from[n] && n + 1 < size) {
        to[n] = from[n];
        ++n;
    }
    to[n] = '\0';
}

// Rounds up to a multiple of 4, the padding of note fields: 4 stays 4, 5 becomes 8.
size_t align4(size_t n)
{
    return (n + 3) & ~size_t(3);
}

void readBuildId(const dl_phdr_info* info, ImageRecord& record)
{
    record.buildIdSize = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_NOTE)
            continue;
        const auto* at = reinterpret_cast<const uint8_t*>(info->dlpi_addr + header.p_vaddr);
        size_t left = header.p_memsz;
        // Each note is a header, a padded name and a padded descriptor. A 20-byte build id named
        // GNU takes 12 + 4 + 20 = 36 bytes. A note that claims more than is left ends the walk of
        // this segment.
        while (left >= sizeof(ElfW(Nhdr))) {
            const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(at);
            const size_t nameSize = align4(note->n_namesz);
            const size_t descSize = align4(note->n_descsz);
            const size_t whole = sizeof(ElfW(Nhdr)) + nameSize + descSize;
            if (whole > left)
                break;
            const char* name = reinterpret_cast<const char*>(at + sizeof(ElfW(Nhdr)));
            // The name size of 4 counts the terminating zero, which memcmp compares as well.
            if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0
                && note->n_descsz <= maxBuildId) {
                std::memcpy(record.buildId, at + sizeof(ElfW(Nhdr)) + nameSize, note->n_descsz);
                record.buildIdSize = note->n_descsz;
                return;
            }
            at += whole;
            left -= whole;
        }
    }
}

// Called by dl_iterate_phdr once for each image; a result other than 0 stops the walk, here when
// the array is full.
int addImage(dl_phdr_info* info, size_t, void* data)
{
    auto& snapshot = *static_cast<Snapshot*>(data);
    if (snapshot.count >= maxImages)
        return 1;
    ImageRecord& record = snapshot.images[snapshot.count];
    // The first entry is the executable itself, which the loader lists without a name.
    const char* name = info->dlpi_name;
    if (snapshot.count == 0 && (!name || !*name))
        name = state.processPath;
    copyText(record.path, sizeof record.path, name ? name : "");
    record.bias = info->dlpi_addr;
    record.low = UINT64_MAX;
    record.high = 0;
    // With a bias of 0x10000, segments at 0 of size 0x1000 and at 0x2000 of size 0x500 give low
    // 0x10000 and high 0x12500.
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD)
            continue;
        record.low = std::min<uint64_t>(record.low, info->dlpi_addr + header.p_vaddr);
        record.high = std::max<uint64_t>(record.high, info->dlpi_addr + header.p_vaddr + header.p_memsz);
    }
    // Without a loadable segment the starting values remain and low exceeds high. The count is not
    // raised, so the next image reuses this slot.
    if (record.low >= record.high)
        return 0;
    readBuildId(info, record);
    ++snapshot.count;
    return 0;
}

struct LoaderCounts {
    unsigned long adds = 0;
    unsigned long subs = 0;
};

int readCounts(dl_phdr_info* info, size_t size, void* data)
{
    auto& counts = *static_cast<LoaderCounts*>(data);
    // The loader passes the size of the structure it filled. If that ends before the counters,
    // both stay 0 and no change is ever seen.
    if (size >= offsetof(dl_phdr_info, dlpi_subs) + sizeof info->dlpi_subs) {
        counts.adds = info->dlpi_adds;
        counts.subs = info->dlpi_subs;
    }
    // Stops after the first entry, because the counters are the loader's own and not those of one
    // image.
    return 1;
}

// The loader's counts now, and whether they differ from those of the last snapshot.
LoaderCounts loaderCounts(bool& changed)
{
    LoaderCounts counts;
    dl_iterate_phdr(readCounts, &counts);
    // Both counters only grow, so one library unloaded and another loaded still shows, though the
    // number of images is the same.
    changed = counts.adds != state.seenAdds || counts.subs != state.seenSubs;
    return counts;
}

void readImages(Snapshot& snapshot)
{
    // addImage appends at count, and takes the entry at 0 for the executable, so each reading must
    // start from 0.
    snapshot.count = 0;
    dl_iterate_phdr(addImage, &snapshot);
}

void takeSnapshot(bool always)
{
    bool changed = false;
    // Counted before the images are read: a library loaded in between leaves the stored counts
    // behind, and the next refresh reads the list again.
    const LoaderCounts counts = loaderCounts(changed);
    if (!always && !changed)
        return;
    // Never write a buffer a crashing thread may be reading.
    if (state.crashingThread.load() != 0)
        return;
    // Picks the buffer not in use: -1 gives 0, 0 gives 1, 1 gives 0.
    const int next = state.current.load() == 0 ? 1 : 0;
    readImages(state.snapshots[next]);
    // Switched only once the buffer is full; until then the index names the earlier list.
    state.current.store(next);
    state.seenAdds = counts.adds;
    state.seenSubs = counts.subs;
}

// The address of the interrupted instruction, from the registers the kernel saved for the handler.
// On other processors it is 0, which then becomes the first frame.
uintptr_t programCounter(void* context)
{
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return uc->uc_mcontext.gregs[REG_RIP];
#elif defined(__aarch64__)
    return uc->uc_mcontext.pc;
#elif defined(__i386__)
    return uc->uc_mcontext.gregs[REG_EIP];
#else
    (void)uc;
    return 0;
#endif
}

void writeAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        // write() may take only a part: if 4096 of 10000 bytes are accepted, the loop goes on with
        // the other 5904.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Async-signal-safe only from here to the end of onCrash.
void writeReport(int signal, void* context)
{
    const uintptr_t pc = programCounter(context);
    void* trace[maxFrames];
    const int traced = backtrace(trace, maxFrames);
    // backtrace() starts inside this handler; the crashed code begins at the interrupted address.
    int from = traced;
    // For a trace of handler, trampoline, pc, caller, main, the match is at 2 and copying starts
    // at 3, giving pc, caller, main. Without a match, from stays at the end and pc is the only
    // frame.
    for (int i = 0; i < traced; ++i) {
        if (reinterpret_cast<uintptr_t>(trace[i]) == pc) {
            from = i + 1;
            break;
        }
    }
    size_t frames = 0;
    state.frames[frames++] = pc;
    for (int i = from; i < traced && frames < maxFrames; ++i)
        state.frames[frames++] = reinterpret_cast<uintptr_t>(trace[i]);

    state.thread = QUILLBOX__CRASH__THREAD__INIT;
    // Protobuf-c packs an optional number only when its has_ flag is set; the same goes for the
    // image fields below.
    state.thread.has_crashed = 1;
    state.thread.crashed = 1;
    state.thread.n_frames = frames;
    state.thread.frames = state.frames;
    state.threadPointer = &state.thread;

    Quillbox__Crash__Report report = QUILLBOX__CRASH__REPORT__INIT;
    report.process_path = state.processPath;
    report.version = state.version;
    report.build = state.build;
    report.os = state.os;
    report.signal = const_cast<char*>(signalName(signal));
    report.n_threads = 1;
    report.threads = &state.threadPointer;
    // A library loaded since the last snapshot (a plugin whose loading crashed, moments ago) is read now.
    // The loader's list is walked under its lock, which is recursive (a crash inside the loader takes
    // it again) and which another thread holds only for moments while it goes on running.
    const int index = state.current.load();
    Snapshot* taken = index >= 0 ? &state.snapshots[index] : nullptr;
    bool changed = false;
    loaderCounts(changed);
    if (!taken || changed) {
        // Read into a buffer of its own, so the last snapshot stays whole and still serves if this
        // reading finds nothing.
        readImages(state.atCrash);
        if (state.atCrash.count > 0)
            taken = &state.atCrash;
    }
    if (taken) {
        Snapshot& snapshot = *taken;
        for (int i = 0; i < snapshot.count; ++i) {
            ImageRecord& record = snapshot.images[i];
            Quillbox__Crash__Image& image = state.imageMessages[i];
            image = QUILLBOX__CRASH__IMAGE__INIT;
            // The message points into the snapshot and copies nothing, so the snapshot must not
            // change until the report is packed.
            image.path = record.path;
            image.has_build_id = record.buildIdSize > 0;
            image.build_id.len = record.buildIdSize;
            image.build_id.data = record.buildId;
            image.has_load_address = 1;
            image.load_address = record.bias;
            image.has_low = 1;
            image.low = record.low;
            image.has_high = 1;
            image.high = record.high;
            state.imagePointers[i] = &image;
        }
        report.n_images = static_cast<size_t>(snapshot.count);
        report.images = state.imagePointers;
    }
    // Measured first, because packing writes to the buffer without checking its size.
    if (quillbox__crash__report__get_packed_size(&report) > sizeof state.packed)
        return;
    const size_t size = quillbox__crash__report__pack(&report, state.packed);

    ::unlink(state.writingPath);
    // O_EXCL demands a new file, so the unlink above first clears what an earlier process with the
    // same id may have left.
    const int fd = ::open(state.writingPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    writeAll(fd, state.packed, size);
    // Synced before the rename, so the pending name is not given to data the system failed to
    // store. The rename replaces an older pending report in one step.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (synced)
        ::rename(state.writingPath, state.pendingPath);
    else
        ::unlink(state.writingPath);
}

void restoreDefault(int signal)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

void onCrash(int signal, siginfo_t*, void* context)
{
    const long self = ::syscall(SYS_gettid);
    long expected = 0;
    // On failure, expected receives the id already stored. Thread 101 finds 0 and goes on; if it
    // crashes again it finds 101, its own; thread 102 finds 101 and waits.
    if (!state.crashingThread.compare_exchange_strong(expected, self)) {
        if (expected == self) {
            // The handler itself failed: let the signal end the process now.
            restoreDefault(signal);
            ::raise(signal);
            return;
        }
        // Another thread is writing the report; it ends the process when done.
        for (;;)
            ::pause();
    }
    // A handler that hangs is ended by the alarm's default action.
    restoreDefault(SIGALRM);
    ::alarm(watchdogSeconds);
    writeReport(signal, context);
    // Put back only after the report is written: until then, another thread hit by this signal
    // enters onCrash and waits instead of ending the process.
    restoreDefault(signal);
    // Pending until we return for a raised signal; a fault repeats at once with the default action.
    ::raise(signal);
}

// Owns the signal stack of one thread. When it cannot be set up, memory is null and the thread
// goes on without one.
struct AlternateStack {
    void* memory = nullptr;
    size_t size = 0;

    AlternateStack()
    {
        size = std::max<size_t>(SIGSTKSZ, 64 * 1024);
        memory = std::malloc(size);
        if (!memory)
            return;
        stack_t stack = {};
        stack.ss_sp = memory;
        stack.ss_size = size;
        if (sigaltstack(&stack, nullptr) != 0) {
            std::free(memory);
            memory = nullptr;
        }
    }
    ~AlternateStack()
    {
        if (!memory)
            return;
        // Switched off before the memory is freed, or the kernel could still deliver a signal onto
        // it.
        stack_t off = {};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        std::free(memory);
    }
};

QString errorText(const char* what, int code)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(code)));
}

Expected<QByteArray, QString> readReport(const QString& path)
{
    auto bytes = readRegularFile(path, maxReportBytes, Links::refuse);
    if (!bytes)
        return unexpected(QStringLiteral("the raw report could not be read: ") + bytes.error().description());
    return std::move(bytes).value();
}

// For /home/u/crashes it tries /home, /home/u and /home/u/crashes in turn. Folders that exist keep
// their mode. The path must be absolute, as each step starts at the root, and on failure errno is
// left for the caller.
bool makeOwnerOnlyPath(const QString& folder)
{
    QByteArray partial;
    for (const QByteArray& part : QFile::encodeName(folder).split('/')) {
        if (part.isEmpty())
            continue;
        partial += '/' + part;
        if (::mkdir(partial.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

} // namespace

CrashCatcher::CrashCatcher(CrashReporterSetup setup, QObject* parent) : QObject(parent), setup_(std::move(setup))
{
    refresh_.setInterval(2000);
    connect(&refresh_, &QTimer::timeout, this, [] { refreshImages(); });
}

// The handlers stay installed, since their data is static; only the refreshing ends with the
// object.
CrashCatcher::~CrashCatcher() = default;

QString CrashCatcher::pendingPath() const
{
    return setup_.folder + QStringLiteral("/pending.qbcrash");
}

QString CrashCatcher::setAsidePath() const
{
    return setup_.folder + QStringLiteral("/set-aside.qbcrash");
}

void CrashCatcher::dropSetAside()
{
    ::unlink(QFile::encodeName(setAsidePath()).constData());
}

bool CrashCatcher::hasPendingReport() const
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(pendingPath()).constData(), &status) == 0;
}

Expected<QByteArray, QString> CrashCatcher::setAsidePendingReport()
{
    // Replaces a report set aside earlier. A new crash can then fill the pending name without
    // touching the one being read, which stays aside even if reading fails.
    if (::rename(QFile::encodeName(pendingPath()).constData(), QFile::encodeName(setAsidePath()).constData()) != 0)
        return unexpected(errorText("cannot set the raw report aside", errno));
    return readReport(setAsidePath());
}

void CrashCatcher::restoreSetAside()
{
    // Never over a report that came in meanwhile.
    const QByteArray aside = QFile::encodeName(setAsidePath());
    const QByteArray pending = QFile::encodeName(pendingPath());
    // link() fails when the pending name is taken, where rename() would replace it; the report
    // then stays aside.
    if (::link(aside.constData(), pending.constData()) == 0)
        ::unlink(aside.constData());
}

Expected<Done, QString> CrashCatcher::enable()
{
    if (installed)
        return unexpected(QStringLiteral("a crash catcher is already installed"));
    if (!makeOwnerOnlyPath(setup_.folder))
        return unexpected(errorText("cannot make the crash report folder", errno));
    copyText(state.version, sizeof state.version, setup_.version.toUtf8());
    copyText(state.build, sizeof state.build, setup_.build.toUtf8());
    copyText(state.os, sizeof state.os, setup_.os.toUtf8());
    char exe[maxPath];
    // readlink() adds no terminator, so one byte is kept for it. On failure the path is empty.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[n > 0 ? n : 0] = '\0';
    copyText(state.processPath, sizeof state.processPath, exe);
    const QByteArray writing = QFile::encodeName(setup_.folder + QStringLiteral("/.writing-%1").arg(::getpid()));
    const QByteArray pending = QFile::encodeName(pendingPath());
    // Refused here because copyText would cut the path silently and the handler would then write
    // to another name.
    if (static_cast<size_t>(pending.size()) >= sizeof state.pendingPath
        || static_cast<size_t>(writing.size()) >= sizeof state.writingPath)
        return unexpected(QStringLiteral("the crash report folder's path is too long"));
    copyText(state.writingPath, sizeof state.writingPath, writing);
    copyText(state.pendingPath, sizeof state.pendingPath, pending);

    // The first call loads the unwinder; later calls, in the handler, need no loader or allocation.
    void* warm[4];
    backtrace(warm, 4);
    // Must follow the copying of processPath, which addImage uses for the executable.
    takeSnapshot(true);
    // Covers the calling thread only; other threads have to call this themselves.
    protectCurrentThread();

    struct sigaction action = {};
    action.sa_sigaction = onCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : caughtSignals) {
        if (sigaction(signal, &action, nullptr) != 0)
            return unexpected(errorText("cannot install the crash handler", errno));
    }
    installed = true;
    // The timer needs a running event loop in this object's thread.
    refresh_.start();
    return Done{};
}

void CrashCatcher::refreshImages()
{
    takeSnapshot(false);
}

void CrashCatcher::protectCurrentThread()
{
    // Built on a thread's first call and destroyed when the thread ends; further calls there
    // change nothing.
    thread_local AlternateStack stack;
    (void)stack;
}

} // namespace platform::linuxos
