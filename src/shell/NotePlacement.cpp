/*
 * Chooses the screen for a note and computes its rectangle there. currentNoteScreens() copies the
 * desktop's screens into plain values; noteScreen() and notePlacement() work on their arguments
 * alone, so they can be run with made-up screens.
 */
#include "shell/NotePlacement.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace shell {

std::optional<NoteScreen> noteScreen(const std::vector<NoteScreen>& screens, int primary, QPoint pointer)
{
    for (const NoteScreen& s : screens)
        if (s.frame.contains(pointer))
            return s;
    // The pointer is on no screen; a primary of -1 fails this check too and gives none.
    if (primary >= 0 && primary < int(screens.size()))
        return screens[size_t(primary)];
    return std::nullopt;
}

QRect notePlacement(const NoteScreen& screen, prefs::NotePosition position, QSize size)
{
    const QRect& area = screen.available;
    int x = 0;
    switch (position) {
    case prefs::NotePosition::left: x = area.x() + 20; break;
    // A note 360 wide in an area 1921 wide from x = 0: 960.5 - 180 = 780.5, which becomes 781.
    case prefs::NotePosition::center:
        // std::round takes halves away from zero.
        x = int(std::round(area.x() + area.width() / 2.0 - size.width() / 2.0));
        break;
    case prefs::NotePosition::right: x = area.x() + area.width() - size.width() - 20; break;
    }
    return QRect(QPoint(x, area.y() + 12), size);
}

std::vector<NoteScreen> currentNoteScreens(int* primary)
{
    std::vector<NoteScreen> result;
    *primary = -1;
    const QScreen* main = QGuiApplication::primaryScreen();
    for (QScreen* s : QGuiApplication::screens()) {
        // The size before the push is the index this screen is about to get.
        if (s == main)
            *primary = int(result.size());
        result.push_back({s->geometry(), s->availableGeometry(), s->devicePixelRatio()});
    }
    return result;
}

} // namespace shell
