#pragma once

#include <QWidget>

#include <functional>
#include <vector>

class QAbstractButton;

namespace look {
class OzryPhoto;
class QuietSwitch;
class UsageInfoButton;
} // namespace look

namespace settings {

class GroupNote;
class RowText;
class SettingsGroup;
class SettingsModel;

// What concerns the program as a whole: starting at login, the usage statistics, updates, the setup
// guide and writing to the maker. It keeps nothing of its own: every control writes through the model
// or calls the window's actions.
class GeneralPane final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        // Puts a refused change's reason in the window's warning line.
        std::function<void(const QString&)> warn;
        std::function<void()> restartSetup;
        std::function<void()> writeToOzry;
    };

    // `versionText` follows "Version " on the version row; empty leaves the word alone.
    GeneralPane(SettingsModel& model, const QString& versionText, Actions actions, QWidget* parent = nullptr);

    static inline const QString usageOffText = QStringLiteral("Off. Quillbox sends nothing.");
    static inline const QString usageOnText = QStringLiteral(
        "On. Sends a random install ID, the version and the number of captures.");
    static inline const QString privacyNoteText = QStringLiteral("Off stays off, updates included.");
    static inline const QString feedbackText = QStringLiteral(
        "Bugs, ideas, anything. I make Quillbox alone and read every message myself.");

    // Top to bottom: Startup, Privacy, Updates, Setup guide, Feedback.
    const std::vector<SettingsGroup*>& groups() const { return groups_; }
    GroupNote* privacyNote() const { return privacyNote_; }

    look::QuietSwitch* loginSwitch() const { return login_; }
    look::QuietSwitch* usageSwitch() const { return usage_; }
    RowText* usageRow() const { return usageText_; }
    look::UsageInfoButton* usageInfo() const { return usageInfo_; }
    look::QuietSwitch* checksSwitch() const { return checks_; }
    look::QuietSwitch* downloadsSwitch() const { return downloads_; }
    RowText* versionRow() const { return versionText_; }
    QAbstractButton* checkNowButton() const { return checkNow_; }
    QAbstractButton* restartButton() const { return restart_; }
    QWidget* feedbackRow() const { return feedbackRow_; }
    // None when the program has no picture of the maker.
    look::OzryPhoto* photo() const { return photo_; }
    QAbstractButton* writeButton() const { return write_; }

private:
    SettingsGroup* addGroup(const QString& title, QWidget* into);
    QWidget* makeUsageRow();
    QWidget* makeFeedbackRow();
    void setAtLogin(bool on);
    void refresh();

    SettingsModel& model_;
    Actions actions_;
    std::vector<SettingsGroup*> groups_;
    GroupNote* privacyNote_ = nullptr;
    look::QuietSwitch* login_ = nullptr;
    look::QuietSwitch* usage_ = nullptr;
    RowText* usageText_ = nullptr;
    look::UsageInfoButton* usageInfo_ = nullptr;
    look::QuietSwitch* checks_ = nullptr;
    look::QuietSwitch* downloads_ = nullptr;
    RowText* versionText_ = nullptr;
    QAbstractButton* checkNow_ = nullptr;
    QAbstractButton* restart_ = nullptr;
    QWidget* feedbackRow_ = nullptr;
    look::OzryPhoto* photo_ = nullptr;
    QAbstractButton* write_ = nullptr;
};

} // namespace settings
