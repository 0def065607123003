#pragma once

#include "capture/CapturedFrame.h"
#include "capture/NumberTrail.h"
#include "markup/MarkupHistory.h"
#include "platform/Services.h"
#include "platform/Task.h"

#include <QList>
#include <QObject>
#include <QRectF>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Timer;
}

namespace markup {

// A change of one backdrop setting.
using BackdropWrite = std::function<void(Backdrop&)>;
namespace backdropWrites {
BackdropWrite margin(double value);
BackdropWrite corners(double value);
BackdropWrite shadow(bool value);
BackdropWrite shape(BackdropShape value);
BackdropWrite look(BackdropLook value);
// Also chooses the custom look.
BackdropWrite customColor(quint32 rgb);
} // namespace backdropWrites

// The state of one markup window: the captured picture, the undo history of its document and the
// choices the views share. Views read the state and change the document only through the operations,
// so that each change is one undo step and the stored backdrop settings follow the document shown.
// Each signal is emitted after its change, and `changed` after every change of any of them.
class MarkupEditor : public QObject {
    Q_OBJECT
public:
    using GestureID = MarkupHistory::GestureID;

    MarkupEditor(const platform::Services& services, capture::CapturedFrame frame,
                 std::optional<capture::NumberTrail> trail, QObject* parent = nullptr);
    ~MarkupEditor() override;

    const platform::Services& services() const { return services_; }
    const capture::CapturedFrame& frame() const { return frame_; }
    const std::optional<capture::NumberTrail>& trail() const { return trail_; }
    const MarkupHistory& history() const { return history_; }
    const MarkupDocument& document() const { return history_.current; }
    MarkTool tool() const { return tool_; }
    bool choosingFirstNumber() const { return choosingFirstNumber_; }
    MarkColor color() const { return color_; }
    bool cover() const { return cover_; }
    const std::optional<QUuid>& selection() const { return selection_; }
    const QList<QRectF>& textLines() const { return textLines_; }
    bool showingBackdrop() const { return showingBackdrop_; }
    std::optional<double> windowCorner() const { return windowCorner_; }
    const std::optional<QUuid>& sliding() const { return sliding_; }

    // The views set these directly.
    void setChoosingFirstNumber(bool choosing);
    void setShowingBackdrop(bool showing);
    // A backdrop slider drag begins (a fresh id) and ends (none).
    void setSliding(std::optional<QUuid> id) { sliding_ = id; }

    // Document operations: each is at most one undo step.
    void setTool(MarkTool tool);
    void select(std::optional<QUuid> id);
    void setColor(MarkColor color);
    void setCover(bool cover);
    void updateMark(const Mark& mark);
    // Beeps, and changes nothing, when the document refuses the mark.
    void addMark(const Mark& mark);
    void removeMark(const QUuid& id);
    void setCrop(const std::optional<QRectF>& rect);
    void setFirstNumber(int value);
    void continueNumbering();
    // One press or repeat of the first-number stepper; a held press stays one undo step.
    void stepFirstNumber(int step, const NumberStepPress& press);
    void undo();
    void redo();
    void toggleBackdrop();
    // Without a gesture id while a slider is dragged, the change belongs to the drag.
    void editBackdrop(const BackdropWrite& write, const GestureID& gesture = std::nullopt);
    void useCustomLook(const GestureID& gesture = std::nullopt);

    std::optional<MarkupDocument::Offer> continuationOffer(const QDateTime& now) const;
    // The brightness (0 dark ... 1 light) of the border of the picture area shown; none when unknown.
    std::optional<double> edgeBrightness() const;
    // The window's own corner radius in pixels, while the window capture is not cropped.
    std::optional<double> cornerRadius() const;
    // The pixel size of the picture Copy makes.
    QSizeF outputSize() const;

Q_SIGNALS:
    void trailChanged();
    void historyChanged();
    void toolChanged();
    void choosingFirstNumberChanged();
    void colorChanged();
    void coverChanged();
    void selectionChanged();
    void textLinesChanged();
    void showingBackdropChanged();
    void changed();

private:
    void assignHistory(MarkupHistory next);
    void assignTool(MarkTool tool);
    void assignSelection(std::optional<QUuid> id);
    template <class Edit>
    void record(Edit&& edit)
    {
        MarkupHistory next = history_;
        edit(next);
        assignHistory(std::move(next));
    }
    void editSelected(const std::function<void(Mark&)>& edit);
    QRectF shownArea() const;
    void notify(void (MarkupEditor::*signal)());

    platform::Services services_;
    const capture::CapturedFrame frame_;
    std::optional<capture::NumberTrail> trail_;
    std::unique_ptr<platform::Timer> expiry_;
    platform::TaskHandle recognition_;
    MarkupHistory history_;
    MarkTool tool_ = MarkTool::number;
    bool choosingFirstNumber_ = false;
    MarkColor color_ = MarkColor::orange;
    bool cover_ = false;
    std::optional<QUuid> selection_;
    QList<QRectF> textLines_;
    bool showingBackdrop_ = false;
    std::optional<double> windowCorner_;
    struct EdgeRead {
        QRectF area;
        std::optional<double> value;
    };
    mutable std::optional<EdgeRead> edgeRead_;
    std::optional<QUuid> sliding_;
};

} // namespace markup
