/*
 * Builds the picker's panel and places its contents by hand. The constructor makes the panel and
 * its content over the glass backdrop, then the four build steps hang their widgets on that
 * content. After that the owner pushes state in: `drawFooter` rebuilds the key hints,
 * `showRecovery` swaps the list for an error, `selectRow` mirrors the session's choice. `layOut`
 * reads the resulting size hints, so it has to run after texts change as well as after a resize.
 * `footerWidth` repeats the footer's margins, which ties it to `layOut`.
 */
#include "picker/PickerWidgets.h"

#include "look/GlassBackdrop.h"
#include "look/LineLabel.h"
#include "look/Palette.h"
#include "look/Symbol.h"
#include "look/TextBlock.h"
#include "picker/PickerKeyCap.h"
#include "picker/PickerRows.h"
#include "picker/PickerViews.h"
#include "picker/SourceDelegate.h"
#include "picker/SourceList.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace picker {

namespace Palette = look::Palette;
using look::systemFont;

namespace {

// Resolves the colour once, against `w`, and stores the result in the widget's palette; the
// palette keeps no link to the dynamic colour.
void colour(QWidget* w, const look::DynamicColor& c, QPalette::ColorRole role = QPalette::WindowText)
{
    QPalette p = w->palette();
    p.setColor(role, c.resolve(w));
    w->setPalette(p);
}

// Plain text is set because QLabel otherwise guesses the format and would render a text that looks
// like markup as rich text.
QLabel* label(QWidget* parent, const QFont& font, const look::DynamicColor& c)
{
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    colour(l, c);
    return l;
}

QWidget* separator(QWidget* parent)
{
    // A plain child widget doesn't paint its Window colour unless it fills its background, so
    // without this the line would be invisible.
    auto* line = new QWidget(parent);
    line->setAutoFillBackground(true);
    colour(line, Palette::fill12(), QPalette::Window);
    return line;
}

// Centres `w` at its preferred height for the width on y.
void place(QWidget* w, qreal left, qreal centreY, qreal width)
{
    // A widget whose height depends on its width is asked for the height at the width it will
    // really get. Negative widths, which a narrow panel can produce, become 0. With a height of 15
    // centred on 26 the top is 18.5, rounded to 19.
    const int h = w->hasHeightForWidth() ? w->heightForWidth(std::max(int(width), 0)) : w->sizeHint().height();
    w->setGeometry(int(left), int(std::lround(centreY - h / 2.0)), std::max(int(width), 0), h);
}

} // namespace

PickerWidgets::PickerWidgets()
{
    panel_ = std::make_unique<SearchPanel>();
    panel_->resize(640, 420);
    // The content has to exist before the build steps below, since they use it as the parent of
    // their widgets.
    content_ = new QWidget;
    auto* backdrop = look::makeGlassBackdrop(content_, Palette::noteBackground(), Palette::windowBackground(), false,
                                             cornerRadius);
    look::pinToEdges(backdrop, panel_.get());
    look::keepShapedToPlate(panel_.get(), cornerRadius);
    buildSearchRow();
    buildList();
    buildFooter();
    buildRecovery();
}

// Defined here because the header only declares `SearchPanel`, and the unique_ptr needs the
// complete type to delete it.
PickerWidgets::~PickerWidgets() = default;

void PickerWidgets::buildSearchRow()
{
    glass_ = new QLabel(content_);
    // 30 by 30 pixels at a ratio of 2 make a 15 by 15 point image, so the drawing below uses
    // points. The inner block ends the painter before the pixmap is handed to the label.
    QPixmap lens(30, 30);
    lens.setDevicePixelRatio(2);
    lens.fill(Qt::transparent);
    {
        QPainter p(&lens);
        look::drawTemplate(p, look::symbolPath(QStringLiteral("magnifyingglass")), QRectF(0, 0, 15, 15),
                           Palette::textSecondary().resolve(glass_));
    }
    glass_->setPixmap(lens);

    search_ = new PickerSearchField(content_);
    search_->setFont(systemFont(16, QFont::Medium));
    search_->setFrame(false);
    search_->setPlaceholderText(QStringLiteral("Type to filter windows…"));
    search_->setAccessibleName(QStringLiteral("Find a window to capture"));
    search_->setAttribute(Qt::WA_MacShowFocusRect, false);
    {
        QPalette p = search_->palette();
        p.setColor(QPalette::Base, Qt::transparent);
        p.setColor(QPalette::Text, Palette::textPrimary().resolve(search_));
        p.setColor(QPalette::PlaceholderText, Palette::textSecondary().resolve(search_));
        search_->setPalette(p);
    }
    panel_->routeKeysOf(search_);

    count_ = new look::LineLabel(QString(), systemFont(11), Palette::textSecondary(), Qt::ElideNone, content_);
    count_->setEqualDigits(true);
    headerLine_ = separator(content_);
}

void PickerWidgets::buildList()
{
    table_ = new SourceTable(content_);
    // The model and the delegate are children of the table and go with it; setting them on a view
    // doesn't pass ownership.
    model_ = new SourceListModel(table_);
    table_->setModel(model_);
    table_->setItemDelegate(new SourceDelegate(table_));
    table_->setAccessibleName(QStringLiteral("Capture sources"));
    table_->viewport()->setAutoFillBackground(false);
    table_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));

    // Made after the table, so it stacks above it where the two overlap.
    message_ = label(content_, systemFont(13), Palette::textSecondary());
    message_->hide();
}

void PickerWidgets::buildFooter()
{
    footerLine_ = separator(content_);
    keys_ = new QWidget(content_);
    keysLayout_ = new QHBoxLayout(keys_);
    keysLayout_->setContentsMargins(0, 0, 0, 0);
    keysLayout_->setSpacing(14);
    destination_ = label(content_, systemFont(11), Palette::textSecondary());
    destination_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void PickerWidgets::buildRecovery()
{
    recovery_ = new QWidget(content_);
    auto* column = new QVBoxLayout(recovery_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    recoveryText_ = new look::TextBlock(QString(), systemFont(13), Palette::textPrimary(), 0, recovery_);
    recoveryText_->setMaximumLines(3);
    column->addWidget(recoveryText_);
    auto* buttons = new QHBoxLayout;
    accessButton_ = new QPushButton(QStringLiteral("Screen Access…"), recovery_);
    retryButton_ = new QPushButton(QStringLiteral("Try again"), recovery_);
    buttons->addWidget(accessButton_);
    buttons->addWidget(retryButton_);
    buttons->addStretch();
    column->addLayout(buttons);
    recovery_->hide();
}

// Lays out in fixed bands: the search row is centred on y 26 above a line at 52, and the footer
// takes the last 36 points below its own line. It needs the final texts of the count, message and
// hints, as their size hints decide the positions.
void PickerWidgets::layOut()
{
    const qreal w = content_->width();
    const qreal h = content_->height();
    glass_->setGeometry(20, 26 - 8, 15, 15);
    // The count is placed first and the search field gets what is left. With a width of 640 and a
    // count of 40, the field starts at 45 and is 640 - 18 - 40 - 12 - 45 = 525 wide.
    const int countWidth = count_->sizeHint().width();
    place(count_, w - 18 - countWidth, 26, countWidth);
    const qreal searchLeft = 20 + 15 + 10;
    place(search_, searchLeft, 26, w - 18 - countWidth - 12 - searchLeft);
    headerLine_->setGeometry(0, 52, int(w), 1);
    footerLine_->setGeometry(0, int(h - 36 - 1), int(w), 1);
    // Leaves 6 points to the line on either side: at a height of 420 the list starts at 59 and is
    // 318 high, ending at 377, while the footer line stands at 383.
    const QRect list(0, 52 + 1 + 6, int(w), int(h - 37 - 6 - 59));
    table_->setGeometry(list);
    place(recovery_, 20, list.center().y(), w - 16 - 20);
    // The message must take the size of its current text before it can be centred.
    message_->adjustSize();
    message_->move(list.center() - QPoint(message_->width() / 2, message_->height() / 2));
    const QSize keysSize = keys_->sizeHint();
    place(keys_, 16, h - 18, keysSize.width());
    // The destination line gives way in its middle, keeping the folder's last part in sight.
    const qreal destLeft = 16 + keysSize.width() + 12;
    // At a width of 640 with 300 of hints, the line starts no further left than 328 and has 296 of
    // room.
    const qreal room = std::max<qreal>(0, w - 16 - destLeft);
    // The whole text is kept apart from the shown one, so a panel that grows again can show what
    // was cut earlier.
    const QString full = destination_->property("fullText").toString();
    const QFontMetrics metrics(destination_->font());
    destination_->setText(
        metrics.horizontalAdvance(full) <= room ? full : metrics.elidedText(full, Qt::ElideMiddle, int(room)));
    const qreal destWidth = std::min<qreal>(destination_->sizeHint().width(), room);
    place(destination_, w - 16 - destWidth, h - 18, destWidth);
}

qreal PickerWidgets::footerWidth() const
{
    // Measures the usual destination, not the current one, so a long folder name doesn't widen the
    // panel. The hints must already be drawn, since their size hint is part of the sum.
    const qreal usual = QFontMetricsF(destination_->font()).horizontalAdvance(destinationText({}));
    return 16 + keys_->sizeHint().width() + 12 + std::ceil(usual) + 16;
}

void PickerWidgets::showRecovery(const std::optional<QString>& error, bool needsScreenAccess)
{
    // Without an error the text is emptied and the list comes back. The access button sits inside
    // the recovery view, so it stays unseen then, whatever its own flag says.
    recovery_->setVisible(error.has_value());
    recoveryText_->setText(error.value_or(QString()));
    accessButton_->setVisible(needsScreenAccess);
    table_->setVisible(!error);
}

void PickerWidgets::drawFooter(const PickerFooter& state, const QString& destination)
{
    footer_ = state;
    // `takeAt` hands over the layout item, and deleting that doesn't delete its widget, so both
    // are deleted here.
    while (QLayoutItem* item = keysLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const FooterHint& hint : footerHints(state)) {
        auto* item = new QWidget(keys_);
        auto* row = new QHBoxLayout(item);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        for (const QString& glyph : hint.glyphs)
            row->addWidget(new PickerKeyCap(glyph, systemFont(11, QFont::Medium), item));
        // A hint without glyphs is a statement, not a key, and gets the stronger colour.
        row->addWidget(
            label(item, systemFont(11), hint.glyphs.isEmpty() ? Palette::textPrimary() : Palette::textSecondary()));
        static_cast<QLabel*>(row->itemAt(row->count() - 1)->widget())->setText(hint.label);
        keysLayout_->addWidget(item);
        // A layout shows the widgets it is given only later: measured now, a hidden hint has no width.
        item->show();
    }
    // Stored only; the label changes at the next `layOut`, which knows the room.
    destination_->setProperty("fullText", destination);
}

void PickerWidgets::selectRow(const std::optional<QString>& sourceID)
{
    auto* selection = table_->selectionModel();
    int found = -1;
    // Headings have no source and are passed over. The model must already hold the new rows, or
    // the id is looked up among the old ones.
    if (sourceID)
        for (size_t i = 0; i < model_->rows().size(); ++i)
            if (const auto* s = model_->rows()[i].source(); s && s->id == *sourceID) {
                found = int(i);
                break;
            }
    // An id that isn't in the list, for instance one filtered out, clears the selection just as no
    // id does.
    if (found < 0) {
        selection->clearSelection();
        return;
    }
    const QModelIndex index = model_->index(found);
    // A row that is already selected is left alone, so a refresh doesn't scroll the list back
    // under the user.
    if (!selection->isSelected(index)) {
        selection->select(index, QItemSelectionModel::ClearAndSelect);
        table_->scrollTo(index);
    }
}

QRectF PickerWidgets::selectedRowRect() const
{
    const QModelIndexList selected = table_->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return panel_->geometry();
    // The same inset as `selectionPlate` in the delegate, and the two must stay equal. A row of
    // 640 by 32 gives 628 by 30, which is then mapped from the viewport to the screen.
    const QRect row = table_->visualRect(selected.first()).adjusted(6, 1, -6, -1);
    return QRectF(QRect(table_->viewport()->mapToGlobal(row.topLeft()), row.size()));
}

} // namespace picker
