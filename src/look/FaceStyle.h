#pragma once

#include "look/DynamicColor.h"

#include <QProxyStyle>

class QAbstractButton;
class QPainterPath;

namespace look {

// A button drawn only from its label and its state, on a rounded face that alone takes clicks.
// Each kind of face says its corner radius, its size and how it paints.
class FaceStyle : public QProxyStyle {
    Q_OBJECT
public:
    struct FaceState {
        QString label;
        bool pressed = false;
        bool enabled = true;
    };

    // The label's font on every face.
    static QFont labelFont();
    // The rounded rectangle a face is drawn in and takes hits in.
    static QPainterPath faceShape(const QRectF& rect, qreal radius);

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;
    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

protected:
    // Gives `button` this face; the style belongs to the button from then on.
    void attach(QAbstractButton* button);
    // The label's width with `padding` on both sides, `height` tall.
    static QSize paddedSize(const QString& label, qreal padding, int height);

    virtual qreal cornerRadius() const = 0;
    virtual QSize faceSize(const QString& label) const = 0;
    virtual void paintFace(QPainter& painter, const QRectF& rect, const FaceState& state, ColorScheme scheme) const = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace look
