#pragma once

#include "shell/look/DynamicColor.h"

#include <QWidget>

#include <optional>

namespace platform {
class Clock;
class PointerWatch;
}

namespace shell::look {

class InfoControl;

// An edge of a view in reading direction.
enum class Edge { top, leading, bottom, trailing };

// The card that explains the usage statistics.
class UsageInfo final : public QWidget {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("What Quillbox sends");

    // `showsWhereToChange`: end with the line that says where the statistics are switched off.
    explicit UsageInfo(bool showsWhereToChange, QWidget* parent = nullptr);

    bool showsWhereToChange() const { return showsWhereToChange_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool showsWhereToChange_;
};

// The information button of the usage statistics; its panel shows UsageInfo.
class UsageInfoButton final : public QWidget {
    Q_OBJECT
public:
    UsageInfoButton(platform::Clock& clock, platform::PointerWatch& outsideClicks, QWidget* parent = nullptr);
    ~UsageInfoButton() override;

    // Trailing opens the panel to the right of the button; every other edge below it.
    void setArrowEdge(Edge edge);
    void setTint(std::optional<DynamicColor> tint);
    // Takes effect the next time the panel opens.
    void setShowsWhereToChange(bool shows);

    InfoControl* control() const { return control_; }

private:
    InfoControl* control_;
    bool showsWhereToChange_ = false;
};

} // namespace shell::look
