#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <optional>

namespace markup {

enum class BackdropLook { automatic, snow, paper, ember, pine, night, graphite, custom };
enum class BackdropShape { original, wide, portrait, square };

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

    bool operator==(const Backdrop& other) const;
};

} // namespace markup
