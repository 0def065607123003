#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>

namespace shell {

// The program's own windows, one per identifier: presenting an identifier that has a window brings
// that window back (restored when minimised) instead of making a second one. A new window opens
// centred on the screen under the pointer, a dialog centred over the window of ours that is active.
// Each carries the keys of a desktop's main menu, which X11 has no bar for.
class WindowPresenter final : public QObject {
    Q_OBJECT
public:
    static inline const QString setup = QStringLiteral("setup");
    static inline const QString settings = QStringLiteral("settings");
    static inline const QString crash = QStringLiteral("crash");
    static inline const QString access = QStringLiteral("access");
    static inline const QString feedback = QStringLiteral("feedback");
    static inline const QString about = QStringLiteral("about");

    using QObject::QObject;
    ~WindowPresenter() override;

    enum class Placement { screen, overActiveWindow };

    // Shows the window of id, made from build() only when there is none.
    QWidget* present(const QString& id, const QString& title, const std::function<QWidget*()>& build,
                     bool clearBackground, Placement placement = Placement::screen);
    QWidget* window(const QString& id) const;
    // Asks the window to close, which runs the closing bookkeeping.
    void close(const QString& id);
    bool anyVisible() const;

    // Run before any window is shown (the owner ends a running picker session).
    std::function<void()> beforePresent = [] {};
    // Run when a recorded window starts to close, after its entry is gone.
    std::function<void(const QString& id)> onClosing = [](const QString&) {};
    // The main menu's Ctrl+Q and Ctrl+, in every window that has the keys.
    std::function<void()> quit = [] {};
    std::function<void()> showSettings = [] {};
    // Where the pointer is, in global coordinates.
    std::function<QPoint()> pointer;

    // Gives `window` the main menu's keys: Ctrl+Q quits, Ctrl+, shows the settings and Ctrl+W runs
    // `close`, which by default closes the window as its title bar's button does.
    void installMenuKeys(QWidget* window, std::function<void()> close = {});

    // Restores a minimised window, brings it to the front and gives it the focus.
    static void raise(QWidget* window);

    // Centres `window` as a new one of ours opens; also for dialogs shown elsewhere, before they show.
    void place(QWidget* window, Placement placement) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::map<QString, QPointer<QWidget>> windows_;
};

} // namespace shell
