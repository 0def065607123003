#pragma once

#include "look/FaceStyle.h"

class QAbstractButton;

namespace settings {

// The small plate-shaped buttons of the panes ("Choose…", "Restart…").
class PlateButtonStyle final : public look::FaceStyle {
    Q_OBJECT
public:
    static PlateButtonStyle* apply(QAbstractButton* button);

    static constexpr qreal pressedOpacity = 0.75;

protected:
    qreal cornerRadius() const override { return 8; }
    QSize faceSize(const QString& label) const override { return paddedSize(label, 12, 28); }
    void paintFace(QPainter& painter, const QRectF& rect, const FaceState& state,
                   look::ColorScheme scheme) const override;
};

// One choice of a segmented control: raised when it is the current choice, no pressed face.
class SegmentStyle final : public look::FaceStyle {
    Q_OBJECT
public:
    static SegmentStyle* apply(QAbstractButton* button, bool selected, qreal padding);

    bool selected() const { return selected_; }
    void setSelected(bool selected);

protected:
    qreal cornerRadius() const override { return 7; }
    QSize faceSize(const QString& label) const override { return paddedSize(label, padding_, 26); }
    void paintFace(QPainter& painter, const QRectF& rect, const FaceState& state,
                   look::ColorScheme scheme) const override;

private:
    SegmentStyle(bool selected, qreal padding) : selected_(selected), padding_(padding) {}

    bool selected_;
    qreal padding_;
    QAbstractButton* button_ = nullptr;
};

} // namespace settings
