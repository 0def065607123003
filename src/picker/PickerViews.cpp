/*
 * Provides the panel, search field and list, which turn Qt events into callbacks and leave the
 * decisions to their owner. The panel filters key events for itself and for the widgets given to
 * routeKeysOf, and remembers a press consumed as ShortcutOverride so that the KeyPress after it is
 * not handled twice. The list reports rows by number, -1 where the pointer is on none.
 */
#include "picker/PickerViews.h"

#include <QCursor>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>

namespace picker {

SearchPanel::SearchPanel(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::Tool)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("Capture Window"));
    // The panel watches itself too, so keys are routed even when no child has the focus.
    installEventFilter(this);
}

void SearchPanel::releaseSurface()
{
    // A visible panel keeps its window, so a late call after it was shown again does nothing.
    if (!isVisible())
        destroy();
}

void SearchPanel::routeKeysOf(QWidget* child)
{
    child->installEventFilter(this);
}

bool SearchPanel::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::KeyRelease) {
        onKeyUp(key);
        // Releases are only observed; the focused widget still gets them.
        return false;
    }
    // Qt offers a press to the shortcuts again when it is sent rather than typed, without its scan
    // code: a press is matched by its key and time.
    const Taken seen{key->nativeScanCode(), key->key(), key->timestamp()};
    const bool same = taken_ && taken_->key == seen.key && taken_->time == seen.time;
    if (type == QEvent::ShortcutOverride) {
        // An override offered again for a consumed press is accepted without asking onKey a second
        // time.
        if (!same) {
            taken_.reset();
            if (!onKey(key))
                return false;
            taken_ = seen;
        }
        key->accept();
        return true;
    }
    // The record serves one press only. A press without a matching record, such as one whose
    // override was refused, goes to onKey here.
    taken_.reset();
    return same || onKey(key);
}

namespace {

// Leaves the caret to the field: the line edit would draw it in the text's colour.
class NoCaretStyle final : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        return metric == PM_TextCursorWidth ? 0 : QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

PickerSearchField::PickerSearchField(QWidget* parent) : QLineEdit(parent)
{
    auto* style = new NoCaretStyle;
    // setStyle does not take ownership, so the field is made the parent and deletes the style with
    // itself.
    style->setParent(this);
    setStyle(style);
}

void PickerSearchField::setCaretColor(const QColor& color)
{
    caret_ = color;
    update();
}

void PickerSearchField::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    if (!hasFocus() || hasSelectedText() || isReadOnly())
        return;
    // The line edit's cursor rectangle reaches 5 pixels left of the insertion point.
    const QRect around = cursorRect();
    QPainter p(this);
    p.fillRect(QRect(around.left() + 5, around.top(), 1, around.height()),
               caret_.isValid() ? caret_ : palette().text().color());
}

void PickerSearchField::mousePressEvent(QMouseEvent* event)
{
    onEdit();
    QLineEdit::mousePressEvent(event);
}

void PickerSearchField::inputMethodEvent(QInputMethodEvent* event)
{
    // Set before the base call, which may change the text and signal it, so listeners already see
    // the new state. A commit with no preedit text clears the flag.
    marked_ = !event->preeditString().isEmpty();
    QLineEdit::inputMethodEvent(event);
}

SourceTable::SourceTable(QWidget* parent) : QListView(parent), initialPointer(QCursor::pos())
{
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Clicks in the list leave the focus, and so the typing, in the search field.
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void SourceTable::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF where = event->globalPosition();
    if (where == initialPointer)
        return;
    // Holds the last position from here on. It is a global one, so rows scrolling under a resting
    // pointer cause no hover.
    initialPointer = where;
    onHover(indexAt(event->position().toPoint()).row());
}

void SourceTable::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        onClick(indexAt(event->position().toPoint()).row());
}

void SourceTable::mouseReleaseEvent(QMouseEvent*) {}

// The second press of a double click arrives here and is dropped, so a double click calls onClick
// once.
void SourceTable::mouseDoubleClickEvent(QMouseEvent*) {}

} // namespace picker
