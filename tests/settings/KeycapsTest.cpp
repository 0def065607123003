/*
 * Checks the measures of keycaps and how they are painted, without any window. The first tests
 * compare the metric sets of the presets and the choice among them by number of caps; the others
 * build single caps through one helper and compare sizes with font metrics or pixels with the
 * palette. Text widths are measured as the test runs, so they follow whichever font the system
 * provides.
 */
#include "look/Palette.h"
#include "look/TextBlock.h"
#include "settings/KeyLook.h"
#include "settings/SettingsPalette.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace settings;
using Metrics = KeyLook::Metrics;
using look::KeyFace;

namespace {

TEST(KeyLookTest, EachPresetHasItsThreeMetricSetsExactly)
{
    // One set serves four places: all three sizes of the row preset and the five-key size of the
    // main row.
    const Metrics row{30, 0, 30, 8, 12.5, 11.5, 14, 5, 8, 2};
    struct Case {
        const char* name;
        const Metrics& actual;
        Metrics expected;
    };
    const Case cases[] = {
        {"row regular", KeyLook::row().regular, row},
        {"row tight", KeyLook::row().tight, row},
        {"row fiveKeys", KeyLook::row().fiveKeys, row},
        {"mainRow regular", KeyLook::mainRow().regular, {40, 0, 40, 10, 14.5, 13, 18, 6, 9, 2}},
        {"mainRow tight", KeyLook::mainRow().tight, {34, 0, 34, 9, 13, 12, 15, 5, 8, 2}},
        {"mainRow fiveKeys", KeyLook::mainRow().fiveKeys, row},
        {"setup regular", KeyLook::setup().regular, {72, 86, 72, 14, 17, 13, 34, 7, 8, 4}},
        {"setup tight", KeyLook::setup().tight, {60, 62, 56, 12, 14, 11, 26, 5, 6, 3}},
        {"setup fiveKeys", KeyLook::setup().fiveKeys, {54, 49, 42, 10, 13, 10, 23, 3, 5, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
    EXPECT_TRUE(KeyLook::row().isInline);
    EXPECT_TRUE(KeyLook::mainRow().isInline);
    EXPECT_FALSE(KeyLook::setup().isInline);
    EXPECT_EQ(KeyLook::row().accentFill, &SettingsPalette::keyAccentFill());
    EXPECT_EQ(KeyLook::mainRow().alarm, &look::Palette::danger());
}

TEST(KeyLookTest, UpToThreeCapsAreRegularFourAreTightAndFiveOrMoreUseTheFiveKeySet)
{
    const KeyLook& look = KeyLook::setup();
    struct Case {
        int caps;
        const Metrics* expected;
    };
    for (const Case& c : {Case{1, &look.regular}, Case{2, &look.regular}, Case{3, &look.regular}, Case{4, &look.tight},
                          Case{5, &look.fiveKeys}, Case{6, &look.fiveKeys}}) {
        SCOPED_TRACE(c.caps);
        // Compares addresses, not values, so the result must be the set itself and not another
        // with equal numbers.
        EXPECT_EQ(&look.metricsFor(c.caps), c.expected);
    }
}

// The view is given a pointer to the look, so the look must outlive it. The metrics are always the
// regular ones, whatever number of keys a test has in mind.
KeyView cap(const QString& name, const KeyLook& look = KeyLook::mainRow(), std::optional<QString> symbol = {})
{
    return KeyView{KeyFace{std::move(symbol), name}, false, &look, look.regular};
}

TEST(KeyViewTest, ANameOfOneCharacterIsDrawnAtLetterSizeAndLongerNamesAtWordSize)
{
    struct Case {
        const char* name;
        double size;
    };
    // The arrow takes three bytes in UTF-8 but is one character, so it has to get the letter size
    // 18; F1 has two characters and already counts as a word.
    for (const Case& c : {Case{"W", 18}, Case{"←", 18}, Case{"F1", 13}, Case{"space", 13}, Case{"key 110", 13}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cap(QString::fromUtf8(c.name)).nameSize(), c.size);
    }
}

TEST(KeyViewTest, AKeyCapIsNeverNarrowerThanItsLeastWidthAndGrowsWithALongName)
{
    const KeyView letter = cap(QStringLiteral("W"));
    EXPECT_EQ(letter.size(), QSizeF(40, 40));
    const KeyView word = cap(QStringLiteral("backspace"));
    const double text =
        QFontMetricsF(look::systemFont(13, QFont::DemiBold)).horizontalAdvance(QStringLiteral("backspace"));
    EXPECT_GT(word.size().width(), 40);
    // The padding is 0.18 of 40 on each side, 7.2, so the cap is as wide as its text plus 14.4,
    // while the single W stays at the least width of 40.
    EXPECT_DOUBLE_EQ(word.size().width(), text + 2 * 40 * 0.18);
}

TEST(KeyViewTest, AStackedModifierIsExactlyItsModifierWidthAndAnInlineOneFitsItsWholeWord)
{
    for (const char* name : {"Ctrl", "Shift", "Super"}) {
        SCOPED_TRACE(name);
        const QString word = QString::fromLatin1(name);
        EXPECT_EQ(cap(word.toLower(), KeyLook::setup(), word).size(), QSizeF(86, 72));
        const KeyView inlined = cap(word.toLower(), KeyLook::row(), word);
        const double text = QFontMetricsF(look::systemFont(12.5)).horizontalAdvance(word);
        // The padding here is 0.3 of 30 on each side, 9, so the width is the word plus 18; the
        // stacked cap above keeps its 86 for all three words.
        EXPECT_DOUBLE_EQ(inlined.size().width(), text + 2 * 30 * 0.3);
    }
}

TEST(KeyViewTest, AnAccentedKeyHasTheAccentFaceAndBorderAndAPlainOneItsOwn)
{
    const KeyLook& look = KeyLook::mainRow();
    struct Case {
        bool accent;
        const DynamicColor* face;
        const DynamicColor* border;
    };
    for (const Case& c : {Case{true, look.accentFill, look.accent}, Case{false, look.fill, look.line}}) {
        SCOPED_TRACE(c.accent);
        KeyView view = cap(QStringLiteral("W"));
        view.accent = c.accent;
        QImage image(60, 60, QImage::Format_ARGB32);
        image.fill(Qt::black);
        {
            // The block ends the painter before the pixels are read from the image.
            QPainter p(&image);
            view.paint(p, QRectF(10, 10, 40, 40), nullptr);
        }
        const auto light = look::ColorScheme::light;
        // Face just inside the border, away from the letter and the lip; the border at the left edge.
        EXPECT_EQ(QColor(image.pixel(14, 25)), c.face->resolve(light));
        EXPECT_EQ(QColor(image.pixel(10, 30)).name(), c.border->resolve(light).name());
    }
}

} // namespace
