#pragma once

#include "prefs/HotKeys.h"
#include "settings/KeyLook.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace settings {

// One action's shortcut as keycaps ("Not set" without one) and, while its row records, the recorder:
// the modifiers held so far, then the next key press, handed to the model when it has Ctrl, Alt or
// Super. While it records it takes every key, so no shortcut of the program's own windows fires.
class ShortcutKeys final : public QWidget {
    Q_OBJECT
public:
    // `width`: the least width of the recorder and the exact width of "Not set"; none for natural widths.
    ShortcutKeys(prefs::HotKeys& model, prefs::HotKeys::Action action, const KeyLook& look, bool accent,
                 std::optional<double> width = std::nullopt, QWidget* parent = nullptr);

    // Where the recorder's problem text goes; the container shows it. Empty: no problem.
    std::function<void(const QString&)> onProblem = [](const QString&) {};
    // The modifiers held right now, read from the keyboard's state: a modifier's own key event
    // carries the state from before it.
    std::function<Qt::KeyboardModifiers()> heldModifiers;

    static inline const QString strayProblem = QStringLiteral("Add Ctrl, Alt or Super first.");
    static inline const QString recorderLabel = QStringLiteral(
        "Recording a shortcut. Hold Ctrl, Alt or Super and press a key. Escape cancels.");

    // Who records through these keycaps when it is not the action's settings row (the setup guide):
    // whether it records now, and how its recording ends. The model still binds the combination.
    struct Editor {
        std::function<bool()> isRecording;
        std::function<void()> endRecording;
    };
    void setEditor(Editor editor);

    bool isRecording() const;
    // A key press while recording, as a model key code with the modifiers of its event.
    void handleKey(quint32 code, Qt::KeyboardModifiers modifiers);
    // The held modifiers changed (and once when recording starts).
    void handleModifiers(Qt::KeyboardModifiers modifiers);

    const std::vector<look::KeyFace>& held() const { return held_; }
    const std::optional<look::KeyFace>& stray() const { return stray_; }

    // What is drawn, left to right, in points from the row's top-left corner.
    struct Item {
        enum class Kind { cap, plus, placeholder };
        Kind kind;
        KeyView cap;                          // cap
        QString text;                         // placeholder
        const DynamicColor* colour = nullptr; // placeholder
        QRectF rect;
    };
    struct Layout {
        KeyLook::Metrics metrics;
        std::vector<Item> items;
        QSizeF size;
    };
    Layout layout() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void refresh();
    void setProblem(const QString& text) { onProblem(text); }
    void endRecording();

    prefs::HotKeys& model_;
    prefs::HotKeys::Action action_;
    const KeyLook& look_;
    bool accent_;
    std::optional<double> width_;
    std::optional<Editor> editor_;
    bool wasRecording_ = false;
    std::vector<look::KeyFace> held_;
    std::optional<look::KeyFace> stray_;
};

} // namespace settings
