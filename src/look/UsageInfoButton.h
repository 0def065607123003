#pragma once

#include "look/DynamicColor.h"

#include <QWidget>

#include <optional>
#include <span>
#include <utility>

class QVBoxLayout;

namespace platform {
class Clock;
class PointerWatch;
} // namespace platform

namespace look {

class InfoControl;

// The card of an information panel: 320 wide on the surface colour with its border, its title at the
// top; what follows is added below.
class InfoCard : public QWidget {
    Q_OBJECT
public:
    explicit InfoCard(const QString& title, QWidget* parent = nullptr);

protected:
    QVBoxLayout* column() const { return column_; }
    // Labelled lines: each label in a column 52 points wide, its text beside it, wrapping.
    void addLines(std::span<const std::pair<QString, QString>> lines);
    // A rule with 12 points above and below.
    void addRule();
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* column_;
};

// An edge of a view in reading direction.
enum class Edge { top, leading, bottom, trailing };

// The card that explains the usage statistics.
class UsageInfo final : public InfoCard {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("What Quillbox sends");

    // `showsWhereToChange`: end with the line that says where the statistics are switched off.
    explicit UsageInfo(bool showsWhereToChange, QWidget* parent = nullptr);

    bool showsWhereToChange() const { return showsWhereToChange_; }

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

} // namespace look
