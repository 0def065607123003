#pragma once

#include "markup/Mark.h"

#include <QAbstractButton>
#include <QMap>
#include <QWidget>

class QHBoxLayout;

namespace platform {
class Clock;
}

namespace look {
class LineLabel;
}

namespace markup {

using look::LineLabel;

class BarButton;
class MarkupEditor;

// A round colour chip with a ring around the current colour.
class ColorSwatch final : public QAbstractButton {
    Q_OBJECT
public:
    explicit ColorSwatch(MarkColor color, QWidget* parent = nullptr);
    MarkColor color() const { return color_; }
    void setCurrent(bool current);
    bool isCurrent() const { return current_; }
    QSize sizeHint() const override { return {26, 26}; }

protected:
    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    MarkColor color_;
    bool current_ = false;
};

// The strip above the picture: the seven tools, the options of the current tool, Undo and Redo.
// Every look is derived from the editor each time it changes.
class MarkupToolbar final : public QWidget {
    Q_OBJECT
public:
    MarkupToolbar(MarkupEditor& editor, platform::Clock& clock, QWidget* parent = nullptr);
    ~MarkupToolbar() override;

    BarButton* toolButton(MarkTool tool) const { return tools_.value(tool); }
    ColorSwatch* swatch(MarkColor color) const { return swatches_.value(color); }
    QWidget* swatches() const { return swatchRow_; }
    BarButton* firstNumberButton() const { return firstNumber_; }
    BarButton* blurButton() const { return blur_; }
    BarButton* coverButton() const { return cover_; }
    QWidget* blurChoice() const { return blurChoice_; }
    LineLabel* hint() const { return hint_; }
    BarButton* resetButton() const { return reset_; }
    BarButton* undoButton() const { return undo_; }
    BarButton* redoButton() const { return redo_; }
    // The popover of the first-number button; shown while the editor is choosing the first number.
    QWidget* firstNumberPopup() const { return popup_; }

    // The width at which every tool's options show whole, hints and Reset included.
    int wholeWidth();

    static QString helpText(MarkTool tool);
    static QString title(MarkTool tool);
    static QString symbol(MarkTool tool);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void addToolButtons(QHBoxLayout* row);
    QWidget* buildSwatchRow();
    QWidget* buildFirstNumberSlot();
    QWidget* buildBlurChoice();
    void addHistoryButtons(QHBoxLayout* row);
    void buildFirstNumberPopup();
    void refresh();
    void showOptions(MarkTool tool, bool withReset);
    void placePopup();

    MarkupEditor& editor_;
    platform::Clock& clock_;
    QMap<MarkTool, BarButton*> tools_;
    QMap<MarkColor, ColorSwatch*> swatches_;
    QWidget* swatchRow_;
    BarButton* firstNumber_;
    QWidget* firstNumberSlot_;
    QWidget* blurChoice_;
    BarButton* blur_;
    BarButton* cover_;
    LineLabel* hint_;
    BarButton* reset_;
    BarButton* undo_;
    BarButton* redo_;
    QWidget* popup_;
};

} // namespace markup
