#pragma once

#include "settings/SettingsPane.h"

#include "settings/SettingsModel.h"
#include <QIcon>

#include <QWidget>

#include <functional>
#include <map>

class QAbstractButton;
class QLabel;
class QScrollArea;
class QScrollBar;
class QVBoxLayout;

namespace capture {
class ScreenRecordingPermission;
}

namespace look {
class LineLabel;
}

namespace settings {

class GeneralPane;

// Draws a pane's sidebar tile, its symbol on its gradient, in `rect`.
void paintPaneTile(QPainter& painter, const QRectF& rect, SettingsPane pane);

// The settings window's contents: the sidebar of panes with the version footer, and the selected
// pane under its title with the window's one warning line. There is no Apply: every control writes
// through the model at once.
class PreferencesView final : public QWidget {
    Q_OBJECT
public:
    // The view observes the model and the permission, which must outlive it. `versionText` is shown
    // in the footer after "Version "; `icon` is the program's icon (none leaves its place empty).
    PreferencesView(const SettingsModel& model, capture::ScreenRecordingPermission& screenPermission,
                    const QString& versionText, const QIcon& icon, QWidget* parent = nullptr);

    // Supplied by the program: restart the setup guide, open the screen-access window, open the
    // feedback window.
    std::function<void()> restartSetup = [] {};
    std::function<void()> screenAccess = [] {};
    std::function<void()> writeToOzry = [] {};

    SettingsPane pane() const { return pane_; }
    // What a sidebar click does: shows the pane and clears the warning, also for the pane shown.
    void selectPane(SettingsPane pane);

    const QString& warning() const { return warning_; }
    // A pane's failed action; kept until a sidebar click or the next failure.
    void setWarning(const QString& text);

    // Reads the screen-recording and paste permissions again, without asking the user for either.
    void refreshPermissions();

    QAbstractButton* sidebarEntry(SettingsPane pane) const { return entries_.at(pane); }
    // The shown pane's own contents.
    QWidget* paneContent() const { return content_; }
    // None unless the General pane is shown.
    GeneralPane* generalPane() const { return generalPane_; }
    QWidget* detailColumn() const { return detail_; }
    QLabel* warningLine() const { return warningLine_; }
    const QString& versionText() const { return versionText_; }

    static constexpr int fixedWidth = 840;
    static constexpr int minimumHeight = 540;
    static constexpr int sidebarWidth = 204;

    QSize sizeHint() const override;
    // Its width is fixed and its height its size hint's, whatever the pane shown wraps.
    bool hasHeightForWidth() const override { return false; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeSidebar(const QIcon& icon);
    void makeGeneralPane();
    void buildPane();
    void recolour();
    void styleScrollBar(QScrollBar* bar);
    // Showing the usage row counts as having explained the statistics: the first time, one check-in.
    void markUsageExplained();

    SettingsModel model_;
    capture::ScreenRecordingPermission& screenPermission_;
    QString versionText_;
    SettingsPane pane_ = SettingsPane::capture;
    QString warning_;
    std::map<SettingsPane, QAbstractButton*> entries_;
    QWidget* detail_ = nullptr;
    look::LineLabel* paneTitle_ = nullptr;
    QVBoxLayout* detailBox_ = nullptr;
    QVBoxLayout* contentBox_ = nullptr;
    QWidget* content_ = nullptr;
    GeneralPane* generalPane_ = nullptr;
    QLabel* warningLine_ = nullptr;
    // The General pane and its scroll view, for the view's whole life; shown while selected.
    QScrollArea* generalScroll_ = nullptr;
    GeneralPane* general_ = nullptr;
};

} // namespace settings
