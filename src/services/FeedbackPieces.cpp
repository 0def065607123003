/*
 * Draws and lays out the small parts of the feedback windows: texts, thumbnails, buttons, a check
 * box, a wrapping row of chips and the capture preview. Colors are resolved while painting, mostly
 * from the palette for the widget's current appearance. A button's look lives in a plain face
 * object that both measures and paints, and FeedbackButton adds the live enabled and pressed state
 * before drawing it. ChipFlow puts all line breaking in rows(), from which both its measuring and
 * its placing follow. CapturePreview assembles several of these parts and reports the user's
 * choice through two callbacks.
 */
#include "services/FeedbackPieces.h"

#include "look/LineLabel.h"
#include "look/Palette.h"
#include "look/Symbol.h"
#include "look/TextBlock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace services {

namespace Palette = look::Palette;
using ButtonKind = FeedbackButtonFace::Kind;

// Picks the largest unit that fits and rounds down: 90 seconds ago gives "1 minute ago", 45 days
// gives "1 month ago", and two hours ahead gives "in 2 hours". Months count 30 days and years 365,
// so 364 days reads "12 months ago".
QString relativeTimeText(const QDateTime& date, const QDateTime& now)
{
    const qint64 seconds = date.secsTo(now);
    const qint64 magnitude = std::abs(seconds);
    struct Unit {
        qint64 seconds;
        const char* name;
    };
    static const Unit units[] = {{365 * 86400, "year"}, {30 * 86400, "month"}, {7 * 86400, "week"}, {86400, "day"},
                                 {3600, "hour"},        {60, "minute"},        {1, "second"}};
    for (const Unit& unit : units) {
        // Seconds are never skipped, so a difference of zero still gets a text, "0 seconds ago".
        if (magnitude < unit.seconds && unit.seconds != 1)
            continue;
        const qint64 count = magnitude / unit.seconds;
        const QString amount = QString::number(count) + QLatin1Char(' ') + QLatin1String(unit.name)
                               + (count == 1 ? QString() : QStringLiteral("s"));
        return seconds < 0 ? QStringLiteral("in ") + amount : amount + QStringLiteral(" ago");
    }
    return QString();
}

// Joins the parts into a line such as "1200 × 800 · PNG · size · captured 5 minutes ago". Without
// a file the format and size are left out.
QString captureDetailsLine(const FeedbackDraft::Capture& capture, const QDateTime& now)
{
    QStringList parts{QStringLiteral("%1 × %2").arg(capture.pixels.width()).arg(capture.pixels.height())};
    if (capture.file) {
        parts.append(capture.file->type == QLatin1String("image/png") ? QStringLiteral("PNG") : QStringLiteral("JPEG"));
        parts.append(formatByteCount(capture.file->data.size()));
    }
    parts.append(QStringLiteral("captured ") + relativeTimeText(capture.taken, now));
    return parts.join(QStringLiteral(" · "));
}

void paintRoundedBox(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& border,
                     qreal borderWidth, bool dashed)
{
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    if (fill.alpha() > 0)
        painter.fillPath(shape, fill);
    if (border.alpha() > 0 && borderWidth > 0) {
        // A stroke is centered on its path, so the path moves in by half the width to keep the
        // border inside rect. The radius shrinks with it to stay concentric: radius 5 with a 1
        // wide border is drawn at 4.5.
        const qreal half = borderWidth / 2;
        QPen pen(border, borderWidth);
        // Dash lengths count in pen widths; dividing keeps dashes and gaps 3 units long at any
        // width. At 1.5 the pattern is 2, and 2 × 1.5 = 3.
        if (dashed)
            pen.setDashPattern({3.0 / borderWidth, 3.0 / borderWidth});
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), radius - half, radius - half);
    }
}

// Scales the alpha the color already has instead of replacing it: 0.5 applied to a half
// transparent color gives 0.25.
QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(color.alphaF() * alpha);
    return color;
}

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Set before the text, so that text which looks like markup is shown as typed.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

void drawThumbnail(QPainter& painter, const QRectF& rect, const QImage& image, const QColor& border)
{
    QPainterPath clip;
    clip.addRoundedRect(rect, 5, 5);
    painter.save();
    painter.setClipPath(clip);
    // Scales the image to cover the whole frame and lets the clip cut the excess evenly. A 200 ×
    // 100 image in a 50 × 50 frame becomes 100 × 50 and loses 25 on each side.
    const QSizeF source = QSizeF(image.size()).scaled(rect.size(), Qt::KeepAspectRatioByExpanding);
    painter.drawImage(QRectF(rect.center() - QPointF(source.width() / 2, source.height() / 2), source), image);
    // Ends the clip first, otherwise it would also trim the edge of the border.
    painter.restore();
    paintRoundedBox(painter, rect, 5, Qt::transparent, border);
}

void PaintedBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Without a paint function the box stays blank.
    if (paint)
        paint(painter, QRectF(rect()));
}

PictureButton::PictureButton(QSize size, std::function<void(QPainter&, const QRectF&)> draw, QWidget* parent)
    : QAbstractButton(parent), draw_(std::move(draw))
{
    setFixedSize(size);
    // Reached with the Tab key, while a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

// Makes a 22 × 22 button with a 9 × 9 cross, centered by stepping back 4.5 from the middle. The
// drawing function keeps the parent to resolve its color, so the parent must live as long as the
// button.
PictureButton* PictureButton::removeMark(const QString& label, QWidget* parent)
{
    auto* button = new PictureButton(
        QSize(22, 22),
        [parent](QPainter& painter, const QRectF& rect) {
            look::drawTemplate(painter, look::symbolPath(QStringLiteral("xmark")),
                               QRectF(rect.center() - QPointF(4.5, 4.5), QSizeF(9, 9)),
                               Palette::textSecondary().resolve(parent));
        },
        parent);
    // No text is drawn, so the label reaches the user through the accessible name and the tooltip.
    button->setAccessibleName(label);
    button->setToolTip(look::plainToolTip(label));
    return button;
}

void PictureButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    draw_(painter, QRectF(rect()));
}

// Key cap

QFont KeyCap::font()
{
    return look::systemFont(11, QFont::Medium);
}

// At least 20 each way, so a single narrow character gets a square cap. Wider text gets 8 extra:
// an advance of 9 gives 20, one of 30 gives 38.
QSizeF KeyCap::size() const
{
    const QFontMetricsF metrics(font());
    return {std::max<qreal>(20, metrics.horizontalAdvance(key) + 8), std::max<qreal>(20, metrics.height())};
}

void KeyCap::paint(QPainter& painter, const QRectF& rect, const QColor& foreground, look::ColorScheme scheme) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = onTrail ? Palette::onAccent().resolve(scheme) : Palette::white12().resolve(scheme);
    QColor edge = onTrail ? Palette::onAccent().resolve(scheme) : Palette::fill26().resolve(scheme);
    // On a trail, fill and edge start from the same color and differ in strength alone, 14% and
    // 30% of its alpha.
    if (onTrail) {
        fill.setAlphaF(fill.alphaF() * 0.14);
        edge.setAlphaF(edge.alphaF() * 0.30);
    }
    QPainterPath path;
    path.addRoundedRect(rect, 5, 5);
    painter.fillPath(path, fill);
    QPainterPath inner;
    // Half a unit in, so that the 1 wide line falls inside the cap instead of straddling its edge.
    inner.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 4.5, 4.5);
    painter.setPen(QPen(edge, 1));
    painter.drawPath(inner);
    painter.setFont(font());
    painter.setPen(foreground);
    painter.drawText(rect, Qt::AlignCenter, key);
    painter.restore();
}

// Button face

QFont FeedbackButtonFace::font() const
{
    return look::systemFont(13, kind == ButtonKind::primary ? QFont::DemiBold : QFont::Medium);
}

// Null means that no background is painted. Of the kinds, primary alone changes its fill when
// disabled; the others show it through labelColor().
const look::DynamicColor* FeedbackButtonFace::fill() const
{
    switch (kind) {
    case ButtonKind::primary: return enabled ? &Palette::accentText() : &Palette::surfaceMuted();
    case ButtonKind::plate: return &Palette::surfaceHigh();
    case ButtonKind::quiet: return nullptr;
    }
    return nullptr;
}

const look::DynamicColor* FeedbackButtonFace::border() const
{
    return kind == ButtonKind::plate ? &Palette::strokeMuted() : nullptr;
}

const look::DynamicColor& FeedbackButtonFace::labelColor() const
{
    // Tested before the kind, so that a disabled button of any kind gets the same dim label.
    if (!enabled)
        return Palette::textTertiary();
    return kind == ButtonKind::primary ? Palette::onAccent() : Palette::textPrimary();
}

namespace {

constexpr qreal symbolSize = 14;
constexpr qreal symbolGap = 6;
constexpr qreal capGap = 10;

} // namespace

// Adds up the same parts, in the same order, as paint() steps through, so a change to one must be
// made in the other. A 40 wide label with a symbol and a 20 wide cap needs 14 + 6 + 40 + 10 + 20 =
// 90 between leading() and trailing(). Rounding up keeps the last part from being squeezed.
QSize FeedbackButtonFace::sizeHint() const
{
    const QFontMetricsF metrics(font());
    qreal width = leading() + metrics.horizontalAdvance(label) + trailing();
    // A symbol alone sits in the middle of the button.
    if (!symbol.isEmpty())
        width += symbolSize + (label.isEmpty() ? 0 : symbolGap);
    if (keyed)
        width += capGap + cap.size().width();
    return {int(std::ceil(width)), int(height)};
}

void FeedbackButtonFace::paint(QPainter& painter, const QRectF& rect, look::ColorScheme scheme) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Applies to everything drawn below, the key cap included, until restore().
    painter.setOpacity(pressed ? 0.75 : 1.0);
    QPainterPath shape;
    shape.addRoundedRect(rect, cornerRadius, cornerRadius);
    if (const auto* f = fill())
        painter.fillPath(shape, f->resolve(scheme));
    if (const auto* b = border()) {
        QPainterPath inner;
        inner.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
        painter.setPen(QPen(b->resolve(scheme), 1));
        painter.drawPath(inner);
    }
    const QColor color = labelColor().resolve(scheme);
    // x runs from left to right: past the symbol and its gap first, then the cap is placed from
    // the width of the label.
    qreal x = rect.left() + leading();
    if (!symbol.isEmpty()) {
        look::drawTemplate(painter, look::symbolPath(symbol),
                           QRectF(x, rect.center().y() - symbolSize / 2, symbolSize, symbolSize),
                           enabled ? Palette::textSecondary().resolve(scheme) : color);
        x += symbolSize + (label.isEmpty() ? 0 : symbolGap);
    }
    const QFontMetricsF metrics(font());
    painter.setFont(font());
    painter.setPen(color);
    const qreal textWidth = metrics.horizontalAdvance(label);
    // One unit wider than measured, so that rounding cannot clip the last letter.
    painter.drawText(QRectF(x, rect.top(), textWidth + 1, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    if (keyed) {
        const QSizeF capSize = cap.size();
        cap.paint(painter, QRectF(QPointF(x + textWidth + capGap, rect.center().y() - capSize.height() / 2), capSize),
                  color, scheme);
    }
    painter.restore();
}

// Button

FeedbackButton::FeedbackButton(const QString& label, Kind kind, QWidget* parent) : QAbstractButton(parent)
{
    face_.label = label;
    face_.kind = kind;
    // The face draws the label, but the base class needs the text too, as it serves accessibility.
    setText(label);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::TabFocus);
    // A row that runs out of room must show it, never cut a title short.
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
}

// The cap is a picture and binds no key. Whoever makes the button has to connect Return, as
// CapturePreview does with a shortcut.
FeedbackButton* FeedbackButton::keyedLabel(const QString& title, bool onTrail, Kind kind, QWidget* parent)
{
    auto* button = new FeedbackButton(title, kind, parent);
    button->face_.keyed = true;
    button->face_.cap = {QStringLiteral("↩"), onTrail};
    return button;
}

// Returns a copy with the state read at this moment, so face_ never has to follow enabling or
// pressing.
FeedbackButtonFace FeedbackButton::currentFace() const
{
    FeedbackButtonFace face = face_;
    face.enabled = isEnabled();
    face.pressed = isDown();
    return face;
}

// Needed after a change to face_: the base class gets the new text, the layout asks for the size
// again, and the button repaints.
void FeedbackButton::refresh()
{
    setText(face_.label);
    updateGeometry();
    update();
}

QSize FeedbackButton::sizeHint() const
{
    return face_.sizeHint();
}

void FeedbackButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    currentFace().paint(painter, QRectF(rect()), look::appearanceOf(this));
}

bool FeedbackButton::hitButton(const QPoint& pos) const
{
    // Clicks in the corners outside the rounded shape miss the button, matching what is drawn.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), FeedbackButtonFace::cornerRadius, FeedbackButtonFace::cornerRadius);
    return shape.contains(QPointF(pos));
}

// Check box

namespace {

constexpr qreal boxSize = 16;
constexpr qreal boxGap = 10;

QFont checkTitleFont()
{
    return look::systemFont(13, QFont::Medium);
}

QFont checkDetailFont()
{
    return look::systemFont(12);
}

} // namespace

FeedbackCheckbox::FeedbackCheckbox(const QString& title, QWidget* parent) : QAbstractButton(parent)
{
    setText(title);
    setCheckable(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void FeedbackCheckbox::setDetail(const QString& detail)
{
    detail_ = detail;
    // A longer detail may wrap onto more lines, so the layout has to ask for the height again.
    updateGeometry();
    update();
}

int FeedbackCheckbox::heightForWidth(int width) const
{
    // The text gets what the box and its gap leave: at 432 wide that is 432 - 26 = 406. At least 1
    // is kept for very narrow widths.
    const int textWidth = std::max(1, width - int(boxSize + boxGap));
    const QFontMetrics title(checkTitleFont()), detail(checkDetailFont());
    int height = title.height();
    // The 2 is the space between title and detail, which paintEvent() repeats. The 10000 is room
    // enough for the wrapped text to find its own height.
    if (!detail_.isEmpty())
        height += 2 + detail.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, detail_).height();
    // The box is 16 high and starts 1 from the top, so 17 is the least that shows it whole.
    return std::max(height, int(boxSize + 1));
}

QSize FeedbackCheckbox::sizeHint() const
{
    return {432, heightForWidth(432)};
}

void FeedbackCheckbox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const look::ColorScheme scheme = look::appearanceOf(this);
    const QRectF box(0, 1, boxSize, boxSize);
    QPainterPath shape;
    shape.addRoundedRect(box, 4, 4);
    if (isChecked()) {
        painter.fillPath(shape, Palette::textPrimary().resolve(scheme));
        // The mark takes the window's background color, so it looks cut out of the filled box.
        // Moving in by 4 leaves it 8 × 8.
        look::drawTemplate(painter, look::symbolPath(QStringLiteral("checkmark")), box.adjusted(4, 4, -4, -4),
                           Palette::windowBackground().resolve(scheme));
    } else {
        QPainterPath inner;
        inner.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 3.5, 3.5);
        painter.setPen(QPen(Palette::textTertiary().resolve(scheme), 1));
        painter.drawPath(inner);
    }
    const qreal x = boxSize + boxGap;
    const QFontMetrics title(checkTitleFont());
    painter.setFont(checkTitleFont());
    painter.setPen(Palette::textPrimary().resolve(scheme));
    painter.drawText(QRectF(x, 0, width() - x, title.height()), Qt::AlignLeft | Qt::AlignTop, text());
    if (!detail_.isEmpty()) {
        painter.setFont(checkDetailFont());
        painter.setPen(Palette::textSecondary().resolve(scheme));
        painter.drawText(QRectF(x, title.height() + 2, width() - x, height()),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, detail_);
    }
}

// Flow layout

ChipFlow::ChipFlow(qreal spacing, QWidget* parent) : QLayout(parent), spacing_(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

ChipFlow::~ChipFlow()
{
    // The layout owns its items, as Qt expects of a layout; the widgets inside them belong to
    // their parent widget.
    for (QLayoutItem* item : items_)
        delete item;
}

// Breaks the sizes into rows from left to right. With spacing 6 and width 100, widths 50, 40 and
// 30 give 50 + 6 + 40 = 96 in the first row; 96 + 6 + 30 = 132 is too much, so the third starts a
// second row. Without a width nothing breaks.
std::vector<ChipFlow::Row> ChipFlow::rows(const std::vector<QSizeF>& sizes, std::optional<qreal> width, qreal spacing)
{
    // One row exists from the start, so an empty list still yields a row of no height and callers
    // can use back().
    std::vector<Row> rows(1);
    for (int i = 0; i < int(sizes.size()); ++i) {
        const QSizeF size = sizes[size_t(i)];
        Row* row = &rows.back();
        // A row takes its first item even when that is wider than the limit; otherwise an
        // oversized item would leave an empty row behind.
        if (!row->items.empty() && width && row->width + spacing + size.width() > *width) {
            const qreal y = row->y + row->height + spacing;
            rows.push_back(Row{{}, y, 0, 0});
            // Fetched again because push_back() may have moved the rows.
            row = &rows.back();
        }
        // Spacing goes between items only, so this must look at the row before the item is added.
        row->width += size.width() + (row->items.empty() ? 0 : spacing);
        row->height = std::max(row->height, size.height());
        row->items.push_back(i);
    }
    return rows;
}

QSizeF ChipFlow::measure(const std::vector<QSizeF>& sizes, std::optional<qreal> width, qreal spacing)
{
    const std::vector<Row> broken = rows(sizes, width, spacing);
    qreal widest = 0;
    for (const Row& row : broken)
        widest = std::max(widest, row.width);
    return {widest, broken.back().y + broken.back().height};
}

// Corners come back in the order of sizes. Within a row each item is centered on the tallest: one
// 16 high in a 20 high row sits 2 lower.
std::vector<QPointF> ChipFlow::place(const std::vector<QSizeF>& sizes, const QRectF& bounds, qreal spacing)
{
    std::vector<QPointF> corners(sizes.size());
    for (const Row& row : rows(sizes, bounds.width(), spacing)) {
        qreal x = bounds.left();
        for (int index : row.items) {
            const QSizeF size = sizes[size_t(index)];
            corners[size_t(index)] = {x, bounds.top() + row.y + (row.height - size.height()) / 2};
            x += size.width() + spacing;
        }
    }
    return corners;
}

std::vector<QSizeF> ChipFlow::sizes() const
{
    std::vector<QSizeF> sizes;
    // An empty item keeps its entry as 0 × 0, so that indexes still match items_ when
    // setGeometry() places them.
    for (QLayoutItem* item : items_)
        sizes.push_back(item->isEmpty() ? QSizeF(0, 0) : QSizeF(item->sizeHint()));
    return sizes;
}

void ChipFlow::addItem(QLayoutItem* item)
{
    items_.push_back(item);
}

QLayoutItem* ChipFlow::itemAt(int index) const
{
    // Qt walks a layout by index until it gets null, so an index out of range must be answered,
    // not asserted.
    return index >= 0 && index < count() ? items_[size_t(index)] : nullptr;
}

QLayoutItem* ChipFlow::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    // Ownership passes to the caller; the destructor no longer sees the item.
    QLayoutItem* item = items_[size_t(index)];
    items_.erase(items_.begin() + index);
    return item;
}

QSize ChipFlow::sizeHint() const
{
    const QMargins m = contentsMargins();
    // The preferred size is everything on a single row; narrower widths are handled by
    // heightForWidth().
    return measure(sizes(), std::nullopt, spacing_).toSize().grownBy(m);
}

QSize ChipFlow::minimumSize() const
{
    const QMargins m = contentsMargins();
    // Since every item can have a row to itself, the widest one sets the least width. The height
    // here covers one row, and the wrapped height comes from heightForWidth().
    qreal widest = 0, tallest = 0;
    for (const QSizeF& size : sizes()) {
        widest = std::max(widest, size.width());
        tallest = std::max(tallest, size.height());
    }
    return QSize(int(std::ceil(widest)), int(std::ceil(tallest))).grownBy(m);
}

int ChipFlow::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    // Side margins come off before breaking and the vertical ones are added after, which is the
    // same inner width setGeometry() breaks at.
    return int(std::ceil(measure(sizes(), qreal(width - m.left() - m.right()), spacing_).height())) + m.top()
           + m.bottom();
}

void ChipFlow::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QRectF bounds = QRectF(rect).marginsRemoved(QMarginsF(contentsMargins()));
    const std::vector<QSizeF> all = sizes();
    const std::vector<QPointF> corners = place(all, bounds, spacing_);
    for (size_t i = 0; i < items_.size(); ++i)
        items_[i]->setGeometry(QRectF(corners[i], all[i]).toRect());
}

// Capture preview

namespace {

// The picture fitted into its frame, with rounded corners and a border.
class PreviewPicture final : public QWidget {
public:
    PreviewPicture(QImage image, QWidget* parent) : QWidget(parent), image_(std::move(image))
    {
        // Pixels are turned into points first, so a picture of 1600 × 1000 at ratio 2 counts as
        // 800 × 500 and is fitted to 408 × 255.
        const QSizeF points = QSizeF(image_.size()) / image_.devicePixelRatio();
        fitted_ = points.scaled(QSizeF(408, 260), Qt::KeepAspectRatio);
        // A picture that already fits keeps its size and is not blown up.
        if (points.width() <= 408 && points.height() <= 260)
            fitted_ = points;
        // The width is the dialog's 440 less its two margins of 16. At least 1 high, so an empty
        // image still gives a valid size.
        setFixedSize(408, int(std::ceil(std::max<qreal>(fitted_.height(), 1))));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF target(QPointF((width() - fitted_.width()) / 2, (height() - fitted_.height()) / 2), fitted_);
        QPainterPath clip;
        clip.addRoundedRect(target, 8, 8);
        painter.setClipPath(clip);
        painter.drawImage(target, image_);
        // The border is drawn without the clip, which would cut into its rounded edge.
        painter.setClipping(false);
        painter.setPen(QPen(Palette::border().resolve(this), 1));
        painter.drawRoundedRect(target.adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
    }

private:
    QImage image_;
    QSizeF fitted_;
};

} // namespace

QString CapturePreview::accessibleLabel(const FeedbackDraft::Capture& capture)
{
    return capture.title.isEmpty() ? QStringLiteral("Your last capture")
                                   : QStringLiteral("Your last capture: ") + capture.title;
}

// Neither button closes the dialog here; each just runs its callback, so closing is left to them.
// Because rejected runs keep, a remove callback that ended in reject() would run keep as well.
CapturePreview::CapturePreview(const FeedbackDraft::Capture& capture, const QDateTime& now, std::function<void()> keep,
                               std::function<void()> remove, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("capturePreview"));
    setWindowTitle(QStringLiteral("Last capture"));
    setFixedWidth(440);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);
    auto* picture = new PreviewPicture(capture.image, this);
    picture->setAccessibleName(accessibleLabel(capture));
    layout->addWidget(picture);
    layout->addSpacing(12);
    auto* title = new look::TextBlock(capture.title.isEmpty() ? QStringLiteral("Last capture") : capture.title,
                                      look::systemFont(13, QFont::Medium), Palette::textPrimary(), 0, this);
    title->setObjectName(QStringLiteral("previewTitle"));
    title->setMaximumLines(1);
    layout->addWidget(title);
    layout->addSpacing(2);
    auto* details = new look::TextBlock(captureDetailsLine(capture, now), look::systemFont(12),
                                        Palette::textSecondary(), 0, this);
    details->setObjectName(QStringLiteral("previewDetails"));
    layout->addWidget(details);
    layout->addSpacing(16);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    auto* removeButton = new FeedbackButton(QStringLiteral("Remove from Message"), ButtonKind::plate, this);
    auto* keepButton = FeedbackButton::keyedLabel(QStringLiteral("Keep"), true, ButtonKind::primary, this);
    removeButton->setObjectName(QStringLiteral("remove"));
    keepButton->setObjectName(QStringLiteral("keep"));
    row->addWidget(removeButton);
    row->addWidget(keepButton);
    layout->addLayout(row);
    connect(removeButton, &QAbstractButton::clicked, this, [remove] { remove(); });
    connect(keepButton, &QAbstractButton::clicked, this, [keep] { keep(); });
    // Return keeps, Escape too: either way the sheet closes with the capture attached.
    auto* returnKey = new QShortcut(QKeySequence(Qt::Key_Return), this);
    // Goes through the button's click, so Return and the mouse take the same path to keep.
    connect(returnKey, &QShortcut::activated, keepButton, &QAbstractButton::click);
    connect(this, &QDialog::rejected, this, [keep] { keep(); });
}

void CapturePreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::surface().resolve(this));
}

} // namespace services
