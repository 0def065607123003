/*
 * Turns picker entries into what the list shows and holds them as a flat Qt model. `cellTexts` and
 * `cellLook` are pure functions that decide a row's words and colours; the model uses the first
 * for its display and accessibility texts, and the delegate uses both when painting. `setRows`
 * compares row identities to choose between a quiet swap and a full reset.
 */
#include "picker/SourceList.h"

#include "look/Palette.h"

#include <QSize>

namespace picker {

namespace Palette = look::Palette;
using Kind = capture::CaptureSource::Kind;

SourceCellTexts cellTexts(const capture::CaptureSource& source)
{
    SourceCellTexts t;
    const bool window = source.kind == Kind::window;
    t.fixedAppColumn = window;
    t.app = window ? source.detail : source.title;
    // A window titled like its application shows the name once: "Notes" in "Notes" leaves the
    // title empty.
    t.title = window ? (source.title == source.detail ? QString() : source.title) : source.detail;
    // The source's own hint wins over "You are here", and it alone mutes the row.
    t.hint = source.hint ? *source.hint : source.isCurrent ? QStringLiteral("You are here") : QString();
    t.muted = source.hint.has_value();
    t.symbol = source.kind == Kind::display ? QStringLiteral("display") : QStringLiteral("macwindow");
    QStringList parts;
    for (const QString& part : {source.detail, source.title, t.hint})
        if (!part.isEmpty())
            parts << part;
    t.accessibleLabel = parts.join(QStringLiteral(", "));
    return t;
}

SourceCellLook cellLook(bool selected, bool muted)
{
    // Selection is tested first, so a muted row that is selected gets the strong colours and the
    // cap.
    if (selected)
        return {true, &Palette::textStrong(), &Palette::textStrong()};
    if (muted)
        return {false, &Palette::textTertiary(), &Palette::textTertiary()};
    return {false, &Palette::textPrimary(), &Palette::textSecondary()};
}

bool SourceListModel::setRows(std::vector<PickerEntry> rows, qreal rowHeight)
{
    // Taken before the rows are moved away below.
    QStringList ids = rowIdentities(rows);
    // The height counts too, because the view learns it through the size hint and would keep the
    // old one without a reset.
    if (ids == ids_ && rowHeight == rowHeight_) {
        rows_ = std::move(rows); // same rows as far as anyone can see; icons may be fresher
        return false;
    }
    // A reset drops the view's selection, so the caller has to select its row again afterwards.
    beginResetModel();
    rows_ = std::move(rows);
    ids_ = std::move(ids);
    rowHeight_ = rowHeight;
    endResetModel();
    return true;
}

void SourceListModel::clear()
{
    // The identities go with the rows; otherwise setting the same rows next would pass for no
    // change and the view would stay empty.
    beginResetModel();
    rows_.clear();
    ids_.clear();
    endResetModel();
}

// Null when the row is out of range. The pointer goes into `rows_` and holds until the next
// `setRows` or `clear`.
const PickerEntry* SourceListModel::entry(int row) const
{
    return row >= 0 && size_t(row) < rows_.size() ? &rows_[size_t(row)] : nullptr;
}

int SourceListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant SourceListModel::data(const QModelIndex& index, int role) const
{
    const PickerEntry* e = entry(index.row());
    if (!e)
        return {};
    switch (role) {
    // The height is cut to whole points, so 32.5 becomes 32.
    case Qt::SizeHintRole: return QSize(0, int(e->isHeading() ? headingHeight : rowHeight_));
    case Qt::DisplayRole:
        return e->isHeading() ? std::get<PickerEntry::Heading>(e->value).title : cellTexts(*e->source()).app;
    case Qt::AccessibleTextRole:
        return e->isHeading() ? std::get<PickerEntry::Heading>(e->value).title
                              : cellTexts(*e->source()).accessibleLabel;
    default: return {};
    }
}

Qt::ItemFlags SourceListModel::flags(const QModelIndex& index) const
{
    const PickerEntry* e = entry(index.row());
    if (!e)
        return Qt::NoItemFlags;
    // Headings stay enabled but can't be selected.
    return e->isHeading() ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace picker
