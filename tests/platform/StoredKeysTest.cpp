/*
 * Checks the table of stored keys in two ways: against a list of names and JSON types written out
 * by hand, and by a round trip through settings files on disk. Both tests walk
 * platform::stored::all(), so a key added there joins the round trip by itself but fails the first
 * test until the list has it too. In the round trip one pair of JsonFileDefaults writes and a
 * second pair reads, one file holding values of the right type and the other values of a wrong
 * one.
 */
#include "platform/StoredKeys.h"
#include "platform/linux/JsonFileDefaults.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

using platform::linuxos::JsonFileDefaults;

namespace {

// A value of the same JSON type that is not the given one.
QJsonValue anotherOfItsType(const QJsonValue& v)
{
    // The result must differ from the default, or an accessor that ignored the file and returned
    // its default would pass.
    switch (v.type()) {
    case QJsonValue::Bool: return !v.toBool();
    // The fraction shows up an accessor that cuts to whole numbers: a default of 0 gives
    // 1712345678.25, which a double holds exactly.
    case QJsonValue::Double: return v.toDouble() + 1712345678.25;
    // Appending makes the text differ from every default, the empty one included, and the quotes
    // have to survive the file's escaping.
    case QJsonValue::String: return QString(v.toString() + QStringLiteral("{\"code\":13}"));
    // Objects and arrays are fixed values, so they serve only while no key has one of them as its
    // default.
    case QJsonValue::Object: return QJsonObject{{QStringLiteral("day"), QStringLiteral("2024-05-01")}};
    case QJsonValue::Array: return QJsonArray{QStringLiteral("0F8A2C4E"), QStringLiteral("1B3D")};
    default: return QJsonValue();
    }
}

} // namespace

// What a settings file of this program holds: a key renamed or retyped loses what users stored.
TEST(StoredKeys, TheTableNamesTheSettingsFileKeysWithTheirTypes)
{
    using T = QJsonValue::Type;
    const std::map<QString, T> file{
        {QStringLiteral("outputFormat"), T::String},
        {QStringLiteral("confirmation"), T::Bool},
        {QStringLiteral("pasteIntoOrigin"), T::Bool},
        {QStringLiteral("notePosition"), T::String},
        {QStringLiteral("outputFolder"), T::String},
        {QStringLiteral("shortcut.1"), T::String},
        {QStringLiteral("shortcut.2"), T::String},
        {QStringLiteral("shortcut.3"), T::String},
        {QStringLiteral("shortcut.4"), T::String},
        {QStringLiteral("shownIntroduction"), T::Bool},
        {QStringLiteral("setupStarted"), T::Bool},
        {QStringLiteral("screenRecordingPromptHandled"), T::Bool},
        {QStringLiteral("screenRecordingWaitingForSystemGrant"), T::Bool},
        {QStringLiteral("screenRecordingDeniedAtPreflight"), T::Bool},
        {QStringLiteral("areaLoupe"), T::Bool},
        {QStringLiteral("markupBackdrop"), T::String},
        {QStringLiteral("markupBackdropIntroduced"), T::Bool},
        {QStringLiteral("shareUsage"), T::Bool},
        {QStringLiteral("usageExplained"), T::Bool},
        {QStringLiteral("usageFirstLaunch"), T::Double},
        {QStringLiteral("usageNoticeShown"), T::Double},
        {QStringLiteral("installID"), T::String},
        {QStringLiteral("usageSchedule"), T::Object},
        {QStringLiteral("feedbackReplyTo"), T::String},
        {QStringLiteral("updateMark.pendingBuild"), T::String},
        {QStringLiteral("updateMark.skippedBuild"), T::String},
        {QStringLiteral("updates.automaticallyChecks"), T::Bool},
        {QStringLiteral("updates.automaticallyDownloads"), T::Bool},
        {QStringLiteral("crashReportsKept"), T::Array},
    };
    std::map<QString, T> table;
    for (const platform::stored::AnyKey& key : platform::stored::all())
        EXPECT_TRUE(table.emplace(key.name, key.fallback.type()).second) << "named twice: " << key.name.toStdString();
    EXPECT_EQ(table, file);
}

// Each key reads back through its typed accessor what the settings file kept for it, and a value of
// another type, which an older or damaged file may hold, reads as the key's default.
TEST(StoredKeys, EveryKeyReadsBackWhatTheFileKeptAndAnotherTypeAsItsDefault)
{
    const std::vector<platform::stored::AnyKey> keys = platform::stored::all();
    QTemporaryDir dir;
    const QString kept = dir.filePath(QStringLiteral("kept.json"));
    const QString mistyped = dir.filePath(QStringLiteral("mistyped.json"));
    {
        JsonFileDefaults defaults(kept);
        JsonFileDefaults wrong(mistyped);
        for (const platform::stored::AnyKey& key : keys) {
            defaults.setValue(key.name, anotherOfItsType(key.fallback));
            // Text keys get a number and all others get text, so a boolean key finds "1" and must
            // not convert it to true.
            wrong.setValue(key.name, key.fallback.isString() ? QJsonValue(1) : QJsonValue(QStringLiteral("1")));
        }
        ASSERT_TRUE(defaults.lastWriteSucceeded() && wrong.lastWriteSucceeded());
    }
    // New objects on the same paths, made once the writers are gone, so that the values have to
    // come from the files.
    const JsonFileDefaults reread(kept);
    const JsonFileDefaults rereadWrong(mistyped);
    for (const platform::stored::AnyKey& key : keys) {
        SCOPED_TRACE(key.name.toStdString());
        // The expected value is worked out anew, which holds because anotherOfItsType gives the
        // same result for the same default.
        EXPECT_EQ(key.read(reread), anotherOfItsType(key.fallback));
        EXPECT_EQ(key.read(rereadWrong), key.fallback);
    }
}
