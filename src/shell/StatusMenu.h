#pragma once

#include "prefs/HotKeys.h"

#include <QIcon>
#include <QString>

#include <functional>
#include <map>

class QMenu;

namespace platform {
class KeyboardLayout;
}

namespace shell {

// What the status menu shows, read from the controller each time the menu opens.
struct StatusMenuState {
    bool hasLastSource = false;
    bool canMarkUpLast = false;
    bool canMarkUpImage = true;
    bool hasUpdate = false;
    QIcon updateImage;
    std::map<prefs::HotKeys::Action, look::Shortcut> bindings;
    const platform::KeyboardLayout* layout = nullptr;
};

struct StatusMenuActions {
    std::function<void()> showPicker, captureArea, repeatCapture, captureFront, markUpLast, markUpImage, showSettings,
        showPermission, checkUpdates, restartSetup, showFeedback, showAbout, quit;
};

// Empties the menu and fills it again. Shortcuts are shown beside their items but belong to the global
// hot keys: the menu never acts on them itself.
void rebuildStatusMenu(QMenu& menu, const StatusMenuState& state, const StatusMenuActions& actions);

// The text shown for an action's shortcut: empty when the action has none, or its key's face is not
// a single character.
QString menuShortcutText(const StatusMenuState& state, prefs::HotKeys::Action action);

} // namespace shell
