/*
 * Checks how a controller treats a feedback draft from the moment its window opens until the
 * message is delivered, refused or cancelled. The fixture builds the controller on fake services,
 * with its data and runtime folders inside a temporary directory. A test writes into the draft,
 * sends it, then either lets the outbox's own attempt fail or calls feedbackFinished itself to
 * play the outbox's answer. What follows is read from the draft's phase, from the window and from
 * the texts of the note on show. Answers arrive through the event loop, so the place of each
 * settle call decides which of them has come.
 */
#include "fakes/FakeServices.h"
#include "services/FeedbackDraft.h"
#include "services/FeedbackOutbox.h"
#include "shell/AppController.h"
#include "shell/look/TextBlock.h"
#include "support/Settle.h"
#include "support/TestFiles.h"

#include <QAbstractButton>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace shell;

namespace {

using PhaseKind = services::FeedbackDraft::Phase::Kind;

// The controller with its outbox in a home of its own; without a service every delivery is unavailable.
class AppControllerFeedbackTest : public testing::Test {
protected:
    AppControllerFeedbackTest()
    {
        // Both variables must point into the temporary home before the controller is made and its
        // outbox started, or the outbox could work in the folders of whoever runs the tests.
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.filePath(QStringLiteral("runtime"))));
        fake.keyboardLayout.useUSLetters();
        controller = std::make_unique<AppController>(fake.services());
        controller->startFeedbackOutbox();
    }
    ~AppControllerFeedbackTest() override
    {
        // The controller goes while the fakes it was built on still live. One turn of the event
        // loop then runs what its end has queued, before the members are destroyed.
        controller.reset();
        QTest::qWait(0);
    }

    QWidget* window() { return controller->windows().window(WindowPresenter::feedback); }
    // Closes the window and opens it again, checking in between that it is really gone, so that
    // the second opening is a new one. A failed ASSERT here leaves this helper alone; the calling
    // test goes on.
    void reopen()
    {
        controller->closeWindow(WindowPresenter::feedback);
        testsupport::settle(4, true);
        ASSERT_EQ(window(), nullptr);
        controller->showFeedbackWindow();
        ASSERT_NE(window(), nullptr);
    }
    // Collects the texts of the note now on show, title first. The list is empty when no note
    // shows, which lets a test check for silence.
    QStringList noteTexts()
    {
        QStringList texts;
        if (QWidget* content = controller->notices().content())
            for (look::TextBlock* block : content->findChildren<look::TextBlock*>())
                texts.append(block->text());
        return texts;
    }

    // Members are destroyed in reverse order, so the two guards, declared first, go last, after
    // the controller and the temporary home.
    testsupport::EnvGuard dataHome{"XDG_DATA_HOME"};
    testsupport::EnvGuard runtimeHome{"XDG_RUNTIME_DIR"};
    QTemporaryDir home;
    fakes::FakeServices fake;
    std::unique_ptr<AppController> controller;
};

TEST_F(AppControllerFeedbackTest, TheTrayMenuOpensTheWindowAndTheDraftIsKeptWhileWritingOrFailed)
{
    controller->finishLaunching();
    // The item is looked for by its full text, mnemonic mark included, and triggered as a user
    // would, so the way from the menu to the window is tested too.
    QAction* write = nullptr;
    for (QAction* item : controller->menu().actions())
        if (item->text() == QStringLiteral("&Write to Ozry…"))
            write = item;
    ASSERT_NE(write, nullptr);
    write->trigger();
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(window()->windowTitle(), QStringLiteral("Write to Ozry"));
    services::FeedbackDraft* draft = controller->feedback();
    ASSERT_NE(draft, nullptr);
    EXPECT_EQ(draft->details().format, QStringLiteral("PNG"));
    EXPECT_EQ(draft->details().status, QStringLiteral("active"));
    EXPECT_FALSE(draft->capture()) << "no capture yet";

    draft->setText(QStringLiteral("Kept"));
    // The draft belongs to the controller and not to its window: the same object must come back,
    // with the phase still at writing.
    reopen();
    EXPECT_EQ(controller->feedback(), draft) << "writing";

    draft->send();
    testsupport::settle();
    // ASSERT, because the second reopening proves something new only if the phase has really moved
    // from writing to failed.
    ASSERT_EQ(draft->phase(), services::FeedbackDraft::Phase::failedWith(services::FeedbackOutcome::unavailable));
    reopen();
    EXPECT_EQ(controller->feedback(), draft) << "failed";
}

TEST_F(AppControllerFeedbackTest, ADraftThatWasSentIsReplacedAtTheNextOpening)
{
    controller->showFeedbackWindow();
    services::FeedbackDraft* draft = controller->feedback();
    draft->setText(QStringLiteral("Hello"));
    draft->send();
    // The message is pending as soon as send returns, before any settle. It must exist here, since
    // the next call dereferences message().
    ASSERT_TRUE(draft->pendingMessageID());
    // The outbox reports it delivered while its window is up: the draft takes it, no note.
    controller->feedbackFinished(*draft->message(), services::FeedbackOutcome::sent);
    EXPECT_EQ(draft->phase().kind, PhaseKind::sent);
    EXPECT_TRUE(noteTexts().isEmpty());
    // Now the attempt that send started gets its own answer, unavailable. It comes after the draft
    // was settled as sent and must not turn it into a failed one.
    testsupport::settle();
    EXPECT_EQ(draft->phase().kind, PhaseKind::sent) << "the first attempt's late answer is dropped";
    reopen();
    ASSERT_NE(controller->feedback(), nullptr);
    // The new draft is known by its phase and its empty text. Comparing pointers would prove
    // little, since a new object may lie at the address of the old one.
    EXPECT_EQ(controller->feedback()->phase().kind, PhaseKind::writing);
    EXPECT_TRUE(controller->feedback()->text().isEmpty());
}

TEST_F(AppControllerFeedbackTest, ReportsForOtherMessagesOrAClosedWindowShowNotesOfTheirOwn)
{
    // A fresh ID matches no draft, and no feedback window has been opened yet, so the report can
    // only come out as a note.
    const services::FeedbackMessage other{QUuid::createUuid(), QStringLiteral("earlier"), QString(), std::nullopt, {}};
    controller->feedbackFinished(other, services::FeedbackOutcome::sent);
    EXPECT_EQ(noteTexts(), (QStringList{QStringLiteral("Message sent"),
                                        QStringLiteral("The mail service accepted your message to Ozry.")}));

    controller->showFeedbackWindow();
    services::FeedbackDraft* draft = controller->feedback();
    draft->setText(QStringLiteral("Hello"));
    draft->send();
    // Closed while the first attempt is still out.
    controller->closeWindow(WindowPresenter::feedback);
    controller->feedbackFinished(*draft->message(), services::FeedbackOutcome::refused);
    // With its window closed the draft still takes the outcome, and the note comes in addition.
    // Compare the delivery reported with the window open, where the draft changes and no note
    // shows.
    EXPECT_EQ(draft->phase(), services::FeedbackDraft::Phase::failedWith(services::FeedbackOutcome::refused));
    ASSERT_FALSE(noteTexts().isEmpty());
    EXPECT_EQ(noteTexts().front(), QStringLiteral("Couldn’t send your message to Ozry"));
    QStringList buttons;
    // The note is known to be there, since its texts were not empty just above, so content() can
    // be used without a check.
    for (auto* button : controller->notices().content()->findChildren<QAbstractButton*>())
        buttons.append(button->text());
    EXPECT_TRUE(buttons.contains(QStringLiteral("Send by Email…"))) << buttons.join(',').toStdString();
}

TEST_F(AppControllerFeedbackTest, CancelDropsAFailedDraftAndClosesTheWindow)
{
    controller->showFeedbackWindow();
    controller->feedback()->setText(QStringLiteral("Never mind"));
    controller->feedback()->send();
    testsupport::settle();
    ASSERT_EQ(controller->feedback()->phase().kind, PhaseKind::failed);
    auto* cancel = window()->findChild<QAbstractButton*>(QStringLiteral("cancel"));
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    // The draft is gone as soon as the click returns, while the window is checked only after
    // events have run.
    EXPECT_EQ(controller->feedback(), nullptr);
    testsupport::settle(4, true);
    EXPECT_EQ(window(), nullptr);
    controller->showFeedbackWindow();
    // Opening again yields an empty draft: the failed text is not brought back, as it would be
    // after merely closing the window.
    EXPECT_TRUE(controller->feedback()->text().isEmpty());
}

} // namespace
