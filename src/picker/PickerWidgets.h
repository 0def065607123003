#pragma once

#include "picker/PickerRows.h"

#include <QRectF>

#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace look {
class LineLabel;
class TextBlock;
} // namespace look

namespace picker {

class PickerSearchField;
class SearchPanel;
class SourceListModel;
class SourceTable;

// The widgets of the picker's panel: the search row with its match count, the list (or the recovery
// view, or the message that the list is empty) and the footer of key hints and the destination.
// Built once, hidden and shown with the panel; laid out again on every resize. They know nothing of
// the session: the picker fills them and connects them to it.
class PickerWidgets {
public:
    static constexpr qreal cornerRadius = 18;

    PickerWidgets();
    ~PickerWidgets();

    SearchPanel* panel() const { return panel_.get(); }
    // The panel's content, under its glass backdrop; every other widget is inside it.
    QWidget* content() const { return content_; }
    PickerSearchField* search() const { return search_; }
    look::LineLabel* count() const { return count_; }
    SourceTable* table() const { return table_; }
    SourceListModel& model() const { return *model_; }
    QLabel* message() const { return message_; }
    QWidget* recovery() const { return recovery_; }
    QPushButton* accessButton() const { return accessButton_; }
    QPushButton* retryButton() const { return retryButton_; }
    QWidget* keys() const { return keys_; }
    QLabel* destination() const { return destination_; }
    // The footer drawn last; none before the first drawing after show.
    const std::optional<PickerFooter>& footer() const { return footer_; }

    // The panel width at which the key hints and the usual destination line show whole.
    qreal footerWidth() const;
    void layOut();
    // The error stands in for the list; the access button shows only while screen access is missing.
    void showRecovery(const std::optional<QString>& error, bool needsScreenAccess);
    // Rebuilds the key hints of `state` and the destination line (empty when the footer tells a failure).
    void drawFooter(const PickerFooter& state, const QString& destination);
    void forgetFooter() { footer_.reset(); }
    // Selects the row of the source with this id, scrolled into view; none clears the selection.
    void selectRow(const std::optional<QString>& sourceID);
    // The selected row in global coordinates, inset as drawn; the panel's frame when none is selected.
    QRectF selectedRowRect() const;

private:
    void buildSearchRow();
    void buildList();
    void buildFooter();
    void buildRecovery();

    std::unique_ptr<SearchPanel> panel_;
    QWidget* content_ = nullptr;
    QLabel* glass_ = nullptr;
    PickerSearchField* search_ = nullptr;
    look::LineLabel* count_ = nullptr;
    QWidget* headerLine_ = nullptr;
    QWidget* footerLine_ = nullptr;
    SourceTable* table_ = nullptr;
    SourceListModel* model_ = nullptr;
    QWidget* recovery_ = nullptr;
    look::TextBlock* recoveryText_ = nullptr;
    QPushButton* accessButton_ = nullptr;
    QPushButton* retryButton_ = nullptr;
    QLabel* message_ = nullptr;
    QWidget* keys_ = nullptr;
    QHBoxLayout* keysLayout_ = nullptr;
    QLabel* destination_ = nullptr;
    std::optional<PickerFooter> footer_;
};

} // namespace picker
