#pragma once

#include "picker/PickerMotion.h"
#include "picker/Transition.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>

class QScreen;

namespace picker {

// What the peek shows at one moment, in the overlay's coordinates (top-left origin).
struct PeekScene {
    // The screen as it was when the peek opened, under the dimming: as it was where nothing behind
    // the overlay can show through (no compositing manager), else blurred and faded in with the rest.
    QImage still;
    bool stillBlurred = false;
    QImage picture;
    QRectF pictureRect;
    QColor marks;
    QString caption;
    QRectF plate; // empty: no plate
    qreal opacity = 0;
    bool moving = false; // drawn with the faster scaling while it moves
};

// The overlay's one view: draws the scene and takes the click, the first one included (the overlay
// never takes the focus, so there is no activating click).
class PeekStage final : public QWidget {
    Q_OBJECT
public:
    explicit PeekStage(QWidget* parent = nullptr);

    std::function<void()> onClick = [] {};
    PeekScene scene;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

// The peek: a focus-less overlay over the whole screen of the picker panel, above it, that grows the
// preview out of its row, frames it with corner marks and captions it, and shrinks it back when it
// closes. One window and one stage serve every opening.
class PeekOverlay final : public QObject {
    Q_OBJECT
public:
    static constexpr Motion::Duration openDuration = std::chrono::milliseconds(300);
    static constexpr Motion::Duration moveDuration = std::chrono::milliseconds(200);
    static constexpr Motion::Duration closeDuration = std::chrono::milliseconds(240);
    static constexpr Motion::Duration fadeInDuration = std::chrono::milliseconds(160);
    static constexpr Motion::Duration removalDelay = std::chrono::milliseconds(260);

    explicit PeekOverlay(platform::Clock& clock, QObject* parent = nullptr);
    ~PeekOverlay() override;

    // Takes a still of the whole screen off the main thread and answers it later on the main
    // thread (null when it failed). Unset: the peek opens with no still behind it.
    std::function<void(QScreen* screen, std::function<void(QImage)> done)> takeStill;

    // Opens on `screen` with the picture growing out of `row` (global points), or moves an open peek
    // to a new picture. Nothing for the picture already shown, a picture without pixels, a scale
    // that is not positive, or no screen.
    void show(QScreen* screen, const QImage& image, qreal scale, const QString& caption, const QRectF& row);
    // Closes: shrinks back into the row and fades, then leaves the screen; at once when not animated
    // or when motion is reduced.
    void hide(bool animated);

    bool isOpen() const { return open_; }
    // Open, and waiting for the still of the screen before it appears.
    bool awaitingStill() const { return awaitingStill_; }
    QWidget* window() const { return window_.get(); }
    PeekStage* stage() const { return stage_; }
    // Counts every opening and closing; a removal that was due acts only while it is unchanged.
    int generation() const { return generation_; }

    // Where the picture stands now, where it grew from, and where it stands fully open.
    QRectF pictureRect() const;
    QRectF home() const { return home_; }
    QRectF fitted() const;
    qreal opacity() const;

private:
    void place(QScreen* screen);
    void stillArrived(int generation, QImage still, bool blurred);
    void appear();
    void layOutCaption(const QString& text);
    void animate(const QRectF& target, Motion::Duration duration);
    void removeFromScreen();
    void frame();

    platform::Clock& clock_;
    std::unique_ptr<QWidget> window_;
    PeekStage* stage_ = nullptr;
    QImage shown_;
    QRectF home_;
    QRectF visible_;
    QSizeF natural_;
    int generation_ = 0;
    bool open_ = false;
    bool awaitingStill_ = false;

    Transition<QRectF> rect_;
    Transition<qreal> alpha_;
    QRectF painted_; // what the last frame drew of the picture, marks and plate
    std::unique_ptr<platform::Timer> removal_;
};

} // namespace picker
