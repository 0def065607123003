/*
 * Checks the backdrop placed behind a picture: its layout, its colours, its stored form and the
 * measurements taken from the picture. Sampling yields the brightness of the picture's border, and
 * that number, or nothing for a clear border, decides the automatic colours and whether an outline
 * is needed. Storage writes a backdrop as JSON text and reads it back whole, or gives the default
 * when any part of it is wrong. Layout limits the margin by itself, so storage keeps the number as
 * it was given.
 */
#include "MarkupFixtures.h"

#include "markup/Backdrop.h"
#include "markup/BackdropSampling.h"
#include "markup/MarkupGeometry.h"

#include "fakes/FakeDefaults.h"
#include "platform/StoredKeys.h"

#include <QColorSpace>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace markup;

namespace {

// The other members keep their defaults; the layout tests vary only these two.
Backdrop with(double margin, BackdropShape shape)
{
    Backdrop b;
    b.margin = margin;
    b.shape = shape;
    return b;
}

// Takes any JSON value and not just text, so that the tests can also put the wrong type under the
// key.
QJsonObject stored(const QJsonValue& value)
{
    return QJsonObject{{platform::stored::markupBackdrop.name, value}};
}

using markup::fixtures::filled;

} // namespace

// The margin is a share of the picture's shorter side: 500 × 0.12 = 60 on every side, so 1000 ×
// 500 becomes 1120 × 620. It is held between 0 and 0.3, which is why 0.5 gives 150 and not 250,
// and why −1 and NaN give no margin.
TEST(BackdropLayout, PlacesThePictureOnTheCanvas)
{
    struct Case {
        QSizeF picture;
        double margin;
        // After the margin is added, the canvas grows in one direction until it has the shape's
        // ratio, and the picture is centred in it. For wide, 1120 × 9 / 16 = 630, so the picture
        // moves down to (630 − 500) / 2 = 65. A tall picture grows sideways: 1120 × 16 / 9 =
        // 1991.1 becomes 1992.
        BackdropShape shape;
        QSizeF canvas;
        QPointF at;
    } cases[] = {
        {QSizeF(1000, 500), 0, BackdropShape::original, QSizeF(1000, 500), QPointF(0, 0)},
        {QSizeF(1000, 500), 0.12, BackdropShape::original, QSizeF(1120, 620), QPointF(60, 60)},
        {QSizeF(1000, 500), 0.12, BackdropShape::wide, QSizeF(1120, 630), QPointF(60, 65)},
        {QSizeF(1000, 500), 0.12, BackdropShape::square, QSizeF(1120, 1120), QPointF(60, 310)},
        {QSizeF(1000, 500), 0.12, BackdropShape::portrait, QSizeF(1120, 1400), QPointF(60, 450)},
        {QSizeF(1000, 500), 0.5, BackdropShape::original, QSizeF(1300, 800), QPointF(150, 150)},
        {QSizeF(1000, 500), -1, BackdropShape::original, QSizeF(1000, 500), QPointF(0, 0)},
        {QSizeF(1000, 500), std::nan(""), BackdropShape::original, QSizeF(1000, 500), QPointF(0, 0)},
        {QSizeF(500, 1000), 0.12, BackdropShape::wide, QSizeF(1992, 1120), QPointF(746, 60)},
        // Halves go away from zero: m = 12.5 -> 13, and (W - w) / 2 = 0.5 -> 1.
        {QSizeF(125, 125), 0.1, BackdropShape::original, QSizeF(151, 151), QPointF(13, 13)},
        {QSizeF(99, 100), 0, BackdropShape::square, QSizeF(100, 100), QPointF(1, 0)},
        {QSizeF(0, 0), 0.12, BackdropShape::square, QSizeF(0, 0), QPointF(0, 0)},
    };
    for (const Case& c : cases) {
        const BackdropLayout layout = with(c.margin, c.shape).layout(c.picture);
        // The picture itself is never scaled, whatever the margin or shape.
        const BackdropLayout expected{c.canvas, QRectF(c.at, c.picture)};
        EXPECT_TRUE(layout == expected) << c.picture.width() << "x" << c.picture.height() << " margin " << c.margin
                                        << " shape " << rawValue(c.shape).toStdString() << ": " << layout.canvas.width()
                                        << "x" << layout.canvas.height() << " at " << layout.picture.x() << ","
                                        << layout.picture.y();
    }
}

TEST(BackdropLooks, TitlesSwatchesAndStops)
{
    EXPECT_EQ(title(BackdropLook::automatic), QStringLiteral("Auto"));
    EXPECT_EQ(title(BackdropLook::graphite), QStringLiteral("Graphite"));
    EXPECT_EQ(title(BackdropLook::custom), QStringLiteral("Custom\u2026"));
    // Auto and Custom have no fixed colours to show: one depends on the picture and the other on
    // the chosen colour.
    EXPECT_EQ(swatchColors(BackdropLook::automatic), std::nullopt);
    EXPECT_EQ(swatchColors(BackdropLook::custom), std::nullopt);
    EXPECT_EQ(swatchColors(BackdropLook::ember), (ColorStops{0xFFE3D1, 0xFFCBA9, 0xFFB487}));

    const ColorStops snow{0xE6F0F2, 0xCBDDE2, 0xB3CDD3}, graphite{0x2E363E, 0x1C2228, 0x15191D};
    EXPECT_EQ(colorStops(BackdropLook::automatic, 0, 1.0), graphite) << "a white picture";
    // The limit is 0.5, which itself still counts as bright. A bright border gets the dark stops
    // and a darker one the light stops, so that the picture stands out.
    EXPECT_EQ(colorStops(BackdropLook::automatic, 0, 0.5), graphite);
    EXPECT_EQ(colorStops(BackdropLook::automatic, 0, 0.49), snow);
    EXPECT_EQ(colorStops(BackdropLook::automatic, 0, 0.0), snow) << "a black picture";
    EXPECT_EQ(colorStops(BackdropLook::automatic, 0, std::nullopt), snow) << "a transparent border";
    // The second argument matters to this look alone, which uses it for all three stops.
    EXPECT_EQ(colorStops(BackdropLook::custom, 0x123456, 1.0), (ColorStops{0x123456, 0x123456, 0x123456}));
    EXPECT_EQ(colorStops(BackdropLook::night, 0, std::nullopt), (ColorStops{0x2E4270, 0x1E2C4E, 0x141D33}));
}

TEST(BackdropLooks, OutlineWhereThePictureMeltsIntoTheCanvas)
{
    // The default 0x2B3440 is 2831424, the custom colour a new Backdrop starts with.
    const auto shade = [](BackdropLook look, std::optional<double> e, quint32 custom = 0x2B3440) {
        Backdrop b;
        b.look = look;
        b.custom = custom;
        return b.outlineShade(e);
    };
    // An outline is wanted only when both sides are alike: a light look around a border brighter
    // than 0.75 gets a dark line, and a dark look around a dark border gets a light one. Pine
    // around white differs enough and needs none.
    EXPECT_EQ(shade(BackdropLook::paper, 1.0), OutlineShade::dark);
    EXPECT_EQ(shade(BackdropLook::ember, 0.9), OutlineShade::dark);
    EXPECT_EQ(shade(BackdropLook::paper, 0.75), std::nullopt) << "exactly 0.75 is not bright enough";
    EXPECT_EQ(shade(BackdropLook::pine, 1.0), std::nullopt);
    EXPECT_EQ(shade(BackdropLook::night, 0.0), OutlineShade::light);
    EXPECT_EQ(shade(BackdropLook::custom, 0.1, 0x000000), OutlineShade::light);
    EXPECT_EQ(shade(BackdropLook::automatic, 0.1), std::nullopt) << "Auto is light on a dark picture";
    EXPECT_EQ(shade(BackdropLook::paper, std::nullopt), std::nullopt);
}

TEST(BackdropStorage, WritesTheMembersInFieldOrder)
{
    EXPECT_EQ(
        encodeBackdrop(Backdrop{}),
        QByteArray(R"({"look":"auto","custom":2831424,"margin":0.12,"corners":12,"shadow":true,"shape":"original"})"));
    // The values are given by position, in the same order in which the members are written.
    const Backdrop changed{BackdropLook::custom, 0xFFFFFF, 0.3, 20.5, false, BackdropShape::wide};
    EXPECT_EQ(
        encodeBackdrop(changed),
        QByteArray(R"({"look":"custom","custom":16777215,"margin":0.3,"corners":20.5,"shadow":false,"shape":"wide"})"));

    fakes::FakeDefaults defaults;
    EXPECT_TRUE(storeBackdrop(defaults, changed));
    EXPECT_EQ(loadBackdrop(defaults), changed);
    // What is stored is the JSON as one text value, not a nested object.
    EXPECT_EQ(defaults.stringValue(platform::stored::markupBackdrop.name)->toUtf8(), *encodeBackdrop(changed));
}

TEST(BackdropStorage, EveryFiniteBackdropComesBackEqual)
{
    fakes::FakeDefaults defaults;
    // Numbers that need many digits, like 1/3, have to survive being written as text. The negative
    // and the huge margin show that storing does not limit the range.
    for (double margin : {0.0, 0.1, 1.0 / 3.0, 1e-7, 0.5, -0.25, 1e300})
        for (double corners : {0.0, 12.0, 7.25, 1e-300})
            for (BackdropLook look : {BackdropLook::automatic, BackdropLook::pine, BackdropLook::custom}) {
                const Backdrop b{look, 0xFFFFFFFFu, margin, corners, false, BackdropShape::portrait};
                ASSERT_TRUE(storeBackdrop(defaults, b));
                EXPECT_EQ(loadBackdrop(defaults), b) << margin << " " << corners;
            }
}

TEST(BackdropStorage, NonFiniteNumbersAreNeverStored)
{
    fakes::FakeDefaults defaults;
    const Backdrop kept{BackdropLook::snow, 1, 0.2, 8, true, BackdropShape::square};
    storeBackdrop(defaults, kept);
    // Counted after the good backdrop is written, so that the check below can show that the
    // refused ones did not write at all, not even the same value again.
    const int writes = defaults.writes;
    // JSON has no way to write NaN or infinity. Each pair has one such number and one ordinary
    // one, so both members are tested by themselves.
    for (auto [margin, corners] : {std::pair{std::nan(""), 12.0}, {0.1, INFINITY}, {-INFINITY, 1.0}}) {
        Backdrop broken = kept;
        broken.margin = margin;
        broken.corners = corners;
        EXPECT_FALSE(encodeBackdrop(broken));
        EXPECT_FALSE(storeBackdrop(defaults, broken));
    }
    EXPECT_EQ(defaults.writes, writes);
    EXPECT_EQ(loadBackdrop(defaults), kept);
}

TEST(BackdropStorage, DamagedValuesLoadTheDefault)
{
    // Differs from the default in every member, so a loader that kept the good members of a
    // damaged text would be caught.
    const QString valid = QString::fromUtf8(
        R"({"look":"pine","custom":1,"margin":0.2,"corners":3,"shadow":false,"shape":"wide"})");
    // Works on a copy. The text to replace has to match the string above exactly, or the case
    // would test undamaged data.
    const auto replaced = [&](const char* from, const char* to) {
        return QString(valid).replace(QLatin1String(from), QLatin1String(to));
    };
    struct Case {
        QJsonObject stored;
        const char* what;
    } cases[] = {
        {QJsonObject{}, "nothing stored"},
        {stored(42), "a number instead of the text"},
        {stored(QJsonObject{{QStringLiteral("look"), QStringLiteral("pine")}}), "an object instead of the text"},
        {stored(QStringLiteral("{not json")), "invalid JSON"},
        {stored(QStringLiteral("[1,2]")), "not an object"},
        {stored(QString(valid + QStringLiteral("x"))), "trailing bytes"},
        {stored(replaced("\"pine\"", "\"forest\"")), "an unknown look"},
        {stored(replaced("\"wide\"", "\"tall\"")), "an unknown shape"},
        {stored(replaced("\"custom\":1", "\"custom\":-1")), "custom below 0"},
        {stored(replaced("\"custom\":1", "\"custom\":2.5")), "custom not whole"},
        {stored(replaced("\"custom\":1", "\"custom\":4294967296")), "custom too large"},
        {stored(replaced("\"custom\":1", "\"custom\":\"1\"")), "custom as text"},
        {stored(replaced(",\"shape\":\"wide\"", "")), "shape missing"},
        {stored(replaced("\"shadow\":false", "\"shadow\":0")), "shadow as a number"},
        {stored(replaced("\"margin\":0.2", "\"margin\":\"0.2\"")), "margin as text"},
        {stored(replaced("\"corners\":3", "\"corners\":null")), "corners null"},
        {stored(replaced("\"corners\":3", "\"corners\":1e999")), "corners beyond a double"},
    };
    for (const Case& c : cases) {
        const fakes::FakeDefaults defaults(c.stored);
        // One wrong member discards all the others as well; nothing is merged with the default.
        EXPECT_EQ(loadBackdrop(defaults), Backdrop{}) << c.what;
        EXPECT_EQ(defaults.storedValues(), c.stored) << "the stored value is left for the next write";
    }

    const Backdrop expected{BackdropLook::pine, 1, 0.2, 3, false, BackdropShape::wide};
    EXPECT_EQ(loadBackdrop(fakes::FakeDefaults(stored(valid))), expected);
    // Puts a member this code does not know in front of the valid ones.
    EXPECT_EQ(loadBackdrop(fakes::FakeDefaults(stored(replaced("{", "{\"version\":2,")))), expected)
        << "other members are ignored";
    EXPECT_EQ(loadBackdrop(fakes::FakeDefaults(stored(replaced("\"custom\":1", "\"custom\":4294967295")))).custom,
              4294967295u);
    EXPECT_EQ(loadBackdrop(fakes::FakeDefaults(stored(replaced("\"margin\":0.2", "\"margin\":0.5")))).margin, 0.5)
        << "loaded as stored; the layout clamps";
}

TEST(BackdropSampling, EdgeLuminanceOfTheBorderRing)
{
    // The scale runs from 0 for black to 1 for white.
    EXPECT_NEAR(*edgeLuminance(filled(QSize(300, 200), Qt::white)), 1.0, 1e-9);
    EXPECT_NEAR(*edgeLuminance(filled(QSize(300, 200), Qt::black)), 0.0, 1e-9);
    EXPECT_EQ(edgeLuminance(filled(QSize(300, 200), Qt::transparent)), std::nullopt);
    EXPECT_EQ(edgeLuminance(QImage()), std::nullopt);

    // Only the ring counts: a black picture with a white inside.
    QImage framed = filled(QSize(320, 320), Qt::black);
    QPainter(&framed).fillRect(QRect(40, 40, 240, 240), Qt::white);
    EXPECT_NEAR(*edgeLuminance(framed), 0.0, 1e-9);

    // Half-transparent grey counts as grey, un-premultiplied.
    const double grey = *edgeLuminance(filled(QSize(64, 64), QColor(128, 128, 128, 200)));
    EXPECT_NEAR(grey, 128 / 255.0, 0.01);
}

TEST(BackdropSampling, SampleSquareGivesRgbaRows)
{
    QImage image = filled(QSize(4, 4), Qt::red);
    image.setPixelColor(3, 0, QColor(0, 0, 255));
    const auto bytes = sampleSquare(image, 4, QRectF(0, 0, 4, 4));
    ASSERT_TRUE(bytes);
    // 4 × 4 pixels of 4 bytes each. The blue pixel is the last of the first row, so it starts at
    // byte 3 × 4 = 12.
    ASSERT_EQ(bytes->size(), 64);
    // The length is passed because the literal contains zero bytes, at which the text would
    // otherwise end.
    EXPECT_EQ(bytes->mid(0, 4), QByteArray("\xFF\x00\x00\xFF", 4));
    EXPECT_EQ(bytes->mid(12, 4), QByteArray("\x00\x00\xFF\xFF", 4));
    // An area wholly outside the picture gives nothing instead of clear pixels.
    EXPECT_EQ(sampleSquare(image, 4, QRectF(10, 10, 4, 4)), std::nullopt);

    // Another colour space is converted to sRGB: ProPhoto's grey 128 is lighter in sRGB.
    QImage prophoto = filled(QSize(64, 64), QColor(128, 128, 128));
    prophoto.setColorSpace(QColorSpace(QColorSpace::ProPhotoRgb));
    const auto converted = sampleSquare(prophoto, 8, QRectF(0, 0, 64, 64));
    ASSERT_TRUE(converted);
    // char may be signed, and a value above 127 would then read as negative without the cast.
    EXPECT_GT(static_cast<uchar>(converted->at(0)), 135);
    EXPECT_EQ(sampleSquare(image, 0, QRectF(0, 0, 4, 4)), std::nullopt);
}

TEST(BackdropSampling, WindowCornerRadiusFromTheDiagonal)
{
    EXPECT_EQ(windowCornerRadius(filled(QSize(100, 100), Qt::white)), std::nullopt) << "a square corner";
    EXPECT_EQ(windowCornerRadius(filled(QSize(2, 100), Qt::transparent)), std::nullopt) << "too small";
    EXPECT_EQ(windowCornerRadius(filled(QSize(100, 100), Qt::transparent)), std::nullopt) << "never opaque";

    QImage rounded = filled(QSize(200, 120), Qt::white);
    // Makes the first three pixels of the diagonal see-through. Alpha 127 is just under half and
    // still counts as outside the window, so the first opaque pixel is at (3, 3).
    for (int i = 0; i < 3; ++i)
        rounded.setPixelColor(i, i, QColor(255, 255, 255, 127));
    const auto radius = windowCornerRadius(rounded);
    ASSERT_TRUE(radius);
    // A corner of radius r meets the diagonal r × (1 − 1/√2) in from both edges, and that factor
    // is 0.2929. Three clear pixels therefore mean a radius of 3 / 0.2929, about 10.24.
    EXPECT_DOUBLE_EQ(*radius, 3 / 0.29289321881345254);
    EXPECT_NEAR(*radius, 10.24, 0.01);
}
