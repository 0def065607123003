#pragma once

#include "platform/Defaults.h"

#include <QJsonValue>
#include <QString>

#include <functional>
#include <vector>

// Every key the program keeps in the user defaults, with its type and what a missing value reads as.
// The names are the settings file's: renaming one loses what users stored under it. Each key is read
// and written by the model named above it; others ask that model.
namespace platform::stored {

// shell::Preferences
inline const StoredKey<QString> outputFormat{QStringLiteral("outputFormat"), QStringLiteral("png")};
inline const StoredKey<bool> confirmation{QStringLiteral("confirmation"), true};
inline const StoredKey<bool> pasteIntoOrigin{QStringLiteral("pasteIntoOrigin"), false};
inline const StoredKey<QString> notePosition{QStringLiteral("notePosition"), QStringLiteral("right")};
// Empty: the default folder.
inline const StoredKey<QString> outputFolder{QStringLiteral("outputFolder"), QString()};

// shell::HotKeys: action 1 to 4 as compact JSON text {"code", "flags"}; empty: the action's default.
StoredKey<QString> shortcut(quint32 action);
inline constexpr quint32 shortcutActions = 4;

// shell::SetupModel and the controller: the guide was closed once; this walkthrough was begun.
inline const StoredKey<bool> shownIntroduction{QStringLiteral("shownIntroduction"), false};
inline const StoredKey<bool> setupStarted{QStringLiteral("setupStarted"), false};

// capture::ScreenRecordingPermission. The decline's value is the preflight's answer when it was
// stored; missing means no decline.
inline const StoredKey<bool> screenRecordingPromptHandled{QStringLiteral("screenRecordingPromptHandled"), false};
inline const StoredKey<bool> screenRecordingWaitingForSystemGrant{
    QStringLiteral("screenRecordingWaitingForSystemGrant"), false};
inline const StoredKey<bool> screenRecordingDeniedAtPreflight{QStringLiteral("screenRecordingDeniedAtPreflight"), false};

// area::AreaSelector
inline const StoredKey<bool> areaLoupe{QStringLiteral("areaLoupe"), true};

// markup: the backdrop as compact UTF-8 JSON text (markup/Backdrop.h); the editor's first showing of
// its panel.
inline const StoredKey<QString> markupBackdrop{QStringLiteral("markupBackdrop"), QString()};
inline const StoredKey<bool> markupBackdropIntroduced{QStringLiteral("markupBackdropIntroduced"), false};

// services::UsageReporter. Times are seconds since 1970; "usageNoticeShown" is an older program's,
// read once.
inline const StoredKey<bool> shareUsage{QStringLiteral("shareUsage"), true};
inline const StoredKey<bool> usageExplained{QStringLiteral("usageExplained"), false};
inline const StoredKey<double> usageFirstLaunch{QStringLiteral("usageFirstLaunch"), 0.0};
inline const StoredKey<double> usageNoticeShown{QStringLiteral("usageNoticeShown"), 0.0};
inline const StoredKey<QString> installID{QStringLiteral("installID"), QString()};
inline const StoredKey<QJsonObject> usageSchedule{QStringLiteral("usageSchedule"), QJsonObject()};

// services::FeedbackDraft
inline const StoredKey<QString> feedbackReplyTo{QStringLiteral("feedbackReplyTo"), QString()};

// services::UpdateService: build numbers; missing means none.
inline const StoredKey<QString> pendingBuild{QStringLiteral("updateMark.pendingBuild"), QString()};
inline const StoredKey<QString> skippedBuild{QStringLiteral("updateMark.skippedBuild"), QString()};
inline const StoredKey<bool> automaticUpdateChecks{QStringLiteral("updates.automaticallyChecks"), true};
inline const StoredKey<bool> automaticUpdateDownloads{QStringLiteral("updates.automaticallyDownloads"), false};

// services::CrashReports: the ids of reports kept while there was no service to send them to.
inline const StoredKey<QJsonArray> crashReportsKept{QStringLiteral("crashReportsKept"), QJsonArray()};

// One key of the table with its type erased, for checks over all of them.
struct AnyKey {
    QString name;
    QJsonValue fallback; // of the key's type
    // What the key reads as through its typed accessor.
    std::function<QJsonValue(const Defaults&)> read;
};

// Every key above, the shortcuts included.
std::vector<AnyKey> all();

} // namespace platform::stored
