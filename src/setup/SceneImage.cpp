#include "setup/SceneImage.h"

#include <QImageReader>

#include <map>

namespace setup {

QString sceneImagePath(const QString& name, qreal devicePixelRatio)
{
    return QStringLiteral(":/") + name + (devicePixelRatio > 1 ? QStringLiteral("@2x.png") : QStringLiteral(".png"));
}

std::optional<QPixmap> loadSceneImage(const QImage& art)
{
    if (art.isNull())
        return std::nullopt;
    // The same numbers serve pictures of any density.
    const double sx = art.width() / sceneCanvas.width();
    const double sy = art.height() / sceneCanvas.height();
    const QRect crop(qRound(4 * sx), qRound(58 * sy), qRound(sceneSize.width() * sx), qRound(sceneSize.height() * sy));
    // QImage::copy would pad a rectangle outside the picture; a picture too small to hold it fails.
    if (crop.isEmpty() || !art.rect().contains(crop))
        return std::nullopt;
    QPixmap pixmap = QPixmap::fromImage(art.copy(crop));
    if (pixmap.isNull())
        return std::nullopt;
    pixmap.setDevicePixelRatio(sx);
    return pixmap;
}

std::optional<QPixmap> loadSceneImage(const QString& name, qreal devicePixelRatio)
{
    // Main thread only, like every pixmap.
    static std::map<QString, std::optional<QPixmap>> kept;
    const QString path = sceneImagePath(name, devicePixelRatio);
    if (const auto it = kept.find(path); it != kept.end())
        return it->second;
    QImageReader reader(path);
    std::optional<QPixmap> pixmap = loadSceneImage(reader.read());
    kept.emplace(path, pixmap);
    return pixmap;
}

} // namespace setup
