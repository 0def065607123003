// Every file the program keeps, saved again on a real file system that has no room left: the save
// reports the failure, the file written before stays whole and no temporary stays behind.

#include "fakes/FakeClock.h"
#include "fakes/FakeCrashReporter.h"
#include "fakes/FakeDefaults.h"
#include "platform/CrashReporter.h"
#include "platform/Task.h"
#include "platform/linux/CrashCatcher.h"
#include "platform/linux/JsonFileDefaults.h"
#include "platform/linux/LinuxFileSystem.h"
#include "platform/linux/XdgAutostart.h"
#include "services/CrashReports.h"
#include "services/FeedbackDraft.h"
#include "services/FeedbackOutbox.h"
#include "support/Settle.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A small tmpfs of its own, filled to the last block on demand.
class SmallVolume {
public:
    // Mounts over the temporary folder, which takes privileges. A failure is only remembered here,
    // so that the test can skip with the reason.
    SmallVolume()
    {
        const QByteArray at = QFile::encodeName(folder_.path());
        if (::mount("tmpfs", at.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0700") == 0)
            mounted_ = true;
        else
            why_ = std::strerror(errno);
    }
    // The unmount comes before folder_ is destroyed, since members go after the destructor's body;
    // the plain directory beneath can then be removed. MNT_DETACH lets it succeed even while a
    // file on the volume is still open.
    ~SmallVolume()
    {
        if (mounted_)
            ::umount2(QFile::encodeName(folder_.path()).constData(), MNT_DETACH);
    }

    bool mounted() const { return mounted_; }
    std::string whyNot() const { return "cannot mount a tmpfs to fill (" + why_ + "); run as root"; }
    QString path(const QString& name) const { return folder_.path() + QLatin1Char('/') + name; }

    // Writes a filler until the volume says it is full; true once it has.
    bool fill() const
    {
        const int fd = ::open(QFile::encodeName(path(QStringLiteral("filler"))).constData(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        // Small blocks suffice, as the volume holds only 256 KiB: at most 512 of them fit.
        const QByteArray block(512, 'f');
        bool full = false;
        for (;;) {
            // A short write counts as progress too; the next round meets the error.
            if (::write(fd, block.constData(), size_t(block.size())) >= 0)
                continue;
            if (errno == ENOSPC) {
                // A refused block does not prove that nothing fits, so a single byte is tried as
                // well. Should it be taken, fill() answers false and the test stops at its ASSERT.
                full = ::write(fd, "f", 1) < 0 && errno == ENOSPC;
                break;
            }
            // An interrupted write is tried again; any other error ends the loop with full still
            // false.
            if (errno != EINTR)
                break;
        }
        ::close(fd);
        return full;
    }

    // Takes a folder relative to the volume. Hidden files are listed too, so a temporary with a
    // leading dot would show up in the comparison.
    QStringList names(const QString& folder) const
    {
        return QDir(path(folder)).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

private:
    QTemporaryDir folder_;
    bool mounted_ = false;
    std::string why_;
};

// An unreadable file gives a marker rather than an empty array, which would look the same as a
// file cut down to nothing.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// A macro because GTEST_SKIP returns from the function it stands in: within a helper it would
// leave only the helper, and the test would run on without its volume.
#define REQUIRE_VOLUME(volume)                                                                                         \
    if (!(volume).mounted())                                                                                           \
    GTEST_SKIP() << (volume).whyNot()

TEST(FullDiskX11, ASettingsSaveFailsAndKeepsTheOldFileAndTheNewValueInMemory)
{
    SmallVolume volume;
    REQUIRE_VOLUME(volume);
    const QString path = volume.path(QStringLiteral("config/defaults.json"));
    platform::linuxos::JsonFileDefaults defaults(path);
    defaults.setValue(QStringLiteral("outputFormat"), QStringLiteral("png"));
    ASSERT_TRUE(defaults.lastWriteSucceeded());
    const QByteArray before = contents(path);
    ASSERT_TRUE(before.contains("png"));

    ASSERT_TRUE(volume.fill());
    // The value has 4 + 8000 characters, more than a 4 KiB page, so it could not fit into the
    // unused end of a page that the old file already occupies.
    defaults.setValue(QStringLiteral("outputFormat"), QString(QStringLiteral("jpeg") + QString(8000, QLatin1Char('x'))));
    EXPECT_FALSE(defaults.lastWriteSucceeded());
    EXPECT_EQ(contents(path), before);
    EXPECT_EQ(volume.names(QStringLiteral("config")), QStringList{QStringLiteral("defaults.json")});
    EXPECT_TRUE(defaults.stringValue(QStringLiteral("outputFormat"))->startsWith(QStringLiteral("jpeg")))
        << "the program runs on with what the user chose";
    // The next start reads the old file whole, not an empty one set aside.
    EXPECT_EQ(platform::linuxos::JsonFileDefaults(path).stringValue(QStringLiteral("outputFormat")),
              QStringLiteral("png"));

    // The space comes back at once, because fill() has closed its descriptor.
    QFile::remove(volume.path(QStringLiteral("filler")));
    // A different key is changed on purpose: the jpeg value can reach the disk only if a save
    // writes all values held in memory, not just the one that changed.
    defaults.setValue(QStringLiteral("confirmation"), false);
    EXPECT_TRUE(defaults.lastWriteSucceeded()) << "room again: the next change writes everything held";
    EXPECT_TRUE(platform::linuxos::JsonFileDefaults(path)
                    .stringValue(QStringLiteral("outputFormat"))
                    ->startsWith(QStringLiteral("jpeg")));
}

TEST(FullDiskX11, TheAutostartEntryStaysAsItWasWhenItCannotBeRewritten)
{
    SmallVolume volume;
    REQUIRE_VOLUME(volume);
    const QString path = volume.path(QStringLiteral("autostart/com.quillbox.mac.desktop"));
    platform::linuxos::XdgAutostart entry(path, QStringLiteral("/usr/bin/quillbox"));
    ASSERT_TRUE(entry.setEnabled(true).hasValue());
    const QByteArray before = contents(path);

    ASSERT_TRUE(volume.fill());
    const auto turnedOff = entry.setEnabled(false);
    ASSERT_FALSE(turnedOff.hasValue());
    // The message must carry the system's own reason, so it is compared with what strerror gives
    // here rather than with a fixed English text.
    EXPECT_TRUE(turnedOff.error().message.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << turnedOff.error().message.toStdString();
    EXPECT_EQ(contents(path), before);
    // A failed switch-off must not look like a successful one: the entry is still on disk, and so
    // still counts as enabled.
    EXPECT_TRUE(entry.isEnabled());
    EXPECT_EQ(volume.names(QStringLiteral("autostart")), QStringList{QStringLiteral("com.quillbox.mac.desktop")});
}

// The id is the same for every text, so a second save is aimed at the file of the first instead of
// adding another. The outbox names that file after the id in capitals.
services::FeedbackMessage message(const QString& text)
{
    return {QUuid(QStringLiteral("{1b4e28ba-2fa1-11d2-883f-0016d3cca427}")), text, QString(), std::nullopt, {}};
}

TEST(FullDiskX11, AnOutboxMessageIsKeptWholeAndTheDraftSaysItsNewTextCouldNotBeSaved)
{
    SmallVolume volume;
    REQUIRE_VOLUME(volume);
    fakes::FakeClock clock;
    fakes::FakeDefaults defaults;
    QObject context;
    int deliveries = 0;
    services::FeedbackOutbox outbox(
        volume.path(QStringLiteral("Feedback Outbox")), 600s,
        [&](const services::FeedbackMessage&, services::FeedbackOutbox::Answer answer) {
            // Counts each attempt to send; zero at the end means that the outbox never got as far
            // as delivering.
            ++deliveries;
            // The answer comes from the event loop, after this function has returned, hence the
            // copy in the closure.
            platform::postQueued(&context, [answer] { answer(services::FeedbackOutcome::offline); });
        },
        clock);
    const QString file = volume.path(QStringLiteral("Feedback Outbox/1B4E28BA-2FA1-11D2-883F-0016D3CCA427.json"));
    ASSERT_TRUE(outbox.save(message(QStringLiteral("first words"))).hasValue());
    const QByteArray before = contents(file);

    ASSERT_TRUE(volume.fill());
    const auto saved = outbox.save(message(QString(20000, QLatin1Char('w'))));
    ASSERT_FALSE(saved.hasValue());
    EXPECT_TRUE(saved.error().description().contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << saved.error().description().toStdString();
    EXPECT_EQ(contents(file), before);
    // Memory agrees with the disk: still one message, with the old text, unlike the settings,
    // which keep the new value.
    ASSERT_EQ(outbox.pending().size(), 1u);
    EXPECT_EQ(outbox.pending().front().text, QStringLiteral("first words"));

    // Sent from the window: nothing goes out, the draft keeps its text and says why.
    services::FeedbackDraft draft({}, QString(), std::nullopt, std::nullopt, {outbox, defaults, clock, {}});
    // The opening words are 15 characters long, so the text comes to 15 + 19985 = 20000, as long
    // as the one refused above.
    draft.setText(QStringLiteral("A long report. ") + QString(20000 - 15, QLatin1Char('r')));
    draft.send();
    testsupport::settle();
    EXPECT_EQ(deliveries, 0);
    EXPECT_EQ(draft.delivery().phase().kind, services::FeedbackDelivery::Phase::Kind::writing);
    EXPECT_EQ(draft.note(),
              QStringLiteral("Couldn’t save the message for delivery. Check the available disk space and try again."));
    EXPECT_TRUE(draft.text().startsWith(QStringLiteral("A long report.")));
    EXPECT_EQ(volume.names(QStringLiteral("Feedback Outbox")),
              QStringList{QStringLiteral("1B4E28BA-2FA1-11D2-883F-0016D3CCA427.json")});
}

// The raw report of a child that crashed under the real catcher.
TEST(FullDiskX11, ACrashRecordStaysWholeAndItsRawReportWaitsForTheNextStart)
{
    SmallVolume volume;
    REQUIRE_VOLUME(volume);
    // The raw report lies outside the small volume, so filling that volume touches only the stored
    // records.
    QTemporaryDir rawFolder;
    const platform::CrashReporterSetup setup{rawFolder.path(), QStringLiteral("1.2.0"), QStringLiteral("7"),
                                             QStringLiteral("Test OS")};
    // The child dies of abort() with the catcher enabled. If enabling fails it leaves with
    // _exit(3), a normal exit that the WIFSIGNALED check below tells apart from a crash; _exit
    // also skips the exit handlers inherited from the parent.
    const pid_t child = fork();
    if (child == 0) {
        platform::linuxos::CrashCatcher catcher(setup);
        if (!catcher.enable())
            _exit(3);
        ::abort();
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    // A second catcher with the same setup, in the surviving process, finds what the child left
    // behind, as the program's next start would.
    platform::linuxos::CrashCatcher catcher(setup);
    ASSERT_TRUE(catcher.hasPendingReport());
    const QByteArray raw = contents(catcher.pendingPath());

    platform::linuxos::LinuxFileSystem files;
    fakes::FakeCrashReporter reporter;
    reporter.pending = raw;
    services::CrashReports reports(&reporter, volume.path(QStringLiteral("PendingCrashReports")), files);
    reports.start();
    // While there is room, the first start turns the raw report into exactly one record, the one
    // that must survive what follows.
    const QStringList written = volume.names(QStringLiteral("PendingCrashReports"));
    ASSERT_EQ(written.size(), 1);
    const QByteArray before = contents(volume.path(QStringLiteral("PendingCrashReports/") + written.front()));
    ASSERT_FALSE(before.isEmpty());

    ASSERT_TRUE(volume.fill());
    // The same raw report is handed in again, now with no room to store it.
    reporter.pending = raw;
    reports.start();
    EXPECT_EQ(reporter.pending, raw) << "not stored: the raw report is put back for the next start";
    EXPECT_EQ(volume.names(QStringLiteral("PendingCrashReports")), written);
    EXPECT_EQ(contents(volume.path(QStringLiteral("PendingCrashReports/") + written.front())), before);
    // The record from before the disk filled up is still offered.
    EXPECT_TRUE(reports.firstPendingReport().has_value());
}

} // namespace
