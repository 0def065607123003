#pragma once

#include <QImage>
#include <QPixmap>
#include <QSizeF>
#include <QString>

#include <optional>

namespace setup {

// The scene's pictures are drawn on a canvas of 840 x 580 points, of which the scene shows 832 x 516
// from (4, 58).
inline constexpr QSizeF sceneCanvas{840, 580};
inline constexpr QSizeF sceneSize{832, 516};

// The resource of a named picture for a device pixel ratio: ":/<name>@2x.png" above 1, else
// ":/<name>.png".
QString sceneImagePath(const QString& name, qreal devicePixelRatio);

// The visible scene of a picture of any pixel density, as a pixmap of 832 x 516 points (its device
// pixel ratio says how many pixels a point holds); none for an empty picture or a failed crop.
std::optional<QPixmap> loadSceneImage(const QImage& art);
// The named picture for the density, read once and kept for the process, also when it is missing.
std::optional<QPixmap> loadSceneImage(const QString& name, qreal devicePixelRatio);

} // namespace setup
