#pragma once

#include <QColor>
#include <QLineEdit>
#include <QListView>
#include <QWidget>

#include <functional>

class QKeyEvent;

namespace picker {

// The picker's panel. Key presses reach onKey before the focused field; a consumed key is also
// taken from the shortcut machinery (ShortcutOverride), so no shortcut of the program fires for it.
class SearchPanel final : public QWidget {
    Q_OBJECT
public:
    explicit SearchPanel(QWidget* parent = nullptr);

    std::function<bool(QKeyEvent*)> onKey = [](QKeyEvent*) { return false; };
    std::function<void(QKeyEvent*)> onKeyUp = [](QKeyEvent*) {};

    // Routes the key events of `child` (the search field) through onKey and onKeyUp.
    void routeKeysOf(QWidget* child);

    // Hidden: its native window and the surface it paints into go; the next show makes them again.
    void releaseSurface();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Taken {
        quint32 scanCode = 0;
        int key = 0;
        ulong time = 0;
    };
    std::optional<Taken> taken_; // consumed at ShortcutOverride; its press is swallowed
};

// The search field: tracks the input method's uncommitted text, and tells of clicks into it.
class PickerSearchField final : public QLineEdit {
    Q_OBJECT
public:
    explicit PickerSearchField(QWidget* parent = nullptr);

    std::function<void()> onEdit = [] {};
    bool hasMarkedText() const { return marked_; }
    void clearMarkedText() { marked_ = false; }
    // The insertion point is drawn in its own colour, apart from the text's.
    void setCaretColor(const QColor& color);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool marked_ = false;
    QColor caret_;
};

// The list: a hover selects the row under the pointer, a press chooses it; the view's own selection
// and dragging are left out. Moves that do not really move the pointer (as when the panel appears
// under it) are ignored.
class SourceTable final : public QListView {
    Q_OBJECT
public:
    explicit SourceTable(QWidget* parent = nullptr);

    std::function<void(int row)> onHover = [](int) {};
    std::function<void(int row)> onClick = [](int) {};
    QPointF initialPointer;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

} // namespace picker
