/*
 * Checks the path of a crash report from the raw bytes a dying process leaves to the JSON record
 * that is offered to the user. The first tests drive the store with a fake reporter and files
 * written by hand. The later ones fork a child that crashes under the signal catcher, then read
 * its report in the parent, some through the store and some straight from the catcher. Child and
 * parent share just a temporary folder and the wait status, so the setup given to both must name
 * the same folder. In the store, start() takes in the raw report before the record can be offered.
 */
#include "RawCrashReport.h"

#include "fakes/FakeCrashReporter.h"
#include "fakes/FakeDefaults.h"
#include "platform/CrashReporter.h"
#include "platform/linux/CrashCatcher.h"
#include "platform/linux/LinuxFileSystem.h"
#include "services/CrashReports.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using platform::Done;
using services::CrashDetails;
using services::CrashReports;

// The order of the members matters: the directory is built from the temporary folder's path, and
// the store under test is handed the reporter, the directory and the file system, so it has to
// come after them. The directory is only named here, not created, which lets a test tell whether
// start() made it.
struct Store {
    QTemporaryDir temporary;
    QString directory = temporary.path() + QStringLiteral("/Data/PendingCrashReports");
    platform::linuxos::LinuxFileSystem files;
    fakes::FakeCrashReporter reporter;
    CrashReports reports{&reporter, directory, files};

    QStringList names() const { return QDir(directory).entryList(QDir::Files | QDir::Hidden); }
    // Puts a file into the folder without going through the store. It returns void because
    // ASSERT_TRUE leaves the enclosing function with a plain return; a failure is recorded, but
    // the calling test runs on.
    void write(const QString& name, const QByteArray& contents) const
    {
        QDir().mkpath(directory);
        QFile file(directory + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
};

// Just the id differs from record to record, so comparing a result with record("b") tells which
// file it was read from.
CrashDetails record(const QString& id)
{
    return {id,
            QStringLiteral("1"),
            QStringLiteral("1"),
            QStringLiteral("os"),
            QStringLiteral("SIGABRT"),
            QStringLiteral("ab"),
            {}};
}

TEST(CrashReports, TurnsThePendingRawReportIntoOneOwnerOnlyFileThenEnablesCapture)
{
    Store store;
    const QByteArray raw = crashtest::typicalReport().pack();
    store.reporter.pending = raw;
    store.reports.start();
    // Parsed here a second time from the same bytes. The match below therefore also needs the id
    // to come out the same on each parse; a random one would give another file name.
    const CrashDetails expected = CrashDetails::parse(raw).value();
    ASSERT_EQ(store.names(), QStringList{expected.id + QStringLiteral(".json")});
    QFile file(store.directory + QLatin1Char('/') + store.names().front());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), expected.toJson());
    // The mask keeps the read bits of the group and of others, and both have to be clear. The
    // owner's bits are not part of the comparison.
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions{});
    EXPECT_EQ(QFile::permissions(store.directory) & (QFileDevice::ReadOther | QFileDevice::ExeOther),
              QFileDevice::Permissions{});
    // Once the JSON file is stored, neither slot of the reporter may still hold the raw bytes.
    EXPECT_FALSE(store.reporter.pending);
    EXPECT_FALSE(store.reporter.setAside);
    EXPECT_EQ(store.reporter.enabled, 1);
    EXPECT_EQ(store.reports.firstPendingReport(), expected);

    // The same raw report again (its removal did not take): the same file, not a second one.
    store.reporter.pending = raw;
    // The file is named after the id parsed from the raw bytes, so equal bytes land on the same
    // name and the count stays at one.
    store.reports.start();
    EXPECT_EQ(store.names().size(), 1);
}

TEST(CrashReports, WithoutAReportOrAReporterNothingIsWrittenOrOffered)
{
    Store store;
    store.reports.start();
    // With nothing to store, not even the folder is made; capture is still enabled once.
    EXPECT_FALSE(QDir(store.directory).exists());
    EXPECT_FALSE(store.reports.firstPendingReport());
    EXPECT_EQ(store.reporter.enabled, 1);

    store.write(record(QStringLiteral("a")).id + QStringLiteral(".json"), record(QStringLiteral("a")).toJson());
    // A null reporter is allowed: start() has nothing to collect or enable, yet records already in
    // the folder are still offered.
    CrashReports without(nullptr, store.directory, store.files);
    without.start();
    EXPECT_EQ(without.firstPendingReport(), record(QStringLiteral("a")));
}

TEST(CrashReports, AReportTheReaderCannotTakeIsSetAsideAndDroppedByTheStartAfter)
{
    Store store;
    crashtest::RawReport noBuildId = crashtest::typicalReport();
    // The report still packs into bytes, but without the first image's build id the parser refuses
    // it, which is the case wanted here.
    noBuildId.images[0].buildId.clear();
    store.reporter.pending = noBuildId.pack();
    // Enabling fails as well, to show that this does not disturb the handling of the refused
    // report. The call is counted even when it fails, hence the 1 below.
    store.reporter.failEnable = true;
    store.reports.start();
    EXPECT_TRUE(store.names().isEmpty());
    EXPECT_FALSE(store.reporter.pending);
    // The refused bytes outlive the start that refused them and go with the next one, so they
    // remain on disk for one run but cannot pile up.
    EXPECT_TRUE(store.reporter.setAside);
    EXPECT_EQ(store.reporter.enabled, 1);

    store.reporter.failEnable = false;
    // Nothing is pending this time, so this start only clears what was set aside and enables
    // again, which brings the count to 2.
    store.reports.start();
    EXPECT_FALSE(store.reporter.setAside);
    EXPECT_EQ(store.reporter.enabled, 2);
}

TEST(CrashReports, AReportThatCannotBeStoredStaysPendingForTheNextStart)
{
    Store store;
    // A file where the folder should be.
    QDir().mkpath(store.temporary.path() + QStringLiteral("/Data"));
    // A regular file under the folder's own name makes it impossible to create the folder, so
    // storing fails after the report has parsed well.
    QFile blocker(store.directory);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QByteArray raw = crashtest::typicalReport().pack();
    store.reporter.pending = raw;
    store.reports.start();
    // The bytes have to be back in the pending slot unchanged. Had they stayed set aside, the next
    // start would drop them and the report would be lost.
    EXPECT_EQ(store.reporter.pending, raw);
    EXPECT_FALSE(store.reporter.setAside);
    EXPECT_EQ(store.reporter.enabled, 1);
}

TEST(CrashReports, OffersTheFirstValidFileByNameAndSkipsTheRest)
{
    Store store;
    // The id inside has to match the file's name, so this one is passed over although its JSON is
    // valid. The files below fail in other ways: a.txt and A.JSON by their suffix, 0.json by its
    // contents. Each rejected file sorts ahead of b.json, so a missing check would show up as a
    // wrong result.
    store.write(QStringLiteral("a.json"), record(QStringLiteral("not-a")).toJson());
    store.write(QStringLiteral("a.txt"), record(QStringLiteral("a")).toJson());
    store.write(QStringLiteral("A.JSON"), record(QStringLiteral("A")).toJson());
    store.write(QStringLiteral("0.json"), "{not json");
    store.write(QStringLiteral("c.json"), record(QStringLiteral("c")).toJson());
    // A record may take 1 MB (here with spaces after it), not a byte more.
    const auto padded = [](const QString& id, qsizetype size) -> QByteArray {
        const QByteArray json = record(id).toJson();
        // JSON allows spaces after the value, so the padding changes nothing but the size. The
        // size asked for must not be smaller than the record itself.
        return json + QByteArray(size - json.size(), ' ');
    };
    // 1 << 20 is 1,048,576 bytes. a1.json has 1,048,577 and is skipped, b.json has exactly the
    // limit and is taken, and c.json is valid too but comes later by name.
    store.write(QStringLiteral("a1.json"), padded(QStringLiteral("a1"), (1 << 20) + 1));
    store.write(QStringLiteral("b.json"), padded(QStringLiteral("b"), 1 << 20));
    EXPECT_EQ(store.reports.firstPendingReport(), record(QStringLiteral("b")));
    // Nothing is moved or rewritten by looking.
    EXPECT_EQ(store.names().size(), 7);
}

// Without a service a report can only be kept or discarded: one kept is not offered again, and the
// last 64 kept are remembered. A service can take every report, kept ones too, until it is removed.
TEST(CrashReports, WithoutAServiceEachReportIsOfferedOnce)
{
    Store store;
    fakes::FakeDefaults defaults;
    store.write(QStringLiteral("a.json"), record(QStringLiteral("a")).toJson());
    store.write(QStringLiteral("b.json"), record(QStringLiteral("b")).toJson());
    // Passing false means there is no service. The call itself notes the offered report as kept in
    // the defaults, so the same call gives a, then b, then nothing.
    EXPECT_EQ(store.reports.reportToOffer(defaults, false), record(QStringLiteral("a")));
    EXPECT_EQ(store.reports.reportToOffer(defaults, false), record(QStringLiteral("b")));
    EXPECT_EQ(store.reports.reportToOffer(defaults, false), std::nullopt);
    // With a service the list of kept reports is not consulted, and offering does not add to it: a
    // comes back both times until its file is removed.
    EXPECT_EQ(store.reports.reportToOffer(defaults, true), record(QStringLiteral("a")));
    EXPECT_EQ(store.reports.reportToOffer(defaults, true), record(QStringLiteral("a")));
    EXPECT_EQ(store.names().size(), 2) << "keeping removes no file";

    Store many;
    fakes::FakeDefaults manyDefaults;
    for (int i = 0; i < 65; ++i) {
        // Two digits with a leading zero make the order by name the same as the order by number:
        // r00, r01, up to r64.
        const QString id = QStringLiteral("r%1").arg(i, 2, 10, QLatin1Char('0'));
        many.write(id + QStringLiteral(".json"), record(id).toJson());
    }
    // Each call keeps one more report. The 65th, r64, is one more than the 64 remembered, so r00
    // drops out of the list and is the first file by name that counts as not yet offered.
    for (int i = 0; i < 65; ++i)
        ASSERT_TRUE(many.reports.reportToOffer(manyDefaults, false));
    EXPECT_EQ(many.reports.reportToOffer(manyDefaults, false), record(QStringLiteral("r00")))
        << "the oldest kept is forgotten";
}

TEST(CrashReports, RemovesOnlyTheRecordsOwnFile)
{
    Store store;
    store.write(QStringLiteral("b.json"), record(QStringLiteral("b")).toJson());
    store.write(QStringLiteral("keep.json"), record(QStringLiteral("keep")).toJson());
    EXPECT_TRUE(store.reports.removeReport(record(QStringLiteral("b"))).hasValue());
    EXPECT_EQ(store.names(), QStringList{QStringLiteral("keep.json")});
    // The file is already gone, and removing it again is reported as a failure rather than passed
    // over.
    EXPECT_FALSE(store.reports.removeReport(record(QStringLiteral("b"))).hasValue());
    // Joined to the folder with ".json" added, the last two ids would lead to keep.json itself,
    // and the first would give a hidden file named ".json". An id that is not a plain file name
    // has to be refused before it becomes a path.
    for (const char* id : {"", "..", "../PendingCrashReports/keep", "/keep"})
        EXPECT_FALSE(store.reports.removeReport(record(QString::fromLatin1(id))).hasValue()) << id;
    EXPECT_EQ(store.names(), QStringList{QStringLiteral("keep.json")});
}

// The real catcher in a forked child, read back by the real store; enabling is left out, so the
// catcher's handlers never reach this test process.
class ReadOnlyReporter final : public platform::CrashReporter {
public:
    explicit ReadOnlyReporter(platform::CrashReporter& inner) : inner_(inner) {}
    void dropSetAside() override { inner_.dropSetAside(); }
    bool hasPendingReport() const override { return inner_.hasPendingReport(); }
    platform::Expected<QByteArray, QString> setAsidePendingReport() override { return inner_.setAsidePendingReport(); }
    void restoreSetAside() override { inner_.restoreSetAside(); }
    platform::Expected<Done, QString> enable() override { return Done{}; }

private:
    // Not owned: the wrapped catcher has to outlive this object.
    platform::CrashReporter& inner_;
};

// A raw report is far smaller than this: what stands in its place is set aside without being read
// into memory, nothing is offered, and the start after drops it.
TEST(CrashCatcher, AReportFileFarLargerThanAnyReportIsSetAsideUnread)
{
    QTemporaryDir temporary;
    const platform::CrashReporterSetup setup{temporary.path(), QStringLiteral("1"), QStringLiteral("1"),
                                             QStringLiteral("os")};
    platform::linuxos::CrashCatcher catcher(setup);
    QFile huge(catcher.pendingPath());
    // resize() extends the file to 256 MB without the test building that much data in memory,
    // which would spoil the measurement below.
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(256) << 20));
    huge.close();
    ReadOnlyReporter reporter(catcher);
    platform::linuxos::LinuxFileSystem files;
    CrashReports reports(&reporter, temporary.path() + QStringLiteral("/PendingCrashReports"), files);
    // Reading the file whole would add about 262,144 KB, far above the 8,192 KB allowed here. The
    // margin leaves room for what start() needs otherwise.
    EXPECT_LT(testsupport::peakMemoryGrowthKB([&] { reports.start(); }), 8 * 1024) << "KB";
    EXPECT_FALSE(catcher.hasPendingReport());
    EXPECT_TRUE(QFile::exists(catcher.setAsidePath()));
    EXPECT_FALSE(reports.firstPendingReport());

    // A second store over the same folder and catcher stands for the next run of the program.
    CrashReports again(&reporter, temporary.path() + QStringLiteral("/PendingCrashReports"), files);
    again.start();
    EXPECT_FALSE(QFile::exists(catcher.setAsidePath()));
    EXPECT_FALSE(again.firstPendingReport());
}

// Volatile both ways, or the compiler drops the store as undefined.
volatile int* volatile nowhere = nullptr;

// Kept out of line so that the crash happens in a frame of its own, which the symbol lookup can
// find by this name.
__attribute__((noinline)) void writeThroughNull()
{
    *nowhere = 42;
}

// waitForFinished() gives up after its default of 30 seconds. If the program is missing or too
// slow, the text is empty or cut short, and the caller's check on it fails.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished();
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// Runs `crash` in a forked child under the real catcher; the signal that ended the child.
int crashInChild(const platform::CrashReporterSetup& setup, void (*crash)())
{
    // The catcher is created and enabled on the child's side of the fork, so its signal handlers
    // exist only there. The parent just waits.
    const pid_t child = fork();
    if (child == 0) {
        platform::linuxos::CrashCatcher catcher(setup);
        // The exit codes tell the failures apart in the message below: 3 when the handlers could
        // not be installed, 4 when the crash did not happen. _exit() skips the exit handlers and
        // output buffers the child inherited from the test process, which would otherwise run or
        // be written twice.
        if (!catcher.enable())
            _exit(3);
        crash();
        _exit(4);
    }
    int status = 0;
    // Neither -1, for a failed fork or wait, nor the 0 for a child that exited normally is a
    // signal number, so a caller expecting SIGSEGV fails in both cases.
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -1;
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

__attribute__((noinline)) int overflowTheStack(int depth)
{
    // A volatile kilobyte in each frame cannot be optimised away, so a stack of 8 MB is used up
    // after at most 8,192 calls, long before depth could overflow.
    volatile char pad[1024];
    pad[0] = static_cast<char>(depth);
    if (depth < 0)
        return 0;
    // Reading pad after the call returns keeps this from being a tail call, which the compiler
    // could turn into a loop that uses no more stack.
    return overflowTheStack(depth + 1) + pad[0];
}

TEST(CrashCatcher, AChildThatWritesThroughNullLeavesAReportNamingTheCrashingFunction)
{
    QTemporaryDir temporary;
    const platform::CrashReporterSetup setup{temporary.path() + QStringLiteral("/raw"), QStringLiteral("1.2.0"),
                                             QStringLiteral("7"), QStringLiteral("Test OS")};
    EXPECT_EQ(crashInChild(setup, writeThroughNull), SIGSEGV);

    // Built from the same setup, so it looks at the paths the child wrote to. It is not enabled
    // and serves only to read.
    platform::linuxos::CrashCatcher catcher(setup);
    ASSERT_TRUE(catcher.hasPendingReport());
    // Clears the owner's read and write bits, which Qt also reports as the user's. Whatever is
    // left, be it execute, group or other, fails the test.
    EXPECT_EQ(QFile::permissions(catcher.pendingPath())
                  & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::Permissions{});
    ReadOnlyReporter reporter(catcher);
    platform::linuxos::LinuxFileSystem files;
    CrashReports reports(&reporter, temporary.path() + QStringLiteral("/PendingCrashReports"), files);
    reports.start();
    // Parsed and stored, the raw report is gone from both places; had it been refused, it would
    // still lie at the set-aside path.
    EXPECT_FALSE(catcher.hasPendingReport());
    EXPECT_FALSE(QFile::exists(catcher.setAsidePath()));
    const std::optional<CrashDetails> details = reports.firstPendingReport();
    ASSERT_TRUE(details);
    EXPECT_EQ(details->signal, QStringLiteral("SIGSEGV"));
    EXPECT_EQ(details->version, QStringLiteral("1.2.0"));
    EXPECT_EQ(details->build, QStringLiteral("7"));
    EXPECT_EQ(details->os, QStringLiteral("Test OS"));

    // The child was forked without an exec, so the parent's own executable is the file that
    // crashed, and its build id can be compared with the one in the report.
    const QString executable = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    const QRegularExpressionMatch buildId = QRegularExpression(QStringLiteral("Build ID: ([0-9a-f]+)"))
                                                .match(
                                                    run(QStringLiteral("readelf"), {QStringLiteral("-n"), executable}));
    ASSERT_TRUE(buildId.hasMatch());
    EXPECT_EQ(details->binary, buildId.captured(1));

    ASSERT_FALSE(details->frames.empty());
    const CrashDetails::Frame& first = details->frames.front();
    EXPECT_EQ(first.image, QStringLiteral("Quillbox"));
    EXPECT_EQ(first.uuid, details->binary);
    // The frame's offset is counted within the image, so it can be looked up in the file on disk
    // wherever the image was loaded. -f prints the function and -C demangles it; the output holds
    // more than the name, hence the search with contains().
    const QString symbol = run(QStringLiteral("addr2line"),
                               {QStringLiteral("-f"), QStringLiteral("-C"), QStringLiteral("-e"), executable,
                                QStringLiteral("0x") + QString::number(first.offset, 16)});
    EXPECT_TRUE(symbol.contains(QStringLiteral("writeThroughNull"))) << symbol.toStdString();
    // The rest of the stack is there too: the test body that called it.
    EXPECT_GT(details->frames.size(), 1u);
}

TEST(CrashCatcher, ACrashInALibraryLoadedMomentsAgoNamesIt)
{
    QTemporaryDir temporary;
    const platform::CrashReporterSetup setup{temporary.path(), QStringLiteral("1"), QStringLiteral("1"),
                                             QStringLiteral("os")};
    // Loaded after the catcher's last look at the images, as a plugin is; its function is handed a
    // stream at an address where nothing is.
    const auto crashInBzip2 = [] {
        // RTLD_NOW resolves every symbol at load time, so the crash below comes from the call and
        // not from a late lookup. Codes 5 and 6 mark a missing library or function and fail the
        // test as an ordinary exit.
        void* library = dlopen("libbz2.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            _exit(5);
        using Init = int (*)(void*, int, int, int);
        const auto init = reinterpret_cast<Init>(dlsym(library, "BZ2_bzCompressInit"));
        if (!init)
            _exit(6);
        // A null stream or a block size outside 1 to 9 would be turned away with an error code.
        // Address 64 passes the null check and faults at the first access inside the library.
        init(reinterpret_cast<void*>(uintptr_t(64)), 9, 0, 0);
    };
    EXPECT_EQ(crashInChild(setup, crashInBzip2), SIGSEGV);
    platform::linuxos::CrashCatcher catcher(setup);
    ASSERT_TRUE(catcher.hasPendingReport());
    // Takes the bytes straight from the catcher and parses them, leaving the store out: only the
    // frames matter here.
    const auto raw = catcher.setAsidePendingReport();
    ASSERT_TRUE(raw.hasValue());
    const auto details = CrashDetails::parse(raw.value());
    ASSERT_TRUE(details.hasValue());
    ASSERT_FALSE(details->frames.empty());
    // Just the start is compared, so the version at the end of the file name may differ between
    // systems.
    EXPECT_TRUE(details->frames.front().image.startsWith(QStringLiteral("libbz2.so"))) << details->toJson().constData();
    // And the stack on from it: the test that called it.
    EXPECT_TRUE(std::any_of(details->frames.begin(), details->frames.end(), [](const CrashDetails::Frame& f) {
        // Searched for anywhere in the stack, since the number of library frames above the caller
        // is not fixed.
        return f.image == QStringLiteral("Quillbox");
    })) << details->toJson().constData();
}

TEST(CrashCatcher, AStackOverflowIsReportedFromTheAlternateStackOnEveryThreadOfOurs)
{
    struct Case {
        // A plain function pointer, so the lambdas in the table must not capture anything.
        const char* name;
        void (*crash)();
    };
    const Case cases[] = {
        {"the main thread", [] { overflowTheStack(1); }},
        {"a thread that asked for its own signal stack",
         [] {
             std::thread thread([] {
                 // An alternate signal stack belongs to a single thread, so this has to run on the
                 // new thread itself and before the overflow.
                 platform::linuxos::CrashCatcher::protectCurrentThread();
                 overflowTheStack(1);
             });
             // Does not return: the signal ends the whole child while it waits here.
             thread.join();
         }},
    };
    for (const Case& c : cases) {
        // A new folder for each case, or the first case's report could pass for the second's.
        QTemporaryDir temporary;
        const platform::CrashReporterSetup setup{temporary.path(), QStringLiteral("1"), QStringLiteral("1"),
                                                 QStringLiteral("os")};
        // The signal alone proves little, since a child whose handler found no stack to run on
        // would also die of SIGSEGV. The pending report checked below is what shows that the
        // handler ran.
        EXPECT_EQ(crashInChild(setup, c.crash), SIGSEGV) << c.name;
        platform::linuxos::CrashCatcher catcher(setup);
        ASSERT_TRUE(catcher.hasPendingReport()) << c.name;
        const auto raw = catcher.setAsidePendingReport();
        ASSERT_TRUE(raw.hasValue()) << c.name;
        const auto details = CrashDetails::parse(raw.value());
        ASSERT_TRUE(details.hasValue()) << c.name;
        EXPECT_EQ(details->signal, QStringLiteral("SIGSEGV")) << c.name;
        ASSERT_FALSE(details->frames.empty()) << c.name;
        EXPECT_EQ(details->frames.front().image, QStringLiteral("Quillbox")) << c.name;
    }
}

} // namespace
