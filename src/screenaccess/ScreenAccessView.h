#pragma once

#include "platform/ScreenAccess.h"

#include <QString>
#include <QWidget>

#include <functional>

class QPushButton;
class QTextEdit;

namespace capture {
class ScreenRecordingPermission;
}
namespace platform {
class FileReveal;
}
namespace look {
class TextBlock;
}

namespace screenaccess {

// The content of the Screen Access window: whether this copy of the program may read the full window
// list, where this copy lives, and the ways forward. Everything it shows comes from the permission
// model, which it follows; it keeps no state of its own.
class ScreenAccessView final : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize fixedSize{530, 326};

    // `program` is the path of the running program, which the window shows and reveals in Files.
    ScreenAccessView(capture::ScreenRecordingPermission& permission, QString program, platform::FileReveal& reveal,
                     QWidget* parent = nullptr);

    // "Choose with the system…": the owner closes this window and lets the user pick what to capture.
    std::function<void()> choose = [] {};
    // "System Settings…": the owner opens the desktop's settings; when nothing opens, the window
    // says where this desktop keeps the setting.
    std::function<platform::SettingsOpening()> settings = [] { return platform::SettingsOpening{}; };
    // "Open window list": the owner closes this window and opens the window list.
    std::function<void()> openList = [] {};

    // The action of "Allow full list…" and of "System Settings…".
    void allowFullList();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void redraw();
    void openSettings();
    void restylePath();

    capture::ScreenRecordingPermission& permission_;
    QString program_;
    platform::FileReveal& reveal_;
    bool shownOnce_ = false;

    look::TextBlock* title_;
    look::TextBlock* explanation_;
    QTextEdit* path_;
    look::TextBlock* advice_;
    look::TextBlock* checkResult_;
    look::TextBlock* settingsWhere_;
    QPushButton* openListButton_;
    QPushButton* allowButton_;
    QPushButton* chooseButton_;
    QPushButton* checkButton_;
    QPushButton* revealButton_;
};

} // namespace screenaccess
