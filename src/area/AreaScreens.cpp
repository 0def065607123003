/*
 * Pairs each display with its screen's frame and the part of it that the work area leaves free,
 * then builds a selector over the result. The pairing works only on its arguments; the live
 * screens and work area are read just before it, once for each selector.
 */
#include "area/AreaScreens.h"

#include "platform/Screen.h"
#include "platform/Services.h"
#include "platform/WorkArea.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace area {

std::vector<AreaScreen> areaScreens(const std::vector<platform::ScreenInfo>& displays, const std::vector<QRect>& frames,
                                    const std::optional<QRectF>& workArea)
{
    std::vector<AreaScreen> screens;
    // Entries pair by index, so the longer list's tail is dropped: three displays and two frames
    // give two screens.
    const size_t count = std::min(displays.size(), frames.size());
    for (size_t i = 0; i < count; ++i) {
        AreaScreen s{displays[i].displayID, frames[i], frames[i]};
        if (workArea) {
            // Whole points inside the work area: a panel's partial point is still the panel's.
            const QRectF inside = QRectF(frames[i]) & *workArea;
            // QRect's corner is inclusive, hence the -1: from top 0 to bottom 1052.5, the last row
            // is 1051 and the height 1052.
            const QRect whole(QPoint(int(std::ceil(inside.left())), int(std::ceil(inside.top()))),
                              QPoint(int(std::floor(inside.right())) - 1, int(std::floor(inside.bottom())) - 1));
            // Otherwise `available` stays the full frame, which the selector turns into a dock
            // height of 0.
            if (!inside.isEmpty() && !whole.isEmpty())
                s.available = whole;
        }
        screens.push_back(s);
    }
    return screens;
}

std::vector<AreaScreen> currentAreaScreens(const platform::Services& services)
{
    // The screen service lists Qt's screens in Qt's order, so the two lists pair up by index.
    const std::vector<platform::ScreenInfo> displays = services.screen.screens();
    std::vector<QRect> frames;
    for (const QScreen* screen : QGuiApplication::screens())
        frames.push_back(screen->geometry());
    return areaScreens(displays, frames, services.workArea.current());
}

std::unique_ptr<AreaSelector> makeAreaSelector(std::vector<capture::FrozenDisplay> frozen,
                                               const platform::Services& services, const capture::CaptureEngine& engine,
                                               AreaSelector::Finish finish)
{
    // The pointer is passed as a function because begin() asks for it, after the panels are built.
    return std::make_unique<AreaSelector>(std::move(frozen), currentAreaScreens(services),
                                          AreaSelector::Services{services.defaults, services.keyboardLayout,
                                                                 services.keyboardGrab, engine,
                                                                 [] { return QCursor::pos(); }, services.spareMemory},
                                          std::move(finish));
}

} // namespace area
