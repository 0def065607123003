/*
 * Supplies the colours, the outlined stroke and the text drawing that marks share. Text is
 * measured and turned into outlines with one font at a fixed reference size and then scaled, so
 * the box from markTextSize fits what drawMarkText paints. Only markTextFont hands out a font set
 * to a whole pixel size of its own.
 */
#include "markup/render/MarkStyle.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <mutex>

namespace markup {

namespace {

// Outlines and measures are taken at this size and scaled: Qt's font sizes in pixels are whole.
constexpr int referenceSize = 256;

QFont markFont(MarkWeight weight)
{
    static QString family;
    static std::once_flag once;
    // The fonts are registered on first use, once per process. The name from the last file that
    // loaded wins; if neither loads, it stays empty and Qt picks a font.
    std::call_once(once, [] {
        for (const char* file : {":/fonts/Inter-SemiBold.otf", ":/fonts/Inter-Bold.otf"}) {
            const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty())
                family = families.first();
        }
    });
    QFont font(family);
    font.setPixelSize(referenceSize);
    font.setWeight(weight == MarkWeight::bold ? QFont::Bold : QFont::DemiBold);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

} // namespace

QPainterPath roundedPath(const QRectF& r, double radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

QColor markFill(MarkColor color)
{
    switch (color) {
    case MarkColor::orange: return QColor::fromRgbF(1.0f, 0.541f, 0.298f);
    case MarkColor::red: return QColor::fromRgbF(1.0f, 0.353f, 0.322f);
    case MarkColor::blue: return QColor::fromRgbF(0.231f, 0.545f, 1.0f);
    case MarkColor::green: return QColor::fromRgbF(0.184f, 0.706f, 0.341f);
    }
    return Qt::black;
}

QColor markTextColor(MarkColor color)
{
    return color == MarkColor::orange ? QColor::fromRgbF(0.082f, 0.098f, 0.114f) : QColor(Qt::white);
}

void strokeWithOutline(QPainter& p, const QPainterPath& path, const QColor& color, double unit)
{
    p.save();
    p.setBrush(Qt::NoBrush);
    // The white pass goes first and is 3 units wider, which leaves 1.5 units of it showing on
    // either side of the colour.
    p.setPen(QPen(Qt::white, style::underStrokeWidth * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(color, style::strokeWidth * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.restore();
}

QSizeF markTextSize(const QString& text, MarkWeight weight, double pixelSize)
{
    const QFontMetricsF metrics(markFont(weight));
    // A pixel size of 32 gives 0.125, so an advance of 800 becomes 100.
    const double k = pixelSize / referenceSize;
    return QSizeF(metrics.horizontalAdvance(text) * k, metrics.height() * k);
}

QFont markTextFont(MarkWeight weight, int pixelSize)
{
    QFont font = markFont(weight);
    // Qt does not accept a pixel size of zero or less.
    font.setPixelSize(std::max(1, pixelSize));
    return font;
}

void drawMarkText(QPainter& p, const QString& text, MarkWeight weight, double pixelSize, QPointF topLeft,
                  const QColor& color)
{
    const QFont font = markFont(weight);
    QPainterPath glyphs;
    // addText places the baseline, so going down by the ascent puts the top of the box at zero.
    glyphs.addText(0, QFontMetricsF(font).ascent(), font, text);
    const double k = pixelSize / referenceSize;
    p.save();
    // Translating before scaling keeps `topLeft` in the caller's coordinates.
    p.translate(topLeft);
    p.scale(k, k);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(glyphs);
    p.restore();
}

} // namespace markup
