#pragma once

#include <QByteArray>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <optional>

namespace platform {
class Defaults;
}

namespace markup {

// `auto` is a keyword; the stored raw value is still "auto".
enum class BackdropLook { automatic, snow, paper, ember, pine, night, graphite, custom };
enum class BackdropShape { original, wide, portrait, square };

// Every case, in declaration order.
inline constexpr BackdropLook allLooks[] = {BackdropLook::automatic, BackdropLook::snow,  BackdropLook::paper,
                                            BackdropLook::ember,     BackdropLook::pine,  BackdropLook::night,
                                            BackdropLook::graphite,  BackdropLook::custom};
inline constexpr BackdropShape allShapes[] = {BackdropShape::original, BackdropShape::wide, BackdropShape::portrait,
                                              BackdropShape::square};

using ColorStops = std::array<quint32, 3>;

QString rawValue(BackdropLook look);
std::optional<BackdropLook> backdropLookFromRaw(const QString& raw);
QString title(BackdropLook look);
// The stops of the six fixed looks; none for Auto and Custom.
std::optional<ColorStops> swatchColors(BackdropLook look);
// Auto is dark on a bright picture (edge luminance known and at least 0.5), light otherwise.
ColorStops colorStops(BackdropLook look, quint32 custom, std::optional<double> edgeLuminance);

QString rawValue(BackdropShape shape);
std::optional<BackdropShape> backdropShapeFromRaw(const QString& raw);

// A hairline around the picture where it would otherwise melt into the canvas.
enum class OutlineShade { light, dark };

// Where the picture lies on the canvas, in the units of the picture size given.
struct BackdropLayout {
    QSizeF canvas;
    QRectF picture;
    bool operator==(const BackdropLayout& other) const;
};

// The canvas a copied picture may be placed on, as the user last set it.
struct Backdrop {
    BackdropLook look = BackdropLook::automatic;
    quint32 custom = 0x2B3440;
    // A fraction of the picture's shorter side; the layout clamps it.
    double margin = 0.12;
    // In points.
    double corners = 12;
    bool shadow = true;
    BackdropShape shape = BackdropShape::original;

    BackdropLayout layout(QSizeF picture) const;
    std::optional<OutlineShade> outlineShade(std::optional<double> edgeLuminance) const;

    bool operator==(const Backdrop& other) const;
};

// Compact UTF-8 JSON text, members in field order, as the defaults keep it; none when the margin or
// the corner radius is not a finite number.
std::optional<QByteArray> encodeBackdrop(const Backdrop& backdrop);
// Strict: every member present with its type, raw values known, "custom" a whole number that fits.
std::optional<Backdrop> decodeBackdrop(const QByteArray& json);
// The stored settings, or the default ones when there are none or they are damaged.
Backdrop loadBackdrop(const platform::Defaults& defaults);
// Leaves the stored value as it was (and answers false) when the backdrop cannot be encoded.
bool storeBackdrop(platform::Defaults& defaults, const Backdrop& backdrop);

} // namespace markup
