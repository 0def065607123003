#pragma once

#include "services/UpdateService.h"

#include <QWidget>

#include <functional>

class QPushButton;

namespace services {

// The window of a check the user asked for: a found build with its notes and three choices, or a
// line saying there is nothing newer or that the feed could not be reached. Text from the feed is
// shown as plain text.
class UpdateServiceDialog final : public QWidget {
    Q_OBJECT
public:
    UpdateServiceDialog(const UpdateService::Prompt& prompt, std::function<void(UpdateService::Choice)> choose,
                        std::function<void()> close, QWidget* parent = nullptr);

    static QString title(const UpdateService::Prompt& prompt);
    static QString detail(const UpdateService::Prompt& prompt);

    QPushButton* button(const QString& text) const;

private:
    std::function<void(UpdateService::Choice)> choose_;
    std::function<void()> close_;
};

} // namespace services
