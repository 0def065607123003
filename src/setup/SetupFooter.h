#pragma once

#include "setup/SetupPlan.h"

#include <QAbstractButton>
#include <QWidget>

namespace setup {

// One capsule per screen of the plan: the current one long and in the accent, those before it
// brighter than those after. Read as "Screen 2 of 4".
class ProgressDots final : public QWidget {
    Q_OBJECT
public:
    explicit ProgressDots(QWidget* parent = nullptr);

    void setPlan(const std::vector<SetupScreen>& plan, SetupScreen current);
    int current() const { return current_; }
    int count() const { return count_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int current_ = 0;
    int count_ = 0;
};

// A plain underlined link, in the footer's font and colour.
class SetupLink final : public QAbstractButton {
    Q_OBJECT
public:
    explicit SetupLink(const QString& title, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace setup
