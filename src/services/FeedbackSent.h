#pragma once

#include "services/FeedbackDraft.h"

#include <QWidget>

#include <functional>

namespace services {

class FeedbackButton;

// The round check mark on the success colour; a ring of the window colour when it is small.
class CheckBadge final : public QWidget {
    Q_OBJECT
public:
    explicit CheckBadge(qreal size, QWidget* parent = nullptr);
    qreal badgeSize() const { return size_; }
    bool ringed() const { return size_ < 30; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal size_;
};

// The screen that replaces the form once the maker's service has the message.
class FeedbackSent final : public QWidget {
    Q_OBJECT
public:
    FeedbackSent(const FeedbackDraft& draft, const QDateTime& sentAt, std::function<void()> close,
                 QWidget* parent = nullptr);

    // "Sent 14:05": the time of day in the short style of the locale.
    static QString sentText(const QDateTime& sentAt);
    static QString replyLine(const std::optional<FeedbackMessage>& message);

    FeedbackButton* doneButton() const { return done_; }

private:
    FeedbackButton* done_ = nullptr;
};

} // namespace services
