#pragma once

#include "services/FeedbackDraft.h"

#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

namespace look {
class DynamicColor;
class TextBlock;
} // namespace look

namespace services {

class FeedbackCheckbox;
class FeedbackChips;

// The part of the feedback form the user edits: the message with its attachment chips and the
// warning under it, the details checkbox and the reply address with its hint. Typing goes to the
// draft at once; `refresh` shows the draft back.
class FeedbackEditor final : public QWidget {
    Q_OBJECT
public:
    explicit FeedbackEditor(FeedbackDraft& draft, QWidget* parent = nullptr);

    QPlainTextEdit* message() const { return message_; }
    // waiting: the message sits in the outbox; the form is dimmed and the reply hints give way.
    void refresh(bool waiting);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildMessageBox();
    QWidget* buildReplyBox();
    // A line of 12-point text under a field, `top` below it.
    look::TextBlock* smallLine(const QString& text, const look::DynamicColor& color, const char* name, int top);

    FeedbackDraft& draft_;
    QWidget* messageBox_ = nullptr;
    QPlainTextEdit* message_ = nullptr;
    FeedbackChips* chips_ = nullptr;
    look::TextBlock* warning_ = nullptr;
    FeedbackCheckbox* details_ = nullptr;
    QWidget* replyBox_ = nullptr;
    QLineEdit* reply_ = nullptr;
    look::TextBlock* hint_ = nullptr;
    look::TextBlock* badHint_ = nullptr;
};

} // namespace services
