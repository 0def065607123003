// The markup window's keys as a user presses them on a real X server: a key held down, with the
// server repeating it, acts once.

#include "markup/MarkupCanvas.h"
#include "markup/MarkupEditor.h"
#include "markup/window/MarkupWindow.h"
#include "platform/system/SystemServices.h"
#include "x11support/HeldKeys.h"
#include "x11support/X11Helpers.h"

#include <QMouseEvent>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Counts the pointer's moves that reach a widget, so that a test knows when everything X sent before
// a move has been through our loop.
struct MoveCount : QObject {
    int moves = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        moves += event->type() == QEvent::MouseMove;
        return false;
    }
};

TEST(MarkupKeysX11, AHeldBSwitchesTheBackdropOnce)
{
    ASSERT_TRUE(testsupport::serverRepeatsKeys());
    QTemporaryDir dir;
    auto opened = platform::SystemServices::open({.defaultsFile = dir.filePath(QStringLiteral("settings.json"))});
    ASSERT_TRUE(opened) << qPrintable(opened.error());
    const std::unique_ptr<platform::SystemServices> system = std::move(opened).value();
    capture::CapturedFrame frame;
    frame.image = QImage(QSize(900, 600), QImage::Format_ARGB32_Premultiplied);
    frame.image.fill(Qt::white);
    frame.scale = 1;
    frame.source.kind = capture::CaptureSource::Kind::display;
    frame.source.title = QStringLiteral("Display");
    markup::MarkupWindow window(system->services(), frame, QStringLiteral("Clipboard + Quillbox"), std::nullopt,
                                std::nullopt, [](std::optional<capture::CapturedFrame>) {});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.panel()));
    const auto x = platform::x11::Connection::open();
    ASSERT_TRUE(x);
    // The pointer is aimed at the canvas through Qt's idea of the window's place.
    ASSERT_TRUE(testsupport::eventually([&] { return testsupport::placedAsXHasIt(*x, *window.panel()); }));
    MoveCount moves;
    window.canvas()->setMouseTracking(true);
    window.canvas()->installEventFilter(&moves);
    const QPoint middle = window.canvas()->mapToGlobal(window.canvas()->rect().center());
    // Past every key event X sent before it: a pointer move that reaches the canvas.
    int step = 0;
    const auto throughX = [&] {
        const int before = moves.moves;
        ++step;
        testsupport::sharedXServer->run(
            QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(middle.x() + step % 2), QString::number(middle.y())});
        return testsupport::eventually([&] { return moves.moves > before; });
    };
    ASSERT_TRUE(throughX());

    int wrong = 0;
    for (int hold = 0; hold < 20; ++hold) {
        SCOPED_TRACE(hold);
        bool last = window.editor().document().backdropOn;
        int switches = 0;
        const auto count = [&] {
            if (window.editor().document().backdropOn != last) {
                ++switches;
                last = !last;
            }
        };
        ASSERT_TRUE(testsupport::holdKey(QStringLiteral("b"), 1500ms, count));
        ASSERT_TRUE(throughX());
        count();
        wrong += switches != 1;
        EXPECT_EQ(switches, 1);
    }
    EXPECT_EQ(wrong, 0) << "holds that did not switch the backdrop exactly once";
    window.cancel();
    // The text-line search of the picture runs off the main thread over these services.
    QThreadPool::globalInstance()->waitForDone();
}

} // namespace
