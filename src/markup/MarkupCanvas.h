#pragma once

#include "markup/Backdrop.h"
#include "markup/CanvasGestures.h"
#include "markup/CanvasMapping.h"
#include "markup/CanvasPainter.h"
#include "markup/InlineTextField.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;
class QLineEdit;

namespace markup {

class MarkupEditor;
struct MarkupKey;

// The view in the middle of the markup window: the picture with its marks, the crop overlay, the
// selection and, with the backdrop on, the backdrop as it will be copied, scaled to fit. It keeps no
// document state: it draws the editor's document, plus the mark or crop being dragged and the text
// being typed, and changes the document only through the editor, once per gesture. Its painter, its
// gestures and its text field each do one of those jobs.
class MarkupCanvas : public QWidget {
    Q_OBJECT
public:
    explicit MarkupCanvas(MarkupEditor& editor, QWidget* parent = nullptr);
    ~MarkupCanvas() override;

    MarkupEditor& editor() const { return editor_; }

    // Asked for by Return and keypad Enter, and by Escape when there is nothing else to dismiss.
    void setOnCopy(std::function<void()> copy) { onCopy_ = std::move(copy); }
    void setOnCancel(std::function<void()> cancel) { onCancel_ = std::move(cancel); }

    // The window hands every key press here before its own dispatch; true when it was consumed.
    bool handleKey(const QKeyEvent& event);
    bool handleKey(const MarkupKey& key);

    // The inline text field. Copy commits it before rendering.
    const InlineTextField& text() const { return text_; }
    QLineEdit* textField() const { return text_.lineEdit(); }
    void commitTextField() { text_.commit(); }
    void cancelTextField() { text_.cancel(); }

    // The mapping between canvas points and picture pixels, computed afresh from the editor.
    CanvasMapping mapping() const;
    QRectF shownRect() const;
    std::optional<BackdropLayout> backdropLayout() const;
    double zoom() const { return mapping().zoom(); }
    QPointF pictureOrigin() const { return mapping().origin(); }
    QPointF toPicture(QPointF canvasPoint) const { return mapping().toPicture(canvasPoint); }
    QPointF toCanvas(QPointF picturePoint) const { return mapping().toCanvas(picturePoint); }

    std::optional<QImage> renderThumbnail(int maxSide) const { return painter_.renderThumbnail(maxSide); }
    std::optional<QImage> blurPatch(const Mark& mark) const { return painter_.blurPatch(mark); }
    qsizetype cachedPatches() const { return painter_.cachedPatches(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    MarkupEditor& editor_;
    CanvasPainter painter_;
    InlineTextField text_;
    CanvasGestures gestures_;
    std::function<void()> onCopy_;
    std::function<void()> onCancel_;
};

} // namespace markup
