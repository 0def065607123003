#pragma once

// Generated screenshot-like pictures whose lines of text are known: a desktop bar, a window with a
// dark sidebar and two columns of text, a dark terminal, a light dialog with fields and buttons.
// Drawn at any scale (2 for a HiDPI screen), the same on every run of one variant.

#include "SyntheticScreenshot.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLinearGradient>
#include <QList>
#include <QPainter>
#include <QRect>

#include <random>

namespace bench {

struct TextScreenshot {
    QImage image;
    QList<QRect> lines; // the ink box of every line of text, in pixels
};

namespace textshot {

class Painter {
public:
    Painter(QImage& image, double scale, std::mt19937& rng, QList<QRect>& lines)
        : p_(&image), scale_(scale), rng_(rng), lines_(lines)
    {
        p_.setRenderHint(QPainter::Antialiasing);
        p_.setRenderHint(QPainter::TextAntialiasing);
    }

    QString words(int count)
    {
        QString text = detail::words(rng_, count);
        if (!text.isEmpty() && std::uniform_int_distribution<int>(0, 2)(rng_) == 0)
            text[0] = text[0].toUpper();
        return text;
    }
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

    void fill(QRectF points, QColor colour, double radius = 0)
    {
        p_.setPen(Qt::NoPen);
        p_.setBrush(colour);
        p_.drawRoundedRect(px(points), radius * scale_, radius * scale_);
    }

    // One known line with its baseline's left end at (x, y) in points.
    void text(double x, double y, const QString& text, const QString& family, double size, QColor colour,
              bool bold = false)
    {
        QFont font(family);
        font.setPixelSize(int(std::lround(size * scale_)));
        font.setBold(bold);
        p_.setFont(font);
        p_.setPen(colour);
        const QPointF baseline(x * scale_, y * scale_);
        p_.drawText(baseline, text);
        const QRect ink = QFontMetrics(font).tightBoundingRect(text).translated(baseline.toPoint());
        if (!ink.isEmpty())
            lines_.append(ink);
    }

    // Words from the front of text that fit in width points.
    QString fitting(QString text, const QString& family, double size, double width)
    {
        QFont font(family);
        font.setPixelSize(int(std::lround(size * scale_)));
        const QFontMetrics metrics(font);
        while (metrics.horizontalAdvance(text) > width * scale_ && text.contains(QLatin1Char(' ')))
            text.truncate(text.lastIndexOf(QLatin1Char(' ')));
        return text;
    }

private:
    QRectF px(QRectF points) const
    {
        return QRectF(points.x() * scale_, points.y() * scale_, points.width() * scale_, points.height() * scale_);
    }

    QPainter p_;
    double scale_;
    std::mt19937& rng_;
    QList<QRect>& lines_;
};

} // namespace textshot

// A 1440 x 900 point desktop at the given scale; variants differ in their words and layout details.
inline TextScreenshot makeTextScreenshot(double scale, unsigned variant)
{
    using textshot::Painter;
    const QString sans = QStringLiteral("DejaVu Sans"), serif = QStringLiteral("DejaVu Serif"),
                  mono = QStringLiteral("DejaVu Sans Mono");
    TextScreenshot shot;
    shot.image = QImage(int(1440 * scale), int(900 * scale), QImage::Format_RGB32);
    std::mt19937 rng(9001 + variant);

    {
        QPainter wallpaper(&shot.image);
        QLinearGradient sky(0, 0, shot.image.width(), shot.image.height());
        sky.setColorAt(0, QColor(0x2b5876));
        sky.setColorAt(1, QColor(0x4e4376));
        wallpaper.fillRect(shot.image.rect(), sky);
    }
    Painter p(shot.image, scale, rng, shot.lines);

    // Desktop bar: light words on dark, far apart.
    p.fill(QRectF(0, 0, 1440, 28), QColor(0x202124));
    p.text(14, 19, QStringLiteral("Activities"), sans, 13, QColor(0xe8eaed));
    p.text(120, 19, p.words(1), sans, 13, QColor(0xe8eaed));
    p.text(660, 19, QStringLiteral("Tue 11 Jun 14:3") + QString::number(variant % 10), sans, 13, QColor(0xe8eaed));

    // Document window: title bar, dark sidebar, heading and two columns of text.
    const QRectF doc(30, 48, 880, 830);
    p.fill(doc, QColor(0xffffff), 10);
    p.fill(QRectF(doc.x(), doc.y(), doc.width(), 36), QColor(0xe9e9ee), 10);
    p.text(doc.x() + 330, doc.y() + 24, p.words(2) + QStringLiteral(" - Reader"), sans, 13, QColor(0x303036), true);
    const QRectF side(doc.x(), doc.y() + 36, 200, doc.height() - 36);
    p.fill(side, QColor(0x2b2d31));
    for (int i = 0; i < 16; ++i) {
        const double y = side.y() + 30 + i * 28;
        if (i == 3)
            p.fill(QRectF(side.x() + 8, y - 18, side.width() - 16, 26), QColor(0x404249), 5);
        p.text(side.x() + 20, y, p.words(1 + i % 2), sans, 13, i == 3 ? QColor(0xffffff) : QColor(0xb5bac1));
    }
    const double left = side.right() + 36, column = 300, gap = 36;
    p.text(left, doc.y() + 84, p.words(3), serif, 24, QColor(0x111111), true);
    for (int c = 0; c < 2; ++c) {
        double y = doc.y() + 124;
        const int paragraphs = 3 + int(variant % 2);
        for (int para = 0; para < paragraphs && y < doc.bottom() - 40; ++para) {
            const int count = p.between(3, 6);
            for (int l = 0; l < count && y < doc.bottom() - 30; ++l) {
                const int n = l == count - 1 ? p.between(2, 4) : p.between(5, 6);
                p.text(left + c * (column + gap), y, p.fitting(p.words(n), serif, 14, column), serif, 14,
                       QColor(0x222222));
                y += 21;
            }
            y += 16;
        }
        p.text(left + c * (column + gap), doc.bottom() - 14, p.words(2), sans, 11, QColor(0x767680));
    }

    // Terminal: light monospaced text on a dark ground.
    const QRectF term(940, 48, 470, 400);
    p.fill(term, QColor(0x1e1e1e), 10);
    p.fill(QRectF(term.x(), term.y(), term.width(), 32), QColor(0x323233), 10);
    p.text(term.x() + 200, term.y() + 21, QStringLiteral("Terminal"), sans, 13, QColor(0xcccccc));
    for (int i = 0; i < 16; ++i) {
        const QColor ink = i % 4 == 0 ? QColor(0x6a9955) : (i % 4 == 2 ? QColor(0x9cdcfe) : QColor(0xd4d4d4));
        p.text(term.x() + 16, term.y() + 58 + i * 21, QStringLiteral("$ ") + p.words(p.between(1, 5)), mono, 13, ink);
    }

    // Dialog: labels and field values side by side, a grey hint, two buttons.
    const QRectF dialog(940, 478, 470, 400);
    p.fill(dialog, QColor(0xf3f3f6), 10);
    p.text(dialog.x() + 24, dialog.y() + 40, p.words(2), sans, 17, QColor(0x1b1b1f), true);
    for (int row = 0; row < 6; ++row) {
        const double y = dialog.y() + 70 + row * 44;
        p.text(dialog.x() + 24, y + 21, p.words(1), sans, 13, QColor(0x303036));
        p.fill(QRectF(dialog.x() + 150, y, 290, 30), QColor(0xffffff), 6);
        p.text(dialog.x() + 162, y + 20, p.words(2), sans, 13, QColor(0x505058));
    }
    p.text(dialog.x() + 24, dialog.bottom() - 56, p.words(4), sans, 11, QColor(0x808088));
    p.fill(QRectF(dialog.right() - 220, dialog.bottom() - 44, 96, 30), QColor(0xe2e2e8), 7);
    p.text(dialog.right() - 200, dialog.bottom() - 24, QStringLiteral("Cancel"), sans, 13, QColor(0x202024));
    p.fill(QRectF(dialog.right() - 112, dialog.bottom() - 44, 96, 30), QColor(0x1f5fc8), 7);
    p.text(dialog.right() - 90, dialog.bottom() - 24, QStringLiteral("Save"), sans, 13, QColor(0xffffff), true);
    return shot;
}

} // namespace bench
