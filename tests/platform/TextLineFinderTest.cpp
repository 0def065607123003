// Text lines through the real engine on generated pictures, in this process and through the helper
// program: light and dark grounds, columns, and a HiDPI picture; with the ink picture and the cutting
// of lines at layout gaps it is built on, and a helper that fails in each way it can.

#include "platform/ocr/LineWords.h"
#include "platform/ocr/ProcessTextLineFinder.h"
#include "platform/ocr/TesseractTextLineFinder.h"
#include "platform/ocr/TextInk.h"
#include "support/BuildPaths.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QTemporaryDir>

namespace {

using namespace platform::ocr;

struct Picture {
    QImage image;
    QList<QRect> lines;
};

// Two columns of dark text on white beside a dark panel of light text, at a scale.
Picture twoColumnsAndAPanel(int scale)
{
    Picture picture{QImage(900 * scale, 360 * scale, QImage::Format_RGB32), {}};
    picture.image.fill(Qt::white);
    QPainter p(&picture.image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(QRect(600 * scale, 0, 300 * scale, 360 * scale), QColor(0x1e1e1e));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15 * scale);
    p.setFont(font);
    const QString words[] = {QStringLiteral("Send the invoice to the billing address"),
                             QStringLiteral("Payments arrive within three days"),
                             QStringLiteral("Keep the receipt for your records")};
    const auto line = [&](int x, int y, const QString& text, QColor colour) {
        p.setPen(colour);
        p.drawText(QPoint(x * scale, y * scale), text);
        picture.lines.append(QFontMetrics(font).tightBoundingRect(text).translated(x * scale, y * scale));
    };
    for (int i = 0; i < 3; ++i) {
        line(20, 60 + i * 26, words[i].left(30), QColor(0x202020));
        line(320, 60 + i * 26, words[(i + 1) % 3].left(30), QColor(0x202020));
        line(620, 60 + i * 26, words[(i + 2) % 3].left(30), QColor(0xd4d4d4));
    }
    return picture;
}

double overlap(const QRect& a, const QRect& b)
{
    const QRect both = a & b;
    if (both.isEmpty())
        return 0;
    const double common = double(both.width()) * both.height();
    return common / (double(a.width()) * a.height() + double(b.width()) * b.height() - common);
}

TEST(TextInk, InkIsWhatStandsOutFromItsGroundOnLightAndDarkAlike)
{
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.fillRect(100, 0, 100, 100, QColor(30, 30, 30));
    p.fillRect(40, 48, 30, 3, QColor(20, 20, 20));     // dark stroke on white
    p.fillRect(140, 48, 30, 3, QColor(220, 220, 220)); // light stroke on dark
    p.end();
    const QImage ink = textInk(picture);
    ASSERT_EQ(ink.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(qGray(ink.pixel(50, 49)), 0);
    EXPECT_EQ(qGray(ink.pixel(150, 49)), 0);
    // Both grounds are white, also right where they meet: an edge drawn as ink would ring a light
    // dialog on a dark desktop, and layout analysis takes a ringed area for a picture.
    for (const QPoint ground : {QPoint(20, 20), QPoint(160, 20), QPoint(99, 80), QPoint(100, 80), QPoint(101, 80)})
        EXPECT_EQ(qGray(ink.pixel(ground)), 255) << ground.x() << "," << ground.y();
}

TEST(SplitAtLayoutGaps, CutsWhereTheGapIsWiderThanTwoLineHeights)
{
    // Gaps of 5, 25 and 24 pixels: at a line height of 12 only the 25 is no word space.
    const QList<QRect> words{QRect(0, 0, 40, 12), QRect(45, 0, 30, 12), QRect(100, 0, 20, 12), QRect(144, 1, 20, 12)};
    EXPECT_EQ(splitAtLayoutGaps(words, 12), (QList<QRect>{QRect(0, 0, 75, 12), QRect(100, 0, 64, 13)}));
    EXPECT_EQ(splitAtLayoutGaps(words, 13), (QList<QRect>{QRect(0, 0, 164, 13)}));
    EXPECT_TRUE(splitAtLayoutGaps({}, 12).isEmpty());
}

// The engine in this process, and the same through the helper program.
std::vector<std::pair<const char*, std::unique_ptr<platform::TextLineFinder>>> bothFinders()
{
    std::vector<std::pair<const char*, std::unique_ptr<platform::TextLineFinder>>> finders;
    finders.emplace_back("in process", std::make_unique<TesseractTextLineFinder>());
    finders.emplace_back("helper", std::make_unique<ProcessTextLineFinder>(testsupport::textLinesHelperProgram()));
    return finders;
}

TEST(TesseractTextLineFinder, FindsEachLineOfBothColumnsAndOfTheDarkPanel)
{
    for (const auto& [where, finder] : bothFinders())
        for (const int scale : {1, 2}) {
            const Picture picture = twoColumnsAndAPanel(scale);
            const QList<QRect> found = finder->findLines(picture.image, scale);
            for (const QRect& known : picture.lines) {
                double best = 0;
                for (const QRect& box : found)
                    best = std::max(best, overlap(known, box));
                EXPECT_GE(best, 0.6) << where << ", scale " << scale << ": line at " << known.x() << "," << known.y();
            }
            EXPECT_EQ(found.size(), picture.lines.size()) << where << ", scale " << scale;
        }
}

TEST(TesseractTextLineFinder, APictureWithoutTextOrTooSmallHasNoLines)
{
    for (const auto& [where, finder] : bothFinders()) {
        QImage blank(400, 300, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        EXPECT_TRUE(finder->findLines(blank, 1).isEmpty()) << where;
        EXPECT_TRUE(finder->findLines(QImage(), 1).isEmpty()) << where;
        EXPECT_TRUE(finder->findLines(QImage(1, 1, QImage::Format_RGB32), 2).isEmpty()) << where;
    }
}

// A helper that is missing, dies before it reads, answers nonsense, answers half, or never answers:
// no lines, in about the time allowed, and this process neither dies of the closed socket nor waits on.
TEST(ProcessTextLineFinder, AHelperThatFailsGivesNoLines)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto script = [&](const QString& name, const QByteArray& body) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body + "\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return file.fileName();
    };
    const Picture picture = twoColumnsAndAPanel(1);
    const struct {
        QString helper;
        const char* what;
    } cases[] = {
        {dir.filePath(QStringLiteral("absent")), "missing"},
        {script(QStringLiteral("dies"), "exit 1"), "dies before reading"},
        {script(QStringLiteral("nonsense"), "cat >/dev/null; echo nonsense"), "nonsense"},
        // The right first word of an answer of one line, and nothing more.
        {script(QStringLiteral("half"), "cat >/dev/null; printf 'QBL1\\001\\000\\000\\000'"), "half an answer"},
        {script(QStringLiteral("hangs"), "exec sleep 30"), "never answers"},
    };
    for (const auto& c : cases) {
        const ProcessTextLineFinder finder(c.helper, std::chrono::milliseconds(500));
        QElapsedTimer taken;
        taken.start();
        EXPECT_TRUE(finder.findLines(picture.image, 1).isEmpty()) << c.what;
        EXPECT_LT(taken.elapsed(), 10'000) << c.what;
    }
}

} // namespace
