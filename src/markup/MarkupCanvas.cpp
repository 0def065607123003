/*
 * Routes a widget's painting, mouse and key events between the editor's document and the canvas's
 * helpers. Left-button events go to the gestures in canvas points. Painting hands the painter a
 * copy of the document, adjusted by the gestures and the text field. Key events are turned into a
 * MarkupKey, which is decided against the current state and then performed on the editor. The
 * mapping from picture to canvas is worked out from the editor and the widget size whenever it is
 * needed, so no cached geometry can go stale here.
 */
#include "markup/MarkupCanvas.h"

#include "markup/MarkupEditor.h"
#include "markup/MarkupKeys.h"
#include "platform/KeyboardLayout.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace markup {

MarkupCanvas::MarkupCanvas(MarkupEditor& editor, QWidget* parent)
    : QWidget(parent), editor_(editor), painter_(editor), text_(*this), gestures_(*this, text_)
{
    setAccessibleName(tr("Captured picture"));
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    connect(&editor_, &MarkupEditor::changed, this, qOverload<>(&QWidget::update));
}

MarkupCanvas::~MarkupCanvas() = default;

// In picture pixels. The crop tool shows the whole picture even when a crop is set, so that the
// crop can be widened again.
QRectF MarkupCanvas::shownRect() const
{
    const MarkupDocument& doc = editor_.document();
    if (editor_.choices().tool() == MarkTool::crop || !doc.crop)
        return QRectF(QPointF(0, 0), doc.size);
    return *doc.crop;
}

// Empty while cropping even with the backdrop on; mapping() and sizeHint() then work from the bare
// picture.
std::optional<BackdropLayout> MarkupCanvas::backdropLayout() const
{
    const MarkupDocument& doc = editor_.document();
    if (!doc.backdropOn || editor_.choices().tool() == MarkTool::crop)
        return std::nullopt;
    return doc.backdrop.layout(shownRect().size());
}

CanvasMapping MarkupCanvas::mapping() const
{
    return CanvasMapping(shownRect(), backdropLayout(), editor_.frame().scale, size(), devicePixelRatioF());
}

// A bare picture 2880 pixels wide at scale 2 asks for 1440 points plus the margin on both sides. A
// scale of zero or less counts as 1, which keeps the division sound.
QSize MarkupCanvas::sizeHint() const
{
    const std::optional<BackdropLayout> layout = backdropLayout();
    const QSizeF content = layout ? layout->canvas : shownRect().size();
    const double scale = editor_.frame().scale > 0 ? editor_.frame().scale : 1;
    constexpr double margin = CanvasMapping::margin;
    return QSize(int(std::ceil(content.width() / scale + 2 * margin)),
                 int(std::ceil(content.height() / scale + 2 * margin)));
}

void MarkupCanvas::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    if (!p.isActive())
        return;
    // The document with the mark being drawn, and without the one whose text is being edited.
    MarkupDocument doc = editor_.document();
    // Both calls alter only the local copy, so the editor's document stays as it was until an edit
    // is made.
    gestures_.showDraft(doc);
    text_.hideEdited(doc);
    painter_.paint(p, *this, doc, gestures_.cropDraft(), mapping(), event->rect());
}

void MarkupCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    gestures_.press(event->position(), 1);
}

void MarkupCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends the second press of a double click here; a third press comes as a plain press again.
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    gestures_.press(event->position(), 2);
}

void MarkupCanvas::mouseMoveEvent(QMouseEvent* event)
{
    // A move event names no single button, so the held buttons are tested instead.
    if (event->buttons() & Qt::LeftButton)
        gestures_.dragTo(event->position());
}

void MarkupCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    gestures_.release();
}

void MarkupCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The picture moves with the size; the text being typed stays on its spot of the picture.
    text_.layout();
}

bool MarkupCanvas::handleKey(const QKeyEvent& event)
{
    const platform::KeyboardLayout& layout = editor_.services().keyboardLayout;
    MarkupKey key;
    key.key = event.key();
    key.keyCode = layout.keyCodeForScanCode(event.nativeScanCode());
    key.modifiers = event.modifiers();
    key.text = event.text();
    key.autoRepeat = layout.isRepeat(event.nativeScanCode(), event.timestamp(), event.isAutoRepeat());
    return handleKey(key);
}

// The state is gathered afresh for each key, because the same key can mean different things with
// the field open or a mark selected. A layout that cannot be determined counts as ASCII capable.
bool MarkupCanvas::handleKey(const MarkupKey& key)
{
    MarkupKeyState state;
    state.fieldOpen = text_.isOpen();
    state.choosingFirstNumber = editor_.choices().choosingFirstNumber();
    state.hasSelection = editor_.choices().selection().has_value();
    state.showingBackdrop = editor_.choices().showingBackdrop();
    state.asciiLayout = editor_.services().keyboardLayout.isASCIICapable().value_or(true);
    return performMarkupKey(decideMarkupKey(key, state), editor_, onCopy_, onCancel_);
}

void MarkupCanvas::keyPressEvent(QKeyEvent* event)
{
    // The window normally hands keys over before its own dispatch; a key that reaches the focused canvas
    // undecided is decided here the same way.
    if (!handleKey(*event))
        QWidget::keyPressEvent(event);
}

} // namespace markup
