/*
 * Checks the building blocks of the settings window one at a time: palette colours, rows, groups,
 * notes and plate buttons. Layout tests build a widget, give it a fixed size, let pending events
 * run and then compare its geometry in whole pixels. Drawing tests place the widget on a window of
 * one known colour, render that window to an image and read single pixels, so a cut corner or a
 * dimmed layer can be told from the colour behind it. No preferences, hot keys or other models are
 * involved.
 */
#include "settings/SettingsRows.h"
#include "look/Palette.h"
#include "settings/ButtonFaces.h"
#include "settings/SettingsPalette.h"
#include "support/NearColor.h"

#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace settings;
using platform::ColorScheme;
using testsupport::nearColor;

namespace {

// A window of one known colour for a widget to be drawn on.
struct Stage {
    // Widgets under test are created with this window as their parent, so it deletes them when the
    // stage goes out of scope.
    QWidget window;
    static inline const QColor background{30, 90, 200};

    Stage(ColorScheme scheme)
    {
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, background);
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        look::setAppearance(&window, scheme);
    }
    // QWidget::grab() paints the widget and its children into a pixmap, so it also works for a
    // window that was never shown, as in the plate test below.
    QImage grab() { return window.grab().toImage(); }
};

// `top` at `opacity` over `under`, per channel.
QColor blended(const QColor& top, const QColor& under, qreal opacity)
{
    // Rounds to the nearest integer: a channel of 100 at 0.75 over the stage's red of 30 gives 75
    // + 7.5 = 82.5, hence 83. Callers still allow a small tolerance, since a painter may round its
    // own steps differently.
    const auto mix = [&](int a, int b) { return int(std::lround(a * opacity + b * (1 - opacity))); };
    return QColor(mix(top.red(), under.red()), mix(top.green(), under.green()), mix(top.blue(), under.blue()));
}

TEST(SettingsPaletteTest, EachColourHasItsDarkAndLightValueAndAnyOtherAppearanceGivesTheLightOne)
{
    struct Case {
        const char* name;
        const look::DynamicColor& colour;
        QRgb dark;
        QRgb light;
    };
    // QColor::fromRgb ignores the alpha byte and returns an opaque colour, so six hex digits are
    // enough: 0x15191D means red 21, green 25, blue 29.
    const Case cases[] = {
        {"paneBackground", SettingsPalette::paneBackground(), 0x15191D, 0xFFFFFF},
        {"groupFill", SettingsPalette::groupFill(), 0x1E242A, 0xF2F4F6},
        {"keyAccentFill", SettingsPalette::keyAccentFill(), 0x3D2C21, 0xFFF1E6},
        {"caution", SettingsPalette::caution(), 0xF0B84F, 0x8F5E00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.colour.resolve(ColorScheme::dark), QColor::fromRgb(c.dark));
        EXPECT_EQ(c.colour.resolve(ColorScheme::light), QColor::fromRgb(c.light));
        // An appearance that is neither of the two known ones.
        EXPECT_EQ(c.colour.resolve(ColorScheme(7)), QColor::fromRgb(c.light));
        // Compares the alpha on its own, so that a translucent value is reported as such: what
        // lies behind must not show through these colours.
        EXPECT_EQ(c.colour.resolve(ColorScheme::dark).alpha(), 255);
    }
    // Made once: the same colour object every time.
    EXPECT_EQ(&SettingsPalette::groupFill(), &SettingsPalette::groupFill());
}

// A row laid out at a given width, as a pane would place it.
struct LaidOut {
    QWidget host;
    SettingsRow* row;

    LaidOut(const QString& title, const QString& detail, int width, int height = 56)
    {
        // Without margins the row gets the host's full width, so the `width` passed in is the
        // width the row has to cope with.
        auto* box = new QVBoxLayout(&host);
        box->setContentsMargins(0, 0, 0, 0);
        row = new SettingsRow(title, detail, nullptr, height, new QPushButton(QStringLiteral("Choose…")));
        box->addWidget(row);
        // The stretch takes what is left of the 200 high host. Without it the layout could hand
        // that space to the row, and the height checks would measure the host instead.
        box->addStretch(1);
        host.resize(width, 200);
        host.show();
        // Runs the pending layout and show events; geometry read before this could still be the
        // unlaid default.
        QCoreApplication::processEvents();
    }
};

TEST(SettingsRowTest, WithoutDetailTheTitleLineStandsAloneCentredInARowOfAtLeastItsHeight)
{
    LaidOut laid(QStringLiteral("Format"), QString(), 500);
    RowText* text = laid.row->text();
    EXPECT_FALSE(text->detailLine()->isVisible());
    EXPECT_GE(laid.row->height(), 56);
    // The title's geometry is relative to the RowText, so it is shifted by the text block's
    // position to get row coordinates. The centre may be 1 off because odd and even heights round
    // differently.
    const QRect title = text->titleLine()->geometry().translated(text->mapTo(laid.row, QPoint()));
    EXPECT_NEAR(title.center().y(), laid.row->height() / 2, 1);
    EXPECT_EQ(title.left(), 16);
    // Trailing control 14 from the end.
    EXPECT_EQ(laid.row->trailing()->geometry().right(), laid.row->width() - 14 - 1);

    // The detail is added to a row already on screen: the second line has to appear, and both
    // lines must still fit in the 56 of the single-line row.
    text->setDetail(QStringLiteral("PNG keeps every pixel."));
    QCoreApplication::processEvents();
    EXPECT_TRUE(text->detailLine()->isVisible());
    EXPECT_EQ(laid.row->height(), 56);
}

TEST(SettingsRowTest, ALongPathLosesItsMiddleAndKeepsItsFirstAndLastComponentsWhileALongTitleLosesItsEnd)
{
    // The repeated piece is 28 characters and ends in a slash, so eight of them add 224 characters
    // and "Screenshots" is still a component of its own. That is far too much for a row 420 wide.
    const QString path = QStringLiteral("/home/ozry/") + QStringLiteral("quite/deeply/nested/folders/").repeated(8)
                         + QStringLiteral("Screenshots");
    const QString title = QStringLiteral("Save folder for every capture that is ever taken on this machine").repeated(3);
    LaidOut laid(title, path, 420);
    LineLabel* detail = laid.row->text()->detailLine();
    const QString shown = detail->shownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("/home/ozry/"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("/Screenshots"))) << shown.toStdString();
    // U+2026 is the ellipsis. It lies inside the path here, since the first and last components
    // were both found intact above.
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    // Measured in the label's own font, the shortened text has to fit its label; otherwise it
    // would be shortened in name only and still be clipped when drawn.
    EXPECT_LE(QFontMetricsF(detail->textFont()).horizontalAdvance(shown), detail->width());
    // The row stays within the width it was given and keeps its button whole.
    EXPECT_LE(laid.row->width(), 420);
    EXPECT_EQ(laid.row->trailing()->width(), laid.row->trailing()->sizeHint().width());

    const QString shownTitle = laid.row->text()->titleLine()->shownText();
    EXPECT_TRUE(shownTitle.startsWith(QStringLiteral("Save folder"))) << shownTitle.toStdString();
    EXPECT_TRUE(shownTitle.endsWith(QChar(0x2026)));
}

TEST(SettingsGroupTest, AHeaderSitsEightAboveThePlateAndAnEmptyTitleLeavesBothOut)
{
    for (const bool titled : {true, false}) {
        SCOPED_TRACE(titled);
        SettingsGroup group(titled ? QStringLiteral("Files") : QString());
        group.addRow(new SettingsRow(QStringLiteral("One"), QString(), nullptr, 56, nullptr));
        group.addDivider();
        group.addRow(new SettingsRow(QStringLiteral("Two"), QString(), nullptr, 56, nullptr));
        // Gives the group exactly the height it asks for, so that no spare space is spread over
        // the rows and the plate's height can be compared exactly: 56 + 1 + 56 = 113.
        group.resize(400, group.sizeHint().height());
        group.show();
        QCoreApplication::processEvents();
        if (titled) {
            ASSERT_NE(group.header(), nullptr);
            // QRect::bottom() is the last row of pixels inside the rectangle, hence the + 1. A
            // header 16 high at the top has its bottom at 15, and the plate then starts at 15 + 1
            // + 8 = 24.
            EXPECT_EQ(group.plate()->y(), group.header()->geometry().bottom() + 1 + 8);
            EXPECT_EQ(group.header()->x(), 4);
        } else {
            EXPECT_EQ(group.header(), nullptr);
            EXPECT_EQ(group.plate()->y(), 0);
        }
        // Rows and the divider with no gap and no padding of the plate's own.
        EXPECT_EQ(group.plate()->height(), 56 + 1 + 56);
    }
}

TEST(SettingsGroupTest, ThePlateIsTheGroupFillWithRoundedCornersAndTheDividerStartsUnderTheText)
{
    Stage stage(ColorScheme::light);
    auto& group = *new SettingsGroup(QString(), &stage.window);
    group.addRow(new SettingsRow(QStringLiteral("One"), QString(), nullptr, 56, nullptr));
    group.addDivider();
    group.addRow(new SettingsRow(QStringLiteral("Two"), QString(), nullptr, 56, nullptr));
    group.resize(300, group.sizeHint().height());
    // With the window as large as the group, and the group at its origin, image coordinates are
    // group coordinates. There is no header, so the first row covers y 0 to 55, the divider is y
    // 56 and the second row starts at 57.
    stage.window.resize(group.size());
    const QImage image = stage.grab();
    // This point is inside the first row, well to the right of its short title, so only the
    // plate's fill is there.
    EXPECT_EQ(QColor(image.pixel(150, 20)), QColor::fromRgb(0xF2F4F6));
    // A corner is cut off.
    EXPECT_EQ(QColor(image.pixel(0, 0)), Stage::background);
    // The divider: plate under it for the first 16 points, then the line.
    const QColor under(image.pixel(8, 56));
    const QColor line(image.pixel(150, 56));
    EXPECT_EQ(under, QColor::fromRgb(0xF2F4F6));
    EXPECT_NE(line, under);
}

TEST(GroupNoteTest, AnEmptyLinkShowsTheTextAloneAndALinkRunsTheAction)
{
    // Both notes count into the same variable. The first one is given an action as well, to show
    // that the empty link text alone decides that there is no button.
    int runs = 0;
    GroupNote plain(QStringLiteral("Every capture goes to the clipboard."), QString(), [&] { ++runs; });
    EXPECT_EQ(plain.linkButton(), nullptr);

    GroupNote linked(QStringLiteral("Shortcuts work everywhere."), QStringLiteral("Reset"), [&] { ++runs; });
    linked.resize(400, linked.sizeHint().height());
    linked.show();
    QCoreApplication::processEvents();
    ASSERT_NE(linked.linkButton(), nullptr);
    EXPECT_EQ(linked.textBlock()->y(), 8);
    EXPECT_EQ(linked.textBlock()->x(), 4);
    QTest::mouseClick(linked.linkButton(), Qt::LeftButton);
    EXPECT_EQ(runs, 1);
}

TEST(PlateButtonStyleTest, PressingDimsFillBorderAndLabelTogetherAndReleasingRestoresThem)
{
    Stage stage(ColorScheme::dark);
    auto& button = *new QPushButton(QStringLiteral("Choose…"), &stage.window);
    PlateButtonStyle::apply(&button);
    // The size is read after the style is applied, because the height of 28 checked below has to
    // come from the style.
    button.resize(button.sizeHint());
    button.move(20, 20);
    // Leaves 20 of the stage's background on both sides of the button; the dimmed colours below
    // are computed against that background.
    stage.window.resize(button.width() + 40, 70);
    EXPECT_EQ(button.height(), 28);
    stage.window.show();
    QCoreApplication::processEvents();

    const QColor fill = look::Palette::surfaceHigh().resolve(ColorScheme::dark);
    const QColor border = look::Palette::strokeMuted().resolve(ColorScheme::dark);
    // Five in from the left edge and at half of the height of 28: clear of the border and left of
    // the centred label, so the pixel holds nothing but fill.
    const QPoint onFill(20 + 5, 20 + 14);
    const QPoint onBorder(20 + button.width() / 2, 20);
    const QImage rest = stage.grab();
    EXPECT_TRUE(nearColor(rest.pixelColor(onFill), fill, 0));
    EXPECT_TRUE(nearColor(rest.pixelColor(onBorder), border, 1));

    // Press and release are sent separately so that the held-down state can be rendered between
    // them.
    QTest::mousePress(&button, Qt::LeftButton, {}, button.rect().center());
    ASSERT_TRUE(button.isDown());
    const QImage pressed = stage.grab();
    // At an opacity of 0.75 each channel is three quarters of the fill and one quarter of the
    // stage's background. The tolerance of 3 allows for rounding while layers are combined.
    EXPECT_TRUE(nearColor(pressed.pixelColor(onFill), blended(fill, Stage::background, 0.75), 3));
    // The border over the fill dims as one layer with it: no fill shows through the border.
    EXPECT_TRUE(nearColor(pressed.pixelColor(onBorder), blended(border, Stage::background, 0.75), 3));

    QTest::mouseRelease(&button, Qt::LeftButton, {}, button.rect().center());
    // The tolerance is 0 again: after the release no trace of the dimming may remain in the fill.
    EXPECT_TRUE(nearColor(stage.grab().pixelColor(onFill), fill, 0));
}

TEST(PlateButtonStyleTest, ACutOffCornerTakesNoClick)
{
    QWidget window;
    auto& button = *new QPushButton(QStringLiteral("Restart…"), &window);
    PlateButtonStyle::apply(&button);
    button.resize(button.sizeHint());
    window.show();
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    // (0, 0) would mean the centre to QTest.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(clicks, 0);
    // The counterpart to the corner click: it proves that the button does react, so the zero above
    // is due to the place of the click.
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
    EXPECT_EQ(clicks, 1);
}

} // namespace
