/*
 * Builds the panes' shared widgets from nested box layouts. A SettingsRow is a settingsRowLine
 * holding a RowText and a trailing control; a SettingsGroup stacks such rows and dividers on a
 * RoundedFill plate. Widgets handed in are reparented to the receiver, which owns them from then
 * on, while the factory functions return controls that still need a parent. Colours painted here
 * are resolved at each paint, not stored.
 */
#include "settings/SettingsRows.h"

#include "look/Palette.h"
#include "look/Plate.h"
#include "look/QuietSwitch.h"
#include "look/TextBlock.h"
#include "settings/ButtonFaces.h"
#include "settings/SettingsPalette.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace settings {

using look::systemFont;
namespace Palette = look::Palette;

namespace {

// A borderless button whose face is its underlined text.
class LinkButton final : public QAbstractButton {
public:
    LinkButton(const QString& text, QWidget* parent) : QAbstractButton(parent)
    {
        setText(text);
        QFont f = systemFont(12, QFont::Medium);
        f.setUnderline(true);
        setFont(f);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // With the fixed size policy a layout gives the button just this size, so only the text itself
    // is clickable.
    QSize sizeHint() const override
    {
        const QFontMetrics m(font());
        return {m.horizontalAdvance(text()), m.height()};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(Palette::textPrimary().resolve(this));
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

} // namespace

// Keeps a reference to the colour, so the colour must outlive the widget, as SettingsPalette's
// statics do.
RoundedFill::RoundedFill(qreal radius, const DynamicColor& color, QWidget* parent)
    : QWidget(parent), radius_(radius), color_(color)
{
}

void RoundedFill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    look::paintPlate(p, QRectF(rect()), radius_, color_.resolve(this), std::nullopt);
}

RowText::RowText(const QString& title, const QString& detail, const DynamicColor* detailColor,
                 const DynamicColor* titleColor, QWidget* info, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    title_ = new LineLabel(title, systemFont(13.5, QFont::Medium), titleColor ? *titleColor : Palette::textPrimary(),
                           Qt::ElideRight, this);
    titleRow->addWidget(title_, 0, Qt::AlignVCenter);
    if (info) {
        info->setParent(this);
        titleRow->addWidget(info, 0, Qt::AlignVCenter);
    }
    // The stretch takes the spare width, so an information button stays right after the title
    // instead of drifting away from it.
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    detail_ = new LineLabel(detail, systemFont(12), detailColor ? *detailColor : Palette::textSecondary(),
                            Qt::ElideMiddle, this);
    column->addWidget(detail_);
    // A hidden line takes neither height nor spacing in the column, so a title without detail sits
    // centred in its row.
    detail_->setVisible(!detail.isEmpty());
}

void RowText::setDetail(const QString& detail)
{
    detail_->setText(detail);
    detail_->setVisible(!detail.isEmpty());
}

void RowText::setDetailColor(const DynamicColor* color)
{
    detail_->setColor(color ? *color : Palette::textSecondary());
}

SettingsRow::SettingsRow(const QString& title, const QString& detail, const DynamicColor* detailColor, int height,
                         QWidget* trailing, QWidget* parent)
    : QWidget(parent), trailing_(trailing)
{
    auto* row = settingsRowLine(this, height);
    text_ = new RowText(title, detail, detailColor, nullptr, nullptr, this);
    // Only the text stretches, so it gets what the trailing control leaves. In a row 500 wide with
    // a control 40 wide that is 500 - 16 - 14 - 16 - 40 = 414, and longer lines are elided.
    row->addWidget(text_, 1, Qt::AlignVCenter);
    if (trailing_) {
        trailing_->setParent(this);
        row->addWidget(trailing_, 0, Qt::AlignVCenter);
    }
}

// Installs the layout on `row`, which must not have one yet, since Qt refuses a second layout on
// the same widget.
QHBoxLayout* settingsRowLine(QWidget* row, int height)
{
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 0, 14, 0);
    line->setSpacing(16);
    row->setMinimumHeight(height);
    return line;
}

// No parent is passed; the row that takes the switch as its trailing control becomes its owner.
look::QuietSwitch* makePaneSwitch(const QString& label, platform::Clock& clock)
{
    return new look::QuietSwitch(
        label, look::QuietSwitchStyle{Palette::accent(), Palette::onAccent(), Palette::fill26(), Palette::onAccent()},
        clock);
}

QVBoxLayout* paneColumn(QWidget* owner, int spacing)
{
    auto* box = new QVBoxLayout(owner);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(spacing);
    return box;
}

QPushButton* plateButton(const QString& label, std::function<void()> action, QObject* context)
{
    auto* button = new QPushButton(label);
    PlateButtonStyle::apply(button);
    // Tying the connection to `context` drops it when that object is destroyed, so an action that
    // captured the object is not run afterwards. The action must be callable, as the click calls
    // it without a check.
    QObject::connect(button, &QAbstractButton::clicked, context, [action = std::move(action)] { action(); });
    return button;
}

RowDivider::RowDivider(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RowDivider::paintEvent(QPaintEvent*)
{
    // The inset of 16 equals the leading padding in settingsRowLine, so the line starts under the
    // text and runs to the plate's trailing edge. The two have to change together.
    QPainter(this).fillRect(rect().adjusted(16, 0, 0, 0), Palette::fill09().resolve(this));
}

SettingsGroup::SettingsGroup(const QString& title, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Without a title the column holds the plate alone, so its spacing of 8 has nothing to
    // separate.
    if (!title.isEmpty()) {
        auto* header = new LineLabel(title, systemFont(13, QFont::DemiBold), Palette::textPrimary(), Qt::ElideRight,
                                     this);
        header->setAccessibleDescription(QStringLiteral("heading"));
        auto* headerBox = new QHBoxLayout;
        headerBox->setContentsMargins(4, 0, 0, 0);
        headerBox->addWidget(header);
        column->addLayout(headerBox);
        header_ = header;
    }
    plate_ = new RoundedFill(plateRadius, SettingsPalette::groupFill(), this);
    rows_ = new QVBoxLayout(plate_);
    // The plate adds no padding because each row brings its own; a margin here would also keep
    // dividers from reaching the edge.
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    column->addWidget(plate_);
}

// Rows and dividers appear in the order of the calls. Nothing here places a divider by itself, so
// the caller adds one between two rows.
void SettingsGroup::addRow(QWidget* row)
{
    row->setParent(plate_);
    rows_->addWidget(row);
}

void SettingsGroup::addDivider()
{
    rows_->addWidget(new RowDivider(plate_));
}

GroupNote::GroupNote(const QString& text, const QString& link, std::function<void()> action, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 8, 4, 0);
    row->setSpacing(16);
    // Both lines are 12 points, so tops aligned are baselines aligned.
    text_ = new look::TextBlock(text, systemFont(12), Palette::textSecondary(), 0, this);
    row->addWidget(text_, 1, Qt::AlignTop);
    // With no link the action is dropped and link_ stays null.
    if (!link.isEmpty()) {
        link_ = new LinkButton(link, this);
        QObject::connect(link_, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
        row->addWidget(link_, 0, Qt::AlignTop);
    }
}

} // namespace settings
