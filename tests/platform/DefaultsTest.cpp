/*
 * Checks the settings store's contract through FakeDefaults, then what JsonFileDefaults adds by
 * keeping values on disk. The first tests cover how registered and stored values combine, what the
 * typed getters return on a mismatch, and when `changed` fires. The file tests each work in their
 * own temporary folder and often open a second store on the same path, so a value read there must
 * have come from the file. The later ones put something unusable at or above that path before the
 * store opens it.
 */
#include "fakes/FakeDefaults.h"
#include "platform/linux/JsonFileDefaults.h"
#include "support/LaunchLog.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

TEST(Defaults, RegisteredValuesFillInUntilAValueIsStored)
{
    fakes::FakeDefaults defaults;
    defaults.registerDefaults({{QStringLiteral("confirmation"), true}});
    EXPECT_EQ(defaults.boolValue(QStringLiteral("confirmation")), true);
    // `contains` speaks of stored values only, so a registered default can be read and still not
    // be contained.
    EXPECT_FALSE(defaults.contains(QStringLiteral("confirmation")));
    defaults.setValue(QStringLiteral("confirmation"), false);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("confirmation")), false);
    // Removing a stored value uncovers the registered one again: the key reads true, false, then
    // true over this test.
    defaults.remove(QStringLiteral("confirmation"));
    EXPECT_EQ(defaults.boolValue(QStringLiteral("confirmation")), true);
    EXPECT_FALSE(defaults.storedValues().contains(QStringLiteral("confirmation")));
}

TEST(Defaults, AValueOfTheWrongTypeReadsAsMissing)
{
    fakes::FakeDefaults defaults({{QStringLiteral("flag"), QStringLiteral("yes")},
                                  {QStringLiteral("count"), 2.5},
                                  {QStringLiteral("whole"), 3.0},
                                  {QStringLiteral("name"), 7},
                                  {QStringLiteral("shortcut.1"), QJsonArray{1, 2}}});
    // These results convert to bool by whether they hold a value, so EXPECT_FALSE here means
    // nothing was returned, not that a false was stored.
    EXPECT_FALSE(defaults.boolValue(QStringLiteral("flag")));
    EXPECT_FALSE(defaults.integerValue(QStringLiteral("count")));
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("count")), 2.5);
    // A double counts as an integer when it has no fraction: 3.0 reads as 3, while 2.5 above gives
    // nothing and is not rounded.
    EXPECT_EQ(defaults.integerValue(QStringLiteral("whole")), 3);
    EXPECT_FALSE(defaults.stringValue(QStringLiteral("name")));
    EXPECT_FALSE(defaults.objectValue(QStringLiteral("shortcut.1")));
    EXPECT_TRUE(defaults.arrayValue(QStringLiteral("shortcut.1")));
    EXPECT_FALSE(defaults.stringValue(QStringLiteral("absent")));
}

TEST(Defaults, EveryWriteIsSignalled)
{
    fakes::FakeDefaults defaults;
    QSignalSpy spy(&defaults, &platform::Defaults::changed);
    defaults.setValue(QStringLiteral("outputFormat"), QStringLiteral("png"));
    // Storing an equal value again still counts as a write and still signals; with the removal
    // below that makes three.
    defaults.setValue(QStringLiteral("outputFormat"), QStringLiteral("png"));
    defaults.remove(QStringLiteral("outputFormat"));
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(2).at(0).toString(), QStringLiteral("outputFormat"));
    EXPECT_EQ(defaults.writes, 3);
}

TEST(JsonFileDefaults, SurvivesARestartPrivately)
{
    QTemporaryDir dir;
    // Neither `config` nor the folder under it exists yet, so the store has to create both before
    // it can write.
    const QString path = dir.filePath(QStringLiteral("config/com.quillbox.mac/defaults.json"));
    {
        // The inner block destroys this store before the next one opens the path, which stands in
        // for a restart.
        platform::linuxos::JsonFileDefaults defaults(path);
        defaults.setValue(QStringLiteral("outputFormat"), QStringLiteral("jpeg"));
        defaults.setValue(QStringLiteral("shortcut.1"),
                          QJsonObject{{QStringLiteral("code"), 13}, {QStringLiteral("flags"), 2304}});
        EXPECT_TRUE(defaults.lastWriteSucceeded());
    }
    platform::linuxos::JsonFileDefaults again(path);
    EXPECT_EQ(again.stringValue(QStringLiteral("outputFormat")), QStringLiteral("jpeg"));
    EXPECT_EQ(again.objectValue(QStringLiteral("shortcut.1"))->value(QStringLiteral("flags")).toInt(), 2304);
    // Any one of these bits fails the check below: mode 0600 passes, 0640 does not.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                        | QFileDevice::WriteOther;
    EXPECT_FALSE(QFileInfo(path).permissions() & others);
    EXPECT_TRUE(QFileInfo(path).permissions() & QFileDevice::WriteOwner);
    const QFileInfo folder(QFileInfo(path).absolutePath());
    EXPECT_FALSE(folder.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(folder.absoluteFilePath()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(JsonFileDefaults, ADamagedFileIsKeptNotOverwritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The text stops inside a string value, as after an interrupted write, so it cannot be parsed
    // as JSON.
    file.write("{\"outputFormat\": \"jp");
    // Closing flushes the buffered bytes; the store opened next would otherwise possibly see an
    // empty file.
    file.close();

    platform::linuxos::JsonFileDefaults defaults(path);
    EXPECT_FALSE(defaults.stringValue(QStringLiteral("outputFormat")));
    defaults.setValue(QStringLiteral("confirmation"), false);
    const QStringList kept = QDir(dir.path()).entryList({QStringLiteral("defaults.json.damaged-*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    QFile damaged(dir.filePath(kept.first()));
    ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
    EXPECT_EQ(damaged.readAll(), QByteArray("{\"outputFormat\": \"jp"));
    // A separate store reads the path afresh, which shows that the new file was written there
    // although the damaged one was set aside.
    EXPECT_EQ(platform::linuxos::JsonFileDefaults(path).boolValue(QStringLiteral("confirmation")), false);
}

TEST(JsonFileDefaults, AnUnwritableFolderIsReportedAndKeepsTheValueInMemory)
{
    QTemporaryDir dir;
    // A regular file where the path needs a folder makes the write fail even for root, whom
    // permission bits would not stop.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    platform::linuxos::JsonFileDefaults defaults(dir.filePath(QStringLiteral("blocker/defaults.json")));
    defaults.setValue(QStringLiteral("areaLoupe"), true);
    EXPECT_FALSE(defaults.lastWriteSucceeded());
    EXPECT_EQ(defaults.boolValue(QStringLiteral("areaLoupe")), true);
}

// Whatever stands at the settings file's place, the program starts with the defaults, says so once,
// keeps what was there (without reading a large file into memory) and writes a regular file with the
// next change.
TEST(JsonFileDefaults, WhatIsNotASettingsFileIsSetAsideAndTheDefaultsAreUsed)
{
    // Each `make` puts one kind of obstacle at the path and returns whether it managed to, so a
    // failed setup is not taken for a result of the store.
    const struct {
        const char* name;
        std::function<bool(const QByteArray& path)> make;
    } cases[] = {
        {"a pipe", [](const QByteArray& path) { return mkfifo(path.constData(), 0600) == 0; }},
        {"a link to /dev/zero", [](const QByteArray& path) { return symlink("/dev/zero", path.constData()) == 0; }},
        {"a dangling link", [](const QByteArray& path) { return symlink("gone.json", path.constData()) == 0; }},
        {"a file of 100 MB",
         [](const QByteArray& path) {
             QFile file(QFile::decodeName(path));
             // One byte is written and the rest is only a length: 100 << 20 is 104857600 bytes,
             // which read back as zeros after the brace.
             return file.open(QIODevice::WriteOnly) && file.write("{") == 1 && file.resize(100 << 20);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.json"));
        ASSERT_TRUE(c.make(QFile::encodeName(path)));
        // The log has to be in place before the store opens, since the warning counted below comes
        // from the opening.
        testsupport::LaunchLog log(QtWarningMsg);
        // The optional lets the store be built inside the measured call and still be used after
        // it.
        std::optional<platform::linuxos::JsonFileDefaults> opened;
        // No more of it is read than a settings file could hold.
        EXPECT_LT(testsupport::peakMemoryGrowthKB([&] { opened.emplace(path); }), 8 * 1024) << "KB";
        platform::linuxos::JsonFileDefaults& defaults = *opened;
        EXPECT_FALSE(defaults.stringValue(QStringLiteral("outputFormat")));
        EXPECT_EQ(testsupport::LaunchLog::lines.size(), 1)
            << testsupport::LaunchLog::lines.join(QLatin1Char('\n')).toStdString();
        // Qt lists pipes, devices and dangling links under QDir::System; with QDir::Files alone
        // those cases would find nothing.
        EXPECT_EQ(
            QDir(dir.path()).entryList({QStringLiteral("defaults.json.damaged-*")}, QDir::System | QDir::Files).size(),
            1);

        defaults.setValue(QStringLiteral("outputFormat"), QStringLiteral("jpeg"));
        EXPECT_TRUE(defaults.lastWriteSucceeded());
        // `isFile` follows links and would be true for a link to a regular file, hence the second
        // condition.
        EXPECT_TRUE(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
        EXPECT_EQ(platform::linuxos::JsonFileDefaults(path).stringValue(QStringLiteral("outputFormat")),
                  QStringLiteral("jpeg"));
    }
}
