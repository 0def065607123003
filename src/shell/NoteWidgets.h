#pragma once

#include "shell/Note.h"

#include <QAbstractButton>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>

namespace platform {
class Clock;
class PointerWatch;
} // namespace platform

namespace look {
class QuietSwitch;
class TextBlock;
} // namespace look

namespace services {
class UsageReporter;
}

namespace shell {

using services::UsageReporter;

// The follow-up button of a note: disabled until its NoteButton has an action. A press runs the
// note's dismiss first, then the action.
class NoteActionView final : public QPushButton {
    Q_OBJECT
public:
    NoteActionView(std::shared_ptr<NoteButton> button, std::function<void()> dismiss, QWidget* parent = nullptr);

private:
    std::shared_ptr<NoteButton> button_;
    std::function<void()> dismiss_;
};

// The note's close button: an "xmark" in a 22 × 22 square that takes clicks over its whole area.
class NoteCloseButton final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int side = 22;
    explicit NoteCloseButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The capture's picture at the note's leading edge, in a rounded frame with a hairline.
class NoteThumbnailView final : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal cornerRadius = 6;
    explicit NoteThumbnailView(NoteThumbnail thumbnail, QWidget* parent = nullptr);
    const NoteThumbnail& thumbnail() const { return thumbnail_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NoteThumbnail thumbnail_;
};

// One note as drawn: 370 points wide on the glass backdrop, as high as its content.
class NoteWidget final : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 370;
    static constexpr qreal cornerRadius = 16;

    explicit NoteWidget(const Note& view, QWidget* parent = nullptr);

    look::TextBlock* titleText() const { return title_; }
    look::TextBlock* detailText() const { return detail_; }
    NoteActionView* actionButton() const { return action_; }
    QPushButton* markUpButton() const { return markUp_; }
    NoteCloseButton* closeButton() const { return close_; }

private:
    look::TextBlock* title_ = nullptr;
    look::TextBlock* detail_ = nullptr;
    NoteActionView* action_ = nullptr;
    QPushButton* markUp_ = nullptr;
    NoteCloseButton* close_ = nullptr;
};

// The one-time explanation of the usage statistics, with its switch and its Done button.
class UsageNoteView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 372;
    static constexpr qreal cornerRadius = 16;
    static const QString explanationOn;
    static const QString explanationOff;

    UsageNoteView(UsageReporter& usage, std::function<void()> done, platform::Clock& clock,
                  platform::PointerWatch& outsideClicks, QWidget* parent = nullptr);

    look::QuietSwitch* shareSwitch() const { return switch_; }
    look::TextBlock* explanation() const { return explanation_; }
    QPushButton* doneButton() const { return done_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow(bool enabled);

    QPointer<UsageReporter> usage_;
    look::QuietSwitch* switch_ = nullptr;
    look::TextBlock* explanation_ = nullptr;
    QPushButton* done_ = nullptr;
};

} // namespace shell
