// "Send by Email…" through the real xdg-email, in a desktop of the test's own making: with no mail
// program set up the message stays (draft and queued copy) and the window says so; with one that
// takes the draft, both go.

#include "fakes/FakeClock.h"
#include "fakes/FakeDefaults.h"
#include "look/TextBlock.h"
#include "platform/Task.h"
#include "services/FeedbackDraft.h"
#include "services/FeedbackMail.h"
#include "services/FeedbackOutbox.h"
#include "services/FeedbackView.h"
#include "services/MailComposer.h"
#include "support/Settle.h"
#include "support/TestFiles.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace services;
using namespace std::chrono_literals;

const QString kSupport = QStringLiteral("support@quillbox.example");

// The user's desktop as xdg-email reads it: no desktop environment, no browser to fall back on,
// and only the mail handlers the test writes.
class PrivateDesktop {
public:
    // The members are built before this body runs, so home_ exists and the guards stand before the
    // first variable changes.
    PrivateDesktop()
    {
        for (const char* name :
             {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "MAILER"})
            qunsetenv(name);
        // These variables reach xdg-email because a child process inherits the environment, so a
        // PrivateDesktop must exist before the mail button is clicked.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path("config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(path("data")));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(path("system")));
        // This names a file that is not created, so starting it fails. With the variable unset,
        // xdg-email would look for well-known browsers by itself.
        qputenv("BROWSER", QFile::encodeName(path("no-browser")));
        // mkpath also makes the parent folder data. The folder system stays empty, so the search
        // through XDG_DATA_DIRS meets no desktop entries of the machine.
        for (const char* folder : {"config", "data/applications", "system"})
            QDir().mkpath(path(folder));
    }

    QString path(const char* name) const { return home_.path() + QLatin1Char('/') + QLatin1String(name); }

    // A mail program whose desktop entry handles mailto: it records the link it gets and takes it.
    void installMailHandler() const
    {
        const QString script = path("mailer");
        // printf with '%s' keeps the percent escapes of the link from being read as a format, and
        // adds no newline, so the file mailed holds the link byte for byte.
        testsupport::writeFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + QFile::encodeName(path("mailed")) + "'\n");
        // Without the owner's execute bit the Exec line below could not start the script.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The launcher puts the link in place of %u, which makes it the script's $1. The MimeType
        // line declares the entry able to open mailto links.
        testsupport::writeFile(path("data/applications/testmail.desktop"),
                               "[Desktop Entry]\nType=Application\nName=Test Mail\nExec=" + QFile::encodeName(script)
                                   + " %u\nMimeType=x-scheme-handler/mailto;\n");
        // The default is given by the entry's file name inside the applications folder, so
        // testmail.desktop must be spelled the same in both places.
        testsupport::writeFile(path("config/mimeapps.list"),
                               "[Default Applications]\nx-scheme-handler/mailto=testmail.desktop\n");
    }

private:
    QTemporaryDir home_;
    // One guard for each variable the constructor touches, five unset and four set; a variable
    // added there needs a guard here and a larger count. Being declared after home_, the guards
    // are destroyed before the folder is removed.
    testsupport::EnvGuard guards_[9] = {
        testsupport::EnvGuard("XDG_CURRENT_DESKTOP"),
        testsupport::EnvGuard("DESKTOP_SESSION"),
        testsupport::EnvGuard("KDE_FULL_SESSION"),
        testsupport::EnvGuard("GNOME_DESKTOP_SESSION_ID"),
        testsupport::EnvGuard("MAILER"),
        testsupport::EnvGuard("XDG_CONFIG_HOME"),
        testsupport::EnvGuard("XDG_DATA_HOME"),
        testsupport::EnvGuard("XDG_DATA_DIRS"),
        testsupport::EnvGuard("BROWSER"),
    };
};

// Holds a real draft, outbox and window around a sender that fails on purpose. The tests read the
// outcome from the draft's note, the count of discards and the outbox's pending list.
class MailHandOverX11 : public testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty())
            GTEST_SKIP() << "xdg-email is not installed (package xdg-utils)";
    }

    // A draft whose send found no service: failed, its message kept in the outbox, in its window.
    void openFailedDraft()
    {
        // The sender passes its answer to platform::postQueued instead of calling back from inside
        // the send, which is why the draft's failure is waited for below.
        outbox = std::make_unique<FeedbackOutbox>(
            folder.path() + QStringLiteral("/Outbox"), 600s,
            [this](const FeedbackMessage&, FeedbackOutbox::Answer answer) {
                platform::postQueued(&context, [answer] { answer(FeedbackOutcome::noService); });
            },
            clock);
        draft = std::make_unique<FeedbackDraft>(FeedbackDetails{}, QString(), std::nullopt, std::nullopt,
                                                FeedbackDraft::Context{*outbox, defaults, clock, {}});
        draft->setText(QStringLiteral("The capture misses the menu"));
        draft->send();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return draft->delivery().phase().kind == FeedbackDelivery::Phase::Kind::failed; }));
        ASSERT_EQ(outbox->pending().size(), 1u);

        FeedbackView::Actions actions;
        actions.close = [] {};
        actions.discard = [this] { ++discards; };
        // The mailer is a temporary that is gone at the end of the statement, while composer
        // belongs to the fixture and lives on; done carries the result back to the view.
        actions.sendByEmail = [this](const FeedbackMessage& message, std::function<void(bool)> done) {
            FeedbackMailer(composer, folder.path() + QStringLiteral("/mail"), kSupport)
                .sendFeedbackByMail(message, std::move(done));
        };
        actions.chooseFiles = [](QWidget*) { return QStringList(); };
        view = std::make_unique<FeedbackView>(*draft, actions, QStringLiteral("quillbox.example"), clock);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    // More than one button may bear this name, so the first one not hidden within the view is
    // taken. Gives null when there is none, which the tests check before they click.
    QAbstractButton* mailButton() const
    {
        for (auto* button : view->findChildren<QAbstractButton*>(QStringLiteral("sendByEmail")))
            if (button->isVisibleTo(view.get()))
                return button;
        return nullptr;
    }

    QTemporaryDir folder;
    QObject context;
    fakes::FakeClock clock;
    fakes::FakeDefaults defaults;
    MailComposerXdg composer;
    // Members are destroyed in reverse order, so the view goes before the draft it shows, and the
    // draft before the outbox it refers to. Keep these three in this order.
    std::unique_ptr<FeedbackOutbox> outbox;
    std::unique_ptr<FeedbackDraft> draft;
    std::unique_ptr<FeedbackView> view;
    int discards = 0;
};

TEST_F(MailHandOverX11, WithNoMailProgramSetUpTheMessageStaysAndTheWindowSaysSo)
{
    PrivateDesktop desktop;
    openFailedDraft();
    ASSERT_NE(mailButton(), nullptr);
    QTest::mouseClick(mailButton(), Qt::LeftButton);
    const QString said = QStringLiteral(
        "No mail app could open a draft. Set one up in your mail app, or try again later.");
    // A real script has to run and give up first, hence a limit of 30 seconds; on a timeout the
    // message prints the note that stood there instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return draft->note() == said; }, 30000)) << draft->note().toStdString();
    auto* note = view->findChild<look::TextBlock*>(QStringLiteral("note"));
    ASSERT_NE(note, nullptr);
    // The wait above watched the draft, not the widget, so the window gets time to catch up before
    // its text is read.
    testsupport::settle();
    EXPECT_TRUE(note->isVisibleTo(view.get()));
    EXPECT_EQ(note->text(), said);
    EXPECT_EQ(discards, 0);
    EXPECT_EQ(view->findChild<QPlainTextEdit*>(QStringLiteral("message"))->toPlainText(),
              QStringLiteral("The capture misses the menu"));
    EXPECT_EQ(outbox->pending().size(), 1u) << "the queued copy waits for the service";
}

TEST_F(MailHandOverX11, AMailProgramThatTakesTheDraftEndsTheDraftAndItsQueuedCopy)
{
    PrivateDesktop desktop;
    // The handler has to be in place before the click, since xdg-email looks it up when it runs.
    desktop.installMailHandler();
    openFailedDraft();
    ASSERT_NE(mailButton(), nullptr);
    QTest::mouseClick(mailButton(), Qt::LeftButton);
    // The discard action is the sign of success here: it raises the count from 0 to 1, and the
    // next line catches a second call.
    ASSERT_TRUE(QTest::qWaitFor([&] { return discards > 0; }, 30000)) << draft->note().toStdString();
    EXPECT_EQ(discards, 1);
    EXPECT_TRUE(outbox->pending().empty());
    const QByteArray mailed = testsupport::readAll(desktop.path("mailed"));
    EXPECT_TRUE(mailed.startsWith(QByteArray("mailto:" + kSupport.toUtf8()))) << mailed.toStdString();
    // A single word is looked for because spaces are escaped in a mailto link, while plain letters
    // such as these stay as they are.
    EXPECT_TRUE(mailed.contains("misses")) << mailed.toStdString();
}

} // namespace
