/*
 * Measures and paints a key cap, a plate with one line of text centred on it. The widget hands the
 * same text and font to both free functions, so its fixed size fits what it draws.
 */
#include "picker/PickerKeyCap.h"

#include "look/Palette.h"
#include "look/Plate.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace picker {

namespace Palette = look::Palette;

QSizeF keyCapSize(const QString& text, const QFont& font)
{
    // Text 7.3 wide rounds up to 8 and gives 18, which the floor lifts to 20; text 24.2 wide gives
    // 35.
    return {std::max(std::ceil(QFontMetricsF(font).horizontalAdvance(text)) + 10, 20.0), 20};
}

void paintKeyCap(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QWidget* in)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    look::paintPlate(painter, rect, 5, Palette::white12().resolve(in), Palette::fill26().resolve(in));
    painter.setFont(font);
    painter.setPen(Palette::textPrimary().resolve(in));
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text);
    painter.restore();
}

PickerKeyCap::PickerKeyCap(QString text, QFont font, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), font_(std::move(font))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize PickerKeyCap::sizeHint() const
{
    return keyCapSize(text_, font_).toSize();
}

void PickerKeyCap::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintKeyCap(painter, rect(), text_, font_, this);
}

} // namespace picker
