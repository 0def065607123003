/*
 * Lays out the guide's column and swaps its changing parts: the screen, the warning line's text
 * and the footer's trailing item. The constructor builds the fixed frame once; afterwards a change
 * of screen goes through dropScreen() and then showScreen(). Replaced widgets are hidden at once
 * and deleted later from the event loop.
 */
#include "setup/SetupColumn.h"

#include "look/TextBlock.h"
#include "setup/ScenePalette.h"
#include "setup/SetupFooter.h"
#include "setup/SetupScreens.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <utility>

namespace setup {

SetupColumn::SetupColumn(int padding, QWidget* parent) : QWidget(parent)
{
    look::setAppearance(this, look::ColorScheme::dark);
    auto* columnLayout = new QVBoxLayout(this);
    columnLayout->setContentsMargins(padding, 32, padding, 24);
    columnLayout->setSpacing(0);
    screenArea_ = new QVBoxLayout;
    screenArea_->setSpacing(16);
    screenArea_->addStretch(1);
    warningLine_ = new QLabel(this);
    warningLine_->setTextFormat(Qt::PlainText);
    warningLine_->setWordWrap(true);
    warningLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    warningLine_->setFont(look::systemFont(12));
    QPalette palette = warningLine_->palette();
    // A palette holds a plain colour that does not follow the appearance, so it is resolved for
    // the dark one set above.
    palette.setColor(QPalette::WindowText, ScenePalette::alarm().resolve(look::ColorScheme::dark));
    warningLine_->setPalette(palette);
    warningLine_->hide();
    screenArea_->addWidget(warningLine_);
    screenArea_->addStretch(1);
    columnLayout->addLayout(screenArea_, 1);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(12);
    dots_ = new ProgressDots(this);
    footer->addWidget(dots_, 0, Qt::AlignVCenter);
    footer->addStretch(1);
    footerHost_ = new QWidget(this);
    // One height for every trailing item, so that the screen above does not move between screens.
    footerHost_->setFixedHeight(QFontMetrics(look::systemFont(12)).height() + 2);
    auto* trailing = new QHBoxLayout(footerHost_);
    trailing->setContentsMargins(0, 0, 0, 0);
    footer->addWidget(footerHost_, 0, Qt::AlignVCenter);
    columnLayout->addLayout(footer);
}

void SetupColumn::dropScreen()
{
    if (SetupScreenView* old = std::exchange(screen_, nullptr)) {
        old->hide();
        screenArea_->removeWidget(old);
        old->deleteLater();
    }
}

// Expects a screen that is not null and an empty place: a screen still shown would stay in the
// layout with screen_ no longer pointing to it.
void SetupColumn::showScreen(SetupScreenView* screen)
{
    screen_ = screen;
    // setParent() hides the widget it moves, hence the show() below.
    screen_->setParent(this);
    // Between the two stretches, above the warning line.
    screenArea_->insertWidget(1, screen_);
    screen_->show();
}

void SetupColumn::setFooterTrailing(QWidget* item)
{
    // The new item must not be the one already set, since that one is about to be deleted.
    if (QWidget* old = std::exchange(footerTrailing_, item)) {
        old->hide();
        old->deleteLater();
    }
    if (item) {
        footerHost_->layout()->addWidget(item);
        item->show();
    }
}

void SetupColumn::setWarning(const QString& text)
{
    warningLine_->setText(text);
    warningLine_->setVisible(!text.isEmpty());
}

} // namespace setup
