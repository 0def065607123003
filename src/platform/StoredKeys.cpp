/*
 * Turns settings keys of different value types into one uniform list, each entry holding its typed
 * key in a closure so that reading it still goes through the typed lookup.
 */
#include "platform/StoredKeys.h"

namespace platform::stored {

namespace {

template <class T>
AnyKey erased(StoredKey<T> key)
{
    QJsonValue fallback(key.fallback);
    // Braced initialisers run left to right, so the name is copied before the closure's capture
    // moves the key away.
    return AnyKey{key.name, std::move(fallback),
                  [key = std::move(key)](const Defaults& defaults) { return QJsonValue(defaults.value(key)); }};
}

} // namespace

StoredKey<QString> shortcut(quint32 action)
{
    return {QStringLiteral("shortcut.") + QString::number(action), QString()};
}

std::vector<AnyKey> all()
{
    // Kept by hand: a key declared in the header but not added here compiles, yet is missed by
    // whatever walks the list.
    std::vector<AnyKey> keys{
        erased(outputFormat),
        erased(confirmation),
        erased(pasteIntoOrigin),
        erased(notePosition),
        erased(outputFolder),
        erased(shownIntroduction),
        erased(setupStarted),
        erased(screenRecordingPromptHandled),
        erased(screenRecordingWaitingForSystemGrant),
        erased(screenRecordingDeniedAtPreflight),
        erased(areaLoupe),
        erased(markupBackdrop),
        erased(markupBackdropIntroduced),
        erased(shareUsage),
        erased(usageExplained),
        erased(usageFirstLaunch),
        erased(usageNoticeShown),
        erased(installID),
        erased(usageSchedule),
        erased(feedbackReplyTo),
        erased(pendingBuild),
        erased(skippedBuild),
        erased(automaticUpdateChecks),
        erased(automaticUpdateDownloads),
        erased(crashReportsKept),
    };
    // Actions count from 1, so the bound is inclusive: "shortcut.1" to "shortcut.4".
    for (quint32 action = 1; action <= shortcutActions; ++action)
        keys.push_back(erased(shortcut(action)));
    return keys;
}

} // namespace platform::stored
