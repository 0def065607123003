/*
 * Drives a whole AppController through its feedback commands, with fakes for the desktop services
 * and a temporary home for what the outbox stores. A test opens the window, fills and sends the
 * controller's draft, then either lets the event loop run, which ends in a noService failure, or
 * calls feedbackFinished() itself to play the outbox. The result is read from the draft's phase,
 * the window, or the note that is showing.
 */
#include "fakes/FakeServices.h"
#include "look/TextBlock.h"
#include "services/FeedbackDraft.h"
#include "services/FeedbackOutbox.h"
#include "shell/AppController.h"
#include "support/Settle.h"
#include "support/TestFiles.h"

#include <QAbstractButton>
#include <QDir>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace shell;

namespace {

using PhaseKind = services::FeedbackDraft::Phase::Kind;

// The controller with its outbox in a home of its own; without a service every delivery says so.
class FeedbackCommandsTest : public testing::Test {
protected:
    // Both directories must be in the environment before the controller is made and its outbox
    // started, so the controller is built in the body and not in an initialiser. The two guards
    // are members and already exist when the variables are overwritten.
    FeedbackCommandsTest()
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.filePath(QStringLiteral("runtime"))));
        fake.keyboardLayout.useUSLetters();
        controller = std::make_unique<AppController>(fake.services());
        controller->feedback().startOutbox();
    }
    ~FeedbackCommandsTest() override
    {
        // The controller goes while the fakes and the temporary home still exist. The zero wait
        // then runs the event loop once, so that events and deletions posted by its destruction
        // are handled before the next test.
        controller.reset();
        QTest::qWait(0);
    }

    QWidget* window() { return controller->parts().windows.window(WindowPresenter::feedback); }
    // Waits until the closed window is gone, so that what comes up next is a new window and not
    // the old one raised. The ASSERT macros need a function that returns void.
    void reopen()
    {
        controller->parts().windows.close(WindowPresenter::feedback);
        testsupport::settle(4, true);
        ASSERT_EQ(window(), nullptr);
        controller->feedback().showFeedbackWindow();
        ASSERT_NE(window(), nullptr);
    }
    // Texts of the note's blocks in child order, title first; the list is empty when there is no
    // note.
    QStringList noteTexts()
    {
        QStringList texts;
        if (QWidget* content = controller->parts().notes.content())
            for (look::TextBlock* block : content->findChildren<look::TextBlock*>())
                texts.append(block->text());
        return texts;
    }

    // A draft sent and its window closed while the attempt is out, then the outbox's report that the
    // service refused it: the report goes to a note.
    services::FeedbackDraft* refusedWithTheWindowClosed(const QString& text)
    {
        // The report follows send() with no settling between, so the draft is still waiting for
        // its message. message() is dereferenced, which needs the send() before it. The returned
        // draft belongs to the controller, which keeps it because it failed.
        controller->feedback().showFeedbackWindow();
        services::FeedbackDraft* draft = controller->feedback().draft();
        draft->setText(text);
        draft->send();
        controller->parts().windows.close(WindowPresenter::feedback);
        controller->feedback().feedbackFinished(*draft->delivery().message(), services::FeedbackOutcome::refused);
        return draft;
    }

    testsupport::EnvGuard dataHome{"XDG_DATA_HOME"};
    testsupport::EnvGuard runtimeHome{"XDG_RUNTIME_DIR"};
    QTemporaryDir home;
    fakes::FakeServices fake;
    std::unique_ptr<AppController> controller;
};

TEST_F(FeedbackCommandsTest, TheTrayMenuOpensTheWindowAndTheDraftIsKeptWhileWritingOrFailed)
{
    controller->finishLaunching();
    QAction* write = nullptr;
    for (QAction* item : controller->menu().actions())
        if (item->text() == QStringLiteral("&Write to Ozry…"))
            write = item;
    ASSERT_NE(write, nullptr);
    write->trigger();
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(window()->windowTitle(), QStringLiteral("Write to Ozry"));
    services::FeedbackDraft* draft = controller->feedback().draft();
    ASSERT_NE(draft, nullptr);
    EXPECT_EQ(draft->details().format, QStringLiteral("PNG"));
    EXPECT_EQ(draft->details().status, QStringLiteral("active"));
    EXPECT_FALSE(draft->attachments().capture()) << "no capture yet";

    draft->setText(QStringLiteral("Kept"));
    // The same pointer after reopening shows that the controller, not the window, holds the draft.
    reopen();
    EXPECT_EQ(controller->feedback().draft(), draft) << "writing";

    draft->send();
    testsupport::settle();
    ASSERT_EQ(draft->delivery().phase(),
              services::FeedbackDraft::Phase::failedWith(services::FeedbackOutcome::noService));
    reopen();
    EXPECT_EQ(controller->feedback().draft(), draft) << "failed";
}

TEST_F(FeedbackCommandsTest, ADraftThatWasSentIsReplacedAtTheNextOpening)
{
    controller->feedback().showFeedbackWindow();
    services::FeedbackDraft* draft = controller->feedback().draft();
    draft->setText(QStringLiteral("Hello"));
    draft->send();
    // The id shows that an attempt is still out. Reporting now, before settling, puts the outbox's
    // answer ahead of the one send() is waiting for.
    ASSERT_TRUE(draft->delivery().pendingMessageID());
    // The outbox reports it delivered while its window is up: the draft takes it, no note.
    controller->feedback().feedbackFinished(*draft->delivery().message(), services::FeedbackOutcome::sent);
    EXPECT_EQ(draft->delivery().phase().kind, PhaseKind::sent);
    EXPECT_TRUE(noteTexts().isEmpty());
    testsupport::settle();
    EXPECT_EQ(draft->delivery().phase().kind, PhaseKind::sent) << "the first attempt's late answer is dropped";
    reopen();
    // The new draft is told by its state and not by comparing pointers, since an object can be
    // created at the address of one destroyed before it.
    ASSERT_NE(controller->feedback().draft(), nullptr);
    EXPECT_EQ(controller->feedback().draft()->delivery().phase().kind, PhaseKind::writing);
    EXPECT_TRUE(controller->feedback().draft()->text().isEmpty());
}

TEST_F(FeedbackCommandsTest, ReportsForOtherMessagesOrAClosedWindowShowNotesOfTheirOwn)
{
    // Has an id of its own, so it matches no draft and has to be announced in a note, though no
    // feedback window was opened.
    const services::FeedbackMessage other{QUuid::createUuid(), QStringLiteral("earlier"), QString(), std::nullopt, {}};
    controller->feedback().feedbackFinished(other, services::FeedbackOutcome::sent);
    EXPECT_EQ(noteTexts(), (QStringList{QStringLiteral("Message sent"),
                                        QStringLiteral("The mail service accepted your message to Ozry.")}));

    services::FeedbackDraft* draft = refusedWithTheWindowClosed(QStringLiteral("Hello"));
    EXPECT_EQ(draft->delivery().phase(), services::FeedbackDraft::Phase::failedWith(services::FeedbackOutcome::refused));
    ASSERT_FALSE(noteTexts().isEmpty());
    EXPECT_EQ(noteTexts().front(), QStringLiteral("Couldn’t send your message to Ozry"));
    // Fetches the content at each call, because a later report changes the note. A note must be
    // showing, as the content is not checked for null.
    const auto noteButtons = [&] {
        QStringList buttons;
        for (auto* button : controller->parts().notes.content()->findChildren<QAbstractButton*>())
            buttons.append(button->text());
        return buttons;
    };
    EXPECT_FALSE(noteButtons().contains(QStringLiteral("Send by Email…"))) << "no support address, no mail";

    // The address is set after the controller was made, yet the next refusal's note offers mail:
    // it is looked up when needed and not kept from startup.
    testsupport::EnvGuard address{"QUILLBOX_SUPPORT_ADDRESS"};
    qputenv("QUILLBOX_SUPPORT_ADDRESS", "support@quillbox.example");
    const services::FeedbackMessage refused{QUuid::createUuid(), QStringLiteral("later"), QString(), std::nullopt, {}};
    controller->feedback().feedbackFinished(refused, services::FeedbackOutcome::refused);
    EXPECT_TRUE(noteButtons().contains(QStringLiteral("Send by Email…")))
        << noteButtons().join(QLatin1Char(',')).toStdString();
}

TEST_F(FeedbackCommandsTest, EveryOutcomeButSentSaysTheServiceDidNotAcceptIt)
{
    testsupport::EnvGuard service{"QUILLBOX_SERVICE_URL"};
    qputenv("QUILLBOX_SERVICE_URL", "https://quillbox.example");
    using O = services::FeedbackOutcome;
    // The list is compared whole, so a pass would fail if its note were added to the previous one
    // instead of taking its place. The note names the service by the host of its URL, without the
    // scheme.
    for (const O outcome : {O::offline, O::pending, O::busy, O::refused, O::unavailable, O::noService, O::insecure}) {
        SCOPED_TRACE(int(outcome));
        const services::FeedbackMessage message{QUuid::createUuid(), QStringLiteral("hi"), QString(), std::nullopt, {}};
        controller->feedback().feedbackFinished(message, outcome);
        EXPECT_EQ(noteTexts(), (QStringList{QStringLiteral("Couldn’t send your message to Ozry"),
                                            QStringLiteral("quillbox.example didn’t accept it.")}));
    }
}

TEST_F(FeedbackCommandsTest, WithoutAServiceTheFailedDraftClosesAndItsMessageStaysQueued)
{
    controller->feedback().showFeedbackWindow();
    controller->feedback().draft()->setText(QStringLiteral("Later"));
    controller->feedback().draft()->send();
    testsupport::settle();
    ASSERT_EQ(controller->feedback().draft()->delivery().phase(),
              services::FeedbackDraft::Phase::failedWith(services::FeedbackOutcome::noService));
    auto* close = window()->findChild<QAbstractButton*>(QStringLiteral("close"));
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(close->isVisibleTo(window())) << "no address to mail to: Close is the way out";
    QTest::mouseClick(close, Qt::LeftButton);
    testsupport::settle(4, true);
    EXPECT_EQ(window(), nullptr);
    // A second outbox over the same default folder reads the queue independently of the
    // controller's, so the pending message is known to be stored and not just held by the draft.
    EXPECT_EQ(
        services::FeedbackOutbox(services::FeedbackOutbox::defaultFolder(), std::chrono::seconds(600), {}, fake.clock)
            .pending()
            .size(),
        1u);
    controller->feedback().showFeedbackWindow();
    EXPECT_EQ(controller->feedback().draft()->text(), QStringLiteral("Later")) << "the failed draft is kept";
}

TEST_F(FeedbackCommandsTest, TheNotesSendByEmailKeepsTheDraftUntilAMailProgramHasIt)
{
    testsupport::EnvGuard address{"QUILLBOX_SUPPORT_ADDRESS"};
    qputenv("QUILLBOX_SUPPORT_ADDRESS", "support@quillbox.example");
    // xdg-email answers as the file says: 3 when no mail program is set up, 0 once one took the mail.
    const QString status = home.filePath(QStringLiteral("status"));
    const QString script = home.filePath(QStringLiteral("bin/xdg-email"));
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("bin"))));
    // The script reads the status file on each run, so rewriting that file before a click is
    // enough to change the answer.
    testsupport::writeFile(script, "#!/bin/sh\nexit $(cat '" + QFile::encodeName(status) + "')\n");
    ASSERT_TRUE(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    testsupport::EnvGuard path{"PATH"};
    // The folder goes in front so that this xdg-email is found before an installed one. The old
    // PATH stays behind it because the script needs cat.
    qputenv("PATH", QFile::encodeName(home.filePath(QStringLiteral("bin"))) + ':' + qgetenv("PATH"));

    services::FeedbackDraft* draft = refusedWithTheWindowClosed(QStringLiteral("Mail me"));
    // Returning with the click ends the search there, so no button from the list is touched after
    // the click has run its handlers.
    const auto clickMail = [&] {
        QWidget* content = controller->parts().notes.content();
        ASSERT_NE(content, nullptr);
        for (auto* button : content->findChildren<QAbstractButton*>())
            if (button->text() == QStringLiteral("Send by Email…"))
                return button->click();
        FAIL() << "no Send by Email… in " << noteTexts().join(QLatin1Char('|')).toStdString();
    };

    testsupport::writeFile(status, "3");
    clickMail();
    const QString noMail = QStringLiteral(
        "No mail app could open a draft. Set one up in your mail app, or try again later.");
    ASSERT_TRUE(QTest::qWaitFor([&] { return noteTexts().contains(noMail); }, 10000))
        << noteTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(controller->feedback().draft(), draft);
    EXPECT_EQ(draft->text(), QStringLiteral("Mail me"));

    testsupport::writeFile(status, "0");
    clickMail();
    // Asks the controller and not the old pointer: once the mail is handed over the controller has
    // no draft, and the local pointer must not be used any more.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->feedback().draft() == nullptr; }, 10000))
        << "mailed: the draft goes";
}

} // namespace
