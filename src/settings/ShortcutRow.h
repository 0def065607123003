#pragma once

#include "prefs/HotKeys.h"

#include <QWidget>

#include <chrono>
#include <memory>

class QAbstractButton;

namespace platform {
class Clock;
class Timer;
} // namespace platform

namespace settings {

class SettingsRow;
class ShortcutKeys;

// Corner marks around a recorder. Each time it is shown they slide `closeDistance` inward into place
// while fading in, at once when motion is reduced.
class RecordingFrame final : public QWidget {
    Q_OBJECT
public:
    static constexpr double closeDistance = 8;
    static constexpr std::chrono::milliseconds closeTime{200};
    // How far the marks reach beyond the frame's own rectangle at most, so the widget is this much larger.
    static constexpr double overhang = closeDistance + 1;

    RecordingFrame(platform::Clock& clock, double arm, QWidget* parent = nullptr);
    ~RecordingFrame() override;

    // 0 as it appears, 1 once the marks are in place.
    double progress() const { return progress_; }
    // The frame's own rectangle in this widget.
    QRectF frameRect() const;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void step();

    platform::Clock& clock_;
    double arm_;
    double progress_ = 0;
    std::chrono::nanoseconds started_{0};
    std::unique_ptr<platform::Timer> frame_;
};

// One row of the Shortcuts group: the action's name, its keycaps with a pencil, and a click on them
// records a new shortcut; while another row (or the setup guide) records it dims.
class ShortcutRow final : public QWidget {
    Q_OBJECT
public:
    ShortcutRow(prefs::HotKeys& model, platform::Clock& clock, prefs::HotKeys::Action action, const QString& name,
                const QString& detail, QWidget* parent = nullptr);
    ~ShortcutRow() override;

    static inline const QString recordingHint = QStringLiteral("Press the new shortcut. Esc cancels.");
    static constexpr double dimmedOpacity = 0.4;

    prefs::HotKeys::Action action() const { return action_; }
    bool isRecordingHere() const;
    const QString& problem() const { return problem_; }
    double opacity() const;

    SettingsRow* row() const { return row_; }
    ShortcutKeys* keys() const { return keys_; }
    // Present only while this row does not record.
    QAbstractButton* recordButton() const { return button_; }
    RecordingFrame* recordingFrame() const { return frame_; }

protected:
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Pencil;
    class RecordButton;

    void refresh();
    void placeOverlays();
    void startRecording();
    void setHovering(bool hovering);

    prefs::HotKeys& model_;
    prefs::HotKeys::Action action_;
    QString name_;
    QString detail_;
    QString problem_;
    SettingsRow* row_;
    QWidget* area_;
    ShortcutKeys* keys_;
    Pencil* pencil_;
    QAbstractButton* button_;
    RecordingFrame* frame_;
};

} // namespace settings
