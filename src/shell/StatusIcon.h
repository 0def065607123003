#pragma once

#include "look/DynamicColor.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace platform {
class StatusItem;
}

namespace shell {

// The product's footprint picture rendered at `side` × `side` pixels; none when it is missing.
std::optional<QImage> footprintImage(int side, const QString& path);

// The pad or the toes of `footprint` alone, on its 36-unit grid (u = width / 36): the pad is the
// bottom 22u rows over the whole width with the strip of one unit above them from 12u to 24u; the
// toes are the rest. With a tint every drawn pixel takes the tint and keeps its alpha. Edges are
// hard. None for an empty picture.
std::optional<QImage> renderFootprint(const QImage& footprint, bool toes, std::optional<QColor> tint);

QString statusToolTip(bool hasUpdate);
// The name the tray and assistive technologies give the icon.
QString statusTitle(bool hasUpdate);

// 16 × 16 point images of the status menu: the update item's symbol, in the accent with its arrow in
// the text colour on the accent; and a blank one that lines the quit item up with the others.
QIcon updateMenuImage(look::ColorScheme scheme);
QIcon blankMenuImage();

// The tray icon: the whole paw in the desktop's text colour, or, while an update waits, the pad in
// that colour and the toes in the accent. A tray draws pixels as given, so the icon is drawn again
// when the desktop's appearance changes.
class StatusIcon final : public QObject {
    Q_OBJECT
public:
    static inline const QString footprintResource = QStringLiteral(":/Footprint.svg");

    explicit StatusIcon(platform::StatusItem& item, QString footprint = footprintResource, QObject* parent = nullptr);

    // Sets the picture, tooltip and title.
    void update(bool hasUpdate);
    bool hasUpdate() const { return hasUpdate_; }
    // Whether the split pictures exist (without them an update shows only in the texts).
    bool hasPad() const { return !pad_.isNull(); }

private:
    void redraw();

    platform::StatusItem& item_;
    bool hasUpdate_ = false;
    // Untinted, rendered once: the whole picture, the pad and the toes at 72 pixels.
    QImage whole_;
    QImage pad_;
    QImage toes_;
};

} // namespace shell
