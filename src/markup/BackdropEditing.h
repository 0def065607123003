#pragma once

#include "markup/MarkupHistory.h"

#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>

namespace platform {
class Defaults;
}

namespace markup {

class CaptureFacts;
class MarkupChoices;
class PublishedHistory;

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

// The backdrop of one markup window: switching it, changing its settings as undo steps (a slider drag
// as one), and what its look and the copied picture depend on.
class BackdropEditing {
public:
    using GestureID = MarkupHistory::GestureID;

    BackdropEditing(PublishedHistory& history, MarkupChoices& choices, const CaptureFacts& facts,
                    platform::Defaults& defaults);

    // Switching it on for the first time ever opens the backdrop panel.
    void toggleBackdrop();
    // Without a gesture id while a slider is dragged, the change belongs to the drag.
    void editBackdrop(const BackdropWrite& write, const GestureID& gesture = std::nullopt);
    void useCustomLook(const GestureID& gesture = std::nullopt);

    // The brightness (0 dark ... 1 light) of the border of the picture area shown; none when unknown.
    std::optional<double> edgeBrightness() const;
    // The window's own corner radius in pixels, while the window capture is not cropped.
    std::optional<double> cornerRadius() const;
    // The pixel size of the picture Copy makes.
    QSizeF outputSize() const;

private:
    PublishedHistory& history_;
    MarkupChoices& choices_;
    const CaptureFacts& facts_;
    platform::Defaults& defaults_;
    struct EdgeRead {
        QRectF area;
        std::optional<double> value;
    };
    mutable std::optional<EdgeRead> edgeRead_;
};

} // namespace markup
