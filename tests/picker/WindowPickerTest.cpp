#include "PickerFixture.h"
#include "fakes/FakeKeyboardLayout.h"
#include "fakes/FakePanelWindows.h"
#include "picker/PickerViews.h"
#include "picker/SourceList.h"
#include "picker/WindowPicker.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QSignalSpy>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace {

using namespace pickertest;
namespace keys = picker::keys;

class WindowPickerTest : public SessionTest {
protected:
    WindowPickerTest()
    {
        picker = std::make_unique<picker::WindowPicker>(
            *session, picker::WindowPicker::Platform{clock, layout, windows, ownProcess});
        session->onChange = [this] { picker->refresh(); };
        session->onDismiss = [this] { picker->dismiss(); };
    }
    ~WindowPickerTest() override
    {
        for (Call call : {Call::list, Call::refresh, Call::capture})
            engine.release(call);
        settle();
    }

    void openPicker(std::optional<qint64> from = 4242)
    {
        session->open([this, from] { picker->show(from, 1234); });
        settle();
    }

    // A key as the window system delivers it: first offered to shortcuts, then pressed.
    bool press(quint32 code, Qt::KeyboardModifiers modifiers = {}, bool repeat = false, int qtKey = Qt::Key_unknown,
               const QString& text = {})
    {
        QWidget* target = picker->search();
        QKeyEvent override(QEvent::ShortcutOverride, qtKey, modifiers, code + layout.scanCodeOffset, 0, 0, text,
                           repeat);
        override.setTimestamp(++time);
        override.ignore();
        QApplication::sendEvent(target, &override);
        QKeyEvent pressEvent(QEvent::KeyPress, qtKey, modifiers, code + layout.scanCodeOffset, 0, 0, text, repeat);
        pressEvent.setTimestamp(time);
        QApplication::sendEvent(target, &pressEvent);
        return override.isAccepted();
    }

    QString selectedID() const { return session->selected() ? session->selected()->id : QString(); }

    fakes::FakeKeyboardLayout layout;
    fakes::FakePanelWindows windows;
    qint64 ownProcess = 77;
    ulong time = 0;
    std::unique_ptr<picker::WindowPicker> picker;
};

TEST_F(WindowPickerTest, ShowsTheCatalogueInAPanelFittedToTheScreen)
{
    openPicker();
    auto* panel = picker->panel();
    ASSERT_TRUE(panel->isVisible());
    const QRectF visible = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(panel->geometry(), picker::fitPanel(visible, session->filteredSources()).frame.toRect());
    EXPECT_EQ(picker->model().rows().size(), 6u) << "two headings and four sources";
    EXPECT_EQ(picker->count()->text(), QStringLiteral("3 windows"));
    EXPECT_FALSE(picker->message()->isVisible());
    EXPECT_EQ(picker->destination()->text(), QStringLiteral("Clipboard + Shots"));
    EXPECT_EQ(picker->keys()->layout()->count(), 5) << "the list's five hints";
    EXPECT_TRUE(picker->above());
    EXPECT_EQ(windows.activations, std::vector<quint32>{1234}) << "activated with the hot key's time";
    EXPECT_EQ(picker->returnTo, 4242);
}

TEST_F(WindowPickerTest, ReloadsTheListOnlyWhenItsRowsChange)
{
    openPicker();
    QSignalSpy resets(&picker->model(), &QAbstractItemModel::modelReset);
    session->select(editor);
    clock.advance(150ms);
    settle();
    EXPECT_EQ(resets.count(), 0) << "a new selection and preview recolour the rows in place";
    const QModelIndex row = picker->model().index(2);
    EXPECT_TRUE(picker->table()->selectionModel()->isSelected(row));

    engine.sources[0].hint = capture::sources::offScreenHint;
    session->refreshCatalogue(capture::CatalogueReason::retry);
    settle();
    EXPECT_EQ(resets.count(), 1);
}

TEST_F(WindowPickerTest, KeysTheListConsumesAreTakenFromShortcutsAndTheField)
{
    openPicker();
    session->select(terminal);
    settle();
    EXPECT_TRUE(press(keys::down, {}, false, Qt::Key_Down));
    EXPECT_EQ(selectedID(), editor.id);
    EXPECT_TRUE(press(keys::down, {}, true, Qt::Key_Down)) << "a held Down moves again";
    EXPECT_EQ(selectedID(), browser.id);

    press(7, {}, false, Qt::Key_X, QStringLiteral("x"));
    EXPECT_EQ(picker->search()->text(), QStringLiteral("x")) << "letters are typed";
    EXPECT_EQ(session->query(), QStringLiteral("x")) << "the edit sets the query";
    EXPECT_FALSE(picker->behavior().keyboard().browsing);

    EXPECT_TRUE(press(keys::escape, {}, false, Qt::Key_Escape));
    EXPECT_FALSE(session->isOpen());
    EXPECT_FALSE(picker->panel()->isVisible());
}

TEST_F(WindowPickerTest, AResetFieldAtShowLeavesTheQueryAlone)
{
    openPicker();
    press(7, {}, false, Qt::Key_X, QStringLiteral("x"));
    session->close();
    openPicker();
    EXPECT_TRUE(picker->search()->text().isEmpty());
    EXPECT_TRUE(session->query().isEmpty());
    EXPECT_EQ(picker->count()->text(), QStringLiteral("3 windows"));
}

TEST_F(WindowPickerTest, APointerRestingWhereThePanelOpenedSelectsNothingUntilItMoves)
{
    openPicker();
    session->select(std::nullopt);
    settle();
    auto* table = picker->table();
    const QPoint inRow = table->visualRect(picker->model().index(1)).center();
    const QPointF resting = table->initialPointer;
    // A synthetic move where the pointer already was.
    QMouseEvent synthetic(QEvent::MouseMove, QPointF(inRow), resting, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &synthetic);
    EXPECT_TRUE(selectedID().isEmpty());
    QMouseEvent moved(QEvent::MouseMove, QPointF(inRow), resting + QPointF(3, 0), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &moved);
    EXPECT_EQ(selectedID(), terminal.id);
    EXPECT_TRUE(picker->behavior().keyboard().browsing);
}

TEST_F(WindowPickerTest, ACatalogueFailureShowsTheRecoveryAndTryAgainRetries)
{
    engine.listError = capture::CaptureError(capture::CaptureFailure::missingSource);
    openPicker();
    ASSERT_TRUE(session->catalogueError());
    EXPECT_FALSE(picker->recovery()->isHidden());
    EXPECT_TRUE(picker->count()->text().isEmpty());
    EXPECT_EQ(picker->keys()->layout()->count(), 1) << "only Close";
    EXPECT_FALSE(press(keys::down, {}, false, Qt::Key_Down)) << "keys but Escape go to the field";

    engine.listError.reset();
    const int listings = engine.listCalls;
    picker->retryButton()->click();
    settle();
    EXPECT_EQ(engine.listCalls, listings + 1);
    EXPECT_TRUE(picker->recovery()->isHidden());
}

TEST_F(WindowPickerTest, OpeningFromItselfHandsActivationToNobody)
{
    openPicker(ownProcess);
    EXPECT_FALSE(picker->returnTo);
    session->close();
    EXPECT_TRUE(windows.handedBack.empty());
}

} // namespace
