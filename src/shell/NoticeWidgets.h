#pragma once

#include "shell/NoticeView.h"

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

// The follow-up button of a note: disabled until its NoticeButton has an action. A press runs the
// note's dismiss first, then the action.
class NoticeActionView final : public QPushButton {
    Q_OBJECT
public:
    NoticeActionView(std::shared_ptr<NoticeButton> button, std::function<void()> dismiss, QWidget* parent = nullptr);

private:
    std::shared_ptr<NoticeButton> button_;
    std::function<void()> dismiss_;
};

// The note's close button: an "xmark" in a 22 × 22 square that takes clicks over its whole area.
class NoticeCloseButton final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int side = 22;
    explicit NoticeCloseButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The capture's picture at the note's leading edge, in a rounded frame with a hairline.
class NoticeThumbnailView final : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal cornerRadius = 6;
    explicit NoticeThumbnailView(NoticeThumbnail thumbnail, QWidget* parent = nullptr);
    const NoticeThumbnail& thumbnail() const { return thumbnail_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NoticeThumbnail thumbnail_;
};

// One note as drawn: 370 points wide on the glass backdrop, as high as its content.
class NoticeWidget final : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 370;
    static constexpr qreal cornerRadius = 16;

    explicit NoticeWidget(const NoticeView& view, QWidget* parent = nullptr);

    look::TextBlock* titleText() const { return title_; }
    look::TextBlock* detailText() const { return detail_; }
    NoticeActionView* actionButton() const { return action_; }
    QPushButton* markUpButton() const { return markUp_; }
    NoticeCloseButton* closeButton() const { return close_; }

private:
    look::TextBlock* title_ = nullptr;
    look::TextBlock* detail_ = nullptr;
    NoticeActionView* action_ = nullptr;
    QPushButton* markUp_ = nullptr;
    NoticeCloseButton* close_ = nullptr;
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
