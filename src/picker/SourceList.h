#pragma once

#include "picker/PickerRows.h"

#include <QAbstractListModel>

namespace look {
class DynamicColor;
}

namespace picker {

// What a source row shows, as texts.
struct SourceCellTexts {
    QString app;   // the application of a window, the name of a display
    QString title; // the window's title unless it repeats the application, or the display's detail
    QString hint;  // the source's hint, "You are here", or nothing
    bool muted = false;
    bool fixedAppColumn = false; // windows line their titles up in one column
    QString symbol;              // drawn when the source has no icon
    QString accessibleLabel;
};
SourceCellTexts cellTexts(const capture::CaptureSource& source);

inline constexpr qreal appColumnWidth = 108;

// The colours of a source row, selected or not.
struct SourceCellLook {
    bool enterShown = false;
    const look::DynamicColor* app = nullptr;
    const look::DynamicColor* title = nullptr;
};
SourceCellLook cellLook(bool selected, bool muted);

// The list's rows. A new set of rows with the same identities and row height changes nothing the
// view can see, so the view keeps its rows, selection and scroll position.
class SourceListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { EntryRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    // True when the view had to be reset.
    bool setRows(std::vector<PickerEntry> rows, qreal rowHeight);
    void clear();

    const std::vector<PickerEntry>& rows() const { return rows_; }
    qreal rowHeight() const { return rowHeight_; }
    const PickerEntry* entry(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<PickerEntry> rows_;
    QStringList ids_;
    qreal rowHeight_ = 32;
};

} // namespace picker
