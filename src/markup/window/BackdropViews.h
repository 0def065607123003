#pragma once

#include "markup/Backdrop.h"

#include <QAbstractButton>
#include <QImage>
#include <QMap>
#include <QScrollArea>
#include <QWidget>

#include <optional>

class QSlider;

namespace platform {
class Clock;
}
namespace look {
class LineLabel;
class QuietSwitch;
} // namespace look

namespace markup {

using look::LineLabel;

class BarButton;
class MarkupEditor;

// The picture with its marks that the look tiles show; set by the window while the side panel shows.
class BackdropThumbnail final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const QImage& image() const { return image_; }
    void setImage(QImage image)
    {
        image_ = std::move(image);
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    QImage image_;
};

// The texts of the side panel.
BackdropLook effectiveLook(BackdropLook look, std::optional<double> edge);
QString autoNote(std::optional<double> edge);
QString marginText(double margin);
QString cornersText(double corners, std::optional<double> windowCorner);
QString shapeHint(BackdropShape shape, QSizeF shown);
QString shapeTitle(BackdropShape shape);
// The Auto star is white on a dark second swatch colour.
bool autoStarIsWhite(std::optional<double> edge);

// The footer's control: switches the backdrop on and off (with a chip of its colours), and opens
// and closes its settings.
class BackdropButton final : public QWidget {
    Q_OBJECT
public:
    explicit BackdropButton(MarkupEditor& editor, QWidget* parent = nullptr);

    QAbstractButton* switchButton() const { return switch_; }
    QAbstractButton* settingsButton() const { return settings_; }
    // The chip's colours; none while the backdrop is off.
    std::optional<ColorStops> chip() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    MarkupEditor& editor_;
    QAbstractButton* switch_;
    QAbstractButton* settings_;
};

// One look of the grid: its tile and title.
class LookCell final : public QAbstractButton {
    Q_OBJECT
public:
    LookCell(BackdropLook look, MarkupEditor& editor, const BackdropThumbnail& thumbnail, QWidget* parent = nullptr);
    BackdropLook look() const { return look_; }
    bool isCurrent() const;
    QSize sizeHint() const override { return {60, 66}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BackdropLook look_;
    MarkupEditor& editor_;
    const BackdropThumbnail& thumbnail_;
};

// The backdrop's settings beside the picture: look, margin, corners, shadow and shape. Each change
// goes through the editor, so it is one undo step (one per slider drag) and kept for next time.
class BackdropPanel final : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int width = 288;

    BackdropPanel(MarkupEditor& editor, const BackdropThumbnail& thumbnail, platform::Clock& clock,
                  QWidget* parent = nullptr);

    LookCell* cell(BackdropLook look) const { return cells_.value(look); }
    QSlider* marginSlider() const { return margin_; }
    QSlider* cornersSlider() const { return corners_; }
    look::QuietSwitch* shadowSwitch() const { return shadow_; }
    BarButton* shapeButton(BackdropShape shape) const { return shapes_.value(shape); }
    QAbstractButton* closeButton() const { return close_; }
    LineLabel* marginValue() const { return marginValue_; }
    LineLabel* cornersValue() const { return cornersValue_; }
    QWidget* autoNoteText() const { return autoNote_; }
    QWidget* cornerNote() const { return cornerNote_; }
    QWidget* shapeHintText() const { return shapeHint_; }
    QString shownShapeHint() const;

    // Switches to the custom look and opens the colour picker: the switch and every colour picked
    // until another edit are one undo step.
    void chooseCustomLook();

    static constexpr int marginSteps = 3000; // of 0 ... 0.3
    static constexpr int cornerSteps = 3200; // of 0 ... 32

private:
    QLayout* buildHeader();
    QLayout* buildLooks();
    QLayout* buildMargin();
    QLayout* buildCorners();
    QLayout* buildShadow(platform::Clock& clock);
    QLayout* buildShape();
    QSlider* newSlider(int steps);
    void refresh();

    MarkupEditor& editor_;
    const BackdropThumbnail& thumbnail_;
    QMap<BackdropLook, LookCell*> cells_;
    QSlider* margin_;
    QSlider* corners_;
    look::QuietSwitch* shadow_;
    QMap<BackdropShape, BarButton*> shapes_;
    QAbstractButton* close_;
    LineLabel* marginValue_;
    LineLabel* cornersValue_;
    QWidget* autoNote_;
    QWidget* cornerNote_;
    QWidget* shapeHint_;
};

} // namespace markup
