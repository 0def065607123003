/*
 * Stores one window's choices and signals real changes through a single helper, which emits the
 * specific signal and then the general one. Picking a tool and adopting a selected mark both pass
 * through assignTool(), which keeps the first-number choice closed for other tools.
 */
#include "markup/MarkupChoices.h"

namespace markup {

namespace {

// The six shapes draw with the first six tools, in order.
MarkTool toolOf(const MarkShape& shape)
{
    // Shape index 0 becomes tool 1 and index 5 becomes tool 6, so both lists must keep the same
    // order.
    return static_cast<MarkTool>(static_cast<int>(shape.index()) + static_cast<int>(MarkTool::number));
}

} // namespace

MarkupChoices::MarkupChoices(QObject* parent) : QObject(parent) {}

template <class T>
void MarkupChoices::change(T& field, T value, void (MarkupChoices::*signal)())
{
    // Equal values emit nothing. Otherwise the field is stored first, so slots read the new value.
    if (field == value)
        return;
    field = std::move(value);
    Q_EMIT(this->*signal)();
    Q_EMIT changed();
}

void MarkupChoices::setTool(MarkTool tool)
{
    if (tool == tool_)
        return;
    assignTool(tool);
    assignSelection(std::nullopt);
}

void MarkupChoices::setChoosingFirstNumber(bool choosing)
{
    change(choosingFirstNumber_, choosing, &MarkupChoices::choosingFirstNumberChanged);
}

void MarkupChoices::setShowingBackdrop(bool showing)
{
    change(showingBackdrop_, showing, &MarkupChoices::showingBackdropChanged);
}

void MarkupChoices::assignTool(MarkTool tool)
{
    change(tool_, tool, &MarkupChoices::toolChanged);
    if (tool_ != MarkTool::number)
        setChoosingFirstNumber(false);
}

void MarkupChoices::assignSelection(std::optional<QUuid> id)
{
    change(selection_, id, &MarkupChoices::selectionChanged);
}

void MarkupChoices::assignColor(MarkColor color)
{
    change(color_, color, &MarkupChoices::colorChanged);
}

void MarkupChoices::assignCover(bool cover)
{
    change(cover_, cover, &MarkupChoices::coverChanged);
}

// Unlike setTool(), leaves the selection alone, since the mark being adopted is the selected one.
void MarkupChoices::adopt(const Mark& mark)
{
    // Assigned even when it is the tool already, so that the first-number choice follows it.
    assignTool(toolOf(mark.shape()));
    if (isColored(mark.shape()))
        assignColor(mark.color());
    else if (const BlurShape* blur = mark.as<BlurShape>())
        assignCover(blur->cover);
}

} // namespace markup
