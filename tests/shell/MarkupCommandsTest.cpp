/*
 * Drives the markup commands through the application's command layer, with faked screen, file
 * system and instance messages. The tests take a capture or hand over picture files, let pending
 * work settle, then look at the markup window, the menu items and the note texts. One markup
 * window at a time is the rule they share: while it is open, or a capture is under way, further
 * pictures are turned away with a note.
 */
#include "markup/window/MarkupWindow.h"
#include "shell/CommandsFixture.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace shelltest;

namespace {

class MarkupCommandsTest : public CommandsTest {};

TEST_F(MarkupCommandsTest, AMarkedUpCopyReplacesTheFileUnlessTheUserChangedIt)
{
    for (const bool changed : {false, true}) {
        c().captures().captureFrontCommand();
        settle();
        ASSERT_TRUE(c().deliveries().lastCapture().has_value());
        const auto latest = c().deliveries().lastCapture()->revision.files->latest();
        ASSERT_TRUE(latest.has_value());
        const QString first = latest->file.url.toLocalFile();
        if (changed)
            fake.fileSystem.rewrite(first, "edited by the user");
        // Counted afresh in each pass, because the unchanged pass runs first and leaves its
        // replaced file in the trash.
        const size_t trashed = fake.fileSystem.trash().size();

        c().markups().markUpLastCapture(*c().deliveries().lastCapture());
        ASSERT_NE(c().markups().window(), nullptr);
        c().markups().window()->copyButton()->click();
        settle();
        EXPECT_EQ(c().markups().window(), nullptr);
        if (changed) {
            EXPECT_TRUE(fake.fileSystem.exists(first));
            // A file the user edited must survive, so the trash count stays put and a note names
            // the file that was kept.
            EXPECT_EQ(fake.fileSystem.trash().size(), trashed);
            EXPECT_EQ(noteTexts().value(0), QStringLiteral("Couldn’t move the earlier capture to Trash"));
            EXPECT_TRUE(noteTexts().value(1).startsWith(QFileInfo(first).fileName() + QStringLiteral(" · ")));
        } else {
            EXPECT_FALSE(fake.fileSystem.exists(first));
            EXPECT_EQ(fake.fileSystem.trash().size(), trashed + 1);
        }
    }
}

TEST_F(MarkupCommandsTest, BothMarkUpItemsAreOffWhileAMarkupWindowIsOpen)
{
    c().captures().captureFrontCommand();
    settle();
    ASSERT_TRUE(c().deliveries().lastCapture().has_value());
    const auto enabled = [this](const QString& title) {
        // The menu is never opened here, so the signal is sent by hand to let the items bring
        // their enabled state up to date before they are read.
        Q_EMIT c().menu().aboutToShow();
        for (QAction* item : c().menu().actions())
            if (item->text() == title)
                return item->isEnabled();
        // Without this failure a renamed item would pass unnoticed in the "open" step, where false
        // is the expected answer.
        ADD_FAILURE() << qPrintable(title);
        return false;
    };
    const std::pair<const char*, bool> steps[] = {{"closed", true}, {"open", false}, {"cancelled", true}};
    for (const auto& [step, on] : steps) {
        SCOPED_TRACE(step);
        if (std::string_view(step) == "open")
            c().markups().markUpLastCapture(*c().deliveries().lastCapture());
        else if (c().markups().window())
            c().markups().window()->cancelButton()->click();
        settle();
        EXPECT_EQ(c().markups().window() != nullptr, !on);
        EXPECT_EQ(enabled(QStringLiteral("Mark Up &Last Capture…")), on);
        EXPECT_EQ(enabled(QStringLiteral("Mark Up &Image…")), on);
    }
}

TEST_F(MarkupCommandsTest, OnePictureAtATime)
{
    QTemporaryDir dir;
    QStringList files;
    // The name with %1 in it shows that file names reach the note literally. Text put together
    // with chained QString::arg calls could otherwise fill the marker with a later value.
    for (const char* name : {"shot%1.png", "two.png", "three.png"}) {
        QImage picture(20, 10, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        files.append(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(picture.save(files.last()));
    }
    fake.instances.listener({false, files});
    settle();
    ASSERT_NE(c().markups().window(), nullptr);
    // The first of the three files is opened and the rest are counted: 3 - 1 gives "the other 2".
    EXPECT_EQ(noteTexts(), (QStringList{QStringLiteral("One picture at a time"),
                                        QStringLiteral("shot%1.png is open. Open the other 2 after it.")}));
    EXPECT_FALSE(c().parts().origin.askedFromOutside());

    fake.instances.listener({false, {files[1]}});
    settle();
    EXPECT_EQ(noteTexts(), (QStringList{QStringLiteral("Finish this picture first"),
                                        QStringLiteral("Copy or cancel it, then open two.png again.")}));

    c().markups().window()->cancelButton()->click();
    settle();
    EXPECT_EQ(c().markups().window(), nullptr);
    // Holding the screenshot keeps the capture unfinished while the file arrives, which is the
    // state that must produce the "finishing" note.
    fake.screen.holdNextScreenshot();
    c().captures().captureFrontCommand();
    fake.instances.listener({false, {files[2]}});
    EXPECT_EQ(noteTexts(), (QStringList{QStringLiteral("A capture is finishing"),
                                        QStringLiteral("Open three.png again in a moment.")}));
    settle();
    // The held capture has to run to its end here, or the next file would still meet a capture in
    // progress.
    fake.screen.releaseHeld();
    settle();

    // An unreadable file says so; a cancelled chooser opens nothing.
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    // Opening for writing creates a file of zero bytes, which no image reader can decode.
    QFile(broken).open(QIODevice::WriteOnly);
    // Clears the earlier note, so the text read below comes from the broken file.
    c().parts().notes.hide();
    fake.instances.listener({false, {broken}});
    settle();
    EXPECT_EQ(noteTexts().value(0), QStringLiteral("Couldn’t open broken.png"));
    c().markups().markUpImageCommand();
    settle();
    EXPECT_EQ(c().markups().window(), nullptr);
    EXPECT_FALSE(c().parts().delivery.openingImage());
}

} // namespace
