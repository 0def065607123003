/*
 * Draws two desktop pictures of 2880 x 1800 pixels, one mostly windows and one mostly photo, from
 * shared helpers for windows, code, text and noise. Each picture has one random generator with a
 * fixed seed, handed by reference through the helpers, so the order of calls is part of the
 * result: one more word drawn early changes the words, colours and noise after it. Most helpers
 * draw through the caller's QPainter, while the photo is written straight into the image's pixels,
 * which decides when a painter may be open.
 */
#pragma once

// A generated screenshot-like picture (wallpaper, windows with text, a photo, buttons), the same on
// every run, for the benchmarks: solid colours would make encoding look far cheaper than it is.

#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace bench {

// The panel, the wallpaper and the image follow these two; the windows sit at fixed pixel
// positions and do not move with them.
constexpr int kWidth = 2880;
constexpr int kHeight = 1800;
// Standard deviation of the per-pixel noise in the desktop picture, for its wallpaper and its
// browser photo alike. More grain makes the PNG larger.
constexpr float kDesktopGrain = 3.f;

namespace detail {

// Adding or removing a word changes which words a seed picks, and so the pictures.
const char* const kWords[] = {
    "capture", "window",   "region", "clipboard", "settings", "display", "monitor", "scale",
    "picture", "shortcut", "folder", "history",   "upload",   "delay",   "cursor",  "border",
    "return",  "const",    "auto",   "if",        "for",      "int",     "void",    "QImage",
    "the",     "of",       "and",    "to",        "in",       "is",      "with",    "on",
};

// Value noise with a few octaves plus per-pixel grain: smooth shapes with fine detail, like a photo.
inline void paintPhoto(QImage& image, const QRect& area, std::mt19937& rng, float grainDeviation = 3.f)
{
    // Must stay a power of two, because at() wraps with a bit mask. The lattice holds a random
    // value from 0 to 1 for each grid point and colour channel.
    constexpr int kGrid = 64;
    std::vector<float> lattice(kGrid * kGrid * 3);
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    for (float& v : lattice)
        v = unit(rng);
    // Blends the four lattice values around (x, y). The weight 3f² - 2f³ is flat at both ends, so
    // no crease shows where cells meet: a quarter of the way across a cell it is 0.156, not 0.25.
    auto noise = [&](float x, float y, int channel) {
        const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        const float fx = x - float(x0), fy = y - float(y0);
        const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
        auto at = [&](int gx, int gy) {
            // Wraps at the lattice's edge, 64 to 0 and -1 to 63, so no coordinate reads outside
            // it.
            return lattice[((gy & (kGrid - 1)) * kGrid + (gx & (kGrid - 1))) * 3 + channel];
        };
        const float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
        const float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
        return top + (bottom - top) * sy;
    };
    std::normal_distribution<float> grain(0.f, grainDeviation);
    // QRect's bottom() and right() are the last row and column inside, hence <=. The area must lie
    // within the image, which needs 32-bit pixels, as nothing is clipped here.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            float rgb[3];
            for (int c = 0; c < 3; ++c) {
                // Five octaves with amplitudes from 0.55 down to 0.034 add up to at most about
                // 1.07. Their cells shrink from 180 pixels to about 9. The position is that in the
                // image, not in the area.
                float v = 0, amplitude = 0.55f, frequency = 1.f / 180;
                for (int octave = 0; octave < 5; ++octave) {
                    v += amplitude * noise(float(x) * frequency, float(y) * frequency, c);
                    amplitude *= 0.5f;
                    frequency *= 2.1f;
                }
                rgb[c] = v;
            }
            // Tint towards a landscape: sky above, foliage below.
            const float t = float(y - area.top()) / float(area.height());
            // With t = 0 at the top, blue gets a fixed 0.55 * 255 = 140 before its noise; near the
            // bottom that falls to about 13, while green takes up to 0.75 of its noise.
            const float r = 255 * (0.35f * rgb[0] + 0.45f * (1 - t) * 0.6f + 0.2f * t * rgb[1]);
            const float g = 255 * (0.45f * rgb[1] + 0.35f * (1 - t) * 0.7f + 0.3f * t * rgb[1]);
            const float b = 255 * (0.40f * rgb[2] + 0.55f * (1 - t) + 0.05f * t);
            // Each channel draws its own grain, which can push a value out of range: 2 with a
            // grain of -5 becomes 0.
            auto clamp = [&](float v) { return std::clamp(int(std::lround(v + grain(rng))), 0, 255); };
            line[x] = qRgb(clamp(r), clamp(g), clamp(b));
        }
    }
}

// Random words joined by single spaces, repeats allowed. A count of 0 gives an empty string and
// leaves the generator untouched.
inline QString words(std::mt19937& rng, int count)
{
    // Both bounds are inclusive, hence the - 1.
    std::uniform_int_distribution<int> pick(0, int(std::size(kWords)) - 1);
    QString text;
    for (int i = 0; i < count; ++i) {
        if (i)
            text += QLatin1Char(' ');
        text += QLatin1String(kWords[pick(rng)]);
    }
    return text;
}

// The title bar takes the top 72 pixels of the frame, so callers place their content below that.
// The pen, the brush and the bold title font stay set in p afterwards.
inline void paintWindow(QPainter& p, const QRect& frame, const QString& title, QColor base)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    // The shadow lies 8 pixels lower and is 6 larger on each side, so it shows 6 pixels left and
    // right, 14 below and none above.
    p.drawRoundedRect(frame.translated(0, 8).adjusted(-6, -6, 6, 6), 22, 22);
    p.setBrush(base);
    p.drawRoundedRect(frame, 18, 18);
    const QRect titleBar(frame.left(), frame.top(), frame.width(), 72);
    p.setBrush(base.darker(112));
    QPainterPath bar;
    bar.addRoundedRect(titleBar, 18, 18);
    // Squares off the lower corners, where the bar meets the window's body. simplified() merges
    // the two shapes; without it the default odd-even fill would leave their overlap empty.
    bar.addRect(titleBar.adjusted(0, 36, 0, 0));
    p.drawPath(bar.simplified());
    const QColor lights[] = {QColor(0xff5f57), QColor(0xfebc2e), QColor(0x28c840)};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(lights[i]);
        p.drawEllipse(QPoint(frame.left() + 36 + i * 40, frame.top() + 36), 12, 12);
    }
    p.setPen(base.lightness() > 128 ? QColor(40, 40, 45) : QColor(220, 220, 225));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(26);
    font.setBold(true);
    p.setFont(font);
    p.drawText(titleBar, Qt::AlignCenter, title);
}

// Buttons 170 wide with gaps of 20, the first in the accent colour. Each draws one word from rng
// for its label.
inline void paintButtons(QPainter& p, QPoint origin, int count, std::mt19937& rng)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(24);
    p.setFont(font);
    for (int i = 0; i < count; ++i) {
        const QRect button(origin.x() + i * 190, origin.y(), 170, 56);
        QLinearGradient shade(button.topLeft(), button.bottomLeft());
        const bool primary = i == 0;
        shade.setColorAt(0, primary ? QColor(0x3d8bfd) : QColor(0xfafafa));
        shade.setColorAt(1, primary ? QColor(0x1f6fe5) : QColor(0xe8e8ec));
        p.setPen(QPen(primary ? QColor(0x1a5fc8) : QColor(0xc4c4cc), 2));
        p.setBrush(shade);
        p.drawRoundedRect(button, 12, 12);
        p.setPen(primary ? Qt::white : QColor(0x303036));
        p.drawText(button, Qt::AlignCenter, words(rng, 1));
    }
}

// Top panel with clock and tray icons.
inline void paintPanel(QPainter& p, const QString& clock)
{
    p.fillRect(QRect(0, 0, kWidth, 56), QColor(0x202124));
    QFont panelFont(QStringLiteral("DejaVu Sans"));
    panelFont.setPixelSize(24);
    p.setFont(panelFont);
    p.setPen(QColor(0xe8eaed));
    p.drawText(QRect(24, 0, 600, 56), Qt::AlignVCenter, QStringLiteral("Activities    Files    Terminal"));
    p.drawText(QRect(0, 0, kWidth, 56), Qt::AlignCenter, clock);
    // Icons run leftwards from the right edge: the first starts at x = 2820, the sixth at 2580.
    for (int i = 0; i < 6; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromHsv(i * 50, 120, 230));
        p.drawRoundedRect(QRect(kWidth - 60 - i * 48, 14, 28, 28), 6, 6);
    }
}

// Numbered lines of monospaced, coloured code in an editor, the numbers at gutter.
inline void paintCode(QPainter& p, const QRect& editor, int gutter, int lines, std::mt19937& rng)
{
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setPixelSize(22);
    p.setFont(mono);
    const QColor syntax[] = {QColor(0x569cd6), QColor(0x9cdcfe), QColor(0xce9178),
                             QColor(0xdcdcaa), QColor(0x6a9955), QColor(0xd4d4d4)};
    // The bounds of colour must match the six entries of syntax. An indent step of 52 pixels is
    // four characters of the 13 pixels assumed below.
    std::uniform_int_distribution<int> indent(0, 4), length(1, 9), colour(0, 5);
    for (int line = 0; line < lines; ++line) {
        const int y = editor.top() + 110 + line * 30;
        p.setPen(QColor(0x858585));
        p.drawText(QPoint(editor.left() + gutter, y), QString::number(line + 1).rightJustified(3));
        int x = editor.left() + gutter + 70 + indent(rng) * 52;
        const int tokens = length(rng);
        // The margin of 150 keeps a last token inside the editor: the longest word, "clipboard",
        // takes about 9 * 13 = 117 pixels.
        for (int t = 0; t < tokens && x < editor.right() - 150; ++t) {
            const QString token = words(rng, 1);
            p.setPen(syntax[colour(rng)]);
            p.drawText(QPoint(x, y), token);
            x += (token.size() + 1) * 13;
        }
    }
}

// A browser window with a photo at its top left and lines of text starting at text.
inline void paintBrowser(QPainter& p, QImage& image, const QRect& browser, const QSize& photo, QPoint text, int lines,
                         int wordsPerLine, std::mt19937& rng, float grainDeviation = 3.f)
{
    paintWindow(p, browser, QStringLiteral("Holiday pictures - Browser"), QColor(0xffffff));
    // paintPhoto writes the pixels directly, so the painter lets go of the image first. begin()
    // then starts from default settings: the caller's pen, brush, font and hints are gone, and p
    // is left open on the image for further drawing.
    p.end();
    paintPhoto(image, QRect(browser.topLeft() + QPoint(30, 100), photo), rng, grainDeviation);
    p.begin(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont body(QStringLiteral("DejaVu Serif"));
    body.setPixelSize(22);
    p.setFont(body);
    p.setPen(QColor(0x202020));
    for (int line = 0; line < lines; ++line)
        p.drawText(browser.topLeft() + text + QPoint(0, line * 32), words(rng, wordsPerLine));
}

} // namespace detail

// Paints from back to front, each part covering what lies under it, with the cursor last.
inline QImage makeScreenshot()
{
    using namespace detail;
    // Gives the same numbers on every run, though another standard library may turn them into
    // other values in its distributions.
    std::mt19937 rng(20240611);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // Wallpaper.
    QLinearGradient sky(0, 0, kWidth, kHeight);
    sky.setColorAt(0, QColor(0x1d2b64));
    sky.setColorAt(0.55, QColor(0x6b4c9a));
    sky.setColorAt(1, QColor(0xf8cdda));
    p.fillRect(image.rect(), sky);
    // The glow fades to full transparency at 900 pixels and stays so beyond, so filling the whole
    // image leaves no visible edge.
    QRadialGradient glow(QPointF(2300, 300), 900);
    glow.setColorAt(0, QColor(255, 230, 180, 150));
    glow.setColorAt(1, QColor(255, 230, 180, 0));
    p.fillRect(image.rect(), glow);

    paintPanel(p, QStringLiteral("Tue 11 Jun  14:32"));

    // Code editor: sidebar list and many lines of monospaced, coloured text.
    const QRect editor(80, 120, 1500, 1100);
    paintWindow(p, editor, QStringLiteral("PngWriter.cpp - Editor"), QColor(0x1e1e1e));
    // Ends 18 pixels above the window's bottom, the radius of its corners, so the square sidebar
    // does not cover the rounded one.
    p.fillRect(QRect(editor.left(), editor.top() + 72, 300, editor.height() - 90), QColor(0x252526));
    QFont listFont(QStringLiteral("DejaVu Sans"));
    listFont.setPixelSize(22);
    p.setFont(listFont);
    for (int i = 0; i < 24; ++i) {
        const QRect item(editor.left() + 16, editor.top() + 96 + i * 40, 268, 36);
        if (i == 5)
            p.fillRect(item, QColor(0x37373d));
        p.setPen(QColor(0xcccccc));
        p.drawText(item.adjusted(36, 0, 0, 0), Qt::AlignVCenter, words(rng, 1) + QStringLiteral(".cpp"));
        // The remainder keeps the hue below 360: row 10 gives 370, so 10.
        p.fillRect(QRect(item.left() + 6, item.top() + 9, 18, 18), QColor::fromHsv((i * 37) % 360, 90, 200));
    }
    // The gutter of 320 clears the 300-pixel sidebar. The last of the 33 baselines is at 110 + 32
    // * 30 = 1070 of the window's 1100 pixels.
    paintCode(p, editor, 320, 33, rng);

    // Settings dialog: light UI with form fields, switches and buttons.
    const QRect dialog(1640, 140, 1140, 760);
    paintWindow(p, dialog, QStringLiteral("Preferences"), QColor(0xf3f3f6));
    QFont uiFont(QStringLiteral("DejaVu Sans"));
    uiFont.setPixelSize(24);
    for (int row = 0; row < 7; ++row) {
        const int y = dialog.top() + 110 + row * 76;
        p.setFont(uiFont);
        p.setPen(QColor(0x303036));
        p.drawText(QRect(dialog.left() + 40, y, 400, 56), Qt::AlignVCenter, words(rng, 2));
        p.setPen(QPen(QColor(0xc8c8d0), 2));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRect(dialog.left() + 460, y + 4, 460, 48), 8, 8);
        p.setPen(QColor(0x606068));
        p.drawText(QRect(dialog.left() + 476, y + 4, 440, 48), Qt::AlignVCenter, words(rng, 3));
        // Rows 1 and 4 are switched off, the others on; the knob then sits at the left or right
        // end.
        const bool on = row % 3 != 1;
        p.setPen(Qt::NoPen);
        p.setBrush(on ? QColor(0x3d8bfd) : QColor(0xc8c8d0));
        p.drawRoundedRect(QRect(dialog.right() - 140, y + 10, 76, 36), 18, 18);
        p.setBrush(Qt::white);
        p.drawEllipse(QPoint(on ? dialog.right() - 84 : dialog.right() - 122, y + 28), 14, 14);
    }
    paintButtons(p, QPoint(dialog.right() - 600, dialog.bottom() - 90), 3, rng);

    // Browser-like window: paragraphs of proportional text next to a photo.
    paintBrowser(p, image, QRect(1640, 960, 1160, 780), QSize(620, 640), QPoint(680, 130), 20, 5, rng);

    // Chart: thin strokes and filled areas.
    const QRect chart(80, 1280, 1500, 460);
    paintWindow(p, chart, QStringLiteral("System Monitor"), QColor(0x2b2d31));
    p.setPen(QPen(QColor(0x44474d), 1));
    for (int gx = chart.left() + 40; gx < chart.right() - 20; gx += 60)
        p.drawLine(gx, chart.top() + 100, gx, chart.bottom() - 30);
    std::normal_distribution<double> step(0, 6);
    const QColor series[] = {QColor(0x5eb1ff), QColor(0xff7ab2), QColor(0x8ee07a)};
    for (const QColor& c : series) {
        QPainterPath path;
        // The height of the curve above the chart's base: a random walk held within 20 to 300, so
        // that it stays below the top of the grid lines.
        double v = 200;
        path.moveTo(chart.left() + 40, chart.bottom() - 30 - v);
        for (int x = chart.left() + 40; x < chart.right() - 20; x += 4) {
            v = std::clamp(v + step(rng), 20.0, 300.0);
            path.lineTo(x, chart.bottom() - 30 - v);
        }
        p.setPen(QPen(c, 3));
        // drawPath also fills an open path, so the brush left over from paintWindow has to go.
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }

    // Mouse cursor.
    QPainterPath arrow;
    arrow.moveTo(1200, 900);
    arrow.lineTo(1200, 950);
    arrow.lineTo(1212, 938);
    arrow.lineTo(1222, 960);
    arrow.lineTo(1230, 956);
    arrow.lineTo(1220, 934);
    arrow.lineTo(1236, 934);
    arrow.closeSubpath();
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::black);
    p.drawPath(arrow);
    return image;
}

// The photo-like picture: a real desktop with a photo wallpaper, the photo showing over about half
// the screen around a code editor, a terminal and a browser. Qt writes 4.6 MB of PNG for it, where
// the window-like picture above gives 1.4 MB.
inline QImage makeDesktopScreenshot()
{
    using namespace detail;
    std::mt19937 rng(20250307);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    // Done before a painter opens, since it writes the pixels directly. It covers the whole image,
    // whose memory starts out uninitialised.
    paintPhoto(image, image.rect(), rng, kDesktopGrain);

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paintPanel(p, QStringLiteral("Fri 7 Mar  09:15"));
    const QRect editor(120, 160, 1380, 1000);
    paintWindow(p, editor, QStringLiteral("CaptureSession.cpp - Editor"), QColor(0x1e1e1e));
    // There is no sidebar here, so the line numbers start 24 pixels from the window's edge.
    paintCode(p, editor, 24, 29, rng);

    const QRect terminal(300, 1240, 1100, 460);
    paintWindow(p, terminal, QStringLiteral("Terminal"), QColor(0x101214));
    p.setPen(QColor(0xc0c4c8));
    for (int line = 0; line < 11; ++line)
        p.drawText(QPoint(terminal.left() + 24, terminal.top() + 110 + line * 30),
                   QStringLiteral("$ ") + words(rng, 1 + line % 6));

    // The photo ends 100 + 420 = 520 pixels down the window, and the first baseline follows at
    // 570.
    paintBrowser(p, image, QRect(1900, 700, 880, 900), QSize(820, 420), QPoint(30, 570), 10, 7, rng, kDesktopGrain);
    return image;
}

} // namespace bench
