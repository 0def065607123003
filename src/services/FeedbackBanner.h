#pragma once

#include "services/FeedbackDraft.h"

#include <QWidget>

#include <optional>

namespace look {
class TextBlock;
}

namespace services {

// The box under the form that says why a message is waiting or did not go: a symbol, a title and
// a line of what to do. Hidden while there is nothing to say.
class FeedbackBanner final : public QWidget {
    Q_OBJECT
public:
    struct Text {
        QString symbol;
        QString title;
        QString detail;
    };

    explicit FeedbackBanner(QWidget* parent = nullptr);

    // What the banner says in a phase; none in the phases without one. serviceHost: the maker's web
    // service; canMail: a mail button is there to suggest.
    static std::optional<Text> forPhase(const FeedbackDraft::Phase& phase, const QString& serviceHost,
                                        bool canMail = true);
    void showText(const std::optional<Text>& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    look::TextBlock* title_ = nullptr;
    look::TextBlock* detail_ = nullptr;
    QString symbol_;
};

} // namespace services
