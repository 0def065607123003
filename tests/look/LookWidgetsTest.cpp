/*
 * Checks the look of the custom widgets by painting them into images and reading single pixels.
 * Most tests first install a scripted desktop appearance, then build the widget, paint it alone or
 * grab it on a known background, and compare the pixels with palette colours. The appearance has
 * to come first, because a backdrop picks its form when it is made, and it must outlive the
 * widgets that draw with it. The switch tests also pass in a fake clock, so animation moves only
 * when a test advances it. Sample points are chosen from the geometry, clear of edges and rounded
 * corners unless these are what is tested.
 */
#include "fakes/FakeClock.h"
#include "look/GlassBackdrop.h"
#include "look/LookFixture.h"
#include "look/OzryPhoto.h"
#include "look/Palette.h"
#include "look/PawMark.h"
#include "look/QBButtonStyle.h"
#include "look/QuietSwitch.h"
#include "look/Symbol.h"
#include "support/BuildPaths.h"
#include "support/NearColor.h"

#include <QAccessible>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace look;
using platform::ColorScheme;
using testsupport::nearColor;

namespace {

// The widget drawn alone on a clear picture: what it paints, and nothing beneath it.
QImage paintAlone(QWidget& w)
{
    // The format keeps colour and alpha apart, so a half-transparent pixel reads back with its own
    // colour and not one darkened by its alpha.
    QImage image(w.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Passing DrawChildren alone leaves out DrawWindowBackground, which render() would otherwise
    // include. With it the window colour would fill the corners that the tests expect to be clear.
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QColor pixel(const QImage& image, int x, int y)
{
    // The QColor constructor that takes a QRgb drops the alpha; fromRgba keeps it, and many checks
    // here rest on it.
    return QColor::fromRgba(image.pixel(x, y));
}

// A parent of one known opaque colour, so that a grabbed pixel can be worked out.
struct Stage {
    // The colour should be opaque: blended() mixes over it as if nothing showed through from
    // further below.
    explicit Stage(QColor background)
    {
        QPalette p = window.palette();
        p.setColor(QPalette::Window, background);
        window.setPalette(p);
        window.setAutoFillBackground(true);
        window.resize(200, 80);
    }
    QWidget window;
};

} // namespace

TEST(GlassBackdrop, ReducedTransparencyGivesASolidBoxWithAHairline)
{
    // The last argument asks for reduced transparency, which is what makes the backdrop choose the
    // solid form.
    InstalledAppearance desktop(ColorScheme::dark, false, true);
    GlassBackdrop backdrop(12, Palette::noteBackground(), Palette::windowBackground());
    backdrop.resize(120, 60);
    EXPECT_EQ(backdrop.form(), GlassBackdrop::Form::solid);
    const QImage picture = paintAlone(backdrop);
    // The centre must match the second colour exactly. The first one, the tint, has an opacity of
    // 0.62 and plays no part in the solid form.
    EXPECT_EQ(pixel(picture, 60, 30), Palette::windowBackground().resolve(ColorScheme::dark));
    EXPECT_TRUE(nearColor(pixel(picture, 60, 0), Palette::hairline().resolve(ColorScheme::dark), 3))
        << describe(pixel(picture, 60, 0));
    // Round corners: the very corner is left clear.
    EXPECT_EQ(pixel(picture, 0, 0).alpha(), 0);
}

TEST(GlassBackdrop, WithCompositingItIsATintedTranslucentPlate)
{
    InstalledAppearance desktop(ColorScheme::light, false, false);
    GlassBackdrop backdrop(18, Palette::noteBackground(), Palette::windowBackground());
    backdrop.resize(120, 60);
    EXPECT_EQ(backdrop.form(), GlassBackdrop::Form::translucent);
    const QImage picture = paintAlone(backdrop);
    // Nothing blurs what lies behind the window: the tint is raised until its text reads on its own.
    QColor tint = Palette::noteBackground().resolve(ColorScheme::light);
    tint.setAlphaF(0.9f);
    EXPECT_TRUE(nearColor(pixel(picture, 60, 30), tint, 2)) << describe(pixel(picture, 60, 30));
    // 0.9 × 255 is 229.5, which rounds to 230. The palette's own 0.62 would give 158, the value
    // expected of the backdrop within a window below.
    EXPECT_EQ(pixel(picture, 60, 30).alpha(), qRound(0.9 * 255));
    // Within the window it lies over our own content and keeps the tint as it is.
    GlassBackdrop within(18, Palette::noteBackground(), Palette::windowBackground(), true);
    within.resize(120, 60);
    EXPECT_EQ(pixel(paintAlone(within), 60, 30).alpha(), qRound(0.62 * 255));
    // The border is drawn over the tint.
    QImage edge(1, 1, QImage::Format_ARGB32);
    edge.fill(Qt::transparent);
    {
        // Painting the same two layers into one pixel gives the expected mix by the same blending,
        // so the test needs no formula of its own. White at 0.18 over a tint at 0.9 ends at an
        // opacity of about 0.918.
        QPainter p(&edge);
        p.fillRect(edge.rect(), tint);
        p.fillRect(edge.rect(), Palette::glassBorder().resolve(ColorScheme::light));
    }
    EXPECT_TRUE(nearColor(pixel(picture, 60, 0), pixel(edge, 0, 0), 2)) << describe(pixel(picture, 60, 0));
    EXPECT_EQ(pixel(picture, 0, 0).alpha(), 0);

    // The form is chosen when the backdrop is made; a later change shows only in new backdrops.
    desktop.appearance.setReduceTransparency(true);
    EXPECT_EQ(backdrop.form(), GlassBackdrop::Form::translucent);
    EXPECT_EQ(GlassBackdrop(18, Palette::noteBackground(), Palette::windowBackground()).form(),
              GlassBackdrop::Form::solid);
}

TEST(GlassBackdrop, RadiusZeroHasSquareCorners)
{
    InstalledAppearance desktop(ColorScheme::dark, false, false);
    GlassBackdrop backdrop(0, Palette::noteBackground(), Palette::windowBackground(), true);
    backdrop.resize(40, 40);
    EXPECT_TRUE(backdrop.blendsWithinWindow());
    EXPECT_GT(pixel(paintAlone(backdrop), 0, 0).alpha(), 0);
}

TEST(GlassBackdrop, WithoutAnAppearanceItIsSolid)
{
    // Holds only if the tests before it have taken their appearance away again, which the
    // destructor of InstalledAppearance does.
    ASSERT_EQ(installedAppearance(), nullptr);
    EXPECT_EQ(GlassBackdrop(8, Palette::noteBackground(), Palette::windowBackground()).form(),
              GlassBackdrop::Form::solid);
}

TEST(GlassBackdrop, ContentIsPinnedToTheEdges)
{
    InstalledAppearance desktop;
    // Made without a parent. The backdrop becomes its parent and deletes it, so only the backdrop
    // is held in a smart pointer.
    auto* content = new QLabel(QStringLiteral("inside"));
    std::unique_ptr<GlassBackdrop> backdrop(
        makeGlassBackdrop(content, Palette::noteBackground(), Palette::windowBackground(), false, 18));
    backdrop->resize(300, 120);
    backdrop->show();
    EXPECT_EQ(content->parentWidget(), backdrop.get());
    EXPECT_EQ(content->geometry(), backdrop->rect());
    backdrop->resize(180, 90);
    // Lets any layout work still pending after the resize run before the geometry is read.
    QApplication::processEvents();
    EXPECT_EQ(content->geometry(), backdrop->rect());
}

TEST(QBButtonStyle, FacesFollowTheTable)
{
    struct Case {
        bool primary;
        bool pressed;
        bool enabled;
        // The colours are compared by address, not by value. That works because each Palette
        // function returns the same object on every call. A null border means that the face has
        // none.
        const DynamicColor* fill;
        const DynamicColor* text;
        const DynamicColor* border;
        // Disabled wins over pressed: the last row is both and expects 0.45, not 0.45 × 0.75.
        qreal opacity;
    };
    const Case cases[] = {
        {true, false, true, &Palette::accentText(), &Palette::onAccent(), nullptr, 1.0},
        {true, true, true, &Palette::accentText(), &Palette::onAccent(), nullptr, 0.75},
        {true, false, false, &Palette::accentText(), &Palette::onAccent(), nullptr, 0.45},
        {false, false, true, &Palette::surface(), &Palette::textPrimary(), &Palette::hairline(), 1.0},
        {false, true, true, &Palette::surface(), &Palette::textPrimary(), &Palette::hairline(), 0.75},
        {false, true, false, &Palette::surface(), &Palette::textPrimary(), &Palette::hairline(), 0.45},
    };
    for (const Case& c : cases) {
        // Face takes pressed before primary, the reverse of the order in the table.
        const QBButtonStyle::Face face{QStringLiteral("Copy"), c.pressed, c.primary, c.enabled};
        EXPECT_EQ(&face.fill(), c.fill);
        EXPECT_EQ(&face.textColor(), c.text);
        EXPECT_EQ(face.border(), c.border);
        EXPECT_DOUBLE_EQ(face.opacity(), c.opacity);
    }
    const QFontMetrics metrics(QBButtonStyle::Face::font());
    // The hint is the text's own size plus 24 in width and 12 in height, measured in the font the
    // face reports, so it follows the font of the machine.
    EXPECT_EQ(QBButtonStyle::Face{QStringLiteral("Copy")}.sizeHint(),
              QSize(metrics.horizontalAdvance(QStringLiteral("Copy")) + 24, metrics.height() + 12));
}

TEST(QBButtonStyle, GrabbedFillIsTheFaceColourAtItsOpacity)
{
    struct Case {
        const char* what;
        ColorScheme scheme;
        bool primary;
        bool enabled;
        bool down;
        const DynamicColor& fill;
        double opacity;
    };
    const Case cases[] = {
        {"disabled primary keeps its accent", ColorScheme::light, true, false, false, Palette::accentText(), 0.45},
        {"pressed secondary", ColorScheme::dark, false, true, true, Palette::surface(), 0.75},
        {"primary at rest", ColorScheme::dark, true, true, false, Palette::accentText(), 1.0},
    };
    for (const Case& c : cases) {
        // Installed anew for each case, before the button exists, and taken away at the end of the
        // round.
        InstalledAppearance desktop(c.scheme);
        const QColor background(30, 90, 200);
        Stage stage(background);
        auto* button = new QPushButton(QStringLiteral("Mark Up"), &stage.window);
        QBButtonStyle::apply(button, c.primary);
        // The size is read after the style is applied, since the style decides the padding.
        button->resize(button->sizeHint());
        button->move(20, 20);
        button->setEnabled(c.enabled);
        // Sets the pressed look directly, with no mouse event and no click.
        button->setDown(c.down);
        stage.window.show();

        const QImage grabbed = stage.window.grab().toImage();
        // Inside the left edge, clear of the label, the border and the rounded corners.
        const QColor fill = grabbed.pixelColor(QPoint(20 + 4, 20 + button->height() / 2));
        // For the pressed secondary button the surface (28, 34, 40) at 0.75 over (30, 90, 200)
        // gives 28 × 0.75 + 30 × 0.25 = 28.5, rounded to 29, and in the same way 48 and 80.
        const QColor expected = blended(c.fill.resolve(c.scheme), background, c.opacity);
        EXPECT_TRUE(nearColor(fill, expected, 2)) << c.what << ": " << describe(fill) << " vs " << describe(expected);
    }
}

TEST(QBButtonStyle, OnlyTheRoundedRectangleTakesClicks)
{
    InstalledAppearance desktop;
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("Copy"), &window);
    QBButtonStyle::apply(button, true);
    button->resize(button->sizeHint());
    window.show();
    QSignalSpy clicked(button, &QPushButton::clicked);
    // (0, 0) would mean the centre to QTest.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(clicked.count(), 0);
    // Shows that the button does answer to clicks, so the zero above comes from the corner and not
    // from a dead button.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(clicked.count(), 1);
}

TEST(PawMark, PrefersTheFootprintPictureAndFallsBackToTheSymbol)
{
    // A path with no file behind it makes the mark use the built-in symbol.
    EXPECT_EQ(PawMark(20, QStringLiteral(":/no such picture.svg")).picture(),
              symbolPath(QStringLiteral("pawprint.fill")));
    QTemporaryDir dir;
    const QString footprint = dir.filePath(QStringLiteral("Footprint.svg"));
    QFile file(footprint);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="10" height="10"/></svg>)");
    // Closed before the mark is made, so that the whole picture is on disk when it is looked up.
    file.close();
    EXPECT_EQ(PawMark(20, footprint).picture(), footprint);
}

TEST(PawMark, DrawsInTheAccentWithinItsSize)
{
    InstalledAppearance desktop(ColorScheme::dark);
    PawMark mark(32, QStringLiteral(":/no such picture.svg"));
    // The widget is larger than the mark on purpose. (48 − 32) / 2 leaves 8 pixels on each side,
    // so the drawing has to stay within columns and rows 8 to 39.
    mark.resize(48, 48);
    EXPECT_EQ(mark.sizeHint(), QSize(32, 32));
    const QImage picture = paintAlone(mark);
    const QColor accent = Palette::accentText().resolve(ColorScheme::dark);
    int inked = 0;
    QRect extent;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            QColor c = pixel(picture, x, y);
            // Skips clear pixels and the softened ones along the outline; only nearly opaque ones
            // count as ink and are compared with the accent.
            if (c.alpha() < 250)
                continue;
            c.setAlpha(255);
            ++inked;
            // Uniting with a one-pixel rectangle grows the extent to the smallest box around the
            // ink. The empty rectangle it starts from adds nothing.
            extent |= QRect(x, y, 1, 1);
            EXPECT_TRUE(nearColor(c, accent, 2)) << describe(c);
        }
    }
    // Without this a mark that draws nothing would pass the colour checks above, as they would
    // never run.
    EXPECT_GT(inked, 200);
    // Centred in the widget and no larger than size × size.
    EXPECT_TRUE(QRect(8, 8, 32, 32).contains(extent)) << extent.x() << "," << extent.y() << " " << extent.width();
    // Compares the gaps on the left and right. right() is the last column inside the box, hence
    // the extra 1: ink from column 10 to 37 leaves 2 on both sides.
    EXPECT_LE(std::abs((extent.left() - 8) - (40 - extent.right() - 1)), 2);
    EXPECT_GE(extent.height(), 28);
}

namespace {

// In order: the track and knob when on, then the track and knob when off. Both schemes get the
// same value, so the pixel checks do not depend on the desktop's scheme.
QuietSwitchStyle switchColours()
{
    return {adaptiveColor(0x00AA00, 0x00AA00), adaptiveColor(0xFFFFFF, 0xFFFFFF), adaptiveColor(0x444444, 0x444444),
            adaptiveColor(0xAAAAAA, 0xAAAAAA)};
}

} // namespace

TEST(QuietSwitch, ClickAnimatesTheKnobWithEaseOut)
{
    InstalledAppearance desktop;
    fakes::FakeClock clock;
    QuietSwitch toggle(QStringLiteral("Share usage statistics"), switchColours(), clock);
    toggle.show();
    EXPECT_EQ(toggle.size(), QSize(30, 18));
    QSignalSpy toggled(&toggle, &QAbstractButton::toggled);

    // The state and the signal change at once with the click; only the knob lags behind, still at
    // 0 until the clock moves.
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(15, 9));
    EXPECT_TRUE(toggle.isOn());
    EXPECT_EQ(toggled.count(), 1);
    EXPECT_TRUE(toggle.isAnimating());
    EXPECT_DOUBLE_EQ(toggle.knobPosition(), 0);

    clock.advance(std::chrono::milliseconds(80));
    // Ease-out: past the linear midpoint halfway through.
    EXPECT_GT(toggle.knobPosition(), 0.6);
    EXPECT_LT(toggle.knobPosition(), 1);
    // The second 80 ms complete the run of 160 ms, where the knob must stand exactly at its end.
    clock.advance(std::chrono::milliseconds(80));
    EXPECT_DOUBLE_EQ(toggle.knobPosition(), 1);
    EXPECT_FALSE(toggle.isAnimating());

    // On: the knob at the trailing end in the knob colour, the track in the on colour.
    const QImage on = paintAlone(toggle);
    // The knob has a radius of 7 and sits 2 pixels from the edge, so its centre is at 30 − 2 − 7 =
    // 21 when on and at 2 + 7 = 9 when off. Columns 6 and 24 are bare track in those two states.
    EXPECT_EQ(pixel(on, 30 - 2 - 7, 9), QColor(0xFFFFFF));
    EXPECT_EQ(pixel(on, 6, 9), QColor(0x00AA00));
}

TEST(QuietSwitch, ReduceMotionJumpsToTheNewState)
{
    InstalledAppearance desktop(ColorScheme::light, true);
    fakes::FakeClock clock;
    QuietSwitch toggle(QStringLiteral("Open at login"), switchColours(), clock);
    toggle.show();
    toggle.setOn(true);
    EXPECT_DOUBLE_EQ(toggle.knobPosition(), 1);
    EXPECT_FALSE(toggle.isAnimating());
    // The jump must not leave a timer behind, not even one that would change nothing.
    EXPECT_EQ(clock.pendingTimers(), 0);
    toggle.setOn(false);
    EXPECT_DOUBLE_EQ(toggle.knobPosition(), 0);
    const QImage off = paintAlone(toggle);
    EXPECT_EQ(pixel(off, 2 + 7, 9), QColor(0xAAAAAA));
    EXPECT_EQ(pixel(off, 24, 9), QColor(0x444444));
}

TEST(QuietSwitch, TheWholeCapsuleTakesClicksAndNothingOutsideIt)
{
    InstalledAppearance desktop(ColorScheme::light, true);
    fakes::FakeClock clock;
    QWidget window;
    auto* toggle = new QuietSwitch(QStringLiteral("Open at login"), switchColours(), clock, &window);
    window.show();
    // The capsule's left end is a half circle of radius 9 around (9, 9). The point (1, 1) is about
    // 11.3 away from that centre and so outside, though within the widget's rectangle. The point
    // (28, 9) is 7 away from the right centre (21, 9) and inside.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_FALSE(toggle->isOn());
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(28, 9));
    EXPECT_TRUE(toggle->isOn());
}

TEST(QuietSwitch, ADisabledSwitchShowsItsValueAtHalfOpacityAndTakesNoClick)
{
    InstalledAppearance desktop(ColorScheme::light, true);
    fakes::FakeClock clock;
    QuietSwitch toggle(QStringLiteral("Download and install updates automatically"), switchColours(), clock);
    toggle.show();
    toggle.setOn(true);
    toggle.setEnabled(false);
    const QImage dimmed = paintAlone(toggle);
    const QColor track = pixel(dimmed, 6, 9), knob = pixel(dimmed, 30 - 2 - 7, 9);
    // The dimming must sit in the alpha alone: the colour itself stays that of the on track. rgb()
    // reports an opaque alpha, which the mask removes.
    EXPECT_EQ(track.rgb() & 0xFFFFFF, 0x00AA00u);
    EXPECT_NEAR(track.alphaF(), QuietSwitch::disabledOpacity, 0.01);
    // Track and knob have to fade as one picture. A knob drawn at half opacity over a track
    // already drawn at half would come to 0.75, far outside this tolerance.
    EXPECT_NEAR(knob.alphaF(), QuietSwitch::disabledOpacity, 0.06) << "the knob dims with the track";
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(15, 9));
    EXPECT_TRUE(toggle.isOn());

    toggle.setEnabled(true);
    EXPECT_EQ(pixel(paintAlone(toggle), 6, 9), QColor(0x00AA00));
}

TEST(QuietSwitch, AssistiveTechnologiesSeeACheckBoxWithItsLabel)
{
    fakes::FakeClock clock;
    QuietSwitch toggle(QStringLiteral("Share usage statistics"), switchColours(), clock);
    toggle.setOn(true);
    // Qt keeps the interface in its own cache, so the test must not delete it.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&toggle);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::CheckBox);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Share usage statistics"));
    EXPECT_TRUE(a->state().checked);
}

// Our own icons are compiled in under their symbol names and draw as templates in the given colour.
// Every symbol the program's code asks for by name, read from its sources.
QStringList symbolsNamedInTheSources()
{
    // Finds calls such as symbolPath(QStringLiteral("gearshape")) and captures the name. The
    // literal has to be the first argument, directly after the bracket; a name handed over in a
    // variable is not found.
    static const QRegularExpression call(QStringLiteral("symbol\\w*\\(QStringLiteral\\(\"([a-z0-9.]+)\"\\)"));
    QStringList names;
    QDirIterator it(testsupport::sourcePath(u"/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QRegularExpressionMatch& m : call.globalMatch(QString::fromUtf8(file.readAll())))
            names << m.captured(1);
    }
    // The same symbol may be asked for in several places; one check of it is enough.
    names.removeDuplicates();
    return names;
}

TEST(Symbol, EveryIconIsBuiltInAndDraws)
{
    QStringList names = symbolsNamedInTheSources();
    // The tray menu's items are among them: a menu item whose picture is missing shows none.
    EXPECT_TRUE(names.contains(QStringLiteral("envelope")) && names.contains(QStringLiteral("gearshape")))
        << names.join(QLatin1Char(' ')).toStdString();
    // Added by hand, so that they are checked even if no call of the searched form names them.
    names << QStringLiteral("info.circle") << QStringLiteral("pawprint.fill");
    for (const QString& name : names) {
        QImage canvas(32, 32, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        ASSERT_TRUE(drawTemplate(painter, symbolPath(name), QRectF(0, 0, 32, 32), Qt::red)) << name.toStdString();
        // Painting has to be finished before the pixels are read.
        painter.end();
        int painted = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (qAlpha(canvas.pixel(x, y)) > 0) {
                    ++painted;
                    // Only the hue is compared, because the softened edge pixels differ in
                    // strength but must still be pure red. Colours from the picture file itself
                    // would show up here.
                    EXPECT_EQ(QColor(canvas.pixel(x, y)).toRgb().hue(), QColor(Qt::red).hue()) << name.toStdString();
                }
        EXPECT_GT(painted, 50) << name.toStdString();
    }
    EXPECT_FALSE(QFile::exists(symbolPath(QStringLiteral("no.such.symbol"))));
}

TEST(OzryPhoto, AWidePictureCoversTheCircleCroppedEvenlyAndNothingOutsideIt)
{
    // Three bands across a 3:1 picture: covering a square shows only the middle one.
    QImage wide(300, 100, QImage::Format_ARGB32);
    // The new image starts with undefined contents, which is no matter here since the three bands
    // cover all of it.
    QPainter bands(&wide);
    bands.fillRect(0, 0, 100, 100, Qt::red);
    bands.fillRect(100, 0, 100, 100, Qt::green);
    bands.fillRect(200, 0, 100, 100, Qt::blue);
    bands.end();

    QImage out(40, 40, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    QPainter p(&out);
    // The scale is set by the height: 40 / 100 makes the picture 120 × 40, and 40 columns are cut
    // from either side. Just the source columns 100 to 199 remain, which are the green band.
    paintRoundPhoto(p, wide, QRectF(0, 0, 40, 40), Qt::black);
    p.end();

    EXPECT_EQ(pixel(out, 20, 20), QColor(Qt::green));
    // The side bands are cropped away: near the left and right edges it is still the middle band.
    EXPECT_EQ(pixel(out, 3, 20), QColor(Qt::green));
    EXPECT_EQ(pixel(out, 36, 20), QColor(Qt::green));
    EXPECT_EQ(pixel(out, 1, 1).alpha(), 0) << "the corner lies outside the circle";
    EXPECT_EQ(pixel(out, 39, 39).alpha(), 0);
    // The topmost point of the circle, where the black hairline runs. Plain green would read 255
    // there, so a value below 160 shows that the line lies on top.
    const QColor edge = pixel(out, 20, 0);
    EXPECT_GT(edge.alpha(), 0);
    EXPECT_LT(edge.green(), 160) << "the hairline is drawn over the picture's edge";
}

TEST(OzryPhoto, KeepsItsSizeAndNamesTheMakerOnlyWithThePicture)
{
    OzryPhoto photo(34);
    EXPECT_EQ(photo.sizeHint(), QSize(34, 34));
    // Holds for a build with the picture and for one without it: with no picture there is no name
    // to read out either.
    EXPECT_EQ(photo.accessibleName(), OzryPhoto::image().isNull() ? QString() : QStringLiteral("Ozry"));
    EXPECT_EQ(OzryPhoto::image().isNull(), !QFile::exists(OzryPhoto::resourcePath));
}
