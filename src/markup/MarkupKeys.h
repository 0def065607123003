#pragma once

#include "markup/Mark.h"

#include <QString>

#include <functional>
#include <optional>

namespace markup {

class MarkupEditor;

// One key press in the markup window.
struct MarkupKey {
    int key = 0;                    // Qt::Key: what the layout types there
    std::optional<quint32> keyCode; // the model's key code of the key's position
    Qt::KeyboardModifiers modifiers;
    QString text; // what the key typed
    bool autoRepeat = false;
};

// What the key handling needs to know of the window.
struct MarkupKeyState {
    bool fieldOpen = false;
    bool choosingFirstNumber = false;
    bool hasSelection = false;
    bool showingBackdrop = false;
    bool asciiLayout = true;
};

enum class MarkupKeyAction {
    passOn, // not consumed: the window's normal dispatch gets the key
    swallow,
    closeFirstNumberChoice,
    undo,
    redo,
    clearSelection,
    hideBackdropPanel,
    cancel,
    copy,
    deleteSelection,
    toggleBackdrop,
    chooseTool,
};

struct MarkupKeyDecision {
    MarkupKeyAction action = MarkupKeyAction::passOn;
    std::optional<MarkTool> tool; // for chooseTool
    bool consumed() const { return action != MarkupKeyAction::passOn; }
    bool operator==(const MarkupKeyDecision&) const = default;
};

// The markup window's keys, checked in order; the first that applies decides.
MarkupKeyDecision decideMarkupKey(const MarkupKey& key, const MarkupKeyState& state);

// Carries a decision out on the editor; copy and cancel are the window's. Answers whether the key
// was consumed.
bool performMarkupKey(const MarkupKeyDecision& decision, MarkupEditor& editor, const std::function<void()>& copy,
                      const std::function<void()>& cancel);

} // namespace markup
