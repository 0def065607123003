#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>

namespace shell {

// The program's own windows, one per identifier: presenting an identifier that has a window brings
// that window back (restored when minimised) instead of making a second one.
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

    // Shows the window of id, made from build() only when there is none.
    QWidget* present(const QString& id, const QString& title, const std::function<QWidget*()>& build,
                     bool clearBackground);
    QWidget* window(const QString& id) const;
    // Asks the window to close, which runs the closing bookkeeping.
    void close(const QString& id);
    bool anyVisible() const;

    // Run before any window is shown (the owner ends a running picker session).
    std::function<void()> beforePresent = [] {};
    // Run when a recorded window starts to close, after its entry is gone.
    std::function<void(const QString& id)> onClosing = [](const QString&) {};

    // Restores a minimised window, brings it to the front and gives it the focus.
    static void raise(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:

    std::map<QString, QPointer<QWidget>> windows_;
};

} // namespace shell
