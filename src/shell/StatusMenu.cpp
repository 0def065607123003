/*
 * Fills the status menu from a snapshot of state and a set of callbacks. rebuildStatusMenu empties
 * the menu and adds the items in a fixed order through one helper, which joins title and shortcut,
 * sets whether the item is enabled and wires the click. menuShortcutText supplies the shortcut
 * column from the bindings and the keyboard layout. The state is only read during the call, so a
 * later change shows after the next rebuild.
 */
#include "shell/StatusMenu.h"

#include "look/KeyFace.h"
#include "shell/StatusIcon.h"

#include <QFile>
#include <QMenu>

namespace shell {

namespace {

QIcon symbol(const QString& name)
{
    // A symbol we have no picture for leaves its item without one.
    const QString path = QStringLiteral(":/icons/%1.svg").arg(name);
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

} // namespace

QString menuShortcutText(const StatusMenuState& state, prefs::HotKeys::Action action)
{
    const auto it = state.bindings.find(action);
    if (it == state.bindings.end())
        return {};
    const look::KeyFace face = look::KeyFace::forKeyCode(it->second.code, state.layout);
    // The length counts the characters of the face's name: "K" has one and goes on to the symbols,
    // while a name such as "F5" has two and leaves the column empty.
    if (face.name.size() != 1)
        return {};
    // Qt's own text would write Super as "Meta", and first.
    return look::Shortcut::symbolText(it->second, state.layout);
}

void rebuildStatusMenu(QMenu& menu, const StatusMenuState& state, const StatusMenuActions& actions)
{
    // Each title carries its mnemonic (after "&"), one letter per item, as desktop menus have.
    menu.clear();
    // Without a shortcut the tab is left out as well, so the item's text is then the bare title.
    const auto add = [&menu](const QString& title, const QIcon& icon, const std::function<void()>& run, bool enabled,
                             const QString& shortcut = {}) {
        // The shortcut after a tab is drawn in the shortcut column without becoming one of the menu's.
        QAction* item = menu.addAction(icon, shortcut.isEmpty() ? title : title + QLatin1Char('\t') + shortcut);
        item->setEnabled(enabled);
        // The callback is copied into the connection, so the item still works after the caller's
        // actions are gone. An empty callback makes the click do nothing, where calling it would
        // throw.
        QObject::connect(item, &QAction::triggered, &menu, [run] {
            if (run)
                run();
        });
    };
    using Action = prefs::HotKeys::Action;
    add(QStringLiteral("&Capture Window…"), symbol(QStringLiteral("macwindow.on.rectangle")), actions.showPicker, true,
        menuShortcutText(state, Action::chooser));
    add(QStringLiteral("Capture &Area…"), symbol(QStringLiteral("rectangle.dashed")), actions.captureArea, true,
        menuShortcutText(state, Action::captureArea));
    // With no last source the item stays in its place but is greyed out, so the menu keeps its
    // layout.
    add(QStringLiteral("&Repeat Last Capture"), symbol(QStringLiteral("repeat")), actions.repeatCapture,
        state.hasLastSource, menuShortcutText(state, Action::repeatCapture));
    add(QStringLiteral("Capture &Front Window"), symbol(QStringLiteral("macwindow")), actions.captureFront, true,
        menuShortcutText(state, Action::captureFront));
    add(QStringLiteral("Mark Up &Last Capture…"), symbol(QStringLiteral("pencil.tip.crop.circle")), actions.markUpLast,
        state.canMarkUpLast);
    add(QStringLiteral("Mark Up &Image…"), symbol(QStringLiteral("photo")), actions.markUpImage, state.canMarkUpImage);
    menu.addSeparator();
    add(QStringLiteral("&Settings…"), symbol(QStringLiteral("gearshape")), actions.showSettings, true);
    add(QStringLiteral("Scr&een Access…"), symbol(QStringLiteral("lock.shield")), actions.showPermission, true);
    menu.addSeparator();
    // Both forms run checkUpdates and use U as their mnemonic; only one of them is added, so the
    // letter stays unique.
    if (state.hasUpdate)
        add(QStringLiteral("&Update Available…"), state.updateImage, actions.checkUpdates, true);
    else
        add(QStringLiteral("Check for &Updates…"), symbol(QStringLiteral("arrow.down.circle")), actions.checkUpdates,
            true);
    add(QStringLiteral("Setup &Guide…"), symbol(QStringLiteral("book")), actions.restartSetup, true);
    add(QStringLiteral("&Write to Ozry…"), symbol(QStringLiteral("envelope")), actions.showFeedback, true);
    add(QStringLiteral("A&bout Quillbox"), symbol(QStringLiteral("info.circle")), actions.showAbout, true);
    menu.addSeparator();
    add(QStringLiteral("&Quit Quillbox"), blankMenuImage(), actions.quit, true);
}

} // namespace shell
