/*
 * Keeps one top-level window per identifier and handles its life from building to closing.
 * present() returns the recorded window or builds, sizes, places, records and shows a new one. The
 * object filters the events of each window it makes, so a close by title bar, key or close() takes
 * the same path: the entry goes, then onClosing runs. place() and installMenuKeys() also serve
 * windows that are not recorded here.
 */
#include "shell/WindowPresenter.h"

#include "look/Palette.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

namespace shell {

// The windows have no parent, so those still recorded are deleted here. A closed one has left the
// map and deletes itself through WA_DeleteOnClose.
WindowPresenter::~WindowPresenter()
{
    for (auto& [id, window] : windows_)
        delete window.data();
}

QWidget* WindowPresenter::present(const QString& id, const QString& title, const std::function<QWidget*()>& build,
                                  bool clearBackground, Placement placement)
{
    beforePresent();
    if (QWidget* existing = window(id)) {
        raise(existing);
        return existing;
    }
    auto* window = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                            | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    window->setObjectName(id);
    window->setWindowTitle(title);
    window->setAttribute(Qt::WA_DeleteOnClose);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, look::Palette::windowBackground().resolve(window));
    window->setPalette(palette);
    window->setAutoFillBackground(!clearBackground);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(build());
    // Taken after the content is in the layout, as the hint comes from it.
    window->setFixedSize(window->sizeHint());
    window->installEventFilter(this);
    installMenuKeys(window);
    // Placed before it is shown, so that the window manager takes the place as asked for.
    place(window, placement);
    windows_[id] = window;
    raise(window);
    return window;
}

void WindowPresenter::place(QWidget* window, Placement placement) const
{
    QRect over;
    if (placement == Placement::overActiveWindow) {
        for (const auto& [id, other] : windows_)
            if (other && other->isVisible() && other->isActiveWindow())
                over = other->geometry();
    }
    // Reached for screen placement, and for a dialog when none of our windows is active.
    if (over.isNull()) {
        const QPoint at = pointer ? pointer() : QCursor::pos();
        const QScreen* screen = QGuiApplication::screenAt(at);
        // The pointer can lie on no screen, for example in a gap between monitors of different
        // sizes.
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (!screen)
            return;
        over = screen->availableGeometry();
    }
    // On an area of 1920 × 1080 at 0,0 the centre is 959,539, so a window of 600 × 400 gets its
    // top left corner at 660,340.
    QRect frame(QPoint(0, 0), window->size());
    frame.moveCenter(over.center());
    window->move(frame.topLeft());
}

void WindowPresenter::installMenuKeys(QWidget* window, std::function<void()> close)
{
    const auto key = [window](QKeyCombination combination, std::function<void()> run) {
        // The shortcut is a child of the window and goes with it; the window context keeps it from
        // firing in other windows.
        auto* shortcut = new QShortcut(QKeySequence(combination), window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, window, [run = std::move(run)] { run(); });
    };
    const QPointer<WindowPresenter> self(this);
    key(Qt::CTRL | Qt::Key_Q, [self] {
        if (self)
            self->quit();
    });
    key(Qt::CTRL | Qt::Key_Comma, [self] {
        if (self)
            self->showSettings();
    });
    if (!close)
        close = [w = QPointer<QWidget>(window)] {
            if (w)
                w->close();
        };
    key(Qt::CTRL | Qt::Key_W, std::move(close));
}

QWidget* WindowPresenter::window(const QString& id) const
{
    const auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second.data();
}

void WindowPresenter::close(const QString& id)
{
    if (QWidget* w = window(id))
        w->close();
}

bool WindowPresenter::anyVisible() const
{
    // A minimised window still counts as visible to Qt, so it is ruled out separately.
    for (const auto& [id, window] : windows_)
        if (window && window->isVisible() && !window->isMinimized())
            return true;
    return false;
}

bool WindowPresenter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close) {
        for (auto it = windows_.begin(); it != windows_.end(); ++it) {
            if (it->second == watched) {
                // The identifier is copied because erasing destroys the key. The entry goes before
                // onClosing runs, so a callback that presents the same identifier gets a new
                // window and not the closing one. The loop must stop here, as its iterator is no
                // longer valid.
                const QString id = it->first;
                windows_.erase(it);
                onClosing(id);
                break;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowPresenter::raise(QWidget* window)
{
    // Clears only the minimised bit, so a window that was also maximised comes back maximised.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace shell
