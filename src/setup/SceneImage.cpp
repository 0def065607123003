#include "setup/SceneImage.h"

#include <QImageReader>
#include <QMutex>

#include <map>

namespace setup {

QString sceneImagePath(const QString& name, qreal devicePixelRatio)
{
    return QStringLiteral(":/") + name + (devicePixelRatio > 1 ? QStringLiteral("@2x.png") : QStringLiteral(".png"));
}

namespace {

// The visible scene of a picture, its device pixel ratio set.
std::optional<QImage> cropScene(const QImage& art)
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
    QImage scene = art.copy(crop);
    if (scene.isNull())
        return std::nullopt;
    scene.setDevicePixelRatio(sx);
    return scene;
}

std::optional<QPixmap> toPixmap(const std::optional<QImage>& scene)
{
    if (!scene)
        return std::nullopt;
    QPixmap pixmap = QPixmap::fromImage(*scene);
    return pixmap.isNull() ? std::nullopt : std::optional(pixmap);
}

} // namespace

std::optional<QPixmap> loadSceneImage(const QImage& art)
{
    return toPixmap(cropScene(art));
}

std::optional<QPixmap> loadSceneImage(const QString& name, qreal devicePixelRatio)
{
    // Decoded and cropped once; kept as images, which need no display to outlive the application.
    static QMutex mutex;
    static std::map<QString, std::optional<QImage>> kept;
    const QString path = sceneImagePath(name, devicePixelRatio);
    std::optional<QImage> scene;
    {
        const QMutexLocker lock(&mutex);
        auto it = kept.find(path);
        if (it == kept.end())
            it = kept.emplace(path, cropScene(QImageReader(path).read())).first;
        scene = it->second;
    }
    return toPixmap(scene);
}

} // namespace setup
