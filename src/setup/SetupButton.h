#pragma once

#include <QAbstractButton>

namespace setup {

// The look of every button of the guide.
struct SetupButtonStyle {
    bool primary = false; // filled with the accent
    bool compact = false; // the smaller button of a row of buttons

    static constexpr qreal height = 46;
    static constexpr qreal radius = 12;
    static constexpr qreal pressedOpacity = 0.8;
    static constexpr qreal disabledOpacity = 0.45;

    QFont font() const;
    qreal horizontalPadding() const;
};

// A button of the guide: its label on one line at its natural width, in a rounded face 46 points
// tall. A main button (primary, not compact) answers Return.
class SetupButton final : public QAbstractButton {
    Q_OBJECT
public:
    SetupButton(const QString& title, SetupButtonStyle style, QWidget* parent = nullptr);

    const SetupButtonStyle& buttonStyle() const { return style_; }
    // Points taken off the padding on each side, for a row that would not fit its labels otherwise.
    void setPaddingCut(qreal cut);
    // What the face is drawn at: pressed, released and disabled.
    qreal faceOpacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SetupButtonStyle style_;
    qreal paddingCut_ = 0;
};

} // namespace setup
