/*
 * Computes how a picture lies on a coloured canvas, and turns those settings into stored text and
 * back. Canvas size, colours and outline follow from the settings and, where known, the brightness
 * of the picture's edge. Storing goes from Backdrop through encodeBackdrop to the defaults, and
 * loading takes the reverse way, with each enum written as its raw word. Encoder and decoder must
 * agree on member names and types; changing a raw word makes settings stored with it unreadable.
 */
#include "markup/Backdrop.h"

#include "markup/MarkupGeometry.h"
#include "platform/StoredKeys.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace markup {

namespace {

constexpr ColorStops snowStops{0xE6F0F2, 0xCBDDE2, 0xB3CDD3};
constexpr ColorStops graphiteStops{0x2E363E, 0x1C2228, 0x15191D};

// Searches by rawValue, so reading and writing share one table of words. The match is exact:
// "paper" is found, "Paper" is not. An enumerator missing from the list could be written but not
// read back.
template <class E, std::size_t N>
std::optional<E> fromRaw(const E (&all)[N], const QString& raw)
{
    for (E e : all)
        if (rawValue(e) == raw)
            return e;
    return std::nullopt;
}

// Weighs the channels as stored, without a gamma step, and with the same weights as edgeLuminance,
// so outlineShade can hold both against the same thresholds.
double luminance(quint32 rgb)
{
    const auto channel = [rgb](int shift) { return ((rgb >> shift) & 0xFF) / 255.0; };
    return 0.2126 * channel(16) + 0.7152 * channel(8) + 0.0722 * channel(0);
}

// Shortest text that reads back as the same number; valid JSON for every finite value.
QByteArray jsonNumber(double value)
{
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

QByteArray jsonString(const QString& raw)
{
    // Raw values are plain ASCII words: nothing to escape.
    return '"' + raw.toLatin1() + '"';
}

} // namespace

QString rawValue(BackdropLook look)
{
    switch (look) {
    case BackdropLook::automatic: return QStringLiteral("auto");
    case BackdropLook::snow: return QStringLiteral("snow");
    case BackdropLook::paper: return QStringLiteral("paper");
    case BackdropLook::ember: return QStringLiteral("ember");
    case BackdropLook::pine: return QStringLiteral("pine");
    case BackdropLook::night: return QStringLiteral("night");
    case BackdropLook::graphite: return QStringLiteral("graphite");
    case BackdropLook::custom: return QStringLiteral("custom");
    }
    return {};
}

std::optional<BackdropLook> backdropLookFromRaw(const QString& raw)
{
    return fromRaw(allLooks, raw);
}

QString title(BackdropLook look)
{
    if (look == BackdropLook::custom)
        return QStringLiteral("Custom\u2026");
    const QString raw = rawValue(look);
    return raw.left(1).toUpper() + raw.mid(1);
}

std::optional<ColorStops> swatchColors(BackdropLook look)
{
    switch (look) {
    case BackdropLook::automatic:
    case BackdropLook::custom: return std::nullopt;
    case BackdropLook::snow: return snowStops;
    case BackdropLook::paper: return ColorStops{0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    case BackdropLook::ember: return ColorStops{0xFFE3D1, 0xFFCBA9, 0xFFB487};
    case BackdropLook::pine: return ColorStops{0x345F5A, 0x24453F, 0x1A3634};
    case BackdropLook::night: return ColorStops{0x2E4270, 0x1E2C4E, 0x141D33};
    case BackdropLook::graphite: return graphiteStops;
    }
    return std::nullopt;
}

// Auto and Custom must be settled before the last line, which dereferences a result that
// swatchColors leaves empty for them. Custom repeats its one colour, which makes a flat canvas.
ColorStops colorStops(BackdropLook look, quint32 custom, std::optional<double> edgeLuminance)
{
    if (look == BackdropLook::automatic)
        return edgeLuminance && *edgeLuminance >= 0.5 ? graphiteStops : snowStops;
    if (look == BackdropLook::custom)
        return {custom, custom, custom};
    return *swatchColors(look);
}

QString rawValue(BackdropShape shape)
{
    switch (shape) {
    case BackdropShape::original: return QStringLiteral("original");
    case BackdropShape::wide: return QStringLiteral("wide");
    case BackdropShape::portrait: return QStringLiteral("portrait");
    case BackdropShape::square: return QStringLiteral("square");
    }
    return {};
}

std::optional<BackdropShape> backdropShapeFromRaw(const QString& raw)
{
    return fromRaw(allShapes, raw);
}

bool BackdropLayout::operator==(const BackdropLayout& other) const
{
    return geometry::same(canvas, other.canvas) && geometry::same(picture, other.picture);
}

// A 1600 x 900 picture with margin 0.12 gets 108 on each side, so a canvas of 1816 x 1116. The
// square shape then raises the height to 1816, and the picture lies at (108, 458).
BackdropLayout Backdrop::layout(QSizeF picture) const
{
    const double w = picture.width(), h = picture.height();
    // NaN is caught first because std::clamp would hand it through; infinities end at 0 or 0.3.
    const double fraction = std::isnan(margin) ? 0 : std::clamp(margin, 0.0, 0.3);
    const double m = std::round(std::min(w, h) * fraction);
    double W = w + 2 * m, H = h + 2 * m;
    std::optional<double> ratio;
    switch (shape) {
    case BackdropShape::original: break;
    case BackdropShape::wide: ratio = 16.0 / 9.0; break;
    case BackdropShape::portrait: ratio = 0.8; break;
    case BackdropShape::square: ratio = 1; break;
    }
    // One side grows and neither shrinks, so the margin holds as a minimum. Empty sizes skip this,
    // which keeps the divisions away from zero.
    if (ratio && W > 0 && H > 0) {
        if (W / H < *ratio)
            W = std::ceil(H * *ratio);
        else
            H = std::ceil(W / *ratio);
    }
    return {QSizeF(W, H), QRectF(std::round((W - w) * 0.5), std::round((H - h) * 0.5), w, h)};
}

// An outline is given where edge and canvas are both dark or both bright, with the middle stop
// standing for the canvas. Auto never gets one: an edge below 0.35 brings the snow stops (middle
// about 0.85), one above 0.75 the graphite stops (about 0.13).
std::optional<OutlineShade> Backdrop::outlineShade(std::optional<double> edgeLuminance) const
{
    if (!edgeLuminance)
        return std::nullopt;
    const double e = *edgeLuminance;
    const double L = luminance(colorStops(look, custom, edgeLuminance)[1]);
    if (e < 0.35 && L < 0.35)
        return OutlineShade::light;
    if (L > 0.75 && e > 0.75)
        return OutlineShade::dark;
    return std::nullopt;
}

bool Backdrop::operator==(const Backdrop& other) const
{
    return look == other.look && custom == other.custom && geometry::same(margin, other.margin)
           && geometry::same(corners, other.corners) && shadow == other.shadow && shape == other.shape;
}

// NaN and infinity are refused because JSON has no way to write them. The colour goes out as a
// decimal number: the default 0x2B3440 is stored as 2831424.
std::optional<QByteArray> encodeBackdrop(const Backdrop& b)
{
    if (!std::isfinite(b.margin) || !std::isfinite(b.corners))
        return std::nullopt;
    // QJsonObject would sort the members; the order is part of the stored form.
    return "{\"look\":" + jsonString(rawValue(b.look)) + ",\"custom\":" + QByteArray::number(b.custom)
           + ",\"margin\":" + jsonNumber(b.margin) + ",\"corners\":" + jsonNumber(b.corners)
           + ",\"shadow\":" + (b.shadow ? "true" : "false") + ",\"shape\":" + jsonString(rawValue(b.shape)) + '}';
}

std::optional<Backdrop> decodeBackdrop(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    const QJsonValue look = o.value(QLatin1String("look")), custom = o.value(QLatin1String("custom")),
                     margin = o.value(QLatin1String("margin")), corners = o.value(QLatin1String("corners")),
                     shadow = o.value(QLatin1String("shadow")), shape = o.value(QLatin1String("shape"));
    // A missing member reads as an undefined value and fails its type test here. Members with
    // other names are ignored.
    if (!look.isString() || !custom.isDouble() || !margin.isDouble() || !corners.isDouble() || !shadow.isBool()
        || !shape.isString())
        return std::nullopt;
    const auto lookValue = backdropLookFromRaw(look.toString());
    const auto shapeValue = backdropShapeFromRaw(shape.toString());
    const double colour = custom.toDouble();
    // Range and wholeness come before the cast, since converting a double outside the range of
    // quint32 is undefined. A double holds every 32-bit whole number exactly, so 2831424 passes
    // and 1.5 does not.
    if (!lookValue || !shapeValue || !(colour >= 0 && colour <= 4294967295.0) || std::trunc(colour) != colour)
        return std::nullopt;
    // A number too large for a double reads as infinite: as unreadable as a wrong type.
    if (!std::isfinite(margin.toDouble()) || !std::isfinite(corners.toDouble()))
        return std::nullopt;
    return Backdrop{*lookValue, static_cast<quint32>(colour), margin.toDouble(), corners.toDouble(), shadow.toBool(),
                    *shapeValue};
}

// One unreadable member drops the whole text, so the result never mixes stored and default
// settings.
Backdrop loadBackdrop(const platform::Defaults& defaults)
{
    // Data values are kept as their text.
    const std::optional<QString> text = defaults.stored(platform::stored::markupBackdrop);
    if (!text)
        return Backdrop{};
    return decodeBackdrop(text->toUtf8()).value_or(Backdrop{});
}

bool storeBackdrop(platform::Defaults& defaults, const Backdrop& backdrop)
{
    const std::optional<QByteArray> json = encodeBackdrop(backdrop);
    if (!json)
        return false;
    defaults.setValue(platform::stored::markupBackdrop, QString::fromUtf8(*json));
    return true;
}

} // namespace markup
