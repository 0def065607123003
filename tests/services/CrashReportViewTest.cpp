/*
 * Drives the crash report window by clicking its buttons, with the upload, the removal of the file
 * and the closing replaced by functions that count or record their calls. Dialog holds those
 * replacements: a click on "send" stores the view's callback in answer, and the test calls it
 * later to decide how the upload ended. Between the two the view is in its sending state. The rule
 * behind the tests is that the report is removed only after a confirmed upload or when the user
 * discards it; a failed upload leaves it in place.
 */
#include "services/CrashReportView.h"
#include "look/TextBlock.h"

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QSysInfo>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using services::CrashDetails;
using services::CrashReportView;
using services::CrashUploadError;
using services::CrashUploadResult;

// The frames are identical, since only their number matters: the summary has five fixed lines and
// one more for each frame.
CrashDetails detailsWithFrames(int frames = 1)
{
    CrashDetails details{QStringLiteral("00112233445566778899aabbccddeeff"),
                         QStringLiteral("1.0"),
                         QStringLiteral("3"),
                         QStringLiteral("Debian 12"),
                         QStringLiteral("SIGSEGV"),
                         QStringLiteral("ab"),
                         {}};
    for (int i = 0; i < frames; ++i)
        details.frames.push_back({QStringLiteral("Quillbox"), QStringLiteral("ab"), 6699});
    return details;
}

// The dialog with a scripted upload and removal.
struct Dialog {
    int removals = 0;
    // Read at each removal, so a test can set it after the dialog has been built.
    bool removeFails = false;
    int closes = 0;
    std::vector<CrashDetails> uploads;
    // Empty until "send" has been clicked, and calling an empty std::function throws. Each new
    // upload replaces the callback of the one before.
    std::function<void(CrashUploadResult)> answer;
    // Declared last because its callbacks use the members above through this: they are constructed
    // before the view and destroyed after it.
    CrashReportView view;

    explicit Dialog(const CrashDetails& details = detailsWithFrames())
        : view(
            details,
            [this]() -> platform::Expected<platform::Done, QString> {
                ++removals;
                if (removeFails)
                    return platform::unexpected(QStringLiteral("gone"));
                return platform::Done{};
            },
            [this] { ++closes; },
            [this](const CrashDetails& d, QObject*, std::function<void(CrashUploadResult)> done) {
                uploads.push_back(d);
                answer = std::move(done);
            })
    {
        // isVisible() is true only for a child whose window is shown, and the tests check it on
        // the buttons.
        view.show();
    }

    // Finds a button by its object name, which stays the same while its text changes, as when
    // "send" reads "Sending…".
    QAbstractButton* button(const char* name) const { return view.findChild<QAbstractButton*>(QLatin1String(name)); }
    void click(const char* name) const { QTest::mouseClick(button(name), Qt::LeftButton); }
};

TEST(CrashReportView, ShowsEveryFieldThatIsSent)
{
    Dialog dialog;
    EXPECT_EQ(dialog.view.title(), QStringLiteral("Quillbox quit unexpectedly"));
    const QStringList lines = dialog.view.summary().split(QLatin1Char('\n'));
    // Five fixed lines and one frame. This is an ASSERT because the lines are then read by index,
    // up to lines[5].
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral("Quillbox 1.0 (build 3)"));
    // The architecture this program runs on, not a constant.
    EXPECT_EQ(lines[1], QStringLiteral("Debian 12 \u00b7 ") + QSysInfo::currentCpuArchitecture());
    EXPECT_EQ(lines[5], QStringLiteral("Quillbox +0x1a2b [ab]"));
    EXPECT_EQ(dialog.view.width(), 480);
}

TEST(CrashReportView, ALongReportScrollsInsideItsBoxWithoutGrowingTheWindow)
{
    Dialog shortOne(detailsWithFrames(0));
    Dialog longOne(detailsWithFrames(32));
    EXPECT_EQ(shortOne.view.summary().count(QLatin1Char('\n')), 4);
    // The shortest and the longest report must ask for the same window size; the extra 32 lines
    // scroll inside a box of fixed height.
    EXPECT_EQ(longOne.view.sizeHint(), shortOne.view.sizeHint());
    auto* details = longOne.view.findChild<QPlainTextEdit*>(QStringLiteral("details"));
    EXPECT_EQ(details->parentWidget()->height(), 138);
}

TEST(CrashReportView, AFailedUploadKeepsTheReportAndSendingAgainClearsTheError)
{
    Dialog dialog;
    dialog.click("send");
    ASSERT_EQ(dialog.uploads.size(), 1u);
    EXPECT_EQ(dialog.uploads[0], detailsWithFrames());
    // The scripted upload has not answered yet, so the view stays in this state until answer is
    // called.
    EXPECT_TRUE(dialog.view.sending());
    EXPECT_EQ(dialog.button("send")->text(), QStringLiteral("Sending…"));
    EXPECT_FALSE(dialog.button("send")->isEnabled());
    EXPECT_FALSE(dialog.button("discard")->isEnabled());
    // The buttons are off while it runs: nothing starts twice.
    dialog.view.discard();
    // discard() was called directly, past the disabled button, so the view itself has to refuse it
    // while an upload runs.
    EXPECT_EQ(dialog.removals, 0);

    dialog.answer(platform::unexpected(CrashUploadError{CrashUploadError::Kind::badServerResponse, {}}));
    EXPECT_FALSE(dialog.view.sending());
    EXPECT_EQ(dialog.view.error(), CrashReportView::deliveryError);
    // The service did not confirm the report, so the file has to stay for another attempt.
    EXPECT_EQ(dialog.removals, 0);
    EXPECT_TRUE(dialog.button("send")->isEnabled());
    EXPECT_EQ(dialog.button("send")->text(), QStringLiteral("Send crash report"));

    dialog.click("send");
    // The old error goes as soon as the new attempt starts, before its outcome is known.
    EXPECT_TRUE(dialog.view.error().isEmpty());
    EXPECT_EQ(dialog.uploads.size(), 2u);
}

TEST(CrashReportView, AConfirmedUploadRemovesTheFileAndDoneCloses)
{
    Dialog dialog;
    // Sent is sent even when the file will not go: it is offered again at the next start.
    dialog.removeFails = true;
    dialog.click("send");
    // The removal that follows fails, yet no error is shown, because the report did arrive. After
    // a discard the same failure is shown.
    dialog.answer(platform::Done{});
    EXPECT_EQ(dialog.removals, 1);
    EXPECT_TRUE(dialog.view.sent());
    EXPECT_EQ(dialog.view.title(), QStringLiteral("Crash report received"));
    EXPECT_TRUE(dialog.view.error().isEmpty());
    EXPECT_FALSE(dialog.button("send")->isVisible());
    ASSERT_TRUE(dialog.button("done")->isVisible());
    dialog.click("done");
    // A count of one also shows that the confirmed upload did not close the window by itself; that
    // waits for the click on "done".
    EXPECT_EQ(dialog.closes, 1);
}

TEST(CrashReportView, DiscardClosesOnlyWhenTheFileIsGone)
{
    Dialog failing;
    failing.removeFails = true;
    failing.click("discard");
    EXPECT_EQ(failing.removals, 1);
    // The window stays open with an error, since closing it would suggest that the report is gone.
    EXPECT_EQ(failing.closes, 0);
    EXPECT_EQ(failing.view.error(), CrashReportView::discardError);

    Dialog working;
    working.click("discard");
    EXPECT_EQ(working.removals, 1);
    EXPECT_EQ(working.closes, 1);
    EXPECT_TRUE(working.uploads.empty());
}

TEST(CrashReportView, WithoutAServiceTheReportCanOnlyBeKeptOrDiscarded)
{
    int removals = 0;
    int closes = 0;
    // Built directly because Dialog always supplies an upload. The empty function in the last
    // place is what tells the view that there is no service.
    CrashReportView view(
        detailsWithFrames(),
        [&]() -> platform::Expected<platform::Done, QString> {
            ++removals;
            return platform::Done{};
        },
        [&] { ++closes; }, {});
    view.show();
    EXPECT_FALSE(view.canSend());
    // The button is still named "send" here, but its text and its effect are different.
    auto* keep = view.findChild<QAbstractButton*>(QStringLiteral("send"));
    ASSERT_NE(keep, nullptr);
    EXPECT_EQ(keep->text(), QStringLiteral("Keep"));
    bool told = false;
    // Searches every text block in the window, so the test does not depend on where the notice
    // stands.
    for (auto* text : view.findChildren<look::TextBlock*>())
        told = told || text->text() == CrashReportView::noServiceText;
    EXPECT_TRUE(told) << "the window says there is no service";
    QTest::mouseClick(keep, Qt::LeftButton);
    // Keeping only closes: the file stays and no upload starts.
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(removals, 0) << "kept";
    EXPECT_FALSE(view.sending());
    // The close callback merely counts, so the view still exists and its other button can be tried
    // as well.
    QTest::mouseClick(view.findChild<QAbstractButton*>(QStringLiteral("discard")), Qt::LeftButton);
    EXPECT_EQ(removals, 1);
}

} // namespace
