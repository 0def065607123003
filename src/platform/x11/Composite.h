#pragma once

// Pictures of windows and of the root, read on the request connection. A window's picture comes from
// its top-level's Composite pixmap, so covered parts and parts beyond the screen's edge are its own
// pixels; the root is read as shown. Large images travel through MIT-SHM.

#include "platform/Screen.h"
#include "platform/x11/X11Windows.h"

#include <QImage>
#include <QRegion>

#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace platform {
class SpareMemory;
}

namespace platform::x11 {

// A failed screenshot or listing of that kind, with its text.
ScreenError screenError(ScreenError::Kind kind);

using ImageResult = Expected<QImage, ScreenError>;

class Composite {
public:
    // Shared segments kept for the next picture go when `spare` says the program rests; without it they
    // stay until the end.
    Composite(Connection& requests, const WindowAtoms& atoms, SpareMemory* spare = nullptr);
    ~Composite();
    Composite(const Composite&) = delete;
    Composite& operator=(const Composite&) = delete;

    // The client's picture without its shadows (an override-redirect window with its X border), or,
    // while it is not viewable, a fully transparent image of its size; a viewable window whose pixmap
    // cannot be had fails. Outside a shaped window's bounding region it is transparent. `crop` is in
    // pixels of that picture.
    ImageResult windowImage(xcb_window_t client, std::optional<QRect> crop);
    // The root's `area` (pixels) as shown.
    ImageResult rootImage(QRect area);
    // The root's `area` as it would look without the top-levels in `left`: grabbed once, then the parts
    // those top-levels cover are composed again from the background and the stacked top-levels; a
    // neighbour that is shown but gives no pixmap fails it.
    ImageResult rootImageWithout(QRect area, const std::set<xcb_window_t>& left, const WindowSnapshot& s);
    // Only the clients in `shown` as they stand in the stacking, on transparent. Those that have gone
    // are left out; one that is shown but gives no picture fails it.
    ImageResult windowsOnly(QRect area, const std::vector<xcb_window_t>& shown, const WindowSnapshot& s);

    // Makes `count` shared segments of the last large picture's size ready, their pages touched, as
    // far as they are not kept already; a picture asked for meanwhile waits for them rather than making
    // another.
    void prepare(int count);

    // Our own helper window, to be left out of listings.
    xcb_window_t helperWindow() const { return helper_; }

private:
    struct Place {
        xcb_window_t topLevel = 0;
        bool viewable = false;
        QRect rect;        // the client's picture in root coordinates (shadows cut off)
        QPoint inPixmap;   // its top-left corner in the top-level's pixmap
        uint8_t depth = 0; // of the top-level
        xcb_window_t client = 0;
        QPoint shapeOrigin; // the picture's top-left corner in the client's own coordinates
    };
    Expected<Place, ScreenError> locate(xcb_window_t client);
    // `area` in pixels of the client's picture.
    ImageResult picture(const Place& place, QRect area);
    // Why a top-level's pixmap could not be named; none when it is simply no longer shown.
    std::optional<ScreenError::Kind> whyUnnamed(xcb_window_t topLevel);
    // It has pixels of its own and no shown window stands over any part of it.
    bool uncovered(xcb_window_t topLevel);
    ImageResult grab(xcb_drawable_t drawable, QRect area, uint8_t depth);
    std::optional<QImage> background(QRect area);

    Connection& c_;
    const WindowAtoms& atoms_;
    bool hasComposite_ = false;
    bool hasShape_ = false;
    std::shared_ptr<class ShmPool> shm_; // null without MIT-SHM
    std::mutex helperMutex_;
    xcb_window_t helper_ = 0;
};

} // namespace platform::x11
