#pragma once

#include "look/DynamicColor.h"

#include <QAbstractButton>
#include <QFont>
#include <QList>

#include <functional>

namespace markup {

// One part of a painted button label: a text, or a symbol drawn as a template into `width` points.
struct FacePiece {
    QString text;
    QString symbol;
    QFont font;
    // Null: the button's own foreground colour.
    const look::DynamicColor* color = nullptr;
    qreal width = 0;  // symbols only
    qreal height = 0; // symbols only
    qreal gapBefore = 0;
    bool keyCap = false; // the text on a small key cap
};

// A button that paints a row of pieces; the face decides fill, border, padding and colours.
class FacedButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit FacedButton(QWidget* parent = nullptr);

    void setPieces(QList<FacePiece> pieces);
    const QList<FacePiece>& pieces() const { return pieces_; }
    // The plain text of the label, as assistive technologies and tests read it.
    QString labelText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    struct Look {
        const look::DynamicColor* fill = nullptr;
        const look::DynamicColor* border = nullptr;
        const look::DynamicColor* foreground = nullptr;
        qreal radius = 9;
        qreal left = 9;
        qreal right = 9;
        int height = 34;
        qreal pressedOpacity = 0.7;
        bool capOnAccent = false;
    };
    virtual Look look() const = 0;
    void paintEvent(QPaintEvent* event) override;

private:
    QList<FacePiece> pieces_;
};

// The toolbar's button: filled while selected, secondary text while quiet and not selected.
class BarButton final : public FacedButton {
    Q_OBJECT
public:
    explicit BarButton(QWidget* parent = nullptr) : FacedButton(parent) {}

    void setSelected(bool selected);
    bool selected() const { return selected_; }
    void setQuiet(bool quiet);
    bool quiet() const { return quiet_; }
    // The label font every text piece of a bar button uses.
    static QFont labelFont();

protected:
    Look look() const override;

private:
    bool selected_ = false;
    bool quiet_ = false;
};

// The footer's Cancel and Copy: the primary one is filled with the accent colour.
class ExitButton final : public FacedButton {
    Q_OBJECT
public:
    ExitButton(const QString& title, const QString& key, bool primary, QWidget* parent = nullptr);
    bool primary() const { return primary_; }

protected:
    Look look() const override;

private:
    bool primary_;
};

// A text piece in the bar button's font.
FacePiece textPiece(const QString& text, QFont font = BarButton::labelFont(), qreal gapBefore = 0);
// A symbol piece in a palette colour (null: the button's foreground).
// The symbol is as tall as a glyph of the system font at `size`.
FacePiece symbolPiece(const QString& name, qreal width, const look::DynamicColor* color, qreal size = 13,
                      qreal gapBefore = 0);

} // namespace markup
