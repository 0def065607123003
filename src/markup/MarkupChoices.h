#pragma once

#include "markup/Mark.h"

#include <QObject>
#include <QUuid>

#include <optional>

namespace markup {

// What the user has chosen in one markup window, apart from the document: the tool, the colour and
// blur mode of new marks, the selected mark, and which menu or panel is open. Each signal is emitted
// after its change, and `changed` after every change of any of them.
class MarkupChoices : public QObject {
    Q_OBJECT
public:
    explicit MarkupChoices(QObject* parent = nullptr);

    MarkTool tool() const { return tool_; }
    bool choosingFirstNumber() const { return choosingFirstNumber_; }
    MarkColor color() const { return color_; }
    bool cover() const { return cover_; }
    const std::optional<QUuid>& selection() const { return selection_; }
    bool showingBackdrop() const { return showingBackdrop_; }
    const std::optional<QUuid>& sliding() const { return sliding_; }

    // Another tool clears the selection; any tool but number closes the first-number choice.
    void setTool(MarkTool tool);
    // The views set these directly.
    void setChoosingFirstNumber(bool choosing);
    void setShowingBackdrop(bool showing);
    // A backdrop slider drag begins (a fresh id) and ends (none).
    void setSliding(std::optional<QUuid> id) { sliding_ = id; }

    // The editor's select, setColor and setCover come through these; they also reach the document.
    void assignSelection(std::optional<QUuid> id);
    void assignColor(MarkColor color);
    void assignCover(bool cover);
    // Takes over the tool of a selected mark, and its colour, or its blur mode when it carries none.
    void adopt(const Mark& mark);

Q_SIGNALS:
    void toolChanged();
    void choosingFirstNumberChanged();
    void colorChanged();
    void coverChanged();
    void selectionChanged();
    void showingBackdropChanged();
    void changed();

private:
    void assignTool(MarkTool tool);
    // Emits the signal, and then changed, when the value differs.
    template <class T>
    void change(T& field, T value, void (MarkupChoices::*signal)());

    MarkTool tool_ = MarkTool::number;
    bool choosingFirstNumber_ = false;
    MarkColor color_ = MarkColor::orange;
    bool cover_ = false;
    std::optional<QUuid> selection_;
    bool showingBackdrop_ = false;
    std::optional<QUuid> sliding_;
};

} // namespace markup
