#pragma once

#include "look/DynamicColor.h"
#include "look/FaceStyle.h"

#include <QMargins>

class QAbstractButton;
class QPainterPath;

namespace look {

// The shared button faces: primary (accent fill) and secondary (surface fill with a hairline).
class QBButtonStyle final : public FaceStyle {
    Q_OBJECT
public:
    // How one button is drawn, from its label and state.
    struct Face {
        QString label;
        bool pressed = false;
        bool primary = false;
        bool enabled = true;

        static constexpr qreal cornerRadius = 7;
        static constexpr QMargins padding{12, 6, 12, 6};
        static QFont font();
        // The rounded rectangle that is drawn and that takes hits.
        static QPainterPath shape(const QRectF& rect);

        const DynamicColor& fill() const;
        const DynamicColor& textColor() const;
        // None: the inner border is clear.
        const DynamicColor* border() const;
        qreal opacity() const;

        QSize sizeHint() const;
        void paint(QPainter& painter, const QRectF& rect, ColorScheme scheme) const;
    };

    explicit QBButtonStyle(bool primary);

    bool primary() const { return primary_; }

    // Gives `button` this face; the style belongs to the button from then on.
    static QBButtonStyle* apply(QAbstractButton* button, bool primary);

protected:
    qreal cornerRadius() const override { return Face::cornerRadius; }
    QSize faceSize(const QString& label) const override;
    void paintFace(QPainter& painter, const QRectF& rect, const FaceState& state, ColorScheme scheme) const override;

private:
    bool primary_;
};

} // namespace look
