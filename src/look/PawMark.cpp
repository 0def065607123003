/*
 * Shows one SVG picture, tinted with the accent text colour, in a widget that ignores the mouse
 * and keyboard focus. The path is chosen once, at construction, while each paint loads the picture
 * again through drawTemplate.
 */
#include "look/PawMark.h"

#include "look/Palette.h"
#include "look/Symbol.h"

#include <QFile>
#include <QPainter>

#include <cmath>

namespace look {

PawMark::PawMark(qreal size, QWidget* parent) : PawMark(size, footprintPath, parent) {}

PawMark::PawMark(qreal size, const QString& footprint, QWidget* parent)
    : QWidget(parent), size_(size),
      picture_(QFile::exists(footprint) ? footprint : symbolPath(QStringLiteral("pawprint.fill")))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QString());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize PawMark::sizeHint() const
{
    // Rounds up so that a fractional size is not clipped: 17.5 asks for 18 × 18.
    const int side = int(std::ceil(size_));
    return {side, side};
}

void PawMark::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // size × size, centred in whatever room the widget was given.
    const QRectF frame(QRectF(rect()).center() - QPointF(size_ / 2, size_ / 2), QSizeF(size_, size_));
    drawTemplate(p, picture_, frame, Palette::accentText().resolve(this));
}

} // namespace look
