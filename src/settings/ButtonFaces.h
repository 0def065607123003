#pragma once

#include "shell/look/DynamicColor.h"

#include <QProxyStyle>

class QAbstractButton;

namespace settings {

// A button drawn only from its label and its pressed state, on a rounded face that alone takes clicks.
class FaceStyle : public QProxyStyle {
    Q_OBJECT
public:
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

    virtual qreal cornerRadius() const = 0;
    virtual int height() const = 0;
    virtual qreal horizontalPadding() const = 0;
    virtual void paintFace(QPainter& painter, const QRectF& rect, const QString& label, bool pressed,
                           shell::look::ColorScheme scheme) const = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The small plate-shaped buttons of the panes ("Choose…", "Restart…").
class PlateButtonStyle final : public FaceStyle {
    Q_OBJECT
public:
    static PlateButtonStyle* apply(QAbstractButton* button);

    static constexpr qreal pressedOpacity = 0.75;

protected:
    qreal cornerRadius() const override { return 8; }
    int height() const override { return 28; }
    qreal horizontalPadding() const override { return 12; }
    void paintFace(QPainter& painter, const QRectF& rect, const QString& label, bool pressed,
                   shell::look::ColorScheme scheme) const override;
};

// One choice of a segmented control: raised when it is the current choice, no pressed face.
class SegmentStyle final : public FaceStyle {
    Q_OBJECT
public:
    static SegmentStyle* apply(QAbstractButton* button, bool selected, qreal padding);

    bool selected() const { return selected_; }
    void setSelected(bool selected);

protected:
    qreal cornerRadius() const override { return 7; }
    int height() const override { return 26; }
    qreal horizontalPadding() const override { return padding_; }
    void paintFace(QPainter& painter, const QRectF& rect, const QString& label, bool pressed,
                   shell::look::ColorScheme scheme) const override;

private:
    SegmentStyle(bool selected, qreal padding) : selected_(selected), padding_(padding) {}

    bool selected_;
    qreal padding_;
    QAbstractButton* button_ = nullptr;
};

} // namespace settings
