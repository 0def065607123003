#pragma once

#include "look/DynamicColor.h"
#include "look/LineLabel.h"

#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace platform {
class Clock;
}

namespace look {
class QuietSwitch;
}

// The building blocks every settings pane is made of: a two-line text block, a row with a control at
// its trailing end, a titled group on a rounded plate, dividers and a note under a group.
namespace settings {

using look::DynamicColor;
using look::LineLabel;

// A rounded rectangle of one colour behind whatever it holds.
class RoundedFill final : public QWidget {
    Q_OBJECT
public:
    RoundedFill(qreal radius, const DynamicColor& color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal radius_;
    const DynamicColor& color_;
};

// A title line (with an optional information button after it) over an optional detail line. The
// title loses its end when too long, the detail its middle, so that a path keeps both ends.
class RowText final : public QWidget {
    Q_OBJECT
public:
    // No detail colour: the secondary text colour; no title colour: the primary one.
    RowText(const QString& title, const QString& detail, const DynamicColor* detailColor = nullptr,
            const DynamicColor* titleColor = nullptr, QWidget* info = nullptr, QWidget* parent = nullptr);

    LineLabel* titleLine() const { return title_; }
    LineLabel* detailLine() const { return detail_; }
    // An empty detail hides the detail line.
    void setDetail(const QString& detail);
    // None: the secondary text colour.
    void setDetailColor(const DynamicColor* color);

private:
    LineLabel* title_;
    LineLabel* detail_;
};

// A row of a group: its text, a flexible space, and the trailing control; at least `height` tall.
class SettingsRow final : public QWidget {
    Q_OBJECT
public:
    SettingsRow(const QString& title, const QString& detail, const DynamicColor* detailColor, int height,
                QWidget* trailing, QWidget* parent = nullptr);

    RowText* text() const { return text_; }
    QWidget* trailing() const { return trailing_; }

private:
    RowText* text_;
    QWidget* trailing_;
};

// The height of an ordinary row of the panes.
inline constexpr int paneRowHeight = 56;

// The line of a row laid out as a SettingsRow is: padded 16 leading and 14 trailing, 16 between its
// items, at least `height` tall.
QHBoxLayout* settingsRowLine(QWidget* row, int height);

// The panes' on/off switch; `label` is what assistive technology reads, it is not drawn.
look::QuietSwitch* makePaneSwitch(const QString& label, platform::Clock& clock);

// A column with no margins and `spacing` between its items, laid out on owner.
QVBoxLayout* paneColumn(QWidget* owner, int spacing);

// A plate-style push button that runs action while context lives.
QPushButton* plateButton(const QString& label, std::function<void()> action, QObject* context);

// A 1-point line between two rows, starting under the rows' text.
class RowDivider final : public QWidget {
    Q_OBJECT
public:
    explicit RowDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A header over a rounded plate that holds rows and dividers stacked without spacing.
class SettingsGroup final : public QWidget {
    Q_OBJECT
public:
    // An empty title: no header and no gap above the plate.
    explicit SettingsGroup(const QString& title, QWidget* parent = nullptr);

    void addRow(QWidget* row);
    void addDivider();

    // None without a title.
    QWidget* header() const { return header_; }
    QWidget* plate() const { return plate_; }

    static constexpr qreal plateRadius = 12;

private:
    QWidget* header_ = nullptr;
    QWidget* plate_;
    QVBoxLayout* rows_;
};

// A line of text under a group, with an optional link at its end.
class GroupNote final : public QWidget {
    Q_OBJECT
public:
    // An empty link shows the text alone.
    GroupNote(const QString& text, const QString& link, std::function<void()> action, QWidget* parent = nullptr);

    QWidget* textBlock() const { return text_; }
    // None without a link.
    QAbstractButton* linkButton() const { return link_; }

private:
    QWidget* text_;
    QAbstractButton* link_ = nullptr;
};

} // namespace settings
