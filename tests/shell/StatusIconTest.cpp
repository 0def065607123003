/*
 * Checks the tray icon from its pixels up. renderFootprint splits a picture into pad and toes,
 * each optionally tinted; StatusIcon puts the two together in the colours of the current scheme
 * and hands icon, tooltip and title to a status item, here a fake that keeps them for reading. The
 * menu images are checked at the end in the same way, by sampling pixels.
 */
#include "shell/StatusIcon.h"
#include "fakes/FakeStatusItem.h"
#include "look/LookFixture.h"

#include <gtest/gtest.h>

using namespace shell;

namespace {

// Inside the pad of a picture `side` pixels wide, in top-left rows and columns.
bool inPad(int side, int x, int y)
{
    // The grid is 36 units a side. At 72 pixels u is 2, so rows 28 to 71 are pad across the full
    // width, and rows 26 and 27 just in columns 24 to 47.
    const int u = side / 36;
    return y >= side - 22 * u || (y >= side - 23 * u && x >= 12 * u && x < 24 * u);
}

class RenderFootprintTest : public testing::TestWithParam<int> {};

// Each pixel of an opaque picture must land in exactly one of the two parts, at full alpha, with
// none lost or shared along the border.
TEST_P(RenderFootprintTest, SplitsAnOpaquePictureExactlyAlongTheGrid)
{
    const int side = GetParam();
    QImage opaque(side, side, QImage::Format_ARGB32_Premultiplied);
    opaque.fill(QColor(40, 90, 160));
    const auto pad = renderFootprint(opaque, false, std::nullopt);
    const auto toes = renderFootprint(opaque, true, std::nullopt);
    ASSERT_TRUE(pad && toes);
    ASSERT_EQ(pad->size(), opaque.size());
    int padPixels = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const bool wanted = inPad(side, x, y);
            padPixels += wanted;
            ASSERT_EQ(qAlpha(pad->pixel(x, y)), wanted ? 255 : 0) << "pad at " << x << "," << y;
            ASSERT_EQ(qAlpha(toes->pixel(x, y)), wanted ? 0 : 255) << "toes at " << x << "," << y;
            if (wanted) {
                ASSERT_EQ(QColor(pad->pixel(x, y)), QColor(40, 90, 160));
            }
        }
    const int u = side / 36;
    // The full-width rows plus the raised middle piece, 12 units wide and one high. At 72 pixels
    // that is 72 * 44 + 48 = 3216.
    EXPECT_EQ(padPixels, side * 22 * u + 12 * u * u);
}

// Multiples of 36, so that u comes out whole: 2, 1 and 4.
INSTANTIATE_TEST_SUITE_P(Sizes, RenderFootprintTest, testing::Values(72, 36, 144));

TEST(RenderFootprint, ProbesOfTheSeventyTwoPixelPicture)
{
    // Rows 0 to 43 from the bottom are the pad, and columns 24 to 47 of rows 44 and 45.
    QImage opaque(72, 72, QImage::Format_ARGB32_Premultiplied);
    opaque.fill(Qt::black);
    const QImage pad = *renderFootprint(opaque, false, std::nullopt);
    // Turns a row counted from the bottom into QImage's row counted from the top: row 43 is y 28,
    // the first full-width pad row.
    const auto fromBottom = [&](int x, int row) { return qAlpha(pad.pixel(x, 71 - row)); };
    EXPECT_EQ(fromBottom(0, 0), 255);
    EXPECT_EQ(fromBottom(71, 43), 255);
    EXPECT_EQ(fromBottom(0, 44), 0);
    EXPECT_EQ(fromBottom(23, 44), 0);
    EXPECT_EQ(fromBottom(24, 44), 255);
    EXPECT_EQ(fromBottom(47, 45), 255);
    EXPECT_EQ(fromBottom(48, 45), 0);
    EXPECT_EQ(fromBottom(24, 46), 0);
}

TEST(RenderFootprint, ATintColoursEveryDrawnPixelAndKeepsItsAlpha)
{
    QImage picture(72, 72, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    // Half transparent and above the pad, so it belongs to the toes; the next pixel, at row 60,
    // lies in the pad and must vanish from them.
    picture.setPixel(5, 5, qPremultiply(qRgba(0, 0, 0, 128)));
    picture.setPixel(5, 60, qRgba(0, 0, 0, 255));
    const QImage toes = *renderFootprint(picture, true, QColor(232, 89, 12));
    EXPECT_EQ(qAlpha(toes.pixel(5, 5)), 128);
    // Premultiplied storage rounds: red 232 at alpha 128 is kept as about 116 and comes back as
    // about 231, hence the tolerance.
    EXPECT_NEAR(qRed(qUnpremultiply(toes.pixel(5, 5))), 232, 2);
    EXPECT_EQ(qAlpha(toes.pixel(5, 60)), 0) << "the pad is left out";
    EXPECT_EQ(qAlpha(toes.pixel(30, 30)), 0) << "nothing drawn stays clear";
    EXPECT_FALSE(renderFootprint(QImage(), true, std::nullopt).has_value());
}

class StatusIconTest : public testing::Test {
protected:
    // A pad pixel and a toe pixel of our own footprint at 72 pixels.
    static constexpr QPoint padPixel{36, 50};
    static constexpr QPoint toePixel{27, 10};

    // QColor built from a QRgb ignores alpha, so this compares colour alone. A test that cares
    // about transparency has to use QColor::fromRgba.
    QColor at(QPoint p) const { return QColor(item.picture(72).pixel(p)); }

    InstalledAppearance desktop{platform::ColorScheme::light};
    fakes::FakeStatusItem item;
};

TEST_F(StatusIconTest, TheWholePawIsDrawnInTheTextColourWithoutAnUpdate)
{
    StatusIcon icon(item);
    icon.update(false);
    EXPECT_TRUE(icon.hasPad());
    EXPECT_EQ(item.toolTip, QStringLiteral("Quillbox"));
    EXPECT_EQ(item.title, QStringLiteral("Quillbox"));
    EXPECT_EQ(at(padPixel), QColor(0x1B2126));
    EXPECT_EQ(at(toePixel), QColor(0x1B2126));
}

TEST_F(StatusIconTest, AnUpdateTurnsTheToesAccentAndSaysSo)
{
    StatusIcon icon(item);
    icon.update(false);
    icon.update(true);
    EXPECT_EQ(item.toolTip, QStringLiteral("Quillbox · Update available"));
    EXPECT_EQ(item.title, QStringLiteral("Quillbox, update available"));
    EXPECT_EQ(at(padPixel), QColor(0x1B2126));
    EXPECT_EQ(at(toePixel), QColor(0xE8590C));
    // Going back matters as well: the accent must not stick once the update is gone.
    icon.update(false);
    EXPECT_EQ(item.toolTip, QStringLiteral("Quillbox"));
    EXPECT_EQ(at(toePixel), QColor(0x1B2126));
}

TEST_F(StatusIconTest, ADarkDesktopRedrawsPadAndToesInItsColours)
{
    StatusIcon icon(item);
    icon.update(true);
    const int before = item.iconChanges;
    desktop.appearance.setScheme(platform::ColorScheme::dark);
    // No update() is called in between, so the redraw has to come from the scheme change itself.
    EXPECT_GT(item.iconChanges, before);
    EXPECT_EQ(at(padPixel), QColor(0xEEF2F5));
    EXPECT_EQ(at(toePixel), QColor(0xFF8A4C));
}

TEST_F(StatusIconTest, WithoutTheFootprintTheSymbolStandsInAndAnUpdateShowsOnlyInTheTexts)
{
    // No picture can be loaded from this path, which forces the fallback.
    StatusIcon icon(item, QStringLiteral(":/no footprint.svg"));
    icon.update(true);
    EXPECT_FALSE(icon.hasPad());
    EXPECT_FALSE(item.icon.isNull());
    EXPECT_EQ(item.toolTip, QStringLiteral("Quillbox · Update available"));
    const QImage picture = item.picture(72);
    bool accent = false;
    bool drawn = false;
    for (int y = 0; y < 72; ++y)
        for (int x = 0; x < 72; ++x) {
            const QColor c = QColor::fromRgba(picture.pixel(x, y));
            drawn |= c.alpha() == 255;
            // Even a faint pixel counts as accent here, while drawn asks for at least one fully
            // opaque pixel. An empty icon would pass the first check but not the second.
            accent |= c.alpha() > 0 && c.rgb() == QColor(0xE8590C).rgb();
        }
    EXPECT_TRUE(drawn);
    EXPECT_FALSE(accent);
}

TEST(StatusMenuImages, AreSixteenPointsAndTheUpdateSymbolIsAccentWithAnArrow)
{
    EXPECT_EQ(updateMenuImage(platform::ColorScheme::light).pixmap(QSize(16, 16), 1.0).size(), QSize(16, 16));
    // At two pixels a point the shaft of the arrow covers whole pixels.
    const QImage update = updateMenuImage(platform::ColorScheme::light).pixmap(QSize(16, 16), 2.0).toImage();
    ASSERT_EQ(update.size(), QSize(32, 32));
    // At two pixels a point, (16, 3) is 8 points across and 1.5 down, above the arrow; (16, 14) is
    // 7 points down, on its shaft.
    EXPECT_EQ(QColor(update.pixel(16, 3)), QColor(0xE8590C)) << "the disc";
    EXPECT_EQ(QColor(update.pixel(16, 14)), QColor(0xFFFFFF)) << "the arrow's shaft";
    const QImage dark = updateMenuImage(platform::ColorScheme::dark).pixmap(QSize(16, 16), 2.0).toImage();
    EXPECT_EQ(QColor(dark.pixel(16, 3)), QColor(0xFF8A4C));
    EXPECT_EQ(QColor(dark.pixel(16, 14)), QColor(0x15191D));

    const QImage blank = blankMenuImage().pixmap(QSize(16, 16), 1.0).toImage();
    ASSERT_EQ(blank.size(), QSize(16, 16));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(qAlpha(blank.pixel(x, y)), 0);
}

} // namespace
