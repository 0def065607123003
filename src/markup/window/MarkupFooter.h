#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace look {
class LineLabel;
}

namespace markup {

using look::LineLabel;

class ExitButton;
class MarkupEditor;

// The strip under the picture: what is marked up, how large the copy will be and where it goes,
// the backdrop control, and the two ways out.
class MarkupFooter final : public QWidget {
    Q_OBJECT
public:
    MarkupFooter(MarkupEditor& editor, const QString& destination, std::function<void()> cancel,
                 std::function<void()> copy, QWidget* parent = nullptr);

    QLabel* icon() const { return icon_; }
    LineLabel* sourceName() const { return name_; }
    LineLabel* secondName() const { return second_; }
    LineLabel* sizeText() const { return size_; }
    LineLabel* destination() const { return destination_; }
    ExitButton* cancelButton() const { return cancel_; }
    ExitButton* copyButton() const { return copy_; }

    // "W × H px" of a pixel size, each side cut to a whole number.
    static QString sizeLabel(QSizeF size);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void fitTexts();

    MarkupEditor& editor_;
    QLabel* icon_;
    LineLabel* name_;
    LineLabel* second_;
    LineLabel* size_;
    LineLabel* destination_;
    ExitButton* cancel_;
    ExitButton* copy_;
};

} // namespace markup
