// The program's own windows: what the About window shows, the Mark Up Image dialog's first filter and
// the main menu's keys in every window of ours.

#include "fakes/FakeServices.h"
#include "markup/window/MarkupWindow.h"
#include "shell/AboutView.h"
#include "shell/AppController.h"
#include "shell/WindowPresenter.h"
#include "support/Settle.h"

#include <QFileDialog>
#include <QFontInfo>
#include <QIcon>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace shell;

namespace {

// The icon is a plain red square, so its centre pixel tells it apart from any built-in picture. It
// is made at the label's own 84 pixels.
TEST(AboutViewTest, ShowsTheProgramsIconAndItsVersionMonospacedAtElevenPoints)
{
    QPixmap red(84, 84);
    red.fill(QColor(0xC2410C));
    AboutView view(QStringLiteral("1.2.3"), QStringLiteral("45"), QIcon(red));
    auto* icon = view.findChild<QLabel*>(QStringLiteral("icon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->size(), QSize(84, 84));
    ASSERT_FALSE(icon->pixmap().isNull());
    EXPECT_EQ(icon->pixmap().toImage().pixelColor(42, 42), QColor(0xC2410C)) << "the icon given, not the paw";

    auto* version = view.findChild<QLabel*>(QStringLiteral("version"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), QStringLiteral("Version 1.2.3 (45)"));
    // QFontInfo describes the font that was really matched, not the one asked for, so a missing
    // monospaced family shows up here.
    const QFontInfo font(version->font());
    EXPECT_NEAR(font.pixelSize(), 11, 1);
    EXPECT_TRUE(font.fixedPitch()) << qPrintable(font.family());

    // Without an icon its place stays, empty.
    AboutView bare(QStringLiteral("1.2.3"), QStringLiteral("45"), QIcon());
    EXPECT_TRUE(bare.findChild<QLabel*>(QStringLiteral("icon"))->pixmap().isNull());
}

// The combined filter must be both the first in the list and the selected one. There are six
// filters in all: this one and five more.
TEST(PictureDialogTest, TheMarkUpImageDialogOpensOnAllPicturesTogether)
{
    const std::unique_ptr<QFileDialog> dialog = MarkupCommands::pictureDialog();
    const QString all = dialog->selectedNameFilter();
    EXPECT_TRUE(all.startsWith(QStringLiteral("All pictures ("))) << qPrintable(all);
    // value(0) yields an empty string for an empty list, so a missing filter fails the check
    // instead of crashing.
    EXPECT_EQ(dialog->nameFilters().value(0), all);
    for (const char* pattern : {"*.png", "*.jpg", "*.jpeg", "*.heic", "*.tif", "*.tiff", "*.webp"})
        EXPECT_TRUE(all.contains(QString::fromLatin1(pattern))) << pattern;
    // Then each kind alone.
    EXPECT_EQ(dialog->nameFilters().size(), 6);
}

// Launches the whole controller over fake services and sends it real key events. Quitting is
// replaced by a counter, so Ctrl+Q can be pressed repeatedly without ending the test program.
class MenuKeysTest : public testing::Test {
protected:
    MenuKeysTest()
    {
        // The letters and the stored flag are in place before finishLaunching, so the launch
        // already finds them.
        fake.keyboardLayout.useUSLetters();
        fake.defaults.setValue(QStringLiteral("shownIntroduction"), true);
        controller.finishLaunching();
        controller.parts().windows.quit = [this] { ++quits; };
        testsupport::settle();
    }
    // This body runs before the members are destroyed, so work still pending settles while
    // controller and fake exist.
    ~MenuKeysTest() override { testsupport::settle(); }

    static void press(QWidget* window, Qt::Key key)
    {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // Keys go to the focused widget, as a user's would, or to the window itself when nothing
        // has focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, key, Qt::ControlModifier);
        testsupport::settle();
    }

    // Declared before the controller, which is built from its services, and so destroyed after it.
    fakes::FakeServices fake;
    AppController controller{fake.services()};
    int quits = 0;
};

TEST_F(MenuKeysTest, CtrlQQuitsCtrlCommaShowsTheSettingsAndCtrlWClosesInEveryWindowOfOurs)
{
    struct Case {
        const char* window;
        std::function<QWidget*()> open;
    };
    const Case cases[] = {
        {"about",
         [&] {
             controller.windowCommands().showAboutWindow();
             return controller.parts().windows.window(WindowPresenter::about);
         }},
        {"settings",
         [&] {
             controller.windowCommands().showSettingsWindow();
             return controller.parts().windows.window(WindowPresenter::settings);
         }},
        {"setup",
         [&] {
             controller.windowCommands().showSetup(false);
             return controller.parts().windows.window(WindowPresenter::setup);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        QWidget* window = c.open();
        ASSERT_NE(window, nullptr);
        // The count runs on through the loop, so each case compares with its own starting value.
        const int before = quits;
        press(window, Qt::Key_Q);
        EXPECT_EQ(quits, before + 1);

        // Settings may be open from an earlier case. Closing them first means that, for the about
        // and setup windows, Ctrl+Comma has to open them itself.
        controller.parts().windows.close(WindowPresenter::settings);
        // Fetched anew, since in the settings case the window held so far has just been closed.
        window = c.open();
        press(window, Qt::Key_Comma);
        EXPECT_NE(controller.parts().windows.window(WindowPresenter::settings), nullptr);

        window = c.open();
        press(window, Qt::Key_W);
        // The case's name doubles as the presenter's key, so it must stay equal to the matching
        // WindowPresenter constant.
        EXPECT_EQ(controller.parts().windows.window(QString::fromLatin1(c.window)), nullptr);
    }
}

// Ctrl+Comma and Ctrl+Q are tried first, because they leave the markup window open; Ctrl+W comes
// last, as it ends it.
TEST_F(MenuKeysTest, CtrlWInTheMarkupWindowIsItsCancel)
{
    capture::CapturedFrame frame;
    frame.image = QImage(40, 30, QImage::Format_ARGB32_Premultiplied);
    frame.image.fill(Qt::red);
    frame.scale = 1;
    controller.markups().openMarkup(frame, std::nullopt, {}, std::nullopt);
    ASSERT_NE(controller.markups().window(), nullptr);
    QWidget* panel = controller.markups().window()->panel();
    press(panel, Qt::Key_Comma);
    EXPECT_NE(controller.parts().windows.window(WindowPresenter::settings), nullptr);
    controller.parts().windows.close(WindowPresenter::settings);
    press(panel, Qt::Key_Q);
    EXPECT_EQ(quits, 1);

    // Nothing goes while a copy is delivered; then Ctrl+W cancels.
    ASSERT_NE(controller.markups().window(), nullptr);
    // Stands in for a copy under way: Ctrl+W must leave the window both existing and visible.
    controller.markups().window()->markupPanel()->copying = true;
    press(panel, Qt::Key_W);
    ASSERT_NE(controller.markups().window(), nullptr);
    EXPECT_TRUE(panel->isVisible());
    // With the flag cleared, the same key closes the window, which shows that the flag alone held
    // it back.
    controller.markups().window()->markupPanel()->copying = false;
    press(panel, Qt::Key_W);
    EXPECT_EQ(controller.markups().window(), nullptr);
}

} // namespace
