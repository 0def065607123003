/*
 * Paints the rows of the source list straight from the model's entries, not through item roles;
 * the row height alone comes from `SizeHintRole`. A heading is a single line near the bottom of
 * its row. A source row is measured from both ends: icon and application from the left, "↩" cap
 * and hint from the right, and the title takes what remains. Texts and colours come from
 * `cellTexts` and `cellLook`, so the rules for what a row says stay out of the painting.
 */
#include "picker/SourceDelegate.h"

#include "look/Palette.h"
#include "look/Plate.h"
#include "look/Symbol.h"
#include "look/TextBlock.h"
#include "picker/PickerKeyCap.h"
#include "picker/SourceList.h"

#include <QFontMetricsF>
#include <QPainter>

namespace picker {

namespace Palette = look::Palette;
using look::systemFont;

// `selectedRowRect` in the widgets applies the same inset, so a change here has to be made there
// too.
QRectF selectionPlate(const QRectF& row)
{
    return row.adjusted(6, 1, -6, -1);
}

// Placed from the plate's left edge and centred on the row. For a row of 640 by 32 at the origin,
// the plate starts at 6 and the bar covers x 11 to 14 and y 9 to 23.
QRectF accentBar(const QRectF& row)
{
    return {selectionPlate(row).left() + 5, row.center().y() - 7, 3, 14};
}

// The model knows the height but gives a width of 0, so the width is taken from the view's option.
QSize SourceDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QSize hint = index.data(Qt::SizeHintRole).toSize();
    return {option.rect.width(), hint.height()};
}

namespace {

// Draws nothing when no width is left, which lets callers pass a box that has shrunk to zero or
// below.
void drawLine(QPainter& p, const QRectF& box, const QString& text, const QFont& font, const QColor& color,
              Qt::TextElideMode elide, Qt::Alignment align = Qt::AlignLeft)
{
    if (text.isEmpty() || box.width() <= 0)
        return;
    p.setFont(font);
    p.setPen(color);
    const QString shown = QFontMetricsF(font).elidedText(text, elide, box.width());
    p.drawText(box, int(align | Qt::AlignVCenter | Qt::TextSingleLine), shown);
}

} // namespace

void SourceDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Works with the list's own model alone: behind a proxy the cast gives null and the row stays
    // blank.
    const auto* model = qobject_cast<const SourceListModel*>(index.model());
    const PickerEntry* entry = model ? model->entry(index.row()) : nullptr;
    if (!entry)
        return;
    const QWidget* in = option.widget;
    const QRectF r = option.rect;
    p->save();
    if (entry->isHeading()) {
        const QFont font = systemFont(11, QFont::Medium);
        const qreal h = QFontMetricsF(font).height();
        // Stands 4 points above the row's bottom, so the spare height of a heading separates it
        // from the rows before it.
        drawLine(*p, QRectF(r.left() + 20, r.bottom() - 4 - h, r.width() - 20, h),
                 std::get<PickerEntry::Heading>(entry->value).title, font, Palette::textSecondary().resolve(in),
                 Qt::ElideRight);
        p->restore();
        return;
    }

    // Not a heading, so the entry holds a source and the pointer can be followed.
    const capture::CaptureSource& source = *entry->source();
    const SourceCellTexts texts = cellTexts(source);
    const bool selected = option.state & QStyle::State_Selected;
    const SourceCellLook look = cellLook(selected, texts.muted);
    // The plate goes first, as the icon and texts are painted over it.
    if (selected) {
        look::paintPlate(*p, selectionPlate(r), 7, Palette::fill13().resolve(in), std::nullopt);
        look::paintPlate(*p, accentBar(r), 1.5, Palette::accentText().resolve(in), std::nullopt);
    }

    const qreal midY = r.center().y();
    const QRectF icon(r.left() + 20, midY - 9, 18, 18);
    if (source.appIcon && !source.appIcon->isNull())
        source.appIcon->paint(p, icon.toRect());
    else
        look::drawTemplate(*p, look::symbolPath(texts.symbol), icon, Palette::textSecondary().resolve(in));

    const QFont capFont = systemFont(11, QFont::Medium);
    const QString enter = QStringLiteral("↩");
    const QSizeF cap = keyCapSize(enter, capFont);
    // The cap's place is reserved even when it isn't drawn, so the hint and title don't shift as
    // the selection moves. With a row 640 wide and a cap of 20 it starts at 606.
    const QRectF capRect(r.right() - 14 - cap.width(), midY - cap.height() / 2, cap.width(), cap.height());
    if (look.enterShown)
        paintKeyCap(*p, capRect, enter, capFont, in);

    const QFont hintFont = systemFont(11);
    // Without a hint the width is 0, but the gap of 6 stays: with the cap at 606 the title's limit
    // is counted from 600.
    const qreal hintWidth = texts.hint.isEmpty() ? 0 : std::ceil(QFontMetricsF(hintFont).horizontalAdvance(texts.hint));
    const QRectF hint(capRect.left() - 6 - hintWidth, r.top(), hintWidth, r.height());
    drawLine(*p, hint, texts.hint, hintFont, Palette::textSecondary().resolve(in), Qt::ElideNone);

    const QFont appFont = systemFont(13, QFont::Medium);
    const qreal appLeft = icon.right() + 8;
    const qreal appRoom = hint.left() - 8 - appLeft;
    // Windows use the fixed column so that their titles line up; a display's name takes its own
    // width, limited to the room before the hint.
    const qreal appWidth = texts.fixedAppColumn
                               ? appColumnWidth
                               : std::min(std::ceil(QFontMetricsF(appFont).horizontalAdvance(texts.app)),
                                          std::max(appRoom, 0.0));
    drawLine(*p, QRectF(appLeft, r.top(), appWidth, r.height()), texts.app, appFont, look.app->resolve(in),
             Qt::ElideRight);

    // For a window the application starts at 46, so the title starts at 46 + 108 + 8 = 162. With
    // the hint edge at 600 it gets 430 points.
    const qreal titleLeft = appLeft + appWidth + 8;
    drawLine(*p, QRectF(titleLeft, r.top(), hint.left() - 8 - titleLeft, r.height()), texts.title, systemFont(13),
             look.title->resolve(in), Qt::ElideMiddle);
    p->restore();
}

} // namespace picker
