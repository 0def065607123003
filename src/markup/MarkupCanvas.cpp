#include "markup/MarkupCanvas.h"

#include "look/Palette.h"
#include "markup/MarkupEditor.h"
#include "markup/MarkupGeometry.h"
#include "markup/MarkupKeys.h"
#include "markup/render/BlurPatch.h"
#include "markup/render/MarkRendering.h"
#include "markup/render/MarkStyle.h"
#include "platform/KeyboardLayout.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace markup {

namespace {

void drawCropOverlay(QPainter& p, const QRectF& crop, const QRectF& outer, double s)
{
    QPainterPath shade;
    shade.setFillRule(Qt::OddEvenFill);
    shade.addRect(outer);
    shade.addRect(crop);
    p.fillPath(shade, QColor::fromRgbF(0, 0, 0, 0.6f));
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 1.5 * s));
    p.drawRect(crop);
    const double arm = 14 * s;
    QPainterPath brackets;
    const auto bracket = [&](QPointF a, QPointF corner, QPointF b) {
        brackets.moveTo(a);
        brackets.lineTo(corner);
        brackets.lineTo(b);
    };
    const double l = crop.left(), t = crop.top(), r = crop.right(), b = crop.bottom();
    bracket({l + arm, t}, {l, t}, {l, t + arm});
    bracket({r - arm, t}, {r, t}, {r, t + arm});
    bracket({r - arm, b}, {r, b}, {r, b - arm});
    bracket({l + arm, b}, {l, b}, {l, b - arm});
    p.setPen(QPen(Qt::white, 3.5 * s));
    p.drawPath(brackets);
}

void drawSelection(QPainter& p, const Mark& mark, double unit, double s)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(selectionColor, 1.5 * s));
    const double grow = 5 * s;
    p.drawRect(mark.bounds(unit).adjusted(-grow, -grow, grow, grow));
    const double side = 9 * s;
    for (const QPointF& at : mark.handlePoints()) {
        const QRectF handle(at.x() - side / 2, at.y() - side / 2, side, side);
        p.setBrush(Qt::white);
        p.drawPath(roundedPath(handle, 2 * s));
    }
}

} // namespace

MarkupCanvas::MarkupCanvas(MarkupEditor& editor, QWidget* parent)
    : QWidget(parent), editor_(editor), pending_{QUuid::createUuid(), 0}
{
    setAccessibleName(tr("Captured picture"));
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    connect(&editor_, &MarkupEditor::changed, this, qOverload<>(&QWidget::update));
}

MarkupCanvas::~MarkupCanvas()
{
    // The field's own signals and events must not reach a canvas that is going away.
    if (field_) {
        field_->disconnect(this);
        field_->removeEventFilter(this);
    }
}

QRectF MarkupCanvas::shownRect() const
{
    const MarkupDocument& doc = editor_.document();
    if (editor_.choices().tool() == MarkTool::crop || !doc.crop)
        return QRectF(QPointF(0, 0), doc.size);
    return *doc.crop;
}

std::optional<BackdropLayout> MarkupCanvas::backdropLayout() const
{
    const MarkupDocument& doc = editor_.document();
    if (!doc.backdropOn || editor_.choices().tool() == MarkTool::crop)
        return std::nullopt;
    return doc.backdrop.layout(shownRect().size());
}

namespace {

struct Mapping {
    QRectF shown;
    std::optional<BackdropLayout> layout;
    double zoom = 1;
    QPointF origin;
};

Mapping mapping(const QRectF& shown, const std::optional<BackdropLayout>& layout, double scale, QSizeF bounds,
                double dpr)
{
    Mapping m{shown, layout};
    const QSizeF content = layout ? layout->canvas : shown.size();
    const double available = std::max(0.0, bounds.width() - 2 * MarkupCanvas::margin);
    const double availableHeight = std::max(0.0, bounds.height() - 2 * MarkupCanvas::margin);
    const double natural = scale > 0 ? 1 / scale : 1;
    const double w = content.width() > 0 ? available / content.width() : natural;
    const double h = content.height() > 0 ? availableHeight / content.height() : natural;
    m.zoom = std::max(0.01, std::min({natural, w, h}));
    const QPointF card = layout ? layout->picture.topLeft() : QPointF(0, 0);
    // On whole device pixels, so that a picture at its natural size is drawn pixel for pixel.
    const auto snap = [dpr](double v) { return std::round(v * dpr) / dpr; };
    m.origin = QPointF(snap(card.x() * m.zoom + (bounds.width() - content.width() * m.zoom) / 2),
                       snap(card.y() * m.zoom + (bounds.height() - content.height() * m.zoom) / 2));
    return m;
}

// The line around the picture on a backdrop, light or dark against it.
void drawOutline(QPainter& p, OutlineShade shade, const QRectF& pictureOnCanvas, double radius)
{
    const QRectF line = pictureOnCanvas.adjusted(0.5, 0.5, -0.5, -0.5);
    const double r = std::max(0.0, std::min({line.width() / 2, line.height() / 2, radius - 0.5}));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(shade == OutlineShade::dark ? QColor::fromRgbF(0, 0, 0, 0.18f) : QColor::fromRgbF(1, 1, 1, 0.28f), 1));
    p.drawPath(roundedPath(line, r));
    p.restore();
}

} // namespace

double MarkupCanvas::zoom() const
{
    return mapping(shownRect(), backdropLayout(), editor_.frame().scale, size(), devicePixelRatioF()).zoom;
}

QPointF MarkupCanvas::pictureOrigin() const
{
    return mapping(shownRect(), backdropLayout(), editor_.frame().scale, size(), devicePixelRatioF()).origin;
}

QPointF MarkupCanvas::toPicture(QPointF v) const
{
    const Mapping m = mapping(shownRect(), backdropLayout(), editor_.frame().scale, size(), devicePixelRatioF());
    return m.shown.topLeft() + (v - m.origin) / m.zoom;
}

QPointF MarkupCanvas::toCanvas(QPointF p) const
{
    const Mapping m = mapping(shownRect(), backdropLayout(), editor_.frame().scale, size(), devicePixelRatioF());
    return m.origin + (p - m.shown.topLeft()) * m.zoom;
}

QSize MarkupCanvas::sizeHint() const
{
    const std::optional<BackdropLayout> layout = backdropLayout();
    const QSizeF content = layout ? layout->canvas : shownRect().size();
    const double scale = editor_.frame().scale > 0 ? editor_.frame().scale : 1;
    return QSize(int(std::ceil(content.width() / scale + 2 * margin)),
                 int(std::ceil(content.height() / scale + 2 * margin)));
}

std::optional<QImage> MarkupCanvas::blurPatch(const Mark& mark) const
{
    const auto found = patches_.constFind(mark.id());
    if (found != patches_.constEnd() && found->shape == mark.shape())
        return found->image;
    std::optional<QImage> image = blurPatchImage(mark, editor_.frame().image, editor_.document().unit);
    if (!image)
        return std::nullopt;
    patches_.insert(mark.id(), Patch{mark.shape(), *image});
    return image;
}

void MarkupCanvas::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    if (!p.isActive())
        return;

    MarkupDocument doc = shownDocument();
    const Mapping m = mapping(shownRect(), backdropLayout(), editor_.frame().scale, size(), devicePixelRatioF());
    const QRectF pictureOnCanvas(m.origin, m.shown.size() * m.zoom);
    const double frameScale = editor_.frame().scale;
    std::optional<double> corner;
    double radius = 0;
    QRectF backdropOnCanvas;
    if (m.layout) {
        corner = editor_.backdrop().cornerRadius();
        radius = corner ? *corner : doc.backdrop.corners * frameScale;
        const QRectF card = m.layout->picture;
        backdropOnCanvas = QRectF(m.origin.x() - m.zoom * card.x(), m.origin.y() - m.zoom * card.y(),
                                  m.zoom * m.layout->canvas.width(), m.zoom * m.layout->canvas.height());
        const BackdropPaint wanted{size(),
                                   devicePixelRatioF(),
                                   backdropOnCanvas,
                                   pictureOnCanvas,
                                   radius * m.zoom,
                                   colorStops(doc.backdrop.look, doc.backdrop.custom, editor_.backdrop().edgeBrightness()),
                                   doc.backdrop.shadow};
        drawBackdrop(p, wanted);
    } else if (backdropPainted_) {
        backdropPainted_.reset();
        backdropLayer_ = QImage();
    }

    drawPictureAndMarks(p, doc, m.shown, m.zoom, m.origin, event->rect(), m.layout && !corner ? radius : 0);
    if (m.layout) {
        if (const std::optional<OutlineShade> shade = doc.backdrop.outlineShade(editor_.backdrop().edgeBrightness()))
            drawOutline(p, *shade, pictureOnCanvas, m.zoom * radius);
    }
    const QRectF content = m.layout ? backdropOnCanvas : pictureOnCanvas;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(look::Palette::fill26().resolve(this), 1));
    p.drawRect(content.adjusted(-0.5, -0.5, 0.5, 0.5));

    prunePatches(doc);
}

// The document with the mark being drawn, and without the one whose text is being edited.
MarkupDocument MarkupCanvas::shownDocument() const
{
    MarkupDocument doc = editor_.document();
    if (draft_) {
        if (doc.findMark(draft_->id()))
            doc.replaceMark(*draft_);
        else
            doc.addMark(*draft_);
    }
    if (edited_)
        doc.removeMark(edited_->id());
    return doc;
}

// The backdrop and its shadow, painted again only when they change.
void MarkupCanvas::drawBackdrop(QPainter& p, const BackdropPaint& wanted)
{
    if (backdropPainted_ != wanted) {
        backdropLayer_ = QImage(QSize(int(std::ceil(width() * wanted.dpr)), int(std::ceil(height() * wanted.dpr))),
                                QImage::Format_ARGB32_Premultiplied);
        backdropLayer_.setDevicePixelRatio(wanted.dpr);
        backdropLayer_.fill(Qt::transparent);
        QPainter layer(&backdropLayer_);
        paintBackdrop(layer, wanted.stops, wanted.shadow, wanted.backdrop, wanted.card, wanted.radius);
        backdropPainted_ = wanted;
    }
    p.drawImage(QPointF(0, 0), backdropLayer_);
}

// The picture and its marks at zoom, with the crop or the selection over them, cut to shown (and
// to its rounded corners when clipRadius is above 0).
void MarkupCanvas::drawPictureAndMarks(QPainter& p, const MarkupDocument& doc, const QRectF& shown, double zoom,
                                       QPointF origin, const QRect& dirtyRect, double clipRadius)
{
    p.save();
    p.translate(origin);
    p.scale(zoom, zoom);
    p.translate(-shown.topLeft());
    p.setClipRect(shown, Qt::IntersectClip);
    if (clipRadius > 0) {
        const double r = std::max(0.0, std::min({clipRadius, shown.width() / 2, shown.height() / 2}));
        p.setClipPath(roundedPath(shown, r), Qt::IntersectClip);
    }
    // While a mark is dragged only the area around it is repainted; marks outside it are not drawn.
    const QRectF dirty = QRectF(dirtyRect);
    const QRectF visible(shown.topLeft() + (dirty.topLeft() - origin) / zoom, dirty.size() / zoom);
    drawPicture(
        p, doc, editor_.frame().image, [this](const Mark& mark) { return blurPatch(mark); }, visible);
    const double s = 1 / zoom;
    if (editor_.choices().tool() == MarkTool::crop) {
        const QRectF crop = cropDraft_ ? *cropDraft_ : doc.crop ? *doc.crop : QRectF(QPointF(0, 0), doc.size);
        drawCropOverlay(p, crop, QRectF(QPointF(0, 0), doc.size), s);
    } else if (const std::optional<Mark> selected = doc.findMark(editor_.choices().selection())) {
        drawSelection(p, *selected, doc.unit, s);
    }
    p.restore();
}

QRect MarkupCanvas::canvasExtent(const Mark& mark) const
{
    const QRectF ink = inkBounds(mark, editor_.document().unit);
    // Room for the selection frame and its handles, in points.
    constexpr double selection = 14;
    return QRectF(toCanvas(ink.topLeft()), toCanvas(ink.bottomRight()))
        .adjusted(-selection, -selection, selection, selection)
        .toAlignedRect();
}

void MarkupCanvas::prunePatches(const MarkupDocument& drawn) const
{
    // A patch can take megabytes: keep only those of the blurs still drawn.
    QSet<QUuid> blurs;
    for (const Mark& mark : drawn.marks)
        if (mark.as<BlurShape>())
            blurs.insert(mark.id());
    for (auto it = patches_.begin(); it != patches_.end();)
        it = blurs.contains(it.key()) ? std::next(it) : patches_.erase(it);
}

std::optional<QImage> MarkupCanvas::renderThumbnail(int maxSide) const
{
    const MarkupDocument& doc = editor_.document();
    const QRectF area = doc.crop ? *doc.crop : QRectF(QPointF(0, 0), doc.size);
    const double longest = std::max(area.width(), area.height());
    const double factor = longest <= 1 ? std::min(1.0, double(maxSide)) : std::min(1.0, maxSide / longest);
    const int w = std::max(1, int(std::lround(factor * area.width())));
    const int h = std::max(1, int(std::lround(factor * area.height())));
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || area.width() <= 0 || area.height() <= 0)
        return std::nullopt;
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        if (!p.isActive())
            return std::nullopt;
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.scale(w / area.width(), h / area.height());
        p.translate(-area.topLeft());
        p.setClipRect(area);
        drawPicture(p, doc, editor_.frame().image, [this](const Mark& mark) { return blurPatch(mark); });
    }
    image.setDevicePixelRatio(2);
    return image;
}

bool MarkupCanvas::handleKey(const QKeyEvent& event)
{
    const platform::KeyboardLayout& layout = editor_.services().keyboardLayout;
    MarkupKey key;
    key.key = event.key();
    key.keyCode = layout.keyCodeForScanCode(event.nativeScanCode());
    key.modifiers = event.modifiers();
    key.text = event.text();
    key.autoRepeat = event.isAutoRepeat();
    return handleKey(key);
}

bool MarkupCanvas::handleKey(const MarkupKey& key)
{
    MarkupKeyState state;
    state.fieldOpen = textFieldOpen();
    state.choosingFirstNumber = editor_.choices().choosingFirstNumber();
    state.hasSelection = editor_.choices().selection().has_value();
    state.showingBackdrop = editor_.choices().showingBackdrop();
    state.asciiLayout = editor_.services().keyboardLayout.isASCIICapable().value_or(true);
    return performMarkupKey(decideMarkupKey(key, state), editor_, onCopy_, onCancel_);
}

void MarkupCanvas::keyPressEvent(QKeyEvent* event)
{
    // The window normally hands keys over before its dispatch; a key that reaches the focused canvas
    // undecided is decided here the same way.
    if (!handleKey(*event))
        QWidget::keyPressEvent(event);
}

} // namespace markup
