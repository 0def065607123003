#pragma once

#include "settings/UpdateRows.h"
#include "settings/UsageRow.h"

#include <QWidget>

#include <functional>
#include <vector>

class QAbstractButton;

namespace look {
class OzryPhoto;
class QuietSwitch;
class UsageInfoButton;
} // namespace look

namespace prefs {
class Preferences;
}

namespace settings {

class FeedbackRow;
struct SettingsModel;
class GroupNote;
class RowText;
class SettingsGroup;

// What concerns the program as a whole: starting at login, the usage statistics, updates, the setup
// guide and writing to the maker. It keeps nothing of its own: every control writes to the program's
// models or calls the window's actions.
class GeneralPane final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        // Puts a refused change's reason in the window's warning line.
        std::function<void(const QString&)> warn;
        std::function<void()> restartSetup;
        std::function<void()> writeToOzry;
    };

    // `versionText` follows "Version " on the version row; empty leaves the word alone. The model's
    // clock runs the switches and the information panel, which closes on its clicks anywhere.
    GeneralPane(const SettingsModel& model, const QString& versionText, Actions actions, QWidget* parent = nullptr);

    static inline const QString& usageOffText = UsageRow::offText;
    static inline const QString& usageOnText = UsageRow::onText;
    static inline const QString privacyNoteText = QStringLiteral("Off stays off, updates included.");

    // Top to bottom: Startup, Privacy, Updates, Setup guide, Feedback.
    const std::vector<SettingsGroup*>& groups() const { return groups_; }
    GroupNote* privacyNote() const { return privacyNote_; }

    look::QuietSwitch* loginSwitch() const { return login_; }
    look::QuietSwitch* usageSwitch() const { return usage_->toggle(); }
    RowText* usageRow() const { return usage_->text(); }
    look::UsageInfoButton* usageInfo() const { return usage_->info(); }
    look::QuietSwitch* checksSwitch() const { return updates_.checks; }
    look::QuietSwitch* downloadsSwitch() const { return updates_.downloads; }
    RowText* versionRow() const { return updates_.version; }
    QAbstractButton* checkNowButton() const { return updates_.checkNow; }
    QAbstractButton* restartButton() const { return restart_; }
    QWidget* feedbackRow() const;
    // None when the program has no picture of the maker.
    look::OzryPhoto* photo() const;
    QAbstractButton* writeButton() const;

private:
    SettingsGroup* addGroup(const QString& title, QWidget* into);
    void setAtLogin(bool on);
    void refresh();

    prefs::Preferences& prefs_;
    Actions actions_;
    std::vector<SettingsGroup*> groups_;
    GroupNote* privacyNote_ = nullptr;
    look::QuietSwitch* login_ = nullptr;
    UsageRow* usage_ = nullptr;
    UpdateRows updates_;
    QAbstractButton* restart_ = nullptr;
    FeedbackRow* feedback_ = nullptr;
};

} // namespace settings
