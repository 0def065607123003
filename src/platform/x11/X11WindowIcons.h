#pragma once

// Application icons as X11 desktops give them: _NET_WM_ICON of the application's windows, else the
// WM_HINTS icon pixmap and mask of older clients (xterm and other Xlib programs), else the icon its
// desktop entry names in the icon theme. Read in a few batched rounds off the main thread.

#include "platform/x11/IconThemes.h"
#include "platform/x11/X11Windows.h"
#include "platform/x11/X11WindowsApplications.h"

#include <QImage>

#include <map>
#include <optional>
#include <vector>

namespace platform::x11 {

// A drawable's pixels as GetImage (ZPixmap) gives them, with the layout the server's setup tells.
struct PixmapBits {
    int width = 0;
    int height = 0;
    int depth = 0;
    int bitsPerPixel = 0;
    int scanlinePad = 32;
    int scanlineUnit = 32;                             // bitmaps only
    bool msbFirstBytes = false;                        // image byte order
    bool msbFirstBits = false;                         // bitmap bit order
    uint32_t redMask = 0, greenMask = 0, blueMask = 0; // of a visual of this depth; 0: none known
    QByteArray data;
};

// A WM_HINTS icon: a bitmap (depth 1: set bits black, clear bits white) or a pixmap in the colours of
// its visual, where the mask's clear bits are transparent. None when the data is short, a size is out
// of bounds or the colours cannot be told; a mask of another size is ignored.
std::optional<QImage> iconFromPixmaps(const PixmapBits& icon, const PixmapBits* mask, int maxSide = 512);

// The icon pixmap and mask that a WM_HINTS value names (0: none).
struct IconHints {
    xcb_pixmap_t pixmap = 0;
    xcb_pixmap_t mask = 0;
};
IconHints iconHints(const std::vector<uint32_t>& wmHints);

// The icon of each application that has one, by process id. An application's windows are tried
// managed first, in the snapshot's order.
std::map<qint64, QImage> readApplicationIcons(Connection& c, const WindowAtoms& atoms, const WindowSnapshot& s,
                                              const std::vector<RunningApplication>& applications,
                                              DesktopEntries& entries, IconThemes& themes);

} // namespace platform::x11
