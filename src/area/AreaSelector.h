#pragma once

#include "capture/CapturedFrame.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;

namespace capture {
class CaptureEngine;
}
namespace platform {
class Defaults;
class KeyboardGrab;
class KeyboardLayout;
class SpareMemory;
} // namespace platform

namespace area {

class AreaCanvas;
struct AreaDrag;

// One screen as the selector covers it, in global points.
struct AreaScreen {
    std::optional<quint32> displayID; // none: not matched to a display
    QRect frame;
    QRect available; // the frame less the panels and docks
};

// A key as the selector reads it: the model's key code and the modifiers.
struct AreaKey {
    bool down = true;
    quint32 code = 0;
    Qt::KeyboardModifiers modifiers;
    bool autoRepeat = false;
};

// The borderless, opaque panel over one screen that holds that screen's canvas. It never activates
// the program; its keys come through the keyboard grab.
class AreaPanel final : public QWidget {
    Q_OBJECT
public:
    explicit AreaPanel(const QRect& frame);

    std::function<void(QKeyEvent*)> onKey;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
};

// One dragged-area selection over the frozen displays. It reports exactly once through `finish`.
class AreaSelector final : public QObject {
    Q_OBJECT
public:
    struct Outcome {
        std::optional<capture::CapturedFrame> captured; // none: cancelled
        bool markUp = false;                            // Ctrl was held at mouse-up
    };
    using Finish = std::function<void(Outcome)>;

    struct Services {
        platform::Defaults& defaults;
        platform::KeyboardLayout& layout;
        platform::KeyboardGrab& grab;
        const capture::CaptureEngine& engine;
        std::function<QPoint()> pointerLocation; // global points
        platform::SpareMemory& spareMemory;      // hidden panels and crop blocks go when it says
    };

    AreaSelector(std::vector<capture::FrozenDisplay> frozen, std::vector<AreaScreen> screens, Services services,
                 Finish finish, QObject* parent = nullptr);
    ~AreaSelector() override;

    void begin();
    void conclude(Outcome outcome);

    void handleKey(const AreaKey& key);

    const std::vector<AreaPanel*>& panels() const { return panels_; }
    const std::vector<AreaCanvas*>& canvases() const { return canvases_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<AreaKey> keyOf(const QKeyEvent* event) const;
    bool isZ(const AreaKey& key) const;
    void panelResigned();
    void setActiveCanvas(AreaCanvas* canvas);
    void complete(const AreaDrag& drag, bool markUp, AreaCanvas* canvas);

    Services services_;
    Finish finish_;
    std::vector<capture::FrozenDisplay> frozen_;
    std::vector<AreaPanel*> panels_;
    std::vector<AreaCanvas*> canvases_;
    QPointer<AreaCanvas> active_;
    bool watchingKeyUps_ = false;
    bool done_ = false;
};

// Exactly the pixels of `rect` (grown to whole pixels, cut to the image) as an opaque sRGB image;
// none when nothing is left.
std::optional<QImage> cropFrozenImage(const QImage& image, const QRectF& rect);

} // namespace area
