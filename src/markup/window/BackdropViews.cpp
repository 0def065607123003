/*
 * Draws the backdrop controls of the markup window and turns clicks and drags on them into edits.
 * BackdropButton toggles the backdrop and its settings, BackdropPanel stacks those settings, and
 * LookCell paints one look in the panel's grid. Controls write through the editor rather than
 * keeping the backdrop's values themselves; when the editor signals a change, refresh reads the
 * document back into them, with the sliders' signals blocked so that reading is not taken for an
 * edit. The free functions work out the texts and colours that the widgets show.
 */
#include "markup/window/BackdropViews.h"

#include "look/LineLabel.h"
#include "look/Palette.h"
#include "look/Plate.h"
#include "look/QuietSwitch.h"
#include "look/Symbol.h"
#include "look/TextBlock.h"
#include "markup/MarkupEditor.h"
#include "markup/window/BackdropColorPanel.h"
#include "markup/window/BarFaces.h"

#include <QConicalGradient>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace markup {

namespace Palette = look::Palette;
using look::systemFont;

namespace {

QColor opaque(quint32 rgb)
{
    return BackdropColorPanel::colorOf(rgb);
}

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

QLinearGradient verticalGradient(const QRectF& rect, const QList<quint32>& stops)
{
    QLinearGradient g(rect.topLeft(), rect.bottomLeft());
    // Stops are spread evenly: three land at 0, 0.5 and 1. A single stop is placed at 0, which
    // avoids a division by zero.
    for (qsizetype i = 0; i < stops.size(); ++i)
        g.setColorAt(stops.size() == 1 ? 0 : double(i) / double(stops.size() - 1), opaque(stops[i]));
    return g;
}

void paintChip(QPainter& p, const QRectF& rect, const std::optional<ColorStops>& stops, const QWidget* widget)
{
    // No stops stands for a backdrop that is off, shown as a dashed square instead of a colour
    // chip.
    if (!stops) {
        look::drawTemplate(p, look::symbolPath(QStringLiteral("square.dashed")), rect,
                           Palette::textSecondary().resolve(widget));
        return;
    }
    QPainterPath chip;
    chip.addRoundedRect(rect, 4, 4);
    p.fillPath(chip, verticalGradient(rect, QList<quint32>(stops->begin(), stops->end())));
    QPainterPath edge;
    // Half a pixel inwards, a line one pixel wide covers whole pixels and stays sharp; the radius
    // drops by the same half to follow the chip's corner.
    edge.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 3.5, 3.5);
    p.strokePath(edge, QPen(withAlpha(Qt::white, 0.3), 1));
}

// A button drawn by a function; it takes clicks over its whole rectangle.
class PaintedButton final : public QAbstractButton {
public:
    using Paint = std::function<void(QPainter&, const PaintedButton&)>;
    // The button hands itself to the paint function, which needs it for its size and for resolving
    // palette colours. The function runs at every repaint, so what it captures must live as long
    // as the button.
    PaintedButton(QSize size, Paint paint, QWidget* parent = nullptr)
        : QAbstractButton(parent), size_(size), paint_(std::move(paint))
    {
        // A click leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(size);
    }
    QSize sizeHint() const override { return size_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paint_(p, *this);
    }

private:
    QSize size_;
    Paint paint_;
};

long roundedHalfAway(double v)
{
    // std::lround takes halves away from zero, so 12.5 becomes 13.
    return std::lround(v);
}

} // namespace

BackdropLook effectiveLook(BackdropLook look, std::optional<double> edge)
{
    if (look != BackdropLook::automatic)
        return look;
    // A dark edge gets Snow and a light one Graphite, 0.5 itself counting as light. With no edge
    // brightness known the answer is Snow.
    return edge && *edge >= 0.5 ? BackdropLook::graphite : BackdropLook::snow;
}

QString autoNote(std::optional<double> edge)
{
    // Asks effectiveLook instead of testing the brightness again, so the note cannot name another
    // look than the one the Auto cell paints.
    return effectiveLook(BackdropLook::automatic, edge) == BackdropLook::snow
               ? QStringLiteral("Auto chose Snow: the picture is dark.")
               : QStringLiteral("Auto chose Graphite: the picture is light.");
}

QString marginText(double margin)
{
    // A margin is a fraction: 0.125 is shown as 13%, and the slider's upper end of 0.3 as 30%.
    return QString::number(roundedHalfAway(margin * 100)) + QLatin1Char('%');
}

QString cornersText(double corners, std::optional<double> windowCorner)
{
    // The stored corner value is ignored here, since a window keeps its own corners.
    if (windowCorner)
        return QStringLiteral("Off");
    return QString::number(roundedHalfAway(corners)) + QStringLiteral(" pt");
}

QString shapeTitle(BackdropShape shape)
{
    switch (shape) {
    case BackdropShape::original: return QStringLiteral("Original");
    case BackdropShape::wide: return QStringLiteral("16:9");
    case BackdropShape::portrait: return QStringLiteral("4:5");
    case BackdropShape::square: return QStringLiteral("1:1");
    }
    return {};
}

QString shapeHint(BackdropShape shape, QSizeF shown)
{
    const QString t = shapeTitle(shape);
    QString hint = QStringLiteral("The picture stays whole; the background grows to ") + t + QLatin1Char('.');
    // Added only when the picture is wider than tall; a square one does not get it. The original
    // shape would get an odd sentence from this function, but the panel hides its hint.
    if (shape != BackdropShape::wide && shown.height() < shown.width())
        hint += QLatin1Char(' ') + t + QStringLiteral(" suits tall pictures best.");
    return hint;
}

bool autoStarIsWhite(std::optional<double> edge)
{
    const auto stops = swatchColors(effectiveLook(BackdropLook::automatic, edge));
    // The second stop stands for the whole swatch. If there is none, 0 is used, which counts as
    // black and gives a white star.
    const quint32 second = stops && stops->size() >= 2 ? (*stops)[1] : 0;
    const double luminance = 0.2126 * ((second >> 16) & 0xFF) / 255.0 + 0.7152 * ((second >> 8) & 0xFF) / 255.0
                             + 0.0722 * (second & 0xFF) / 255.0;
    // A second stop of 0x808080 has a luminance of about 0.502, so the star on it is black.
    return luminance < 0.5;
}

BackdropButton::BackdropButton(MarkupEditor& editor, QWidget* parent) : QWidget(parent), editor_(editor)
{
    const QFont font = systemFont(13, QFont::Medium);
    // Rounded up, because a width cut down to a whole number could clip the last letter.
    const int textWidth = int(std::ceil(QFontMetricsF(font).horizontalAdvance(QStringLiteral("Background"))));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The sum follows the drawing below: 10 before the chip, 16 for it and 8 after it make the 34
    // at which the text starts, with 12 left at the end. Change the two together.
    switch_ = new PaintedButton(QSize(10 + 16 + 8 + textWidth + 12, 36), [this, font](QPainter& p,
                                                                                      const PaintedButton& b) {
        paintChip(p, QRectF(10, 10, 16, 16), chip(), &b);
        p.setFont(font);
        p.setPen(Palette::textPrimary().resolve(&b));
        p.drawText(QRectF(34, 0, b.width() - 34, 36), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Background"));
    });
    switch_->setText(QStringLiteral("Background"));
    switch_->setToolTip(QStringLiteral("Add a background for a post (B)"));
    auto* divider = new look::Rule(Palette::fill26());
    divider->setFixedSize(1, 20);
    settings_ = new PaintedButton(QSize(36, 36), [this](QPainter& p, const PaintedButton& b) {
        // The fill marks the settings as open. It is read from the editor's choices at each
        // repaint, so it is also right when the panel was closed with its own button.
        if (editor_.choices().showingBackdrop())
            p.fillRect(b.rect(), Palette::fill13().resolve(&b));
        look::drawTemplate(p, look::symbolPath(QStringLiteral("slider.horizontal.3")), QRectF(9, 11, 18, 14),
                           Palette::textPrimary().resolve(&b));
    });
    settings_->setToolTip(QStringLiteral("Background settings"));
    settings_->setAccessibleName(QStringLiteral("Background settings"));
    row->addWidget(switch_);
    row->addWidget(divider);
    row->addWidget(settings_);
    // The toggle, the divider of 1 and the settings button of 36 fill the row exactly, as it has
    // no margins or spacing.
    setFixedSize(switch_->width() + 1 + 36, 36);
    // The click changes only the editor; the chip follows when the editor signals the change and
    // refresh repaints.
    connect(switch_, &QAbstractButton::clicked, this, [this] { editor_.backdrop().toggleBackdrop(); });
    connect(settings_, &QAbstractButton::clicked, this,
            [this] { editor_.choices().setShowingBackdrop(!editor_.choices().showingBackdrop()); });
    connect(&editor_, &MarkupEditor::changed, this, &BackdropButton::refresh);
    refresh();
}

std::optional<ColorStops> BackdropButton::chip() const
{
    const MarkupDocument& doc = editor_.document();
    if (!doc.backdropOn)
        return std::nullopt;
    // colorStops is also what composeOnBackdrop paints from, so the chip and the composed copy
    // take their colours from the same function.
    return colorStops(doc.backdrop.look, doc.backdrop.custom, editor_.backdrop().edgeBrightness());
}

void BackdropButton::refresh()
{
    // The painted buttons hold no copy of the state, so a repaint brings them up to date; only the
    // description for screen readers has to be written here.
    switch_->setAccessibleDescription(editor_.document().backdropOn ? QStringLiteral("On") : QStringLiteral("Off"));
    update();
    switch_->update();
    settings_->update();
}

void BackdropButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    look::paintPlate(p, rect(), 9,
                     editor_.document().backdropOn ? Palette::fill13().resolve(this) : QColor(Qt::transparent),
                     Palette::fill26().resolve(this));
}

// The cell keeps references to the editor and the thumbnail, so both must outlive it.
LookCell::LookCell(BackdropLook look, MarkupEditor& editor, const BackdropThumbnail& thumbnail, QWidget* parent)
    : QAbstractButton(parent), look_(look), editor_(editor), thumbnail_(thumbnail)
{
    setFocusPolicy(Qt::NoFocus);
    // The height is made up of 46 for the ring, a gap of 5 and a caption of 15, the same numbers
    // paintEvent uses.
    setFixedSize(60, 66);
    setText(title(look));
    // Only a new thumbnail repaints the cell from here; changes of the document reach it through
    // BackdropPanel::refresh.
    connect(&thumbnail_, &BackdropThumbnail::changed, this, qOverload<>(&QWidget::update));
}

bool LookCell::isCurrent() const
{
    // Compares the stored look, not the effective one: with Auto chosen, the Auto cell is ringed
    // and the Snow or Graphite cell it resolves to is not.
    return editor_.document().backdrop.look == look_;
}

void LookCell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool current = isCurrent();
    const QRectF ring(0, 0, 60, 46);
    // The selection ring covers the outer 2 pixels, so an inset of 3 leaves a gap of 1 between it
    // and the tile.
    const QRectF tile = ring.adjusted(3, 3, -3, -3);
    QPainterPath clip;
    clip.addRoundedRect(tile, 8, 8);
    // The clip rounds off everything painted into the tile. It is undone before the inner line and
    // the ring are drawn, as the ring lies outside it.
    p.save();
    p.setClipPath(clip);
    if (look_ == BackdropLook::custom) {
        p.fillRect(tile, withAlpha(Qt::white, 0.06));
        QConicalGradient wheel(tile.center(), 0);
        // Red stands at both ends so that the wheel closes without a seam.
        const QColor hues[] = {Qt::red, Qt::yellow, Qt::green, Qt::cyan, Qt::blue, QColor(0x80, 0, 0x80), Qt::red};
        for (int i = 0; i < 7; ++i)
            wheel.setColorAt(i / 6.0, hues[i]);
        p.setPen(Qt::NoPen);
        p.setBrush(wheel);
        p.drawEllipse(tile.center(), 10, 10);
        // The dot of radius 6 in the stored custom colour leaves a band of 4 of the wheel showing
        // around it.
        p.setBrush(opaque(editor_.document().backdrop.custom));
        p.drawEllipse(tile.center(), 6, 6);
    } else {
        const std::optional<double> edge = editor_.backdrop().edgeBrightness();
        // Resolving the look first lets the Auto tile show the colours it would pick for this
        // picture; other looks pass through unchanged.
        const auto stops = swatchColors(effectiveLook(look_, edge));
        if (stops)
            p.fillRect(tile, verticalGradient(tile, QList<quint32>(stops->begin(), stops->end())));
        const QImage& image = thumbnail_.image();
        if (!image.isNull()) {
            QSizeF size = image.deviceIndependentSize();
            // The thumbnail is fitted into 40 x 26 with its proportions kept: one of 1600 x 900 is
            // drawn at 40 x 22.5.
            size.scale(40, 26, Qt::KeepAspectRatio);
            const QRectF at(tile.center() - QPointF(size.width() / 2, size.height() / 2), size);
            // Painted before the image and one pixel lower, so under an opaque image only a thin
            // dark line shows at its bottom edge.
            p.fillRect(at.translated(0, 1), withAlpha(Qt::black, 0.3));
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(at, image);
        }
        if (look_ == BackdropLook::automatic)
            look::drawTemplate(p, look::symbolPath(QStringLiteral("sparkle")),
                               QRectF(tile.right() - 12, tile.top() + 4, 8, 8),
                               autoStarIsWhite(edge) ? QColor(Qt::white) : QColor(Qt::black));
    }
    p.restore();
    QPainterPath inner;
    inner.addRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
    p.strokePath(inner, QPen(withAlpha(Qt::white, 0.1), 1));
    if (current) {
        QPainterPath outline;
        outline.addRoundedRect(ring.adjusted(1, 1, -1, -1), 10, 10);
        p.strokePath(outline, QPen(Palette::textPrimary().resolve(this), 2));
    }
    p.setFont(systemFont(11));
    p.setPen((current ? Palette::textPrimary() : Palette::textSecondary()).resolve(this));
    p.drawText(QRectF(0, 46 + 5, 60, 15), Qt::AlignCenter, title(look_));
}

namespace {

LineLabel* heading(const QString& text, const QFont& font)
{
    auto* label = new LineLabel(QString(), font, Palette::textPrimary(), Qt::ElideNone);
    label->setText(text);
    return label;
}

look::TextBlock* noteText(const QString& text)
{
    return new look::TextBlock(text, systemFont(12), Palette::textSecondary());
}

// A setting's name with its value at the trailing end.
QHBoxLayout* valueRow(const QString& name, LineLabel*& value)
{
    const QFont body = systemFont(13);
    auto* row = new QHBoxLayout;
    row->addWidget(heading(name, body));
    row->addStretch(1);
    // Created empty and handed back through the reference, so that the caller keeps it in a member
    // and refresh can fill it in.
    value = new LineLabel(QString(), body, Palette::textSecondary(), Qt::ElideNone);
    value->setEqualDigits(true);
    row->addWidget(value);
    return row;
}

// A slider whose whole press, on the handle or on the track, is one gesture, and which leaves the
// wheel alone while `wheels` says no.
class GestureSlider final : public QSlider {
public:
    GestureSlider(std::function<void(bool)> pressed, std::function<bool()> wheels)
        : QSlider(Qt::Horizontal), pressed_(std::move(pressed)), wheels_(std::move(wheels))
    {
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // The gesture must begin before the base class sees the press, because a press on the
        // track can change the value at once and that change belongs to the gesture. The release
        // is handled the other way round, so the gesture ends only after the base class has
        // finished.
        pressed_(true);
        QSlider::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QSlider::mouseReleaseEvent(event);
        pressed_(false);
    }
    void wheelEvent(QWheelEvent* event) override
    {
        // An ignored wheel event goes on to the parent, so the panel scrolls even with the pointer
        // over a slider.
        if (wheels_())
            QSlider::wheelEvent(event);
        else
            event->ignore();
    }

private:
    std::function<void(bool)> pressed_;
    std::function<bool()> wheels_;
};

} // namespace

BackdropPanel::BackdropPanel(MarkupEditor& editor, const BackdropThumbnail& thumbnail, platform::Clock& clock,
                             QWidget* parent)
    : QScrollArea(parent), editor_(editor), thumbnail_(thumbnail)
{
    setFixedWidth(width);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content takes on the viewport's width, so notes wrap within the panel; the horizontal
    // scroll bar is switched off to match.
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);

    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(18, 16, 18, 18);
    column->setSpacing(16);
    // The build functions create the widgets that refresh uses without testing for null, so all of
    // them have to run before the first refresh at the end of this constructor.
    column->addLayout(buildHeader());
    column->addLayout(buildLooks());
    column->addWidget(new look::Rule(Palette::fill12()));
    column->addLayout(buildMargin());
    column->addLayout(buildCorners());
    column->addLayout(buildShadow(clock));
    column->addLayout(buildShape());
    column->addWidget(new look::Rule(Palette::fill12()));
    column->addWidget(
        noteText(QStringLiteral("Kept for next time. Each new capture opens without a background, ready for chat.")));
    // Takes up the spare height, which keeps the settings together at the top of a tall panel.
    column->addStretch(1);
    // The scroll area takes ownership of the content, and with it of every control inside.
    setWidget(content);

    connect(&editor_, &MarkupEditor::changed, this, &BackdropPanel::refresh);
    refresh();
}

QLayout* BackdropPanel::buildHeader()
{
    auto* header = new QHBoxLayout;
    header->addWidget(heading(QStringLiteral("Background"), systemFont(13, QFont::DemiBold)));
    header->addStretch(1);
    close_ = new PaintedButton(QSize(24, 24), [](QPainter& p, const PaintedButton& b) {
        look::drawTemplate(p, look::symbolPath(QStringLiteral("xmark")), QRectF(7, 7, 10, 10),
                           Palette::textSecondary().resolve(&b));
    });
    close_->setAccessibleName(QStringLiteral("Close background settings"));
    header->addWidget(close_);
    // Closing only clears the choice that the settings button toggles; nothing here hides the
    // panel itself.
    connect(close_, &QAbstractButton::clicked, this, [this] { editor_.choices().setShowingBackdrop(false); });
    return header;
}

QLayout* BackdropPanel::buildLooks()
{
    auto* looks = new QVBoxLayout;
    looks->setSpacing(10);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(10);
    int index = 0;
    for (const BackdropLook look : allLooks) {
        // Built without a parent: the cell gets one when the finished layout is added to the
        // content's column.
        auto* cell = new LookCell(look, editor_, thumbnail_);
        cells_.insert(look, cell);
        cell->setToolTip(look == BackdropLook::automatic
                             ? QStringLiteral("Auto: Snow for a dark picture, Graphite for a light one")
                             : markup::title(look));
        // Four cells to a row: index 5 lands in the second row, second column.
        grid->addWidget(cell, index / 4, index % 4, Qt::AlignLeft);
        ++index;
        connect(cell, &QAbstractButton::clicked, this, [this, look] {
            // The custom look does not go straight to an edit, as it also has to open the colour
            // picker.
            if (look == BackdropLook::custom)
                chooseCustomLook();
            else
                editor_.backdrop().editBackdrop(backdropWrites::look(look));
        });
    }
    looks->addLayout(grid);
    // Left empty here; refresh writes the text and decides whether the note is shown.
    autoNote_ = noteText(QString());
    looks->addWidget(autoNote_);
    return looks;
}

QLayout* BackdropPanel::buildMargin()
{
    auto* margin = new QVBoxLayout;
    margin->setSpacing(6);
    margin->addLayout(valueRow(QStringLiteral("Margin"), marginValue_));
    margin_ = newSlider(marginSteps);
    margin_->setAccessibleName(QStringLiteral("Margin"));
    margin->addWidget(margin_);
    // The whole track stands for margins from 0 to 0.3, so its middle writes 0.15. refresh does
    // the reverse sum, and the two must keep the same factor.
    connect(margin_, &QSlider::valueChanged, this,
            [this](int v) { editor_.backdrop().editBackdrop(backdropWrites::margin(0.3 * v / marginSteps)); });
    return margin;
}

QLayout* BackdropPanel::buildCorners()
{
    auto* corners = new QVBoxLayout;
    corners->setSpacing(6);
    corners->addLayout(valueRow(QStringLiteral("Corners"), cornersValue_));
    corners_ = newSlider(cornerSteps);
    corners_->setAccessibleName(QStringLiteral("Corners"));
    corners->addWidget(corners_);
    cornerNote_ = noteText(QStringLiteral("A window keeps its own rounded corners."));
    corners->addWidget(cornerNote_);
    // The track runs from 0 to 32, a quarter of it being 8; refresh divides by the same 32 on the
    // way back.
    connect(corners_, &QSlider::valueChanged, this,
            [this](int v) { editor_.backdrop().editBackdrop(backdropWrites::corners(32.0 * v / cornerSteps)); });
    return corners;
}

QLayout* BackdropPanel::buildShadow(platform::Clock& clock)
{
    auto* shadow = new QHBoxLayout;
    shadow->addWidget(heading(QStringLiteral("Shadow"), systemFont(13)));
    shadow->addStretch(1);
    shadow_ = new look::QuietSwitch(
        QStringLiteral("Shadow"),
        look::QuietSwitchStyle{Palette::accentText(), Palette::onAccent(), Palette::fill26(), Palette::textPrimary()},
        clock);
    shadow->addWidget(shadow_);
    // Only the user's own toggles are edits; the switch animates on every change of its state.
    connect(shadow_, &QAbstractButton::clicked, this,
            [this](bool on) { editor_.backdrop().editBackdrop(backdropWrites::shadow(on)); });
    return shadow;
}

QLayout* BackdropPanel::buildShape()
{
    auto* shape = new QVBoxLayout;
    shape->setSpacing(8);
    shape->addWidget(heading(QStringLiteral("Shape"), systemFont(13)));
    auto* segments = new QHBoxLayout;
    segments->setSpacing(2);
    for (const BackdropShape s : allShapes) {
        auto* segment = new BarButton;
        segment->setPieces({textPiece(shapeTitle(s))});
        segment->setAccessibleName(QStringLiteral("Shape"));
        // Kept by shape so that refresh can mark the segment that matches the document; the click
        // itself selects nothing here.
        shapes_.insert(s, segment);
        segments->addWidget(segment);
        connect(segment, &QAbstractButton::clicked, this,
                [this, s] { editor_.backdrop().editBackdrop(backdropWrites::shape(s)); });
    }
    segments->addStretch(1);
    shape->addLayout(segments);
    shapeHint_ = noteText(QString());
    shape->addWidget(shapeHint_);
    return shape;
}

// A slider whose drag, or held press on its track, is one undo step. A click on the track pages by a
// tenth of the range and a wheel notch moves three hundredths; the wheel does not switch a backdrop
// that is off on (the wheel passing over the panel is no choice of the user's).
QSlider* BackdropPanel::newSlider(int steps)
{
    auto* s = new GestureSlider(
        [this](bool down) { editor_.choices().setSliding(down ? std::optional(QUuid::createUuid()) : std::nullopt); },
        [this] { return editor_.document().backdropOn; });
    s->setRange(0, steps);
    // Both are whole-number divisions: a slider with fewer than 100 steps would end up with a
    // single step of 0.
    s->setPageStep(steps / 10);
    s->setSingleStep(steps / 100);
    s->setFocusPolicy(Qt::NoFocus);
    connect(s, &QSlider::sliderPressed, this, [this] { editor_.choices().setSliding(QUuid::createUuid()); });
    connect(s, &QSlider::sliderReleased, this, [this] { editor_.choices().setSliding(std::nullopt); });
    return s;
}

QString BackdropPanel::shownShapeHint() const
{
    // buildShape fills this member from noteText, which returns a TextBlock, so the cast holds.
    return static_cast<look::TextBlock*>(shapeHint_)->text();
}

void BackdropPanel::chooseCustomLook()
{
    // One id goes with the switch to the custom look and with every colour picked afterwards,
    // which ties them together for the editor. Opening the picker again starts a new one.
    const QUuid gesture = QUuid::createUuid();
    editor_.backdrop().useCustomLook(gesture);
    // The picker may outlive this window's editor; it then changes nothing.
    const QPointer<MarkupEditor> editor(&editor_);
    BackdropColorPanel::shared().open(
        editor_.document().backdrop.custom,
        [editor, gesture](quint32 rgb) {
            if (editor)
                editor->backdrop().editBackdrop(backdropWrites::customColor(rgb), gesture);
        },
        this);
}

void BackdropPanel::refresh()
{
    const MarkupDocument& doc = editor_.document();
    const Backdrop& b = doc.backdrop;
    const std::optional<double> edge = editor_.backdrop().edgeBrightness();
    // A value here means that the picture is a window with its own corners: the slider is then
    // disabled, its value reads Off and the note explains why.
    const std::optional<double> corner = editor_.backdrop().cornerRadius();
    for (LookCell* cell : std::as_const(cells_)) {
        cell->update();
        // Adds the look Auto resolves to, such as "Auto, Snow", since its colours say nothing to a
        // screen reader.
        if (cell->look() == BackdropLook::automatic)
            cell->setAccessibleName(QStringLiteral("Auto, ") + title(effectiveLook(BackdropLook::automatic, edge)));
        else
            cell->setAccessibleName(title(cell->look()));
    }
    static_cast<look::TextBlock*>(autoNote_)->setText(autoNote(edge));
    autoNote_->setVisible(b.look == BackdropLook::automatic);
    {
        // Without the blocker, moving the slider would send valueChanged, and the margin rounded
        // to the nearest step would be written back as an edit nobody made. A margin of 0.12 puts
        // the handle at 0.4 of the track.
        const QSignalBlocker quiet(margin_);
        margin_->setValue(int(std::lround(b.margin / 0.3 * marginSteps)));
    }
    {
        const QSignalBlocker quiet(corners_);
        // The stored corners are shown even while the slider is disabled, so the setting is not
        // lost to a window.
        corners_->setValue(int(std::lround(b.corners / 32.0 * cornerSteps)));
    }
    shadow_->setOn(b.shadow);
    marginValue_->setText(marginText(b.margin));
    cornersValue_->setText(cornersText(b.corners, corner));
    corners_->setEnabled(!corner);
    cornerNote_->setVisible(corner.has_value());
    for (auto it = shapes_.cbegin(); it != shapes_.cend(); ++it)
        it.value()->setSelected(it.key() == b.shape);
    // The hint speaks of the picture as it will be kept, so a crop decides whether it counts as
    // wide: a tall crop of a wide picture does not get the extra sentence.
    const QSizeF shown = doc.crop ? doc.crop->size() : doc.size;
    static_cast<look::TextBlock*>(shapeHint_)->setText(shapeHint(b.shape, shown));
    // The original shape adds no background to explain, so it has no hint.
    shapeHint_->setVisible(b.shape != BackdropShape::original);
}

} // namespace markup
