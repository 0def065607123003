/*
 * Joins the usage-statistics switch, its explanatory line and the information button in one row. A
 * click only writes to the reporter; the explanatory line changes when refresh() is called.
 */
#include "settings/UsageRow.h"

#include "look/Palette.h"
#include "look/QuietSwitch.h"
#include "look/UsageInfoButton.h"
#include "services/UsageReporter.h"
#include "settings/SettingsRows.h"

#include <QHBoxLayout>

namespace settings {

UsageRow::UsageRow(services::UsageReporter& usage, platform::Clock& clock, platform::PointerWatch& clicks, int height,
                   QWidget* parent)
    : QWidget(parent), usage_(usage)
{
    auto* line = settingsRowLine(this, height);
    info_ = new look::UsageInfoButton(clock, clicks);
    info_->setArrowEdge(look::Edge::bottom);
    info_->setTint(look::Palette::textPrimary());
    info_->setShowsWhereToChange(false);
    const QString title = QStringLiteral("Share usage statistics");
    text_ = new RowText(title, offText, nullptr, nullptr, info_, this);
    // Unlike a path, this line is read from its start.
    text_->detailLine()->setElideMode(Qt::ElideRight);
    line->addWidget(text_, 1, Qt::AlignVCenter);
    switch_ = makePaneSwitch(title, clock);
    switch_->setParent(this);
    connect(switch_, &QAbstractButton::clicked, this, [this](bool on) { usage_.setEnabled(on); });
    line->addWidget(switch_, 0, Qt::AlignVCenter);
}

// Needed after construction as well, because the row starts with the off text whatever the
// reporter holds. One reading sets both the switch and the text, so they cannot disagree.
void UsageRow::refresh()
{
    const bool sharing = usage_.enabled();
    switch_->setOn(sharing);
    text_->setDetail(sharing ? onText : offText);
}

} // namespace settings
