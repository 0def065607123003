/*
 * Builds the image that hides a blur mark's area. blurPatchImage chooses the way: without text
 * lines the area becomes a coarse grid of sampled colours with seeded noise, and with them each
 * line is painted over by soft bars in colours taken from around and under it. Both ways read the
 * source picture and return a new image, or none when the area can't be handled. The same seed and
 * input give the same result, so redrawing doesn't flicker.
 */
#include "markup/render/BlurPatch.h"

#include "markup/BackdropSampling.h"
#include "markup/MarkupGeometry.h"
#include "markup/SplitMix64.h"
#include "markup/TextLines.h"

#include <QColorSpace>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

namespace markup {

namespace {

constexpr double smallestCell = 18;
constexpr int mostCells = 12;
// Longest side of a line cover in bitmap pixels; larger areas are drawn scaled down.
constexpr double longestCover = 2048;

QImage rgbaImage(const QByteArray& bytes, int columns, int rows)
{
    QImage image(columns, rows, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < rows; ++y)
        std::copy_n(bytes.constData() + qsizetype(y) * columns * 4, columns * 4,
                    reinterpret_cast<char*>(image.scanLine(y)));
    image.setColorSpace(QColorSpace::SRgb);
    return image;
}

// One RGBA sample of a strip, none when the strip lies outside the picture.
std::optional<std::array<uchar, 4>> sample(const QImage& picture, const QRectF& strip)
{
    const auto bytes = sampleRegion(picture, 1, 1, strip);
    if (!bytes)
        return std::nullopt;
    std::array<uchar, 4> rgba{};
    for (int i = 0; i < 4; ++i)
        rgba[size_t(i)] = uchar(bytes->at(i));
    return rgba;
}

} // namespace

PixelCells pixelCells(QSizeF area, double unit)
{
    const double w = area.width(), h = area.height();
    // At unit 1, an area of 200 by 100 gets cells of 20, so 10 columns and 5 rows. At 600 by 100
    // the 30 columns are cut to 12, and the cells become wider than tall.
    const double cell = std::max(smallestCell * unit, std::min(w, h) / 5);
    const auto count = [cell](double side) {
        const double n = std::ceil(side / cell);
        // A quotient such as 0/0 isn't finite and can't be converted to int, so it counts as one
        // cell.
        return std::isfinite(n) ? int(std::clamp(n, 1.0, double(mostCells))) : 1;
    };
    return {count(w), count(h)};
}

std::optional<QImage> pixelateRegion(quint64 seed, const QImage& picture, const QRectF& rect, double unit)
{
    const QRectF r = geometry::standardized(rect);
    const PixelCells cells = pixelCells(r.size(), unit);
    auto bytes = sampleRegion(picture, cells.columns, cells.rows, r);
    if (!bytes)
        return std::nullopt;
    SplitMix64 random(seed);
    auto* data = reinterpret_cast<uchar*>(bytes->data());
    for (qsizetype i = 0; i < bytes->size(); ++i) {
        // Alpha is left as sampled and uses up no random number; a change here would shift the
        // noise of all later bytes.
        if (i % 4 == 3)
            continue;
        // Shifts each colour byte by -4 to 4; the clamp below turns 258 into 255 instead of
        // letting it wrap to 2.
        const int moved = int(data[i]) + int(random.next() % 9) - 4;
        data[i] = uchar(std::clamp(moved, 0, 255));
    }
    return rgbaImage(*bytes, cells.columns, cells.rows);
}

LineColors textLineColors(const QImage& picture, const QRectF& line)
{
    const QRectF l = geometry::standardized(line);
    const double h = l.height();
    std::array<double, 3> surround{}, ink{};
    int strips = 0;
    // One strip above and one below, each starting 0.12 of the line height away from it. A strip
    // outside the picture is left out of the average.
    for (const QRectF& strip : {QRectF(l.x(), l.top() - 0.3 * h, l.width(), 0.18 * h),
                                QRectF(l.x(), l.bottom() + 0.12 * h, l.width(), 0.18 * h)}) {
        if (const auto s = sample(picture, strip)) {
            for (size_t c = 0; c < 3; ++c)
                surround[c] += (*s)[c];
            ++strips;
        }
    }
    const std::array<uchar, 4> own = sample(picture, l).value_or(std::array<uchar, 4>{128, 128, 128, 255});
    for (size_t c = 0; c < 3; ++c) {
        const double v = own[c];
        surround[c] = strips ? surround[c] / strips : v;
        // A line's average mixes ink with ground, so its distance from the ground is stretched
        // fourfold: ground 240 and average 200 give ink 80. With no strip sampled the two colours
        // are equal.
        ink[c] = std::clamp(surround[c] + 4 * (v - surround[c]), 0.0, 255.0);
    }
    return {QColor::fromRgbF(float(surround[0] / 255), float(surround[1] / 255), float(surround[2] / 255)),
            QColor::fromRgbF(float(ink[0] / 255), float(ink[1] / 255), float(ink[2] / 255))};
}

std::optional<QImage> drawTextLineCover(const QList<QRectF>& lines, quint64 seed, const QImage& picture,
                                        const QRectF& rect)
{
    const QRectF r = geometry::standardized(rect);
    const double w = r.width(), h = r.height();
    if (!(w > 0) || !(h > 0))
        return std::nullopt;
    // An area of 4096 by 1000 gives k 0.5 and a bitmap of 2048 by 500.
    const double k = std::min(1.0, longestCover / std::max(w, h));
    QImage bitmap(std::max(1, int(std::ceil(k * w))), std::max(1, int(std::ceil(k * h))),
                  QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull())
        return std::nullopt;
    bitmap.fill(Qt::transparent);
    QPainter p(&bitmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(k, k);
    // Together with the scale, this lets everything below be drawn in picture coordinates.
    p.translate(-r.topLeft());
    p.setClipRect(r);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRectF line = geometry::standardized(lines[i]);
        const double lh = line.height();
        const LineColors colors = textLineColors(picture, line);
        p.fillRect(line.adjusted(-0.12 * lh, -0.12 * lh, 0.12 * lh, 0.12 * lh), colors.surround);
        // The index is added to the seed so that lines differ, which ties each pattern to the
        // line's place in the list.
        const CoverPattern pattern = coverPattern(seed + quint64(i), line.width(), lh);
        QLinearGradient shade;
        const qsizetype n = pattern.bars.size();
        for (qsizetype j = 0; j < n; ++j) {
            QColor c = colors.ink;
            // Here a bar's fraction sets the opacity at its colour stop, not a length.
            c.setAlphaF(float(0.3 * pattern.bars[j]));
            shade.setColorAt(n > 1 ? double(j) / double(n - 1) : 0, c);
        }
        // Four capsules, each flatter than the last, share one centre line. At fraction 1 the
        // opacity builds from 0.3 at the outer rim to about 0.76 in the middle, which softens the
        // upper and lower edges.
        for (const double fraction : {0.84, 0.64, 0.46, 0.30}) {
            const double height = fraction * lh;
            const QRectF bar(line.x(), line.center().y() - height / 2, pattern.span, height);
            const double radius = std::max(0.0, std::min(height / 2, pattern.span / 2));
            shade.setStart(bar.left(), bar.center().y());
            shade.setFinalStop(bar.right(), bar.center().y());
            QPainterPath capsule;
            capsule.addRoundedRect(bar, radius, radius);
            p.fillPath(capsule, shade);
        }
    }
    p.end();
    return bitmap;
}

std::optional<QImage> blurPatchImage(const Mark& mark, const QImage& picture, double unit)
{
    const auto* blur = mark.as<BlurShape>();
    if (!blur || blur->cover)
        return std::nullopt;
    const QRectF r = geometry::standardized(blur->rect);
    if (!(r.width() >= 1) || !(r.height() >= 1))
        return std::nullopt;
    if (blur->lines.isEmpty())
        return pixelateRegion(blur->seed, picture, r, unit);
    return drawTextLineCover(blur->lines, blur->seed, picture, r);
}

} // namespace markup
