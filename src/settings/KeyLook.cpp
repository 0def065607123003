/*
 * Holds the looks of the key caps and paints them. A KeyLook preset bundles colours with metrics
 * for different numbers of caps, and metricsFor picks the metrics. A KeyView joins a face, a look
 * and metrics: size gives the room a cap needs and paint fills a rectangle of that size, so the
 * two must use the same paddings. The plus sign and the dashed cap are separate functions that
 * share the same metrics.
 */
#include "settings/KeyLook.h"

#include "look/Palette.h"
#include "look/TextBlock.h"
#include "settings/SettingsPalette.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace settings {

namespace Palette = look::Palette;
using look::systemFont;

namespace {

// The values are positional, so their order must follow the declaration of Metrics.
constexpr KeyLook::Metrics settingsFiveKeys{30, 0, 30, 8, 12.5, 11.5, 14, 5, 8, 2};

// The scene the setup guide draws its caps over is the same in both appearances.
const DynamicColor& fixed(quint32 rgb, double alpha = 1.0)
{
    // Looks keep the address of their colours, so this one is allocated and nothing here deletes
    // it. The calls sit behind static presets and run once for each; calling this from a paint
    // would leak a colour every time.
    return *new DynamicColor(look::adaptiveColor(rgb, rgb, alpha));
}

QColor colourOf(const DynamicColor& colour, const QWidget* in)
{
    // Without a widget to take the appearance from, the light scheme is used.
    return in ? colour.resolve(in) : colour.resolve(look::ColorScheme::light);
}

double textWidth(const QString& text, const QFont& font)
{
    // The floating-point metrics keep fractions of a point, which QFontMetrics would round away.
    return QFontMetricsF(font).horizontalAdvance(text);
}

// On Linux a modifier's symbol is its word ("Ctrl"), so its name would repeat it.
bool nameRepeatsSymbol(const look::KeyFace& face)
{
    // The comparison ignores case, so "Ctrl" and "ctrl" count as the same. A face without a symbol
    // gives false.
    return face.symbol && face.symbol->compare(face.name, Qt::CaseInsensitive) == 0;
}

QPainterPath capShape(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

const KeyLook::Metrics& KeyLook::metricsFor(int caps) const
{
    // Five caps or more share the five-key set, four take the tight one, and three or fewer, zero
    // included, the regular one.
    if (caps >= 5)
        return fiveKeys;
    if (caps == 4)
        return tight;
    return regular;
}

KeyLook KeyLook::makePresets(const Metrics& regular, const Metrics& tight)
{
    // Most of these arguments are pointers to colours, so two swapped ones would still compile and
    // show up just as wrong colours on screen.
    return KeyLook{regular,
                   tight,
                   settingsFiveKeys,
                   &Palette::surfaceHigh(),
                   &Palette::strokeMuted(),
                   &Palette::strokeMuted(),
                   &fixed(0x000000, 0),
                   &Palette::textPrimary(),
                   &Palette::textSecondary(),
                   &Palette::accentText(),
                   &SettingsPalette::keyAccentFill(),
                   &Palette::danger(),
                   true};
}

const KeyLook& KeyLook::row()
{
    // All three sets are the same here, so caps keep their size however many there are. The static
    // is built at the first call and lives to the end of the program, so its address can be kept.
    static const KeyLook look = makePresets(settingsFiveKeys, settingsFiveKeys);
    return look;
}

const KeyLook& KeyLook::mainRow()
{
    // Caps shrink in steps: up to three use the first set, four the second, and five or more
    // settingsFiveKeys, which makePresets adds.
    static const KeyLook look = makePresets({40, 0, 40, 10, 14.5, 13, 18, 6, 9, 2}, {34, 0, 34, 9, 13, 12, 15, 5, 8, 2});
    return look;
}

const KeyLook& KeyLook::setup()
{
    static const KeyLook look{{72, 86, 72, 14, 17, 13, 34, 7, 8, 4},
                              {60, 62, 56, 12, 14, 11, 26, 5, 6, 3},
                              {54, 49, 42, 10, 13, 10, 23, 3, 5, 3},
                              &fixed(0xFFFFFF, 0.1),
                              &fixed(0xFFFFFF, 0.26),
                              &fixed(0x000000, 0.28),
                              &fixed(0xFFFFFF, 0.28),
                              // sRGB (0.957, 0.965, 0.969), (0.784, 0.816, 0.839), (1, 0.541, 0.298), (1, 0.6, 0.57)
                              &fixed(0xF4F6F7),
                              &fixed(0xC8D0D6),
                              &fixed(0xFF8A4C),
                              &fixed(0xFF8A4C, 0.16),
                              &fixed(0xFF9991),
                              false};
    return look;
}

double KeyView::nameSize() const
{
    // Size counts UTF-16 units: "A" takes the letter size, "Space" the word size, and so does a
    // single character stored as a surrogate pair.
    return face.name.size() > 1 ? metrics.word : metrics.letter;
}

QSizeF KeyView::size() const
{
    const double h = metrics.height;
    // A plain key grows with its name but never gets narrower than metrics.key. At height 30 the
    // padding is 5.4 on each side, so a name 40 wide needs 50.8.
    if (!face.symbol)
        return {std::max(metrics.key, textWidth(face.name, systemFont(nameSize(), QFont::DemiBold)) + 2 * h * 0.18), h};
    // Outside the inline look, a cap with a symbol has a fixed width, whatever its name.
    if (!look->isInline)
        return {metrics.modifier, h};
    // Inline, symbol and name stand side by side. At height 30, a symbol 14 wide and a name 20
    // wide give 14 + 4.8 + 20 + 18 = 56.8. The factors 0.16 and 0.3 return in paint and have to
    // change together with it.
    double width = textWidth(*face.symbol, systemFont(metrics.symbol));
    if (!nameRepeatsSymbol(face))
        width += h * 0.16 + textWidth(face.name, systemFont(metrics.word));
    return {width + 2 * h * 0.3, h};
}

void KeyView::paint(QPainter& p, const QRectF& rect, const QWidget* in) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = capShape(rect, metrics.radius);
    // The fills below are plain rectangles, and the clip gives them the cap's round corners. It
    // replaces the caller's clip until restore brings that back.
    p.setClipPath(shape);
    p.fillRect(rect, colourOf(accent ? *look->accentFill : *look->fill, in));
    p.fillRect(QRectF(rect.left(), rect.top(), rect.width(), 1), colourOf(*look->shine, in));
    p.fillRect(QRectF(rect.left(), rect.bottom() - metrics.lip, rect.width(), metrics.lip), colourOf(*look->lip, in));
    // The label and outline are drawn unclipped, so the clip does not cut into the border's edge.
    p.setClipping(false);

    const double h = metrics.height;
    // Leaves out the lip, so a plain label is centred on the face above it: in the upper 28 points
    // of a cap 30 high with a lip of 2.
    const QRectF label = rect.adjusted(0, 0, 0, -metrics.lip);
    if (!face.symbol) {
        p.setFont(systemFont(nameSize(), QFont::DemiBold));
        p.setPen(colourOf(accent ? *look->accent : *look->ink, in));
        p.drawText(label, Qt::AlignCenter, face.name);
    } else if (look->isInline) {
        const QFont symbolFont = systemFont(metrics.symbol);
        const QFont nameFont = systemFont(metrics.word);
        double x = rect.left() + h * 0.3;
        p.setFont(symbolFont);
        p.setPen(colourOf(*look->ink, in));
        const double symbolWidth = textWidth(*face.symbol, symbolFont);
        p.drawText(QRectF(x, label.top(), symbolWidth + 1, label.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   *face.symbol);
        if (!nameRepeatsSymbol(face)) {
            // Moves past the symbol and the same gap that size counted.
            x += symbolWidth + h * 0.16;
            p.setFont(nameFont);
            p.setPen(colourOf(*look->sub, in));
            p.drawText(QRectF(x, label.top(), rect.right() - x, label.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       face.name);
        }
    } else {
        // Insets scale with the cap. With a modifier width of 100, a height of 50 and a lip of 3,
        // the legend starts 11 from either side, 5 from the top and 8 from the bottom.
        const QRectF legend = rect.adjusted(metrics.modifier * 0.11, h * 0.1, -metrics.modifier * 0.11,
                                            -(h * 0.1 + metrics.lip));
        // A repeated name is left out and the word stands alone at the bottom left. Otherwise the
        // symbol goes to the top right and the name to the bottom left.
        if (nameRepeatsSymbol(face)) {
            p.setFont(systemFont(metrics.word));
            p.setPen(colourOf(*look->ink, in));
            p.drawText(legend, Qt::AlignLeft | Qt::AlignBottom, *face.symbol);
        } else {
            p.setFont(systemFont(metrics.symbol, QFont::Medium));
            p.setPen(colourOf(*look->ink, in));
            p.drawText(legend, Qt::AlignRight | Qt::AlignTop, *face.symbol);
            p.setFont(systemFont(metrics.word));
            p.setPen(colourOf(*look->sub, in));
            p.drawText(legend, Qt::AlignLeft | Qt::AlignBottom, face.name);
        }
    }

    // The outline comes last, over the fills. An accent border of 1.5 moves in by 0.75, and the
    // radius drops as much but not below zero.
    const double border = accent ? 1.5 : 1.0;
    p.setPen(QPen(colourOf(accent ? *look->accent : *look->line, in), border));
    p.setBrush(Qt::NoBrush);
    const double inset = border / 2;
    p.drawPath(capShape(rect.adjusted(inset, inset, -inset, -inset), std::max(0.0, metrics.radius - inset)));
    p.restore();
}

void paintPlusSign(QPainter& p, const QRectF& slot, const KeyLook& look, const KeyLook::Metrics& metrics,
                   const QWidget* in)
{
    p.save();
    p.setFont(systemFont(metrics.word + 1));
    p.setPen(colourOf(*look.sub, in));
    p.drawText(slot, Qt::AlignCenter, QStringLiteral("+"));
    p.restore();
}

double dashedCapWidth(const QString& text, const KeyLook::Metrics& metrics)
{
    // The 12 is the 6 points that paintDashedCap leaves free on each side: a text 50 wide asks for
    // 62, and a short one gets metrics.key.
    return std::max(metrics.key, textWidth(text, systemFont(metrics.word)) + 12);
}

void paintDashedCap(QPainter& p, const QRectF& rect, const QString& text, const DynamicColor& colour,
                    const KeyLook::Metrics& metrics, const QWidget* in)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = colourOf(colour, in);
    p.setFont(systemFont(metrics.word));
    p.setPen(c);
    p.drawText(rect.adjusted(6, 0, -6, 0), Qt::AlignCenter, text);
    QPen pen(c, 1.5);
    // Dashes are in units of the pen's width: 4 points on, 3 off.
    pen.setDashPattern({4 / 1.5, 3 / 1.5});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Half the pen's width of 1.5, so the dashes stay inside the rectangle.
    p.drawPath(capShape(rect.adjusted(0.75, 0.75, -0.75, -0.75), std::max(0.0, metrics.radius - 0.75)));
    p.restore();
}

} // namespace settings
