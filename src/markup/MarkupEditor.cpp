#include "markup/MarkupEditor.h"

#include "markup/BackdropSampling.h"
#include "markup/render/TextRecognition.h"
#include "platform/Beeper.h"
#include "platform/Clock.h"
#include "platform/StoredKeys.h"

#include <chrono>

namespace markup {

namespace backdropWrites {
BackdropWrite margin(double value)
{
    return [value](Backdrop& b) { b.margin = value; };
}
BackdropWrite corners(double value)
{
    return [value](Backdrop& b) { b.corners = value; };
}
BackdropWrite shadow(bool value)
{
    return [value](Backdrop& b) { b.shadow = value; };
}
BackdropWrite shape(BackdropShape value)
{
    return [value](Backdrop& b) { b.shape = value; };
}
BackdropWrite look(BackdropLook value)
{
    return [value](Backdrop& b) { b.look = value; };
}
BackdropWrite customColor(quint32 rgb)
{
    return [rgb](Backdrop& b) {
        b.look = BackdropLook::custom;
        b.custom = rgb;
    };
}
} // namespace backdropWrites

namespace {

// The six shapes draw with the first six tools, in order.
MarkTool toolOf(const MarkShape& shape)
{
    return static_cast<MarkTool>(static_cast<int>(shape.index()) + static_cast<int>(MarkTool::number));
}

} // namespace

MarkupEditor::MarkupEditor(const platform::Services& services, capture::CapturedFrame frame,
                           std::optional<capture::NumberTrail> trail, QObject* parent)
    : QObject(parent), services_(services), frame_(std::move(frame)), trail_(std::move(trail)),
      history_(MarkupDocument::forPicture(QSizeF(frame_.image.size()), frame_.scale, loadBackdrop(services.defaults)))
{
    if (frame_.source.kind == capture::CaptureSource::Kind::window)
        windowCorner_ = windowCornerRadius(frame_.image);

    if (trail_) {
        const QDateTime end = trail_->made.addSecs(capture::NumberTrail::lifetimeSeconds);
        const qint64 remaining = trail_->made.isValid() ? services_.clock.now().msecsTo(end) : 0;
        if (remaining <= 0) {
            trail_.reset();
        } else {
            // On the boot clock, so that a day spent asleep counts.
            expiry_ = services_.clock.after(std::chrono::milliseconds(remaining), platform::Clock::Kind::boot, this,
                                            [this] {
                                                trail_.reset();
                                                notify(&MarkupEditor::trailChanged);
                                            });
        }
    }

    recognition_ = recognizeTextLines(services_.textLines, frame_.image, frame_.scale, this,
                                      [this](QList<QRectF> lines) {
                                          textLines_ = std::move(lines);
                                          notify(&MarkupEditor::textLinesChanged);
                                      });
}

MarkupEditor::~MarkupEditor()
{
    if (expiry_)
        expiry_->cancel();
    recognition_.cancel();
}

void MarkupEditor::notify(void (MarkupEditor::*signal)())
{
    Q_EMIT(this->*signal)();
    Q_EMIT changed();
}

void MarkupEditor::setChoosingFirstNumber(bool choosing)
{
    if (choosingFirstNumber_ == choosing)
        return;
    choosingFirstNumber_ = choosing;
    notify(&MarkupEditor::choosingFirstNumberChanged);
}

void MarkupEditor::setShowingBackdrop(bool showing)
{
    if (showingBackdrop_ == showing)
        return;
    showingBackdrop_ = showing;
    notify(&MarkupEditor::showingBackdropChanged);
}

void MarkupEditor::assignTool(MarkTool tool)
{
    const bool differs = tool_ != tool;
    tool_ = tool;
    if (differs)
        notify(&MarkupEditor::toolChanged);
    if (tool_ != MarkTool::number)
        setChoosingFirstNumber(false);
}

void MarkupEditor::assignSelection(std::optional<QUuid> id)
{
    if (selection_ == id)
        return;
    selection_ = id;
    notify(&MarkupEditor::selectionChanged);
}

void MarkupEditor::assignHistory(MarkupHistory next)
{
    const Backdrop previous = history_.current.backdrop;
    history_ = std::move(next);
    // Undo and redo come through here too, so the stored settings are those of the document shown.
    if (!(history_.current.backdrop == previous))
        storeBackdrop(services_.defaults, history_.current.backdrop);
    notify(&MarkupEditor::historyChanged);
}

void MarkupEditor::setTool(MarkTool tool)
{
    if (tool == tool_)
        return;
    assignTool(tool);
    assignSelection(std::nullopt);
}

void MarkupEditor::select(std::optional<QUuid> id)
{
    assignSelection(id);
    const std::optional<Mark> mark = history_.current.findMark(id);
    if (!mark)
        return;
    assignTool(toolOf(mark->shape()));
    if (isColored(mark->shape())) {
        if (color_ != mark->color()) {
            color_ = mark->color();
            notify(&MarkupEditor::colorChanged);
        }
    } else if (const BlurShape* blur = mark->as<BlurShape>(); blur && cover_ != blur->cover) {
        cover_ = blur->cover;
        notify(&MarkupEditor::coverChanged);
    }
}

void MarkupEditor::editSelected(const std::function<void(Mark&)>& edit)
{
    std::optional<Mark> mark = history_.current.findMark(selection_);
    if (!mark)
        return;
    edit(*mark);
    updateMark(*mark);
}

void MarkupEditor::setColor(MarkColor color)
{
    if (color_ != color) {
        color_ = color;
        notify(&MarkupEditor::colorChanged);
    }
    editSelected([color](Mark& m) {
        if (isColored(m.shape()))
            m.setColor(color);
    });
}

void MarkupEditor::setCover(bool cover)
{
    if (cover_ != cover) {
        cover_ = cover;
        notify(&MarkupEditor::coverChanged);
    }
    editSelected([cover](Mark& m) {
        if (const BlurShape* blur = m.as<BlurShape>()) {
            BlurShape shape = *blur;
            shape.cover = cover;
            m.setShape(shape);
        }
    });
}

void MarkupEditor::updateMark(const Mark& mark)
{
    record([&](MarkupHistory& h) { h.record(std::nullopt, [&](MarkupDocument& d) { d.replaceMark(mark); }); });
}

void MarkupEditor::addMark(const Mark& mark)
{
    MarkupHistory next = history_;
    bool added = false;
    next.record(std::nullopt, [&](MarkupDocument& d) { added = d.addMark(mark); });
    if (!added) {
        services_.beeper.beep();
        return;
    }
    assignHistory(std::move(next));
}

void MarkupEditor::removeMark(const QUuid& id)
{
    if (selection_ == id)
        assignSelection(std::nullopt);
    record([&](MarkupHistory& h) { h.record(std::nullopt, [&](MarkupDocument& d) { d.removeMark(id); }); });
}

void MarkupEditor::setCrop(const std::optional<QRectF>& rect)
{
    record([&](MarkupHistory& h) { h.recordCrop(std::nullopt, rect); });
}

void MarkupEditor::setFirstNumber(int value)
{
    record([&](MarkupHistory& h) { h.recordFirstNumber(std::nullopt, value); });
}

void MarkupEditor::continueNumbering()
{
    const std::optional<MarkupDocument::Offer> offer = continuationOffer(services_.clock.now());
    record([&](MarkupHistory& h) {
        if (offer)
            h.recordFirstNumber(std::nullopt, offer->number);
    });
    setChoosingFirstNumber(false);
}

void MarkupEditor::stepFirstNumber(int step, const NumberStepPress& press)
{
    record([&](MarkupHistory& h) { press.step(h, step); });
}

void MarkupEditor::undo()
{
    record([](MarkupHistory& h) { h.undo(); });
    if (!history_.current.findMark(selection_))
        assignSelection(std::nullopt);
}

void MarkupEditor::redo()
{
    record([](MarkupHistory& h) { h.redo(); });
    if (!history_.current.findMark(selection_))
        assignSelection(std::nullopt);
}

void MarkupEditor::toggleBackdrop()
{
    record([](MarkupHistory& h) { h.recordBackdropToggle(std::nullopt); });
    if (history_.current.backdropOn && !services_.defaults.value(platform::stored::markupBackdropIntroduced)) {
        services_.defaults.setValue(platform::stored::markupBackdropIntroduced, true);
        setShowingBackdrop(true);
    }
}

void MarkupEditor::editBackdrop(const BackdropWrite& write, const GestureID& gesture)
{
    record([&](MarkupHistory& h) {
        if (!gesture && sliding_)
            h.recordBackdropSliding(sliding_, write);
        else
            h.recordBackdrop(gesture, write);
    });
}

void MarkupEditor::useCustomLook(const GestureID& gesture)
{
    record([&](MarkupHistory& h) {
        if (!gesture && sliding_)
            h.recordCustomLookSliding(sliding_);
        else
            h.recordCustomLook(gesture);
    });
}

std::optional<MarkupDocument::Offer> MarkupEditor::continuationOffer(const QDateTime& now) const
{
    if (!trail_)
        return std::nullopt;
    return history_.current.continuationOffer(now, *trail_);
}

QRectF MarkupEditor::shownArea() const
{
    return history_.current.crop.value_or(QRectF(QPointF(0, 0), history_.current.size));
}

std::optional<double> MarkupEditor::edgeBrightness() const
{
    const QRectF area = shownArea();
    if (edgeRead_ && edgeRead_->area == area)
        return edgeRead_->value;
    std::optional<double> value;
    const QRect cut = area.toAlignedRect() & frame_.image.rect();
    if (!cut.isEmpty())
        value = edgeLuminance(frame_.image, QRectF(cut));
    edgeRead_ = EdgeRead{area, value};
    return value;
}

std::optional<double> MarkupEditor::cornerRadius() const
{
    if (shownArea() != QRectF(QPointF(0, 0), history_.current.size))
        return std::nullopt;
    return windowCorner_;
}

QSizeF MarkupEditor::outputSize() const
{
    const QSizeF size = shownArea().size();
    if (!history_.current.backdropOn)
        return size;
    return history_.current.backdrop.layout(size).canvas;
}

} // namespace markup
