#include "shell/WindowPresenter.h"

#include "shell/look/Palette.h"

#include <QEvent>
#include <QVBoxLayout>

namespace shell {

WindowPresenter::~WindowPresenter()
{
    for (auto& [id, window] : windows_)
        delete window.data();
}

QWidget* WindowPresenter::present(const QString& id, const QString& title, const std::function<QWidget*()>& build,
                                  bool clearBackground)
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
    window->setFixedSize(window->sizeHint());
    window->installEventFilter(this);
    windows_[id] = window;
    raise(window);
    return window;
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
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace shell
