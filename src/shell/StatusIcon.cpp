/*
 * Draws the status item's icon and the update images for the menu. The footprint is rendered once
 * from its SVG and split into pad and toes; the shapes are kept uncoloured and tinted on each
 * redraw, so they follow the appearance. The constructor draws nothing: the icon first appears
 * with update() or an appearance change.
 */
#include "shell/StatusIcon.h"

#include "look/Palette.h"
#include "look/Symbol.h"
#include "platform/StatusItem.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <map>

namespace shell {

using namespace look;

namespace {

// The footprint's grid is 36 units: 72 pixels make a unit two whole pixels.
constexpr int iconPixels = 72;

// Replaces the shape's colour and keeps its transparency: SourceAtop paints only where the image
// already has alpha.
QImage tinted(const QImage& shape, const QColor& color)
{
    QImage result = shape;
    QPainter p(&result);
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.fillRect(result.rect(), color);
    return result;
}

QImage overlay(const QImage& under, const QImage& over)
{
    QImage result = under;
    QPainter p(&result);
    p.drawImage(0, 0, over);
    return result;
}

} // namespace

// Gives an empty optional for a missing file, an unreadable SVG or a side that is not positive.
// The drawing is fitted to a square, so art of other proportions would be stretched.
std::optional<QImage> footprintImage(int side, const QString& path)
{
    if (!QFile::exists(path))
        return std::nullopt;
    QSvgRenderer svg(path);
    if (!svg.isValid() || side <= 0)
        return std::nullopt;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before anything is drawn on it.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p, QRectF(0, 0, side, side));
    return image;
}

// Cuts out one part of the footprint: the pad, or with toes set, everything else. Both results
// keep the full size, so they can be laid over each other without shifting.
std::optional<QImage> renderFootprint(const QImage& footprint, bool toes, std::optional<QColor> tint)
{
    if (footprint.isNull())
        return std::nullopt;
    const int w = footprint.width();
    const int h = footprint.height();
    QImage result(w, h, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter p(&result);
    // With hard clip edges on whole pixels, each pixel belongs to either the pad or the toes and
    // no seam shows.
    p.setRenderHint(QPainter::Antialiasing, false);
    const qreal u = w / 36.0;
    QPainterPath clip;
    // Under the odd-even rule an area covered twice is left out. With the full rectangle added
    // first, the two pad rectangles below become holes and only the toes remain.
    clip.setFillRule(Qt::OddEvenFill);
    if (toes)
        clip.addRect(QRectF(0, 0, w, h));
    // Top-left origin: the pad is the bottom of the picture.
    clip.addRect(QRectF(0, h - 22 * u, w, 22 * u));
    // A strip one unit high on top of the pad's area. At 72 pixels u is 2, so the pad covers rows
    // 28 to 71 and the strip rows 26 and 27, columns 24 to 47.
    clip.addRect(QRectF(12 * u, h - 23 * u, 12 * u, u));
    p.setClipPath(clip);
    p.drawImage(QRectF(0, 0, w, h), footprint);
    if (tint) {
        p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        p.fillRect(QRectF(0, 0, w, h), *tint);
    }
    p.end();
    return result;
}

QString statusToolTip(bool hasUpdate)
{
    return hasUpdate ? QStringLiteral("Quillbox · Update available") : QStringLiteral("Quillbox");
}

QString statusTitle(bool hasUpdate)
{
    return hasUpdate ? QStringLiteral("Quillbox, update available") : QStringLiteral("Quillbox");
}

QIcon updateMenuImage(ColorScheme scheme)
{
    // One icon is kept per colour scheme for the life of the process. An unreadable symbol is kept
    // too, as an empty icon.
    static std::map<ColorScheme, QIcon> made;
    if (auto it = made.find(scheme); it != made.end())
        return it->second;
    QSvgRenderer svg(symbolPath(QStringLiteral("arrow.down.circle.fill")));
    QIcon icon;
    if (svg.isValid()) {
        // Gives 16 and 32 pixel pictures; the device pixel ratio set below makes both count as 16
        // wide.
        for (const qreal ratio : {1.0, 2.0}) {
            const int side = int(16 * ratio);
            const auto layer = [&](const char* id, const QColor& color) {
                QImage shape(side, side, QImage::Format_ARGB32_Premultiplied);
                shape.fill(Qt::transparent);
                QPainter p(&shape);
                p.setRenderHint(QPainter::Antialiasing);
                // Maps the SVG's own coordinates onto the image, so that an element drawn at its
                // bounds lands in its proper place.
                p.setWindow(svg.viewBox());
                svg.render(&p, QString::fromLatin1(id), svg.boundsOnElement(QString::fromLatin1(id)));
                p.end();
                return tinted(shape, color);
            };
            // The order matters: the primary layer goes on top of the secondary one and would be
            // hidden beneath it.
            QImage picture = overlay(layer("secondary", Palette::accent().resolve(scheme)),
                                     layer("primary", Palette::onAccent().resolve(scheme)));
            picture.setDevicePixelRatio(ratio);
            icon.addPixmap(QPixmap::fromImage(picture));
        }
    }
    made.emplace(scheme, icon);
    return icon;
}

QIcon blankMenuImage()
{
    // Transparent, and as large as updateMenuImage()'s picture. It is made on first call, since a
    // QPixmap needs the application object to exist.
    static const QIcon blank = [] {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        return QIcon(pixmap);
    }();
    return blank;
}

StatusIcon::StatusIcon(platform::StatusItem& item, QString footprint, QObject* parent) : QObject(parent), item_(item)
{
    if (const auto picture = footprintImage(iconPixels, footprint)) {
        whole_ = *picture;
        pad_ = renderFootprint(whole_, false, std::nullopt).value_or(QImage());
        toes_ = renderFootprint(whole_, true, std::nullopt).value_or(QImage());
    } else if (const auto symbol = footprintImage(iconPixels, symbolPath(QStringLiteral("pawprint.fill")))) {
        // The fallback symbol is not split, so pad_ stays null and redraw() uses one colour even
        // with an update waiting.
        whole_ = *symbol;
    }
    // An appearance must be installed before this object is made; otherwise later changes do not
    // redraw the icon.
    if (const auto* appearance = installedAppearance())
        connect(appearance, &platform::Appearance::changed, this, &StatusIcon::redraw);
}

void StatusIcon::update(bool hasUpdate)
{
    // Stored before the redraw, which reads it, and kept for redraws caused by the appearance.
    hasUpdate_ = hasUpdate;
    redraw();
    item_.setToolTip(statusToolTip(hasUpdate));
    item_.setTitle(statusTitle(hasUpdate));
}

void StatusIcon::redraw()
{
    const ColorScheme scheme = appearanceOf(nullptr);
    const QColor text = Palette::textPrimary().resolve(scheme);
    QImage picture;
    // With an update the pad takes the text colour and the toes the accent colour. Without one, or
    // without a split footprint, the whole shape takes the text colour.
    if (hasUpdate_ && !pad_.isNull())
        picture = overlay(tinted(pad_, text), tinted(toes_, Palette::accent().resolve(scheme)));
    else if (!whole_.isNull())
        picture = tinted(whole_, text);
    // If neither picture could be loaded, the item gets an empty icon.
    item_.setIcon(picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture)));
}

} // namespace shell
