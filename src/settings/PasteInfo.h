#pragma once

#include "look/UsageInfoButton.h"

#include <functional>

namespace platform {
class Clock;
class PointerWatch;
} // namespace platform

namespace look {
class InfoControl;
}

namespace settings {

// The card "How pasting works": what paste-back does, what it skips and what it needs.
class PasteInfo final : public look::InfoCard {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("How pasting works");

    explicit PasteInfo(bool serverTakesKeys, QWidget* parent = nullptr);

    // What paste-back needs of this X server, and whether it has it.
    static QString accessText(bool serverTakesKeys);
};

// The information button after the paste row's title; its panel, above it, shows PasteInfo.
class PasteInfoButton final : public QWidget {
    Q_OBJECT
public:
    // `serverTakesKeys` is asked each time the card opens.
    PasteInfoButton(platform::Clock& clock, platform::PointerWatch& outsideClicks,
                    std::function<bool()> serverTakesKeys, QWidget* parent = nullptr);
    ~PasteInfoButton() override;

    look::InfoControl* control() const { return control_; }

private:
    look::InfoControl* control_;
};

} // namespace settings
