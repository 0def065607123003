#pragma once

#include "prefs/Preferences.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

namespace shell {

// One screen as notes see it: its whole frame and the part left free by panels and docks.
struct NoteScreen {
    QRect frame;
    QRect available;
    qreal pixelRatio = 1;
};

// The screen under `pointer`: the first whose frame holds it, else the primary one; none without screens.
std::optional<NoteScreen> noteScreen(const std::vector<NoteScreen>& screens, int primary, QPoint pointer);

// Where a note of `size` stands on `screen`: 12 points below the top of the free area, 20 points in
// from its left or right edge, or centred (halves rounded away from zero).
QRect notePlacement(const NoteScreen& screen, prefs::NotePosition position, QSize size);

// The desktop's screens, the primary one at `primary`.
std::vector<NoteScreen> currentNoteScreens(int* primary);

} // namespace shell
