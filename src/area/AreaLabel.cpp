/*
 * Shows the selection's size on a small plate. update() stores the text and returns the size it
 * needs, which the caller has to apply as the geometry; paintEvent() splits the stored text again
 * to draw the separator fainter than the numbers.
 */
#include "area/AreaLabel.h"

#include "look/Palette.h"
#include "look/TextBlock.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace area {

namespace {

// Used both to build the line and to find the cut when painting, so the two cannot drift apart.
const QString separator = QStringLiteral(" \u00D7 ");

const QFont& labelFont()
{
    // The desktop's sans fonts have digits of one width, so the label grows a digit at a time.
    static const QFont font = look::systemFont(12, QFont::DemiBold);
    return font;
}

} // namespace

AreaLabel::AreaLabel(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

QSize AreaLabel::update(qint64 width, qint64 height)
{
    const QString text = QString::number(width) + separator + QString::number(height);
    if (text != line_) {
        line_ = text;
        QWidget::update();
    }
    const QFontMetricsF metrics(labelFont());
    // The 18 points are the margin of 9 on each side; paintEvent() starts its text at 9 to match.
    return QSize(int(std::ceil(metrics.horizontalAdvance(line_))) + 18, 24);
}

void AreaLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    // Inset by half a point, so the outline, one point wide, falls wholly inside the widget.
    plate.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    QColor fill = look::Palette::windowBackground().resolve(look::ColorScheme::dark);
    fill.setAlphaF(0.9f);
    painter.fillPath(plate, fill);
    painter.strokePath(plate, QPen(QColor::fromRgbF(1, 1, 1, 0.17f), 1));

    const QFontMetricsF metrics(labelFont());
    painter.setFont(labelFont());
    const double top = std::round((height() - metrics.height()) / 2);
    const double baseline = top + metrics.ascent();
    const qsizetype cut = line_.indexOf(separator);
    // For "1280 × 720" the cut is 4 and the separator 3 characters long, so the height starts at
    // 7.
    const QString parts[] = {line_.left(cut), separator, line_.mid(cut + separator.size())};
    const QColor colours[] = {Qt::white, QColor::fromRgbF(1, 1, 1, 0.5f), Qt::white};
    double x = 9;
    for (int i = 0; i < 3; ++i) {
        painter.setPen(colours[i]);
        painter.drawText(QPointF(x, baseline), parts[i]);
        // Each part starts where the one before it ends, which keeps the text within the width
        // measured for the whole line.
        x += metrics.horizontalAdvance(parts[i]);
    }
}

} // namespace area
