// The markup window's keys, as a table from key and window state to what they do.

#include "MarkupPlatform.h"

#include "fakes/FakeServices.h"
#include "markup/MarkupEditor.h"
#include "markup/MarkupKeys.h"

#include <gtest/gtest.h>

#include <QThreadPool>

using namespace markup;
using A = MarkupKeyAction;

namespace {

// Codes of the physical keys, which stay the same whatever letter the layout puts there. On an
// ASCII layout the letter shortcuts go by the letter, so Key_Z with code 16 still undoes; on
// another layout they go by these codes, so codeZ undoes although the key types a Cyrillic letter.
constexpr quint32 codeZ = 6, codeB = 11, codeN = 45, code5 = 23, code1 = 18;
constexpr quint32 codeReturn = 36, codeEscape = 53, codeDelete = 51, codeKeypad7 = 89;
constexpr Qt::KeyboardModifiers none = Qt::NoModifier;
constexpr Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
// Cyrillic letters on the B and Z keys of a Russian layout.
constexpr int cyrillicI = 0x0418, cyrillicYa = 0x042F;

// The defaults describe a first press without modifiers; repeat marks the further events of a held
// key. The text comes before the modifiers here, while MarkupKey takes them the other way round.
MarkupKey press(int key, quint32 code, QString text = {}, Qt::KeyboardModifiers modifiers = none, bool repeat = false)
{
    return {key, code, modifiers, std::move(text), repeat};
}

// Gives decideMarkupKey one key and one window state per row, with no editor involved. Each state
// differs from the default in a single flag at most, so the rows don't show which of two open
// layers Escape closes first; EscapePeelsOneLayerPerPress covers that.
TEST(MarkupKeys, TheTableDecidesInOrder)
{
    const MarkupKeyState plain;
    MarkupKeyState field;
    // An open field needs Return, Escape, digits and Delete for itself, so these pass through
    // although each has a meaning of its own elsewhere in the table.
    field.fieldOpen = true;
    MarkupKeyState choosing;
    choosing.choosingFirstNumber = true;
    MarkupKeyState selected;
    selected.hasSelection = true;
    MarkupKeyState panel;
    panel.showingBackdrop = true;
    MarkupKeyState russian;
    // Letter shortcuts now depend on the key's position: codeB toggles the backdrop though it
    // types a Cyrillic letter, and codeN does not though it types b. Digits choose tools as
    // before.
    russian.asciiLayout = false;

    const MarkupKey escape = press(Qt::Key_Escape, codeEscape, QStringLiteral("\x1b"));
    const MarkupKey ret = press(Qt::Key_Return, codeReturn, QStringLiteral("\r"));
    const MarkupKey five = press(Qt::Key_5, code5, QStringLiteral("5"));
    // The Delete rows use Qt::Key_Backspace with codeDelete. Forward Delete arrives as
    // Qt::Key_Delete with another code, and both must remove the selection.
    const MarkupKey backspace = press(Qt::Key_Backspace, codeDelete, QStringLiteral("\b"));

    // Text alone can't decide a row: B typed with Caps Lock toggles the backdrop, while the same B
    // with Shift is passed on. The keypad flag doesn't block a shortcut, as Ctrl+Z and keypad 7
    // show. A held Ctrl+Z goes on undoing, but a held Return or 5 is passed on, so one long press
    // copies or chooses a tool only once.
    struct Case {
        const char* name;
        MarkupKey key;
        MarkupKeyState state;
        // Rows that name just an action leave the tool at its default, and the loop compares that
        // too.
        MarkupKeyDecision expected;
    } cases[] = {
        {"the field takes Return", ret, field, {A::passOn}},
        {"the field takes Escape", escape, field, {A::passOn}},
        {"the field takes digits", five, field, {A::passOn}},
        {"the field takes Delete", backspace, field, {A::passOn}},
        {"Escape leaves the first-number choice", escape, choosing, {A::closeFirstNumberChoice}},
        {"no tool under the first-number choice", press(Qt::Key_1, code1, QStringLiteral("1")), choosing, {A::swallow}},
        {"Ctrl+Shift+Z redoes",
         press(Qt::Key_Z, codeZ, QStringLiteral("\x1a"), ctrl | Qt::ShiftModifier),
         plain,
         {A::redo}},
        {"Ctrl+Z undoes", press(Qt::Key_Z, codeZ, QStringLiteral("\x1a"), ctrl), plain, {A::undo}},
        {"held Ctrl+Z keeps undoing", press(Qt::Key_Z, codeZ, QStringLiteral("\x1a"), ctrl, true), plain, {A::undo}},
        {"Ctrl+Z from the keypad flag",
         press(Qt::Key_Z, codeZ, QStringLiteral("\x1a"), ctrl | Qt::KeypadModifier),
         plain,
         {A::undo}},
        {"Alt+Ctrl+Z is passed on",
         press(Qt::Key_Z, codeZ, QStringLiteral("\x1a"), ctrl | Qt::AltModifier),
         plain,
         {A::passOn}},
        {"Super+Z is passed on", press(Qt::Key_Z, codeZ, QStringLiteral("z"), Qt::MetaModifier), plain, {A::passOn}},
        {"a plain z is passed on", press(Qt::Key_Z, codeZ, QStringLiteral("z")), plain, {A::passOn}},
        {"Z by its letter where the layout moves it",
         press(Qt::Key_Z, 16, QStringLiteral("\x1a"), ctrl),
         plain,
         {A::undo}},
        {"Z by its position on a Russian layout",
         press(cyrillicYa, codeZ, QStringLiteral("\x11"), ctrl),
         russian,
         {A::undo}},
        {"Escape clears the selection first", escape, selected, {A::clearSelection}},
        {"held Shift+Escape too",
         press(Qt::Key_Escape, codeEscape, QStringLiteral("\x1b"), Qt::ShiftModifier, true),
         selected,
         {A::clearSelection}},
        {"then hides the backdrop panel", escape, panel, {A::hideBackdropPanel}},
        {"then cancels", escape, plain, {A::cancel}},
        {"Return copies", ret, plain, {A::copy}},
        {"keypad Enter copies", press(Qt::Key_Enter, 76, QStringLiteral("\r"), Qt::KeypadModifier), plain, {A::copy}},
        {"Ctrl+Return is passed on", press(Qt::Key_Return, codeReturn, QStringLiteral("\r"), ctrl), plain, {A::passOn}},
        {"a held Return is passed on",
         press(Qt::Key_Return, codeReturn, QStringLiteral("\r"), none, true),
         plain,
         {A::passOn}},
        {"Delete removes the selection", backspace, selected, {A::deleteSelection}},
        {"forward Delete too", press(Qt::Key_Delete, 117, QStringLiteral("\x7f")), selected, {A::deleteSelection}},
        {"Delete without a selection is swallowed", backspace, plain, {A::swallow}},
        {"b toggles the backdrop", press(Qt::Key_B, codeB, QStringLiteral("b")), plain, {A::toggleBackdrop}},
        {"B with Caps Lock too", press(Qt::Key_B, codeB, QStringLiteral("B")), plain, {A::toggleBackdrop}},
        {"b where the layout puts it", press(Qt::Key_B, codeN, QStringLiteral("b")), plain, {A::toggleBackdrop}},
        {"the B key on a Russian layout",
         press(cyrillicI, codeB, QStringLiteral("\u0438")),
         russian,
         {A::toggleBackdrop}},
        {"not the N key typing b on a Russian layout",
         press(Qt::Key_B, codeN, QStringLiteral("b")),
         russian,
         {A::passOn}},
        {"Shift+B is passed on", press(Qt::Key_B, codeB, QStringLiteral("B"), Qt::ShiftModifier), plain, {A::passOn}},
        {"5 chooses text", five, plain, {A::chooseTool, MarkTool::text}},
        {"digits on a Russian layout", five, russian, {A::chooseTool, MarkTool::text}},
        {"a held 5 is passed on", press(Qt::Key_5, code5, QStringLiteral("5"), none, true), plain, {A::passOn}},
        {"keypad 7 chooses crop",
         press(Qt::Key_7, codeKeypad7, QStringLiteral("7"), Qt::KeypadModifier),
         plain,
         {A::chooseTool, MarkTool::crop}},
        {"1 chooses number", press(Qt::Key_1, code1, QStringLiteral("1")), selected, {A::chooseTool, MarkTool::number}},
        {"0 is no tool", press(Qt::Key_0, 29, QStringLiteral("0")), plain, {A::passOn}},
        {"8 is no tool", press(Qt::Key_8, 28, QStringLiteral("8")), plain, {A::passOn}},
        {"Shift+5 is passed on",
         press(Qt::Key_Percent, code5, QStringLiteral("%"), Qt::ShiftModifier),
         plain,
         {A::passOn}},
        {"a letter is passed on", press(Qt::Key_Q, 12, QStringLiteral("q")), plain, {A::passOn}},
        {"a key without text", press(Qt::Key_F5, 96), plain, {A::passOn}},
    };
    for (const Case& c : cases) {
        const MarkupKeyDecision d = decideMarkupKey(c.key, c.state);
        EXPECT_EQ(d.action, c.expected.action) << c.name;
        EXPECT_EQ(d.tool, c.expected.tool) << c.name;
    }
}

using markup::fixtures::Platform;

TEST(MarkupKeys, EscapePeelsOneLayerPerPress)
{
    Platform s;
    capture::CapturedFrame frame;
    frame.image = QImage(400, 300, QImage::Format_RGB32);
    MarkupEditor editor(s.services(), frame, std::nullopt);
    const Mark mark(BoxShape{QRectF(10, 10, 50, 50)});
    editor.addMark(mark);
    editor.select(mark.id());
    // Now a selection and the backdrop panel are open at once, so the order in which Escape closes
    // them shows.
    editor.choices().setShowingBackdrop(true);
    int cancels = 0, copies = 0;
    const auto escape = [&] {
        // Read afresh from the editor on each press, since the previous press has changed it; a
        // state built once would go on reporting a selection and never reach the panel. The values
        // are positional: field open, choosing the first number, selection, backdrop panel, ASCII
        // layout.
        const MarkupKeyState state{false, editor.choices().choosingFirstNumber(),
                                   editor.choices().selection().has_value(), editor.choices().showingBackdrop(), true};
        // The copy callback comes before the cancel callback; swapping them would still compile,
        // and the counters below would show it.
        return performMarkupKey(
            decideMarkupKey(press(Qt::Key_Escape, codeEscape, QStringLiteral("\x1b")), state), editor,
            [&] { ++copies; }, [&] { ++cancels; });
    };

    EXPECT_TRUE(escape());
    EXPECT_FALSE(editor.choices().selection());
    EXPECT_TRUE(editor.choices().showingBackdrop());
    EXPECT_TRUE(escape());
    EXPECT_FALSE(editor.choices().showingBackdrop());
    EXPECT_EQ(cancels, 0);
    // With no selection and no panel left, the third press is the first to reach cancel.
    EXPECT_TRUE(escape());
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(copies, 0);
    // Escape dropped the selection but must leave the mark itself in the document.
    EXPECT_EQ(editor.document().marks.size(), 1);

    // Delete removes the selected mark and nothing else.
    editor.select(mark.id());
    const MarkupKeyState selected{false, false, true, false, true};
    // Both callbacks are left empty, since deleting should call neither copy nor cancel.
    EXPECT_TRUE(performMarkupKey(decideMarkupKey(press(Qt::Key_Backspace, codeDelete, QStringLiteral("\b")), selected),
                                 editor, {}, {}));
    EXPECT_TRUE(editor.document().marks.isEmpty());
    // The selection has to go together with its mark, or it would hold the id of a mark that no
    // longer exists.
    EXPECT_FALSE(editor.choices().selection());
}

} // namespace
