/*
 * Launches the whole controller over fakes and gives tests ways to drive it and read back what the
 * user would see. The constructor fills the fakes with one display and one editor window, makes
 * the controller with callbacks that use the fixture's members, then finishes launching. Work may
 * be queued, so a test acts, calls settle() and only then looks. The read helpers turn the visible
 * note and the running activities into plain strings to compare.
 */
#pragma once

#include "capture/CaptureDelivery.h"
#include "fakes/FakeServices.h"
#include "look/TextBlock.h"
#include "shell/AppController.h"
#include "support/Settle.h"

#include <QAbstractButton>
#include <QImage>
#include <gtest/gtest.h>

namespace shelltest {

using namespace shell;
using Delivery = capture::CaptureDelivery::Report;

// The paste targets get this same number below, so both fakes agree on which process is the
// program itself.
constexpr qint64 own = fakes::FakeScreen::defaultOwnPID;
constexpr qint64 editor = 200;
constexpr quint32 editorWindow = 7;

// The launched controller over the fakes, with the editor's window in front and the dialogs and the
// check-in answered by the test.
class CommandsTest : public testing::Test {
protected:
    CommandsTest()
    {
        fake.keyboardLayout.useUSLetters();
        fake.defaults.setValue(QStringLiteral("shownIntroduction"), true);
        fake.screen.addDisplay({1, QRectF(0, 0, 800, 600), 1.0});
        platform::RunningApplication app;
        app.processID = editor;
        app.bundleIdentifier = QStringLiteral("org.example.Editor");
        app.localizedName = QStringLiteral("Editor");
        fake.screen.addApplication({app});
        fake.screen.addWindow(
            {editorWindow, editor, QRectF(100, 100, 400, 300), QStringLiteral("Notes"), true, 0, Qt::darkGreen});
        fake.screen.setFrontmost(editor);
        fake.pasteTargets.own = own;
        fake.pasteTargets.front = editor;
        fake.pasteTargets.frontWindows.insert(editor, editorWindow);
        AppController::Options options;
        // The callbacks read the members when called, so a test may set chosenFolder after launch;
        // left empty, it answers as a cancelled dialog.
        options.chooseFolder = [this] { return chosenFolder; };
        options.chooseImageToMarkUp = [this] { return chosenImage; };
        options.deliverUsage = [this](const services::UsageReport& report, QObject* context,
                                      std::function<void(bool)> done) {
            usageReports.push_back(report);
            // The report is recorded at once but the answer is queued on the context, so done runs
            // only from the event loop and is dropped if the context is destroyed first.
            QMetaObject::invokeMethod(
                context, [done] { done(true); }, Qt::QueuedConnection);
        };
        made = std::make_unique<AppController>(fake.services(), std::move(options));
        made->finishLaunching();
        settle();
    }
    ~CommandsTest() override
    {
        // The callbacks hold this and use members declared after made, which would otherwise be
        // destroyed before it. Resetting here ends the controller while they and the fakes still
        // live.
        made.reset();
        settle();
    }

    static void settle() { testsupport::settle(10, true); }

    AppController& c() { return *made; }

    // An empty list can mean no visible note: content left in a hidden panel doesn't count. The
    // order is that of findChildren, which the expected lists rely on.
    QStringList noteTexts()
    {
        QStringList texts;
        if (QWidget* content = c().parts().notes.content(); content && c().parts().notes.panel()->isVisible())
            for (look::TextBlock* block : content->findChildren<look::TextBlock*>())
                texts.append(block->text());
        return texts;
    }
    // Buttons without text are skipped and a disabled one is marked, as in "Show in Files [off]".
    QStringList noteButtons()
    {
        QStringList texts;
        if (QWidget* content = c().parts().notes.content(); content && c().parts().notes.panel()->isVisible())
            for (QAbstractButton* button : content->findChildren<QAbstractButton*>())
                if (!button->text().isEmpty())
                    texts.append(button->text() + (button->isEnabled() ? QString() : QStringLiteral(" [off]")));
        return texts;
    }

    // What is running now, one letter each: P picker, F front window, A area, M markup window.
    std::string busy()
    {
        // Letters are added in this fixed order, so a picker with a markup window reads "PM" and
        // nothing running gives an empty string.
        std::string flags;
        if (c().parts().session.isOpen())
            flags += 'P';
        if (c().captures().frontShotRunning())
            flags += 'F';
        if (c().captures().areaShotRunning() || c().captures().area())
            flags += 'A';
        if (c().markups().window())
            flags += 'M';
        return flags;
    }

    capture::CapturedFrame someFrame(capture::CaptureSource::Kind kind = capture::CaptureSource::Kind::window)
    {
        capture::CapturedFrame frame;
        frame.image = QImage(40, 30, QImage::Format_ARGB32_Premultiplied);
        frame.image.fill(Qt::red);
        frame.source.id = QStringLiteral("w1");
        frame.source.title = QStringLiteral("Notes");
        frame.source.detail = QStringLiteral("Editor");
        frame.source.kind = kind;
        return frame;
    }

    Delivery copiedOf(int number, int marks = 0,
                      capture::CaptureSource::Kind kind = capture::CaptureSource::Kind::window)
    {
        capture::CapturedFrame frame = someFrame(kind);
        frame.marks = marks;
        return Delivery{Delivery::Copied{{number, std::make_shared<capture::CaptureFiles>()}, frame, 10 + number}};
    }

    // The window list's session with its rows read, the editor's window selected and committed.
    void commitEditorWindow()
    {
        c().captures().openPickerCommand(true);
        settle();
        // A failed ASSERT leaves only this helper, not the calling test, which goes on with no
        // window committed.
        ASSERT_TRUE(c().parts().session.isOpen());
        ASSERT_FALSE(c().parts().session.sources().empty());
        for (const capture::CaptureSource& source : c().parts().session.sources())
            if (source.title == QStringLiteral("Notes"))
                c().parts().session.select(source);
        fake.clock.advance(std::chrono::milliseconds(150));
        settle();
        c().parts().session.accept(false);
        settle();
    }

    fakes::FakeServices fake;
    std::unique_ptr<AppController> made;
    std::optional<capture::CaptureFolder> chosenFolder;
    std::optional<QUrl> chosenImage;
    std::vector<services::UsageReport> usageReports;
};

} // namespace shelltest
