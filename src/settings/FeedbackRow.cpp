/*
 * Lays out one row from an optional picture, a title above its explaining text, and a button that
 * runs the callback handed in.
 */
#include "settings/FeedbackRow.h"

#include "look/OzryPhoto.h"
#include "look/Palette.h"
#include "look/TextBlock.h"
#include "settings/SettingsRows.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace settings {

namespace Palette = look::Palette;
using look::systemFont;

FeedbackRow::FeedbackRow(std::function<void()> write, QWidget* parent) : QWidget(parent)
{
    auto* line = new QHBoxLayout(this);
    line->setSpacing(12);
    // With a null image no photo widget is made and photo_ stays null, so users of photo() must
    // test it. The left margin is then 16 instead of 14.
    const bool hasPhoto = !look::OzryPhoto::image().isNull();
    line->setContentsMargins(hasPhoto ? 14 : 16, 10, 14, 10);
    setMinimumHeight(64);
    if (hasPhoto) {
        photo_ = new look::OzryPhoto(34, this);
        line->addWidget(photo_, 0, Qt::AlignVCenter);
    }
    auto* texts = new QWidget(this);
    auto* lines = paneColumn(texts, 2);
    lines->addWidget(new LineLabel(QStringLiteral("Write to Ozry"), systemFont(13.5, QFont::Medium),
                                   Palette::textPrimary(), Qt::ElideRight, texts));
    lines->addWidget(new look::TextBlock(text, systemFont(12), Palette::textSecondary(), 0, texts));
    // The stretch of 1 hands spare width to the texts, which holds the button at the right.
    line->addWidget(texts, 1, Qt::AlignVCenter);
    write_ = plateButton(QStringLiteral("Write…"), std::move(write), this);
    write_->setParent(this);
    line->addWidget(write_, 0, Qt::AlignVCenter);
}

} // namespace settings
