#pragma once

#include "markup/Backdrop.h"
#include "markup/Mark.h"

#include <QHash>
#include <QImage>
#include <QRectF>
#include <QUuid>

#include <optional>

class QPainter;
class QWidget;

namespace markup {

class CanvasMapping;
class MarkupEditor;
struct MarkupDocument;

// Paints the canvas: the backdrop as it will be copied, the picture with its marks, the crop overlay
// or the selection, and the frame around it all; and the thumbnail of the backdrop panel. It keeps what
// is too costly to make on every paint: the blur patch of each blur mark, and the backdrop with its
// shadow.
class CanvasPainter {
public:
    explicit CanvasPainter(const MarkupEditor& editor);

    // The document as shown (with the mark being drawn), the crop being dragged, and the canvas
    // area to repaint.
    void paint(QPainter& p, const QWidget& canvas, const MarkupDocument& doc, const std::optional<QRectF>& cropDraft,
               const CanvasMapping& m, const QRect& dirtyRect);

    // The picture with its marks (no backdrop, no gesture in progress), at most maxSide pixels on its
    // longer side, with a device pixel ratio of 2; none when it cannot be made.
    std::optional<QImage> renderThumbnail(int maxSide) const;

    // The cached patch of a blur mark; none when it cannot be made.
    std::optional<QImage> blurPatch(const Mark& mark) const;
    // How many patches are cached now.
    qsizetype cachedPatches() const { return patches_.size(); }

private:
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
    void drawPictureAndMarks(QPainter& p, const MarkupDocument& doc, const std::optional<QRectF>& cropDraft,
                             const CanvasMapping& m, const QRect& dirtyRect, double clipRadius);
    void prunePatches(const MarkupDocument& drawn) const;

    const MarkupEditor& editor_;
    struct Patch {
        MarkShape shape;
        QImage image;
    };
    mutable QHash<QUuid, Patch> patches_;
    std::optional<BackdropPaint> backdropPainted_;
    QImage backdropLayer_;
};

} // namespace markup
