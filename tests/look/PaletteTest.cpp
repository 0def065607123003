/*
 * Checks the palette's colour values and how a colour chooses between its dark and light one. A
 * table pairs each palette function with its expected values, and expectColor compares them
 * channel by channel. The later tests resolve colours for widgets: an appearance set on a window
 * comes first and is inherited by its children, then the installed desktop appearance, and without
 * one the application's palette.
 */
#include "look/Palette.h"
#include "look/LookFixture.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

using namespace look;
using platform::ColorScheme;

namespace {

struct Entry {
    const char* name;
    // The function is stored and not the colour, so filling the table at program start does not
    // build any colours yet.
    const DynamicColor& (*color)();
    // Dark stands before light, the same order that adaptiveColor takes; swapped columns would
    // still compile.
    quint32 dark;
    quint32 light;
    // One opacity serves both schemes.
    double alpha;
};

const Entry entries[] = {
    {"windowBackground", Palette::windowBackground, 0x15191D, 0xF7F9FA, 1},
    {"backgroundDeep", Palette::backgroundDeep, 0x101316, 0xEEF2F4, 1},
    {"surface", Palette::surface, 0x1C2228, 0xFFFFFF, 1},
    {"surfaceMuted", Palette::surfaceMuted, 0x2A323A, 0xE3E9EE, 1},
    {"border", Palette::border, 0x2B333A, 0xD9E0E5, 1},
    {"hairline", Palette::hairline, 0x3A444D, 0xC3CCD4, 1},
    {"textPrimary", Palette::textPrimary, 0xEEF2F5, 0x1B2126, 1},
    {"textStrong", Palette::textStrong, 0xFFFFFF, 0x111519, 1},
    {"textSecondary", Palette::textSecondary, 0xA3ADB6, 0x56616B, 1},
    {"textTertiary", Palette::textTertiary, 0x6B757E, 0x8A949C, 1},
    {"accentText", Palette::accentText, 0xFF8A4C, 0xC2410C, 1},
    {"accent", Palette::accent, 0xFF8A4C, 0xE8590C, 1},
    {"onAccent", Palette::onAccent, 0x15191D, 0xFFFFFF, 1},
    {"success", Palette::success, 0x61C554, 0x1F7A3F, 1},
    {"danger", Palette::danger, 0xFF7B72, 0xB3261E, 1},
    {"surfaceHigh", Palette::surfaceHigh, 0x343D46, 0xFFFFFF, 1},
    {"strokeMuted", Palette::strokeMuted, 0x4D5863, 0xC3CCD4, 1},
    {"fill09", Palette::fill09, 0xFFFFFF, 0x1B2126, 0.09},
    {"noteBackground", Palette::noteBackground, 0x15191D, 0xF7F9FA, 0.62},
    {"fill13", Palette::fill13, 0xFFFFFF, 0x1B2126, 0.13},
    {"fill12", Palette::fill12, 0xFFFFFF, 0x1B2126, 0.12},
    {"white12", Palette::white12, 0xFFFFFF, 0xFFFFFF, 0.12},
    {"fill26", Palette::fill26, 0xFFFFFF, 0x1B2126, 0.26},
    {"glassBorder", Palette::glassBorder, 0xFFFFFF, 0xFFFFFF, 0.18},
};

void expectColor(const QColor& c, quint32 rgb, double alpha, const std::string& what)
{
    EXPECT_EQ(c.spec(), QColor::Rgb) << what;
    // The shift binds tighter than the mask, so 0x1C2228 gives 0x1C, then 0x22 and 0x28.
    EXPECT_EQ(c.red(), int(rgb >> 16 & 0xFF)) << what;
    EXPECT_EQ(c.green(), int(rgb >> 8 & 0xFF)) << what;
    EXPECT_EQ(c.blue(), int(rgb & 0xFF)) << what;
    // QColor keeps alpha in steps of 1/65535, so 0.62 does not come back exactly; one step is
    // allowed.
    EXPECT_NEAR(c.alphaF(), alpha, 1.0 / 65535) << what;
}

} // namespace

TEST(Palette, EveryColourHasItsDarkAndLightValue)
{
    // A reminder to whoever adds a row: the count has to be raised along with the table.
    ASSERT_EQ(std::size(entries), 24u);
    for (const Entry& e : entries) {
        expectColor(e.color().resolve(ColorScheme::dark), e.dark, e.alpha, std::string(e.name) + " dark");
        expectColor(e.color().resolve(ColorScheme::light), e.light, e.alpha, std::string(e.name) + " light");
    }
}

TEST(Palette, EachColourIsMadeOnce)
{
    // Compares addresses. Code that tells colours apart by pointer, as the button style tests do,
    // depends on this.
    for (const Entry& e : entries)
        EXPECT_EQ(&e.color(), &e.color()) << e.name;
}

TEST(Palette, AdaptiveColourTakesRunTimeValues)
{
    // This colour is a plain value outside the palette, and both schemes share the opacity of 0.5.
    const DynamicColor c = adaptiveColor(0x3D2C21, 0xFFF1E6, 0.5);
    expectColor(c.resolve(ColorScheme::dark), 0x3D2C21, 0.5, "dark");
    expectColor(c.resolve(ColorScheme::light), 0xFFF1E6, 0.5, "light");
}

TEST(Palette, ColourFollowsTheAppearanceItIsDrawnIn)
{
    InstalledAppearance desktop(ColorScheme::dark);
    QWidget darkView;
    QWidget lightWindow;
    // Set on the window only; the child below has no setting of its own and must find this one
    // through its parent.
    setAppearance(&lightWindow, ColorScheme::light);
    QWidget lightChild(&lightWindow);

    const DynamicColor& surface = Palette::surface();
    expectColor(surface.resolve(&darkView), 0x1C2228, 1, "desktop dark");
    expectColor(surface.resolve(&lightChild), 0xFFFFFF, 1, "forced light, inherited");

    // The same colour objects follow a later switch of the desktop without being rebuilt.
    desktop.appearance.setScheme(ColorScheme::light);
    expectColor(surface.resolve(&darkView), 0xFFFFFF, 1, "desktop now light");
    // Lifts the window's own setting. The desktop is turned dark right after, as a child still
    // stuck on light could not be told from one that follows a light desktop.
    setAppearance(&lightWindow, std::nullopt);
    desktop.appearance.setScheme(ColorScheme::dark);
    expectColor(surface.resolve(&lightChild), 0x1C2228, 1, "back to the desktop's");
}

TEST(Palette, WithoutAnInstalledAppearanceTheApplicationPaletteDecides)
{
    ASSERT_EQ(installedAppearance(), nullptr);
    QWidget view;
    // The scheme of the machine running the test is not known, so the expected value is worked out
    // from the application's palette.
    const ColorScheme expected = platform::schemeOf(QApplication::palette());
    EXPECT_EQ(appearanceOf(&view), expected);
    QPalette dark;
    // Only the window colour is set in both palettes, and it is enough to tell a dark scheme from
    // a light one.
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    EXPECT_EQ(platform::schemeOf(dark), ColorScheme::dark);
    QPalette light;
    light.setColor(QPalette::Window, QColor(0xEF, 0xEF, 0xEF));
    EXPECT_EQ(platform::schemeOf(light), ColorScheme::light);
}
