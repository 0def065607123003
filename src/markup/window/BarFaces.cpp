/*
 * Draws button labels as a row of texts, symbols and key caps. setPieces stores the row, sizeHint
 * adds up its widths and paintEvent walks it from left to right. Both take a piece's width from
 * pieceWidth, so the room asked for and the room drawn agree. The two button classes paint nothing
 * themselves: their look() supplies padding, height and colours afresh for each measure and paint.
 */
#include "markup/window/BarFaces.h"

#include "look/Palette.h"
#include "look/Plate.h"
#include "look/Symbol.h"
#include "look/TextBlock.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace markup {

namespace Palette = look::Palette;

namespace {

constexpr qreal capPadding = 5;
constexpr qreal capMinimum = 20;

// A symbol's given width wins over any text in the same piece. A cap adds 5 on both sides of its
// text but is at least 20 wide: a text 7 wide gives 17, so 20, and one 24 wide gives 34.
qreal pieceWidth(const FacePiece& piece)
{
    if (!piece.symbol.isEmpty())
        return piece.width;
    const qreal text = QFontMetricsF(piece.font).horizontalAdvance(piece.text);
    return piece.keyCap ? std::max(capMinimum, text + 2 * capPadding) : text;
}

} // namespace

FacePiece textPiece(const QString& text, QFont font, qreal gapBefore)
{
    FacePiece piece;
    piece.text = text;
    piece.font = std::move(font);
    piece.gapBefore = gapBefore;
    return piece;
}

FacePiece symbolPiece(const QString& name, qreal width, const look::DynamicColor* color, qreal size, qreal gapBefore)
{
    FacePiece piece;
    piece.height = size * 1.1;
    piece.symbol = name;
    piece.width = width;
    piece.color = color;
    piece.gapBefore = gapBefore;
    return piece;
}

FacedButton::FacedButton(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
}

void FacedButton::setPieces(QList<FacePiece> pieces)
{
    pieces_ = std::move(pieces);
    setText(labelText());
    updateGeometry();
    update();
}

QString FacedButton::labelText() const
{
    QStringList texts;
    for (const FacePiece& piece : pieces_)
        if (!piece.text.isEmpty())
            texts.append(piece.text);
    return texts.join(QLatin1Char(' '));
}

QSize FacedButton::sizeHint() const
{
    const Look l = look();
    qreal width = l.left + l.right;
    for (const FacePiece& piece : pieces_)
        width += piece.gapBefore + pieceWidth(piece);
    // Rounded up, as a lost fraction would leave the last piece short of room: 48.2 asks for 49.
    return QSize(int(std::ceil(width)), l.height);
}

void FacedButton::paintEvent(QPaintEvent*)
{
    const Look l = look();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(!isEnabled() ? 0.4 : isDown() ? l.pressedOpacity : 1.0);
    // The face keeps the look's height in the middle of a taller widget: 34 in 40 leaves 3 above
    // and below.
    const QRectF face(QPointF(0, (height() - l.height) / 2.0), QSizeF(width(), l.height));
    if (l.fill || l.border)
        look::paintPlate(p, face, l.radius, l.fill ? l.fill->resolve(this) : QColor(Qt::transparent),
                         l.border ? std::optional<QColor>(l.border->resolve(this)) : std::nullopt);
    // Unlike fill and border, the foreground is not checked for null, so a look() has to set one.
    const QColor foreground = l.foreground->resolve(this);
    qreal x = l.left;
    for (const FacePiece& piece : pieces_) {
        x += piece.gapBefore;
        const qreal w = pieceWidth(piece);
        const QRectF slot(x, face.top(), w, face.height());
        const QColor color = piece.color ? piece.color->resolve(this) : foreground;
        if (!piece.symbol.isEmpty()) {
            // The box fills the slot's width but is never taller than wide: width 10 with height
            // 14.3 gives 10 by 10, width 20 gives 20 by 14.3.
            const qreal side = std::min(w, piece.height);
            const QRectF box(slot.center() - QPointF(w / 2, side / 2), QSizeF(w, side));
            look::drawTemplate(p, look::symbolPath(piece.symbol), box, color);
        } else if (piece.keyCap) {
            const QRectF cap(slot.left(), slot.center().y() - capMinimum / 2, w, capMinimum);
            QColor fill = l.capOnAccent ? Palette::onAccent().resolve(this) : Palette::white12().resolve(this);
            QColor border = l.capOnAccent ? Palette::onAccent().resolve(this) : Palette::fill26().resolve(this);
            // On an accent fill the cap's plate and edge are faint tints, while its text keeps the
            // full colour.
            if (l.capOnAccent) {
                fill.setAlphaF(0.14f);
                border.setAlphaF(0.3f);
            }
            look::paintPlate(p, cap, 5, fill, border);
            p.setFont(piece.font);
            p.setPen(l.capOnAccent ? Palette::onAccent().resolve(this) : Palette::textPrimary().resolve(this));
            p.drawText(cap, Qt::AlignCenter, piece.text);
        } else {
            p.setFont(piece.font);
            p.setPen(color);
            p.drawText(slot, Qt::AlignVCenter | Qt::AlignLeft, piece.text);
        }
        x += w;
    }
}

QFont BarButton::labelFont()
{
    return look::systemFont(12.5, QFont::Medium);
}

void BarButton::setSelected(bool selected)
{
    // Selection changes colours and not widths, so a repaint is enough.
    if (selected_ == selected)
        return;
    selected_ = selected;
    update();
}

void BarButton::setQuiet(bool quiet)
{
    if (quiet_ == quiet)
        return;
    quiet_ = quiet;
    update();
}

FacedButton::Look BarButton::look() const
{
    Look l;
    l.fill = selected_ ? &Palette::fill13() : nullptr;
    l.foreground = quiet_ && !selected_ ? &Palette::textSecondary() : &Palette::textPrimary();
    return l;
}

ExitButton::ExitButton(const QString& title, const QString& key, bool primary, QWidget* parent)
    : FacedButton(parent), primary_(primary)
{
    FacePiece cap = textPiece(key, look::systemFont(11, QFont::Medium), 8);
    cap.keyCap = true;
    setPieces({textPiece(title, look::systemFont(13, QFont::Medium)), cap});
    // Has to follow setPieces, which sets the text to title and key joined: "Cancel Esc" becomes
    // "Cancel" again. A later setPieces would bring the key back.
    setText(title);
}

FacedButton::Look ExitButton::look() const
{
    Look l;
    l.fill = primary_ ? &Palette::accentText() : nullptr;
    l.border = primary_ ? nullptr : &Palette::fill26();
    l.foreground = primary_ ? &Palette::onAccent() : &Palette::textPrimary();
    l.left = 14;
    l.right = 10;
    l.height = 36;
    l.pressedOpacity = 0.75;
    l.capOnAccent = primary_;
    return l;
}

} // namespace markup
