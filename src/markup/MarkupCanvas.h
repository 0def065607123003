#pragma once

#include "markup/Backdrop.h"
#include "markup/Mark.h"

#include <QHash>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>
#include <variant>

class QKeyEvent;
class QLineEdit;
class QPainter;

namespace markup {

class MarkupEditor;
struct MarkupDocument;
struct MarkupKey;

// The frame of a text mark of this font size with its top-left at origin: the text with a margin of
// 0.55 size left and right and 0.25 size above and below.
QRectF textMarkFrame(const QString& text, QPointF origin, double size);

// The view in the middle of the markup window: the picture with its marks, the crop overlay, the
// selection and, with the backdrop on, the backdrop as it will be copied, scaled to fit. It keeps no
// document state: it draws the editor's document, plus the mark or crop being dragged and the text
// being typed, and changes the document only through the editor, once per gesture.
class MarkupCanvas : public QWidget {
    Q_OBJECT
public:
    // Free space in points between the bounds and what the canvas shows.
    static constexpr double margin = 20;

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
    bool textFieldOpen() const { return field_ != nullptr; }
    QLineEdit* textField() const { return field_; }
    void commitTextField();
    void cancelTextField();

    // The mapping between canvas points and picture pixels, computed afresh from the editor.
    QRectF shownRect() const;
    std::optional<BackdropLayout> backdropLayout() const;
    double zoom() const;
    QPointF pictureOrigin() const;
    QPointF toPicture(QPointF canvasPoint) const;
    QPointF toCanvas(QPointF picturePoint) const;

    // The picture with its marks (no backdrop, no gesture in progress), at most maxSide pixels on its
    // longer side, with a device pixel ratio of 2; none when it cannot be made.
    std::optional<QImage> renderThumbnail(int maxSide) const;

    // The cached patch of a blur mark; none when it cannot be made.
    std::optional<QImage> blurPatch(const Mark& mark) const;
    // How many patches are cached now.
    qsizetype cachedPatches() const { return patches_.size(); }

    QSize sizeHint() const override;

Q_SIGNALS:
    // The inline text field opened or closed.
    void textFieldChanged(bool open);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Create {
        QPointF start;
    };
    struct Move {
        Mark mark;
        QPointF start;
    };
    struct Reshape {
        Mark mark;
        int handle = 0;
    };
    struct Crop {
        QPointF anchor;
    };
    using Drag = std::variant<Create, Move, Reshape, Crop>;

    void press(QPointF canvasPoint, int clickCount);
    void dragTo(QPointF canvasPoint);
    void release();
    void endDrag();
    std::optional<Mark> draftMark(QPointF start, QPointF current) const;
    std::optional<QRectF> snappedHighlight(QPointF start, QPointF current) const;
    void placeClick(QPointF point);
    void beginTextField(const std::optional<Mark>& mark, QPointF point);
    void layoutTextField();
    void closeTextField(QLineEdit* field);
    void prunePatches(const MarkupDocument& drawn) const;
    MarkupDocument shownDocument() const;
    void drawPictureAndMarks(QPainter& p, const MarkupDocument& doc, const QRectF& shown, double zoom, QPointF origin,
                             const QRect& dirtyRect, double clipRadius);
    // The canvas area a mark and its selection may paint.
    QRect canvasExtent(const Mark& mark) const;

    MarkupEditor& editor_;
    struct Patch {
        MarkShape shape;
        QImage image;
    };
    mutable QHash<QUuid, Patch> patches_;
    // The backdrop with its shadow as last painted, in the canvas's device pixels: a shadow takes
    // longer to make than a repaint during a drag may.
    struct BackdropPaint {
        QSize size;
        double dpr = 1;
        QRectF backdrop, card;
        double radius = 0;
        ColorStops stops{};
        bool shadow = false;
        bool operator==(const BackdropPaint&) const = default;
    };
    void drawBackdrop(QPainter& p, const BackdropPaint& wanted);
    std::optional<BackdropPaint> backdropPainted_;
    QImage backdropLayer_;
    std::optional<Drag> drag_;
    std::optional<Mark> draft_;
    struct Pending {
        QUuid id;
        quint64 seed = 0;
    } pending_;
    std::optional<QRectF> cropDraft_;
    QLineEdit* field_ = nullptr;
    QPointF fieldOrigin_;
    std::optional<Mark> edited_;
    int clicks_ = 1;
    std::function<void()> onCopy_;
    std::function<void()> onCancel_;
};

} // namespace markup
