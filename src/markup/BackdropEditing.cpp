/*
 * Turns the backdrop controls into steps of the markup history and answers questions about the
 * current document's backdrop. A change arrives as a small function on Backdrop, which
 * editBackdrop passes on to the history. The queries read the document afresh; just the edge
 * brightness is remembered between calls. The history, choices, facts and defaults are held by
 * reference and must outlive this object.
 */
#include "markup/BackdropEditing.h"

#include "markup/BackdropSampling.h"
#include "markup/CaptureFacts.h"
#include "markup/MarkupChoices.h"
#include "markup/PublishedHistory.h"
#include "platform/Defaults.h"
#include "platform/StoredKeys.h"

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
// The look is set along with the colour because colorStops reads the custom colour under the
// custom look alone.
BackdropWrite customColor(quint32 rgb)
{
    return [rgb](Backdrop& b) {
        b.look = BackdropLook::custom;
        b.custom = rgb;
    };
}
} // namespace backdropWrites

BackdropEditing::BackdropEditing(PublishedHistory& history, MarkupChoices& choices, const CaptureFacts& facts,
                                 platform::Defaults& defaults)
    : history_(history), choices_(choices), facts_(facts), defaults_(defaults)
{
}

// The document is read after the step is recorded, so backdropOn is the new state and switching
// off does not use up the one-time introduction.
void BackdropEditing::toggleBackdrop()
{
    history_.record([](MarkupHistory& h) { h.recordBackdropToggle(std::nullopt); });
    if (history_.document().backdropOn && !defaults_.value(platform::stored::markupBackdropIntroduced)) {
        defaults_.setValue(platform::stored::markupBackdropIntroduced, true);
        choices_.setShowingBackdrop(true);
    }
}

// An explicit gesture id wins over a slider drag in progress. The callback captures its arguments
// by reference, so it has to run before record returns.
void BackdropEditing::editBackdrop(const BackdropWrite& write, const GestureID& gesture)
{
    const std::optional<QUuid>& sliding = choices_.sliding();
    history_.record([&](MarkupHistory& h) {
        if (!gesture && sliding)
            h.recordBackdropSliding(sliding, write);
        else
            h.recordBackdrop(gesture, write);
    });
}

void BackdropEditing::useCustomLook(const GestureID& gesture)
{
    const std::optional<QUuid>& sliding = choices_.sliding();
    history_.record([&](MarkupHistory& h) {
        if (!gesture && sliding)
            h.recordCustomLookSliding(sliding);
        else
            h.recordCustomLook(gesture);
    });
}

// Sampling scales the picture, so the answer is kept until the kept area changes. The area is the
// only key, and a failed reading is remembered too.
std::optional<double> BackdropEditing::edgeBrightness() const
{
    const QRectF area = history_.document().keptArea();
    if (edgeRead_ && edgeRead_->area == area)
        return edgeRead_->value;
    std::optional<double> value;
    const QImage& image = facts_.frame().image;
    const QRect cut = area.toAlignedRect() & image.rect();
    if (!cut.isEmpty())
        value = edgeLuminance(image, QRectF(cut));
    edgeRead_ = EdgeRead{area, value};
    return value;
}

// A crop may cut the rounded corners away, so the kept area must be the entire document.
std::optional<double> BackdropEditing::cornerRadius() const
{
    const MarkupDocument& doc = history_.document();
    if (doc.keptArea() != QRectF(QPointF(0, 0), doc.size))
        return std::nullopt;
    return facts_.windowCorner();
}

// With the default backdrop, a kept area of 800 x 600 gets a margin of 72 and comes out as 944 x
// 744.
QSizeF BackdropEditing::outputSize() const
{
    const MarkupDocument& doc = history_.document();
    const QSizeF size = doc.keptArea().size();
    if (!doc.backdropOn)
        return size;
    return doc.backdrop.layout(size).canvas;
}

} // namespace markup
