#pragma once

#include "markup/MarkupHistory.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <memory>

namespace platform {
class Clock;
class Timer;
} // namespace platform

namespace look {
class LineLabel;
}

namespace markup {

using look::LineLabel;

class MarkupEditor;

// The stepper: one step on the press, then repeats while held. Every step of one press is recorded
// against the history as it was when the press began, so a press-and-hold is one undo step.
class NumberStepButton final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds repeatDelay{400};
    static constexpr std::chrono::milliseconds repeatInterval{90};

    NumberStepButton(const QString& symbol, const QString& title, platform::Clock& clock, QWidget* parent = nullptr);
    ~NumberStepButton() override;

    std::function<std::optional<MarkupHistory>()> begin = [] { return std::optional<MarkupHistory>(); };
    std::function<void(const NumberStepPress&)> step = [](const NumberStepPress&) {};

    QSize sizeHint() const override { return {26, 26}; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void advance();
    void repeatAfter(std::chrono::milliseconds wait);
    void endPress();

    QString symbol_;
    platform::Clock& clock_;
    NumberStepPress press_;
    std::unique_ptr<platform::Timer> repeat_;
};

// One choice of the menu: a title, an optional detail, filled while hovered.
class FirstNumberRow final : public QAbstractButton {
    Q_OBJECT
public:
    explicit FirstNumberRow(QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& detail);
    const QString& title() const { return title_; }
    const QString& detail() const { return detail_; }
    bool hovered() const { return hovered_; }
    // The detail as drawn at the row's width, and the width at which the row shows its texts whole.
    QString shownDetail() const;
    int wholeWidth() const;

    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    QString detail_;
    bool hovered_ = false;
};

// The number the first step of the picture gets: the stepper, continuing the last numbered capture,
// and going back to 1. It redraws from the editor on every change.
class FirstNumberMenu final : public QWidget {
    Q_OBJECT
public:
    FirstNumberMenu(MarkupEditor& editor, platform::Clock& clock, QWidget* parent = nullptr);

    NumberStepButton* lower() const { return lower_; }
    NumberStepButton* raise() const { return raise_; }
    FirstNumberRow* continueRow() const { return continue_; }
    FirstNumberRow* backRow() const { return back_; }
    QString shownNumber() const;

    void refresh();

private:
    MarkupEditor& editor_;
    platform::Clock& clock_;
    NumberStepButton* lower_;
    NumberStepButton* raise_;
    LineLabel* number_;
    QWidget* divider_;
    QWidget* rows_;
    FirstNumberRow* continue_;
    FirstNumberRow* back_;
};

} // namespace markup
