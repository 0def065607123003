#pragma once

#include <QStyledItemDelegate>

namespace picker {

// Paints the list's rows: headings, and sources with their icon, texts, hint and the selected row's
// rounded plate, accent bar and "↩" cap. Texts from other programs are painted as plain text.
class SourceDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Where the selected row's plate and accent bar stand within a row's rectangle.
QRectF selectionPlate(const QRectF& row);
QRectF accentBar(const QRectF& row);

} // namespace picker
