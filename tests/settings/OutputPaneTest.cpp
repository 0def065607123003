/*
 * Checks the Output pane, which holds the format and folder for captures, and the text that stands
 * for a folder. The pane is shown alone, over preferences that rest on fake storage, so a click
 * can be followed from the button through the preferences to the stored value. Folders are real
 * directories in temporary places, because the text depends on what exists on disk. The folder
 * chooser is modal, so the fixture queues the user's answer before it clicks the button.
 */
#include "settings/OutputPane.h"
#include "fakes/FakeDefaults.h"
#include "fakes/FakeLoginItem.h"
#include "platform/StoredKeys.h"
#include "platform/Task.h"
#include "prefs/Preferences.h"
#include "settings/SettingsRows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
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
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement.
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
    // The preferences read what is stored when the pane opens.
    OutputPane& open()
    {
        prefs = std::make_unique<prefs::Preferences>(defaults, loginItem);
        pane = std::make_unique<OutputPane>(*prefs);
        pane->resize(560, pane->sizeHint().height());
        pane->show();
        QCoreApplication::processEvents();
        return *pane;
    }

    // A format counts only if the pane and its button agree on it, so a pane that selects one
    // format while only the button of another is checked gives 0, not 1.
    int selectedCount() const
    {
        int n = 0;
        for (CaptureFormat f : capture::allCaptureFormats)
            n += pane->formatSelected(f) && pane->formatButton(f)->isChecked();
        return n;
    }

    // Clicks Choose; the user picks `folder` in the chooser, or cancels it without one.
    void choose(const std::optional<QString>& folder)
    {
        // The click below does not return until the chooser closes, so the answer has to be queued
        // first; it then runs in the chooser's own event loop. Queued after the click, it would
        // come too late to close anything.
        platform::postQueued(qApp, [this, folder] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            ++choices;
            if (!folder) {
                dialog->reject();
                return;
            }
            dialog->setDirectory(*folder);
            // accept() is protected in QFileDialog but public in QDialog; as it is virtual, the
            // call through the base still runs the chooser's own version.
            static_cast<QDialog*>(dialog)->accept();
        });
        QTest::mouseClick(pane->chooseButton(), Qt::LeftButton);
    }

    fakes::FakeDefaults defaults;
    fakes::FakeLoginItem loginItem;
    std::unique_ptr<prefs::Preferences> prefs;
    int choices = 0;
    // Declared last and so destroyed first, while the preferences it was built on still exist;
    // these in turn go before the fakes they use.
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
    EXPECT_EQ(prefs->format(), CaptureFormat::jpeg);
    EXPECT_EQ(defaults.value(platform::stored::outputFormat), QStringLiteral("jpeg"));
    EXPECT_TRUE(p.formatSelected(CaptureFormat::jpeg));
    EXPECT_EQ(selectedCount(), 1);

    // The selected one again: still the one selected, and checked.
    QTest::mouseClick(p.formatButton(CaptureFormat::jpeg), Qt::LeftButton);
    EXPECT_EQ(prefs->format(), CaptureFormat::jpeg);
    EXPECT_TRUE(p.formatButton(CaptureFormat::jpeg)->isChecked());
    EXPECT_EQ(selectedCount(), 1);

    // A change made elsewhere shows too.
    prefs->setFormat(CaptureFormat::png);
    EXPECT_TRUE(p.formatSelected(CaptureFormat::png));
    EXPECT_EQ(selectedCount(), 1);
}

TEST_F(OutputPaneFixture, AChosenFolderShowsItsPathAndACancelChangesNothing)
{
    QTemporaryDir chosen;
    OutputPane& p = open();
    EXPECT_EQ(p.folderRow()->detailLine()->text(), QStringLiteral("Pictures/Quillbox"));

    choose(std::nullopt);
    // The count proves that the chooser did open. Without it, a button that did nothing would pass
    // for a cancel that changes nothing.
    EXPECT_EQ(choices, 1);
    EXPECT_EQ(p.folderRow()->detailLine()->text(), QStringLiteral("Pictures/Quillbox"));
    EXPECT_EQ(prefs->folder().bookmark, std::nullopt);

    choose(chosen.path());
    EXPECT_EQ(choices, 2);
    EXPECT_EQ(p.folderRow()->detailLine()->text(), chosen.path());
    EXPECT_EQ(defaults.value(platform::stored::outputFolder), chosen.path());
}

TEST_F(OutputPaneFixture, AStoredFolderThatIsGoneReadsAsARequestToChooseAlsoWhenItWentWhileTheWindowWasOpen)
{
    defaults.setValue(platform::stored::outputFolder, QStringLiteral("/nonexistent/quillbox/shots"));
    OutputPane& p = open();
    EXPECT_EQ(p.folderRow()->detailLine()->text(), QStringLiteral("Choose a folder"));

    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("shots"));
    ASSERT_TRUE(QDir().mkpath(folder));
    choose(folder);
    EXPECT_EQ(p.folderRow()->detailLine()->text(), folder);
    // The test removes the folder behind the pane's back. The row has to look at the disk again
    // when the program becomes active, which the signal emitted next stands for.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // Back from the file manager.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(p.folderRow()->detailLine()->text(), QStringLiteral("Choose a folder"));
}

} // namespace
