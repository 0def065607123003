/*
 * Tests the source list from its data to its pixels: how sources become rows, when the model
 * resets, what a cell says and how it looks. Fake sources go through picker::buildRows into
 * SourceListModel::setRows, whose return value tells whether the model was reset. The functions
 * for texts, colours and key caps are checked directly, without a model or a view. The last test
 * joins the parts: a QListView with a SourceDelegate draws the model's rows, and the test reads
 * colours back from the grabbed picture.
 */
#include "picker/SourceList.h"
#include "fakes/FakeCaptureProvider.h"
#include "look/LookFixture.h"
#include "look/Palette.h"
#include "look/TextBlock.h"
#include "picker/PickerKeyCap.h"
#include "picker/SourceDelegate.h"
#include "support/NearColor.h"

#include <QListView>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using capture::CaptureSource;
using picker::PickerEntry;
using testsupport::nearColor;
namespace Palette = look::Palette;

std::vector<PickerEntry> rowsOf(const std::vector<CaptureSource>& sources)
{
    return picker::buildRows(sources);
}

// setRows returns true when it resets, so the spy must keep step with the true returns: one from
// the first three calls, then one each for the row height, the off-screen hint and the shorter
// list, 1 + 3 = 4. A reset drops a view's selection, so rows that look the same must not cause
// one.
TEST(SourceList, ResetsOnlyWhenTheRowsIdentitiesOrHeightChange)
{
    picker::SourceListModel model;
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    CaptureSource editor = fakes::windowSource(QStringLiteral("w-1"), QStringLiteral("notes"), QStringLiteral("Editor"));
    const CaptureSource display = fakes::displaySource(QStringLiteral("d-1"), QStringLiteral("Built-in Display"));

    EXPECT_TRUE(model.setRows(rowsOf({editor, display}), 32));
    EXPECT_FALSE(model.setRows(rowsOf({editor, display}), 32)) << "the same rows again";
    editor.stackingRank = 9;
    EXPECT_FALSE(model.setRows(rowsOf({editor, display}), 32)) << "nothing shown changed";
    EXPECT_EQ(resets.count(), 1);

    EXPECT_TRUE(model.setRows(rowsOf({editor, display}), 28)) << "a new row height";
    editor.hint = capture::sources::offScreenHint;
    EXPECT_TRUE(model.setRows(rowsOf({editor, display}), 28)) << "the window went off screen";
    EXPECT_TRUE(model.setRows(rowsOf({display}), 28));
    EXPECT_EQ(resets.count(), 4);

    // The list now holds a heading at 0 and the display at 1. The height given to setRows applies
    // to the display, while the heading stays at 24.
    EXPECT_EQ(model.data(model.index(0), Qt::SizeHintRole).toSize().height(), 24) << "a heading";
    EXPECT_EQ(model.data(model.index(1), Qt::SizeHintRole).toSize().height(), 28);
    EXPECT_FALSE(model.flags(model.index(0)) & Qt::ItemIsSelectable);
    EXPECT_TRUE(model.flags(model.index(1)) & Qt::ItemIsSelectable);
}

// The table below fills this by position, so the order of the fields is part of the table: two
// neighbouring strings swapped here would still compile.
struct CellCase {
    const char* what;
    CaptureSource source;
    QString app, title, hint;
    bool muted, fixedColumn;
    QString symbol, accessible;
};

// Changes its own copy and writes both fields: an empty hint clears the one the source had, and
// without the last argument the source is not current.
CaptureSource with(CaptureSource s, std::optional<QString> hint, bool current = false)
{
    s.hint = std::move(hint);
    s.isCurrent = current;
    return s;
}

class CellTextsTest : public testing::TestWithParam<CellCase> {};

TEST_P(CellTextsTest, ShowsApplicationTitleAndHint)
{
    const CellCase& c = GetParam();
    const picker::SourceCellTexts t = picker::cellTexts(c.source);
    EXPECT_EQ(t.app, c.app) << c.what;
    EXPECT_EQ(t.title, c.title) << c.what;
    EXPECT_EQ(t.hint, c.hint) << c.what;
    EXPECT_EQ(t.muted, c.muted) << c.what;
    EXPECT_EQ(t.fixedAppColumn, c.fixedColumn) << c.what;
    EXPECT_EQ(t.symbol, c.symbol) << c.what;
    EXPECT_EQ(t.accessibleLabel, c.accessible) << c.what;
}

// A title equal to the application is left out of the title column but stays in the accessible
// label, "Editor, Editor". The hidden window is also marked current, yet shows "App hidden" and
// not "You are here", so the source's own hint comes first. A display puts its name in the
// application's place without the fixed column, and its label has the title before the name.
INSTANTIATE_TEST_SUITE_P(
    Cells, CellTextsTest,
    testing::Values(
        CellCase{"a window", fakes::windowSource(QStringLiteral("w"), QStringLiteral("notes"), QStringLiteral("Editor")),
                 QStringLiteral("Editor"), QStringLiteral("notes"), QStringLiteral(""), false, true,
                 QStringLiteral("macwindow"), QStringLiteral("Editor, notes")},
        CellCase{"a title that repeats the application",
                 fakes::windowSource(QStringLiteral("w"), QStringLiteral("Editor"), QStringLiteral("Editor")),
                 QStringLiteral("Editor"), QStringLiteral(""), QStringLiteral(""), false, true,
                 QStringLiteral("macwindow"), QStringLiteral("Editor, Editor")},
        CellCase{
            "the window the user came from",
            with(fakes::windowSource(QStringLiteral("w"), QStringLiteral("notes"), QStringLiteral("Editor")), {}, true),
            QStringLiteral("Editor"), QStringLiteral("notes"), QStringLiteral("You are here"), false, true,
            QStringLiteral("macwindow"), QStringLiteral("Editor, notes, You are here")},
        CellCase{"a hidden application's window",
                 with(fakes::windowSource(QStringLiteral("w"), QStringLiteral("notes"), QStringLiteral("Editor")),
                      capture::sources::appHiddenHint, true),
                 QStringLiteral("Editor"), QStringLiteral("notes"), QStringLiteral("App hidden"), true, true,
                 QStringLiteral("macwindow"), QStringLiteral("Editor, notes, App hidden")},
        CellCase{"a display", fakes::displaySource(QStringLiteral("d"), QStringLiteral("Built-in Display")),
                 QStringLiteral("Built-in Display"), QStringLiteral("Display 1 · 2880 × 1800"), QStringLiteral(""),
                 false, false, QStringLiteral("display"), QStringLiteral("Display 1 · 2880 × 1800, Built-in Display")}));

// The arguments are selected and muted, in that order, and selection wins when both are true. The
// expectations compare addresses, so cellLook must hand out the palette's own colour objects, not
// copies.
TEST(SourceList, SelectionBrightensMutedRows)
{
    const auto selected = picker::cellLook(true, true);
    EXPECT_TRUE(selected.enterShown);
    EXPECT_EQ(selected.app, &Palette::textStrong());
    EXPECT_EQ(selected.title, &Palette::textStrong());
    const auto muted = picker::cellLook(false, true);
    EXPECT_FALSE(muted.enterShown);
    EXPECT_EQ(muted.app, &Palette::textTertiary());
    EXPECT_EQ(muted.title, &Palette::textTertiary());
    const auto plain = picker::cellLook(false, false);
    EXPECT_EQ(plain.app, &Palette::textPrimary());
    EXPECT_EQ(plain.title, &Palette::textSecondary());
}

TEST(SourceList, AGlyphCapIsTwentyPointsAndAWordIsWider)
{
    const QFont font = look::systemFont(11, QFont::Medium);
    EXPECT_EQ(picker::keyCapSize(QStringLiteral("↩"), font), QSizeF(20, 20));
    const qreal word = std::ceil(QFontMetricsF(font).horizontalAdvance(QStringLiteral("space")));
    EXPECT_EQ(picker::keyCapSize(QStringLiteral("space"), font), QSizeF(std::max(word + 10, 20.0), 20));
    // Without this, the line above could pass on the 20 point minimum alone and say nothing about
    // the word's width.
    EXPECT_GT(word + 10, 20);
}

// The list painted offscreen: the selected row carries the plate and accent bar, and moving the
// selection repaints without a reset.
TEST(SourceList, PaintsTheSelectedRowWithItsAccentBar)
{
    InstalledAppearance appearance(platform::ColorScheme::dark);
    picker::SourceListModel model;
    model.setRows(rowsOf({fakes::windowSource(QStringLiteral("w-1"), QStringLiteral("notes"), QStringLiteral("Editor")),
                          fakes::windowSource(QStringLiteral("w-2"), QStringLiteral("x"), QStringLiteral("Term"))}),
                  32);
    // Watching starts after the rows are set, so the first filling is not counted and the final 0
    // speaks for the selection changes.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QListView view;
    view.setModel(&model);
    view.setItemDelegate(new picker::SourceDelegate(&view));
    view.setFrameShape(QFrame::NoFrame);
    view.setStyleSheet(QStringLiteral("background: #15191d;"));
    // High enough for the whole list, 24 + 32 + 32 = 88 of 120, so both bars lie inside the
    // grabbed picture.
    view.resize(640, 120);
    view.selectionModel()->select(model.index(1), QItemSelectionModel::ClearAndSelect);

    auto barPixel = [&](int row) {
        const QImage shot = view.viewport()->grab().toImage();
        const QRectF bar = picker::accentBar(view.visualRect(model.index(row)));
        return shot.pixelColor(bar.center().toPoint());
    };
    const QColor accent = Palette::accentText().resolve(platform::ColorScheme::dark);
    EXPECT_TRUE(nearColor(barPixel(1), accent, 8)) << describe(barPixel(1));
    EXPECT_FALSE(nearColor(barPixel(2), accent, 40)) << describe(barPixel(2));

    view.selectionModel()->select(model.index(2), QItemSelectionModel::ClearAndSelect);
    EXPECT_TRUE(nearColor(barPixel(2), accent, 8)) << describe(barPixel(2));
    EXPECT_FALSE(nearColor(barPixel(1), accent, 40));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(view.visualRect(model.index(0)).height(), 24);
    EXPECT_EQ(view.visualRect(model.index(1)).height(), 32);
}

} // namespace
