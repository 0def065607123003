#include "settings/OutputPane.h"
#include "FakeSettingsModel.h"
#include "settings/SettingsRows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace settings;
using capture::CaptureFolder;
using capture::CaptureFormat;

namespace {

TEST(FolderTextTest, TheDefaultReadsByItsShortNameAUsableFolderByItsPathAndAnythingElseAsksForAChoice)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString folder = home.filePath(QStringLiteral("Shots of the week"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = home.filePath(QStringLiteral("a file"));
    QFile(file).open(QIODevice::WriteOnly);

    struct Case {
        const char* name;
        CaptureFolder stored;
        QString shown;
    };
    const Case cases[] = {
        {"no folder chosen", CaptureFolder{}, QStringLiteral("Pictures/Quillbox")},
        {"an existing folder", CaptureFolder{folder}, folder},
        {"an existing folder with a trailing slash", CaptureFolder{folder + QLatin1Char('/')}, folder},
        {"a folder that is gone", CaptureFolder{home.filePath(QStringLiteral("gone"))},
         QStringLiteral("Choose a folder")},
        {"a file", CaptureFolder{file}, QStringLiteral("Choose a folder")},
        {"a relative path", CaptureFolder{QStringLiteral("Pictures")}, QStringLiteral("Choose a folder")},
        {"an empty path", CaptureFolder{QString()}, QStringLiteral("Choose a folder")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(folderText(c.stored), c.shown);
    }
}

class OutputPaneFixture : public testing::Test {
protected:
    OutputPane& open()
    {
        pane = std::make_unique<OutputPane>(model.output, [this](const QString& text) { warnings << text; });
        pane->resize(560, pane->sizeHint().height());
        pane->show();
        QCoreApplication::processEvents();
        return *pane;
    }

    int selectedCount() const
    {
        int n = 0;
        for (CaptureFormat f : capture::allCaptureFormats)
            n += pane->formatSelected(f) && pane->formatButton(f)->isChecked();
        return n;
    }

    FakeSettingsModel model;
    QStringList warnings;
    std::unique_ptr<OutputPane> pane;
};

TEST_F(OutputPaneFixture, ExactlyOneFormatIsSelectedAndAClickStoresItsChoice)
{
    OutputPane& p = open();
    EXPECT_EQ(p.formatButton(CaptureFormat::png)->text(), QStringLiteral("PNG"));
    EXPECT_EQ(p.formatButton(CaptureFormat::jpeg)->text(), QStringLiteral("JPEG"));
    EXPECT_EQ(p.formatButton(CaptureFormat::png)->height(), 26);
    EXPECT_TRUE(p.formatSelected(CaptureFormat::png));
    EXPECT_EQ(selectedCount(), 1);

    QTest::mouseClick(p.formatButton(CaptureFormat::jpeg), Qt::LeftButton);
    EXPECT_EQ(model.output.format(), CaptureFormat::jpeg);
    EXPECT_TRUE(p.formatSelected(CaptureFormat::jpeg));
    EXPECT_EQ(selectedCount(), 1);

    // The selected one again: still the one selected, and checked.
    QTest::mouseClick(p.formatButton(CaptureFormat::jpeg), Qt::LeftButton);
    EXPECT_EQ(model.output.format(), CaptureFormat::jpeg);
    EXPECT_TRUE(p.formatButton(CaptureFormat::jpeg)->isChecked());
    EXPECT_EQ(selectedCount(), 1);

    // A change made elsewhere shows too.
    model.output.setFormat(CaptureFormat::png);
    EXPECT_TRUE(p.formatSelected(CaptureFormat::png));
    EXPECT_EQ(selectedCount(), 1);
}

TEST_F(OutputPaneFixture, AChosenFolderShowsItsPathACancelChangesNothingAndAFailureGoesToTheWarningLine)
{
    QTemporaryDir chosen;
    OutputPane& p = open();
    EXPECT_EQ(p.folderRow()->detailLine()->text(), QStringLiteral("Pictures/Quillbox"));

    QTest::mouseClick(p.chooseButton(), Qt::LeftButton);
    EXPECT_EQ(model.output.choices, 1);
    EXPECT_EQ(p.folderRow()->detailLine()->text(), QStringLiteral("Pictures/Quillbox"));
    EXPECT_TRUE(warnings.isEmpty());

    model.output.choose = [&]() -> std::optional<QString> {
        model.output.setFolder(CaptureFolder{chosen.path()});
        return std::nullopt;
    };
    QTest::mouseClick(p.chooseButton(), Qt::LeftButton);
    EXPECT_EQ(p.folderRow()->detailLine()->text(), chosen.path());
    EXPECT_TRUE(warnings.isEmpty());

    model.output.choose = [] { return std::optional<QString>(QStringLiteral("The folder could not be kept.")); };
    QTest::mouseClick(p.chooseButton(), Qt::LeftButton);
    EXPECT_EQ(warnings, QStringList{QStringLiteral("The folder could not be kept.")});
    EXPECT_EQ(p.folderRow()->detailLine()->text(), chosen.path());
}

TEST_F(OutputPaneFixture, AWindowClosedWhileTheChooserRanTakesNoWarning)
{
    OutputPane& p = open();
    model.output.choose = [&] {
        pane.reset();
        return std::optional<QString>(QStringLiteral("The folder could not be kept."));
    };
    QTest::mouseClick(p.chooseButton(), Qt::LeftButton);
    EXPECT_EQ(model.output.choices, 1);
    EXPECT_TRUE(warnings.isEmpty());
}

TEST_F(OutputPaneFixture, AStoredFolderThatIsGoneReadsAsARequestToChooseAlsoWhenItWentWhileTheWindowWasOpen)
{
    model.output.setFolder(CaptureFolder{QStringLiteral("/nonexistent/quillbox/shots")});
    OutputPane& p = open();
    EXPECT_EQ(p.folderRow()->detailLine()->text(), QStringLiteral("Choose a folder"));
    EXPECT_TRUE(warnings.isEmpty());

    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("shots"));
    ASSERT_TRUE(QDir().mkpath(folder));
    model.output.setFolder(CaptureFolder{folder});
    EXPECT_EQ(p.folderRow()->detailLine()->text(), folder);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // Back from the file manager.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(p.folderRow()->detailLine()->text(), QStringLiteral("Choose a folder"));
}

} // namespace
