/*
 * Drives the screen access window with real clicks over a real ScreenRecordingPermission whose
 * three questions to the system are replaced by lambdas. The fixture's open() stores whether the
 * prompt was handled, builds the model and then the view, and shows it. Tests change what the
 * system would answer, click a button by its label, and read back the visible texts, the buttons
 * and the counters. Completions of a check wait in a queue until a test answers them, which lets
 * it look at the window while a check is running.
 */
#include "screenaccess/ScreenAccessView.h"
#include "capture/ScreenRecordingPermission.h"
#include "fakes/FakeDefaults.h"
#include "fakes/FakeFileReveal.h"
#include "look/TextBlock.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <deque>

using capture::ScreenRecordingPermission;
using screenaccess::ScreenAccessView;

namespace {

// Long enough that it can't fit on one line of the window, which the test of the path relies on.
const QString program = QStringLiteral(
    "/opt/Quillbox Builds/2026-03-14/nightly/with/a/rather/long/path/to/bin/quillbox");

// The lambdas handed to the model and the view write into this fixture. Its counters are not reset
// by open(), so a test that opens more than once must compare with an earlier value.
class AccessView : public testing::Test {
protected:
    // A fresh model over the stored state, and its window shown.
    ScreenAccessView& open(bool access, bool handled)
    {
        // The old view refers to the old model, so it has to go before the model is replaced
        // below.
        view_.reset();
        // Set before the model is built, because its first lambda answers with this value whenever
        // it is asked.
        granted = access;
        if (handled)
            defaults.setValue(QStringLiteral("screenRecordingPromptHandled"), true);
        else
            defaults.remove(QStringLiteral("screenRecordingPromptHandled"));
        permission = std::make_unique<ScreenRecordingPermission>(
            defaults,
            [this] {
                ++preflights;
                return granted;
            },
            [this] {
                // Asking never grants anything here, so access is still missing after the prompt
                // and the window has to offer the next step.
                ++prompts;
                return false;
            },
            [this](QObject*, capture::CaptureCompletion<platform::Done> done) { checks.push_back(std::move(done)); });
        view_ = std::make_unique<ScreenAccessView>(*permission, program, reveal);
        view_->choose = [this] { ++chosen; };
        view_->settings = [this] {
            ++settingsOpened;
            return settingsAnswer;
        };
        view_->openList = [this] { ++listsOpened; };
        view_->show();
        // The program becomes active with its first window, which re-reads the access: let that
        // happen now rather than inside a test's later click.
        QApplication::processEvents();
        return *view_;
    }

    // Valid only after open(), since there is no view before it.
    ScreenAccessView& view() { return *view_; }

    // The buttons the user can see, left to right and top to bottom.
    QStringList visibleButtons()
    {
        QList<QPushButton*> all = view().findChildren<QPushButton*>();
        // findChildren() returns the order of the object tree, not of the screen, so the buttons
        // are sorted by row and then by column. Tests use positions in this list.
        std::sort(all.begin(), all.end(),
                  [](QPushButton* a, QPushButton* b) { return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x()); });
        QStringList labels;
        for (QPushButton* b : all)
            if (b->isVisible())
                labels << b->text() + (b->isEnabled() ? QString() : QStringLiteral(" (disabled)"));
        return labels;
    }

    // The label must match in full. A disabled button is found as well, which lets a test click
    // one and check that nothing happens.
    QPushButton* button(const QString& label)
    {
        for (QPushButton* b : view().findChildren<QPushButton*>())
            if (b->isVisible() && b->text() == label)
                return b;
        return nullptr;
    }

    // In the order of the object tree, unsorted; tests take the first one for the title.
    QStringList visibleTexts()
    {
        QStringList texts;
        for (auto* t : view().findChildren<look::TextBlock*>())
            if (t->isVisible())
                texts << t->text();
        return texts;
    }

    void click(const QString& label)
    {
        // Lets pending layout and repaint work finish, so the click lands where the button now is.
        QApplication::processEvents();
        QPushButton* b = button(label);
        // A failed ASSERT leaves only this helper, not the test that called it, so the test goes
        // on after a missing button.
        ASSERT_NE(b, nullptr) << label.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }

    fakes::FakeDefaults defaults;
    fakes::FakeFileReveal reveal;
    bool granted = false;
    int preflights = 0;
    int prompts = 0;
    // Checks that were started and not yet answered. A test calls the front one with a result and
    // then removes it.
    std::deque<capture::CaptureCompletion<platform::Done>> checks;
    std::unique_ptr<ScreenRecordingPermission> permission;
    int chosen = 0, settingsOpened = 0, listsOpened = 0;
    // What the settings lambda returns: whether something opened, and the text to show if not. It
    // is read at the time of the click.
    platform::SettingsOpening settingsAnswer{true, {}};
    // Declared after the permission, the defaults and the file reveal it works with, so it is
    // destroyed before them.
    std::unique_ptr<ScreenAccessView> view_;
};

// Compared as a whole text, so the view has to show exactly this wording in one block.
const QString advice = QStringLiteral("Already enabled? If the list still fails after checking this copy, replace the "
                                      "old Quillbox entry in System Settings with the app shown above. Reopen it if "
                                      "the system asks.");

} // namespace

TEST_F(AccessView, EachStateOfThePermissionShowsItsTextsAndButtons)
{
    struct Case {
        const char* name;
        bool granted;
        bool handled;
        QString title;
        bool adviceShown;
        QStringList buttons;
    };
    const QString choose = QStringLiteral("Choose with the system\u2026");
    const QString check = QStringLiteral("Check this copy");
    const QString files = QStringLiteral("Show this copy in Files");
    const Case cases[] = {
        {"full access",
         true,
         true,
         QStringLiteral("Full window list is available"),
         false,
         {QStringLiteral("Open window list"), check, files}},
        {"prompt never handled",
         false,
         false,
         QStringLiteral("Screen access for this copy"),
         true,
         {QStringLiteral("Allow full list\u2026"), choose, check, files}},
        {"prompt handled before",
         false,
         true,
         QStringLiteral("Screen access for this copy"),
         true,
         {QStringLiteral("System Settings\u2026"), choose, check, files}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds a new model and view for each row, so no state of the row before shows through.
        open(c.granted, c.handled);
        const QStringList texts = visibleTexts();
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_EQ(texts.front(), c.title);
        EXPECT_EQ(texts.contains(advice), c.adviceShown);
        EXPECT_EQ(visibleButtons(), c.buttons);
        // The size is the same in the three states, although the texts and the number of buttons
        // differ.
        EXPECT_EQ(view().size(), QSize(530, 326));
    }
}

TEST_F(AccessView, TheViewFollowsTheModelWithoutBeingRebuilt)
{
    open(false, false);
    ASSERT_EQ(visibleTexts().front(), QStringLiteral("Screen access for this copy"));

    click(QStringLiteral("Check this copy"));
    ASSERT_EQ(checks.size(), 1u);
    // Index 2 is the check button: the allow and choose buttons come before it. Its completion is
    // still queued, so the label has to say that the check is running.
    EXPECT_EQ(visibleButtons().at(2), QStringLiteral("Checking\u2026 (disabled)"));
    // The button is found but disabled, so the click must not start a second check.
    click(QStringLiteral("Checking\u2026"));
    EXPECT_EQ(checks.size(), 1u);

    // Answers the queued check as the system would when the user declines. The message appears and
    // the button can be used again.
    checks.front()(platform::unexpected(capture::CaptureError(
        platform::ScreenError{platform::ScreenError::Kind::declined, QStringLiteral("declined")})));
    checks.pop_front();
    EXPECT_TRUE(visibleTexts().contains(ScreenRecordingPermission::declinedMessage));
    EXPECT_EQ(visibleButtons().at(2), QStringLiteral("Check this copy"));

    // Granted in the desktop's settings, and the user comes back.
    granted = true;
    // Stands in for the user returning to the program. The view on screen has to re-read the
    // access and change its title, with no second open().
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(visibleTexts().front(), QStringLiteral("Full window list is available"));
    click(QStringLiteral("Open window list"));
    EXPECT_EQ(listsOpened, 1);
}

TEST_F(AccessView, AllowFullListAsksTheSystemOnlyWhenAccessIsStillMissing)
{
    open(false, false);
    // Granted meanwhile: the refresh finds it and nothing is asked.
    granted = true;
    // The button is still there because the window has not yet noticed the change. The click first
    // reads the access again, finds it granted, and must not prompt.
    click(QStringLiteral("Allow full list\u2026"));
    EXPECT_EQ(prompts, 0);
    EXPECT_TRUE(permission->fullAccess());

    open(false, false);
    // The counter runs on from the first half of the test, so the rise is measured from here.
    const int before = preflights;
    click(QStringLiteral("Allow full list\u2026"));
    EXPECT_GT(preflights, before);
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(settingsOpened, 0);
    // The prompt now counts as handled, so the same window has exchanged its first button for the
    // one that leads to the settings.
    ASSERT_NE(button(QStringLiteral("System Settings\u2026")), nullptr);

    // Handled once: the settings open and the system is not asked again.
    click(QStringLiteral("System Settings\u2026"));
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_EQ(prompts, 1);

    click(QStringLiteral("Choose with the system\u2026"));
    EXPECT_EQ(chosen, 1);
}

// "System Settings…" is never a dead button: it opens the desktop's settings, or the window says where
// this desktop keeps the setting, with every button still inside the window.
TEST_F(AccessView, SystemSettingsOpensTheDesktopsSettingsOrSaysWhereTheSettingIs)
{
    const QString where = QStringLiteral("This desktop keeps no screen access switch: under Wayland it shows this "
                                         "program only some windows. Log in with an X11 session for the full window "
                                         "list.");
    const struct {
        const char* name;
        platform::SettingsOpening answer;
        bool whereShown;
    } cases[] = {
        {"the desktop's settings open", {true, {}}, false},
        {"nothing to open", {false, where}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settingsAnswer = c.answer;
        open(false, true);
        // The count carries over from the row before, so the check is for one more and not for
        // one.
        const int before = settingsOpened;
        click(QStringLiteral("System Settings\u2026"));
        EXPECT_EQ(settingsOpened, before + 1);
        EXPECT_EQ(visibleTexts().contains(where), c.whereShown);
        // Looks at direct children alone, whose geometry is in the coordinates of the view. The
        // long explanation must not push a button out at the bottom.
        for (auto* shown : view().findChildren<QWidget*>())
            if (shown->isVisible() && shown->parentWidget() == &view()) {
                EXPECT_LE(shown->geometry().bottom(), view().height()) << shown->metaObject()->className();
            }
    }
}

TEST_F(AccessView, ThePathIsSelectableShowsEveryLineAndIsShownInFiles)
{
    auto* path = open(true, true).findChild<QTextEdit*>();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->toPlainText(), program);
    EXPECT_TRUE(path->isReadOnly());
    EXPECT_TRUE(path->textInteractionFlags() & Qt::TextSelectableByMouse);
    // Every line of it shows: the box is as tall as the wrapped text.
    EXPECT_GE(path->height(), int(path->document()->size().height()));
    // More than one and a half line heights means the path takes at least two lines, so the check
    // above was made on text that really wraps.
    EXPECT_GT(path->height(), 1.5 * path->fontMetrics().height());

    click(QStringLiteral("Show this copy in Files"));
    ASSERT_EQ(reveal.calls.size(), 1u);
    // The file and its folder arrive as two URLs; the folder is the path without its last part.
    EXPECT_EQ(reveal.calls.front().file, QUrl::fromLocalFile(program));
    EXPECT_EQ(
        reveal.calls.front().folder,
        QUrl::fromLocalFile(QStringLiteral("/opt/Quillbox Builds/2026-03-14/nightly/with/a/rather/long/path/to/bin")));
}
