#pragma once

#include <QPixmap>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

namespace platform {
class Clock;
class Timer;
} // namespace platform

namespace setup {

// The Forest Cam's view behind the whole guide: the "Captured" picture and, fading in over it once
// the foot is tucked, the "Tucked" one, on the scene's fill. A missing picture is left out.
class ForestCamScene final : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize fixedSize{960, 600};
    // The pictures overlap the frame by 19 points on the left, top and right.
    static constexpr QRectF pictureFrame{-19, -19, 998, 619};
    static constexpr std::chrono::milliseconds fadeLength{600};
    static inline const QString untuckedLabel = QStringLiteral(
        "Forest Cam. A snowy forest. An orange foot sticks out from behind a pine.");
    static inline const QString tuckedLabel = QStringLiteral("Forest Cam. A snowy forest with a pine.");

    ForestCamScene(std::optional<QPixmap> captured, std::optional<QPixmap> tucked, platform::Clock& clock,
                   QWidget* parent = nullptr);
    // The scene's two pictures for a screen of this density.
    ForestCamScene(platform::Clock& clock, qreal devicePixelRatio, QWidget* parent = nullptr);
    ~ForestCamScene() override;

    bool tucked() const { return tucked_; }
    // Fades the "Tucked" picture in or out; at once when not animated.
    void setTucked(bool tucked, bool animated);
    // How far the "Tucked" picture shows, 0 to 1.
    qreal tuckedOpacity() const { return opacity_; }
    bool hasCaptured() const { return captured_.has_value(); }
    bool hasTucked() const { return tuckedPicture_.has_value(); }

    QSize sizeHint() const override { return fixedSize; }

Q_SIGNALS:
    // Each step of the fade, which the finale's story line follows.
    void tuckedOpacityChanged(qreal opacity);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void step();

    std::optional<QPixmap> captured_;
    std::optional<QPixmap> tuckedPicture_;
    platform::Clock& clock_;
    bool tucked_ = false;
    qreal opacity_ = 0;
    qreal from_ = 0;
    std::chrono::nanoseconds started_{0};
    std::unique_ptr<platform::Timer> frame_;
};

// Four L-shaped corner marks around the spot where the foot sticks out, 108 x 79 points.
class CaptureMarks final : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize fixedSize{108, 79};
    static constexpr qreal arm = 16;
    explicit CaptureMarks(QWidget* parent = nullptr);
    QSize sizeHint() const override { return fixedSize; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// "Forest Cam · live" with a green dot, in a dark capsule.
class LiveBadge final : public QWidget {
    Q_OBJECT
public:
    static inline const QString text = QStringLiteral("Forest Cam \u00B7 live");
    explicit LiveBadge(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The paw print in the scene's accent colour, fitted into the widget keeping its proportions: the
// program's "Footprint" picture, or the paw symbol without it.
class FootprintArt final : public QWidget {
    Q_OBJECT
public:
    explicit FootprintArt(qreal side, QWidget* parent = nullptr);
    const QString& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString picture_;
};

// The dark glass behind the guide's column, dark whatever the desktop's appearance.
QWidget* makeSceneGlass(qreal radius, QWidget* parent = nullptr);

} // namespace setup
