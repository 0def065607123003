/*
 * Handles the markup window's keys in two stages. decideMarkupKey is a pure choice from the key
 * and the window's state, where the order of the tests sets the priority. performMarkupKey then
 * carries the choice out through the editor or the window's callbacks and tells the caller whether
 * the key is used up.
 */
#include "markup/MarkupKeys.h"

#include "markup/MarkupEditor.h"
#include "platform/KeyCodes.h"

namespace markup {

namespace keys = platform::keys;

MarkupKeyDecision decideMarkupKey(const MarkupKey& key, const MarkupKeyState& state)
{
    using A = MarkupKeyAction;
    // Caps Lock and the keypad do not count.
    const Qt::KeyboardModifiers m = key.modifiers
                                    & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // On a layout without Latin letters the key's position stands in for the letter it types. A
    // key without a known code matches nothing there.
    const auto on = [&](quint32 code, int qtKey) { return state.asciiLayout ? key.key == qtKey : key.keyCode == code; };

    // An open field comes before everything, so typing, Escape and undo all go to it.
    if (state.fieldOpen)
        return {A::passOn};
    const bool escape = key.key == Qt::Key_Escape;
    // While the first number is being chosen, even undo and the tool keys are held back.
    if (state.choosingFirstNumber)
        return {escape ? A::closeFirstNumberChoice : A::swallow};
    // Undo and redo repeat while held.
    if (on(keys::z, Qt::Key_Z) && m == (Qt::ControlModifier | Qt::ShiftModifier))
        return {A::redo};
    if (on(keys::z, Qt::Key_Z) && m == Qt::ControlModifier)
        return {A::undo};
    // Other combinations, such as Ctrl+Alt+Z, are left to the window; the tests above need their
    // modifiers exactly.
    if (on(keys::z, Qt::Key_Z) && m != Qt::NoModifier)
        return {A::passOn};
    // Escape peels one layer per press, with any modifiers.
    if (escape && state.hasSelection)
        return {A::clearSelection};
    // With a mark selected and the panel open, the first Escape deselects, the second hides the
    // panel and the third cancels.
    if (escape && state.showingBackdrop)
        return {A::hideBackdropPanel};
    if (escape)
        return {A::cancel};
    // Everything below needs a plain first press, so holding Return copies once and holding B does
    // not flicker the backdrop.
    if (m != Qt::NoModifier || key.autoRepeat)
        return {A::passOn};
    if (key.key == Qt::Key_Return || key.key == Qt::Key_Enter)
        return {A::copy};
    // Swallowed without a selection, so that the key does not reach the window's normal dispatch.
    if (key.key == Qt::Key_Backspace || key.key == Qt::Key_Delete)
        return {state.hasSelection ? A::deleteSelection : A::swallow};
    // Caps Lock types "B" on the same key.
    if (on(keys::b, Qt::Key_B))
        return {A::toggleBackdrop};
    bool isNumber = false;
    // Text that is no whole number, or a number without a tool, falls through and is passed on.
    const int n = key.text.toInt(&isNumber, 10);
    if (isNumber)
        if (const std::optional<MarkTool> tool = markToolFromRaw(n))
            return {A::chooseTool, tool};
    return {A::passOn};
}

bool performMarkupKey(const MarkupKeyDecision& decision, MarkupEditor& editor, const std::function<void()>& copy,
                      const std::function<void()>& cancel)
{
    using A = MarkupKeyAction;
    switch (decision.action) {
    case A::passOn:
    case A::swallow: break;
    case A::closeFirstNumberChoice: editor.choices().setChoosingFirstNumber(false); break;
    case A::undo: editor.undo(); break;
    case A::redo: editor.redo(); break;
    case A::clearSelection: editor.select(std::nullopt); break;
    case A::hideBackdropPanel: editor.choices().setShowingBackdrop(false); break;
    case A::cancel:
        // Calling an empty std::function would throw, so a missing callback is skipped; the key
        // still counts as consumed.
        if (cancel)
            cancel();
        break;
    case A::copy:
        if (copy)
            copy();
        break;
    case A::deleteSelection:
        // The decision carries no id, so the selection is read when the deletion is carried out.
        if (const std::optional<QUuid> id = editor.choices().selection())
            editor.removeMark(*id);
        break;
    case A::toggleBackdrop: editor.backdrop().toggleBackdrop(); break;
    case A::chooseTool:
        if (decision.tool)
            editor.choices().setTool(*decision.tool);
        break;
    }
    // Follows from the action alone, not from whether it changed anything: an undo with nothing to
    // undo is consumed too.
    return decision.consumed();
}

} // namespace markup
