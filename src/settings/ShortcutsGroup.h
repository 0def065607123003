#pragma once

#include "prefs/HotKeys.h"

#include <QWidget>

#include <functional>
#include <map>

namespace platform {
class Clock;
}

namespace settings {

class GroupNote;
class ShortcutRow;

// The capture pane's Shortcuts group: the four shortcut rows and the note under them, which offers
// to reset the shortcuts once one differs from its default and says how to record while a row records.
class ShortcutsGroup final : public QWidget {
    Q_OBJECT
public:
    // `warn` puts a refused reset's reason in the window's warning line (the empty text clears it).
    ShortcutsGroup(prefs::HotKeys& model, platform::Clock& clock, std::function<void(const QString&)> warn,
                   QWidget* parent = nullptr);
    ~ShortcutsGroup() override;

    static inline const QString hintText = QStringLiteral("Click a shortcut to change it. They work in every app.");
    static inline const QString recordingText = QStringLiteral("Hold Ctrl, Alt or Super, then press a key.");

    ShortcutRow* row(prefs::HotKeys::Action action) const { return rows_.at(action); }
    // The note shown under the shortcuts.
    GroupNote* note() const;
    // The note's link.
    void resetShortcuts();

private:
    void refresh();

    prefs::HotKeys& model_;
    std::function<void(const QString&)> warn_;
    std::map<prefs::HotKeys::Action, ShortcutRow*> rows_;
    // The note's three forms, one shown at a time: with the reset link, without it, while recording.
    GroupNote* resetNote_ = nullptr;
    GroupNote* hintNote_ = nullptr;
    GroupNote* recordingNote_ = nullptr;
};

} // namespace settings
