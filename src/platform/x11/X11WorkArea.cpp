/*
 * Finds the part of the screen that is free for windows and returns it in points. current() asks
 * the root window for both properties before waiting for either reply, then hands the numbers to
 * workAreaOf(), which checks them without talking to the server.
 */
#include "platform/x11/X11WorkArea.h"

#include "platform/x11/X11Screen.h"

namespace platform::x11 {

std::optional<QRect> workAreaOf(const std::vector<uint32_t>& areas, std::optional<uint32_t> desktop)
{
    const auto at = [&](size_t index) -> std::optional<QRect> {
        // Desktop 1 takes items 4 to 7, so the list must hold (1 + 1) * 4 = 8 of them. A shorter
        // list gives none here, and the caller falls back to desktop 0.
        if (areas.size() < (index + 1) * 4)
            return std::nullopt;
        const uint32_t* a = areas.data() + index * 4;
        // Cardinals that do not fit a coordinate are a broken property, not a huge desktop.
        for (int i = 0; i < 4; ++i)
            if (a[i] > 0x7fff)
                return std::nullopt;
        const QRect r{int(a[0]), int(a[1]), int(a[2]), int(a[3])};
        return r.isEmpty() ? std::nullopt : std::optional(r);
    };
    if (desktop)
        if (auto r = at(*desktop))
            return r;
    return at(0);
}

std::optional<QRectF> X11WorkArea::current()
{
    xcb_connection_t* c = requests_.get();
    const auto areaCookie = requestProperty(c, requests_.root(), requests_.atom("_NET_WORKAREA"));
    const auto desktopCookie = requestProperty(c, requests_.root(), requests_.atom("_NET_CURRENT_DESKTOP"), 1);
    const std::vector<uint32_t> areas = readCardinals(propertyReply(c, areaCookie).get());
    const std::vector<uint32_t> desktop = readCardinals(propertyReply(c, desktopCookie).get());
    // A missing current desktop is passed on as none, which goes straight to the first desktop's
    // area.
    const auto pixels = workAreaOf(areas, desktop.empty() ? std::nullopt : std::optional(desktop.front()));
    if (!pixels)
        return std::nullopt;
    return toPoints(*pixels, pointScale());
}

} // namespace platform::x11
