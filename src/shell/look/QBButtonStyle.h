#pragma once

#include "shell/look/DynamicColor.h"

#include <QMargins>
#include <QProxyStyle>

class QAbstractButton;
class QPainterPath;

namespace shell::look {

// The shared button faces: primary (accent fill) and secondary (surface fill with a hairline).
class QBButtonStyle final : public QProxyStyle {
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

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;
    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool primary_;
};

} // namespace shell::look
