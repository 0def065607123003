/*
 * Finds one icon for each application, trying the windows' _NET_WM_ICON, then the pixmaps in their
 * WM_HINTS, then the file named by the desktop entry. The stages share one map of icons by
 * process, and each skips processes already in it, which is what sets the precedence. X requests
 * are sent for all processes before their replies are read, so a round costs about one wait
 * whatever the number of applications. Pixmaps are described by PixmapBits and decoded by
 * iconFromPixmaps(), which needs no connection.
 */
#include "platform/x11/X11WindowIcons.h"

#include <QImageReader>

#include <bit>
#include <set>

namespace platform::x11 {

namespace {

// In 32-bit items: room for four pictures of 512 by 512, each preceded by its width and height,
// 1048584 in all.
constexpr uint32_t maxIconItems = 4 * (2 + 512 * 512);
constexpr uint32_t wmHintsItems = 9;
// Bits of the flags word that opens WM_HINTS; each says whether the matching field further on is
// valid.
constexpr uint32_t iconPixmapHint = 1u << 2;
constexpr uint32_t iconMaskHint = 1u << 5;
constexpr int wantedSide = 64;

// The bytes of one row, padded as the server pads them.
qsizetype rowBytes(const PixmapBits& p)
{
    // Rounds up to whole pad units: 17 pixels of 1 bit with a pad of 32 take 4 bytes, and 3 pixels
    // of 24 bits take 12. The fallback pad keeps the division defined.
    const qint64 bits = qint64(p.width) * p.bitsPerPixel;
    const int pad = p.scanlinePad > 0 ? p.scanlinePad : 32;
    return qsizetype((bits + pad - 1) / pad * pad / 8);
}

// Must hold before bitAt() or pixelAt() is called, as neither checks its bounds.
bool wellFormed(const PixmapBits& p, int maxSide)
{
    if (p.width <= 0 || p.height <= 0 || p.width > maxSide || p.height > maxSide)
        return false;
    if (p.scanlinePad <= 0 || p.scanlinePad % 8 != 0)
        return false;
    // A bitmap has one bit per pixel; anything deeper must use one to four whole bytes, because
    // pixelAt() reads by the byte.
    if (p.depth == 1 ? p.bitsPerPixel != 1 : (p.bitsPerPixel % 8 != 0 || p.bitsPerPixel < 8 || p.bitsPerPixel > 32))
        return false;
    return p.data.size() >= rowBytes(p) * p.height;
}

bool bitAt(const PixmapBits& p, int x, int y)
{
    qsizetype byte = x / 8;
    const int unitBytes = p.scanlineUnit >= 8 ? p.scanlineUnit / 8 : 1;
    // Within a scanline unit, bytes follow the image byte order and bits the bitmap bit order.
    if (p.msbFirstBytes != p.msbFirstBits && unitBytes > 1) {
        // Mirrors the byte within its unit when the two orders differ. With 32-bit units, least
        // significant byte first but most significant bit first, x 0 lies in byte 3, at bit 7.
        const qsizetype unitStart = byte / unitBytes * unitBytes;
        const qsizetype swapped = unitStart + (unitBytes - 1 - byte % unitBytes);
        // A row may be padded to less than a unit; the mirrored byte could then lie past its end,
        // so the plain position is kept.
        if (swapped < rowBytes(p))
            byte = swapped;
    }
    const auto value = static_cast<unsigned char>(p.data[y * rowBytes(p) + byte]);
    const int bit = p.msbFirstBits ? 7 - x % 8 : x % 8;
    return (value >> bit) & 1;
}

// Assembles the bytes in the image's order, whatever this machine's own. Bytes 10 20 30 in hex
// give 0x302010 when the least significant comes first, and 0x102030 otherwise.
uint32_t pixelAt(const PixmapBits& p, int x, int y)
{
    const int bytes = p.bitsPerPixel / 8;
    const auto* at = reinterpret_cast<const unsigned char*>(p.data.constData()) + y * rowBytes(p)
                     + qsizetype(x) * bytes;
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= uint32_t(at[p.msbFirstBytes ? bytes - 1 - i : i]) << (8 * i);
    return value;
}

int channel(uint32_t pixel, uint32_t mask)
{
    // An empty mask has no lowest bit: the shift would be 32, which is undefined for this type.
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    // The largest value the mask can hold, which maps to 255. With mask 0xf800, pixel 0x8000 has
    // the value 16 of 31 and gives 131. The product is taken in 64 bits because a wide mask would
    // overflow 32.
    const uint32_t top = bits >= 32 ? 0xffffffffu : (1u << bits) - 1;
    const uint32_t value = (pixel & mask) >> shift;
    return int(uint64_t(value) * 255 / top);
}

// Visual masks of a depth, from the first true-colour visual the screen offers at it.
void visualMasks(xcb_screen_t* screen, int depth, PixmapBits& bits)
{
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        if (d.data->depth != depth)
            continue;
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            // Direct colour is accepted for its masks alone; its colour map is not consulted. If
            // no visual fits, the masks stay untouched.
            if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR || v.data->_class == XCB_VISUAL_CLASS_DIRECT_COLOR) {
                bits.redMask = v.data->red_mask;
                bits.greenMask = v.data->green_mask;
                bits.blueMask = v.data->blue_mask;
                return;
            }
        }
    }
}

// What the server's setup says of images of a depth.
PixmapBits layoutFor(xcb_connection_t* c, xcb_screen_t* screen, int depth)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    PixmapBits bits;
    bits.depth = depth;
    bits.msbFirstBytes = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    bits.msbFirstBits = setup->bitmap_format_bit_order == XCB_IMAGE_ORDER_MSB_FIRST;
    bits.scanlineUnit = setup->bitmap_format_scanline_unit;
    // Depth and bits per pixel differ, as with depth 24 commonly stored in 32 bits, so the stored
    // size has to come from the server's format list. Width, height and data are left to the
    // caller.
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
        if (f.data->depth == depth) {
            bits.bitsPerPixel = f.data->bits_per_pixel;
            bits.scanlinePad = f.data->scanline_pad;
        }
    }
    if (depth > 1)
        visualMasks(screen, depth, bits);
    return bits;
}

// An application's windows, managed first, in the snapshot's order.
std::map<qint64, std::vector<xcb_window_t>> windowsByApplication(const WindowSnapshot& s,
                                                                 const std::vector<RunningApplication>& apps)
{
    std::set<qint64> wanted;
    for (const RunningApplication& app : apps)
        wanted.insert(app.processID);
    std::map<qint64, std::vector<xcb_window_t>> windows;
    // Two passes put managed windows ahead. A process without windows gets no entry, and so goes
    // straight to its desktop entry.
    for (bool managed : {true, false})
        for (const WindowRecord& w : s.windows)
            if (w.pid && w.managed == managed && wanted.count(*w.pid))
                windows[*w.pid].push_back(w.window);
    return windows;
}

// One window to try for an icon and what the probe learned of it. The order in a process's list is
// the order of trying.
struct Candidate {
    xcb_window_t window = 0;
    bool hasNetIcon = false;
    IconHints hints;
};

// _NET_WM_ICON of the first window that has a whole one, a round for each window that fails.
void readNetIcons(xcb_connection_t* c, const WindowAtoms& a, std::map<qint64, std::vector<Candidate>>& candidates,
                  std::map<qint64, QImage>& icons)
{
    // The next window to try for each process, kept between rounds. If A has no icon, B a broken
    // one and C a good one, the first round asks B, the second C, and the third finds nothing to
    // ask and ends.
    std::map<qint64, size_t> next;
    for (bool asked = true; asked;) {
        asked = false;
        std::vector<std::pair<qint64, xcb_get_property_cookie_t>> pending;
        for (auto& [pid, list] : candidates) {
            if (icons.count(pid))
                continue;
            size_t& i = next[pid];
            while (i < list.size() && !list[i].hasNetIcon)
                ++i;
            if (i == list.size())
                continue;
            pending.emplace_back(pid, requestProperty(c, list[i].window, a.wmIcon, maxIconItems));
            // Moves on before the reply is known, so a window that fails isn't asked again and the
            // rounds come to an end.
            ++i;
        }
        for (auto& [pid, cookie] : pending) {
            asked = true;
            auto reply = propertyReply(c, cookie);
            if (auto image = pickIcon(readCardinals(reply.get()), wantedSide))
                icons[pid] = std::move(*image);
        }
    }
}

// The WM_HINTS pixmaps of the first window per application that names a readable one.
void readHintIcons(Connection& conn, std::map<qint64, std::vector<Candidate>>& candidates,
                   std::map<qint64, QImage>& icons)
{
    xcb_connection_t* c = conn.get();
    // Works like the rounds above, but each round has three steps over all processes: ask for
    // sizes, ask for pixels, decode. A process whose window fails at any step tries its next
    // window in the following round.
    std::map<qint64, size_t> next;
    for (bool asked = true; asked;) {
        asked = false;
        struct Pending {
            qint64 pid;
            IconHints hints;
            xcb_get_geometry_cookie_t pixmap{}, mask{};
        };
        std::vector<Pending> pending;
        for (auto& [pid, list] : candidates) {
            if (icons.count(pid))
                continue;
            size_t& i = next[pid];
            while (i < list.size() && !list[i].hints.pixmap)
                ++i;
            if (i == list.size())
                continue;
            Pending p{pid, list[i].hints};
            // The size comes first because the image request needs it, and because the limit can
            // then be applied before any pixels are sent.
            p.pixmap = xcb_get_geometry(c, p.hints.pixmap);
            if (p.hints.mask)
                p.mask = xcb_get_geometry(c, p.hints.mask);
            pending.push_back(p);
            ++i;
        }
        struct Images {
            qint64 pid;
            PixmapBits icon, mask;
            xcb_get_image_cookie_t iconCookie{}, maskCookie{};
            bool withMask = false;
        };
        std::vector<Images> images;
        for (Pending& p : pending) {
            asked = true;
            auto geometry = takeReply<xcb_get_geometry_reply>(c, p.pixmap);
            Reply<xcb_get_geometry_reply_t> maskGeometry;
            // Collected before the icon's geometry is judged, so that no reply is left waiting on
            // the connection when the loop skips this entry.
            if (p.hints.mask)
                maskGeometry = takeReply<xcb_get_geometry_reply>(c, p.mask);
            // Also covers a pixmap that no longer exists, for which there is no geometry.
            if (!geometry || geometry->width > 512 || geometry->height > 512)
                continue;
            Images im;
            im.pid = p.pid;
            im.icon = layoutFor(c, conn.screen(), geometry->depth);
            im.icon.width = geometry->width;
            im.icon.height = geometry->height;
            im.iconCookie = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, p.hints.pixmap, 0, 0, geometry->width,
                                          geometry->height, ~0u);
            // A mask is used only if it is a bitmap of exactly the icon's size; otherwise the icon
            // is read without one.
            if (maskGeometry && maskGeometry->depth == 1 && maskGeometry->width == geometry->width
                && maskGeometry->height == geometry->height) {
                im.withMask = true;
                im.mask = layoutFor(c, conn.screen(), 1);
                im.mask.width = maskGeometry->width;
                im.mask.height = maskGeometry->height;
                im.maskCookie = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, p.hints.mask, 0, 0, maskGeometry->width,
                                              maskGeometry->height, ~0u);
            }
            images.push_back(std::move(im));
        }
        for (Images& im : images) {
            auto icon = takeReply<xcb_get_image_reply>(c, im.iconCookie);
            Reply<xcb_get_image_reply_t> mask;
            if (im.withMask)
                mask = takeReply<xcb_get_image_reply>(c, im.maskCookie);
            if (!icon)
                continue;
            // Copies the pixels, because the reply is freed at the end of this iteration.
            im.icon.data = QByteArray(reinterpret_cast<const char*>(xcb_get_image_data(icon.get())),
                                      xcb_get_image_data_length(icon.get()));
            if (mask)
                im.mask.data = QByteArray(reinterpret_cast<const char*>(xcb_get_image_data(mask.get())),
                                          xcb_get_image_data_length(mask.get()));
            // The mask is passed only if its pixels arrived; without them the icon is still used,
            // unmasked.
            if (auto image = iconFromPixmaps(im.icon, mask ? &im.mask : nullptr))
                icons[im.pid] = std::move(*image);
        }
    }
}

std::optional<QImage> loadIconFile(const QString& path)
{
    QImageReader reader(path);
    // Asked before reading, since the scaled size has to be set before the picture is decoded. One
    // of 512 by 256 loads as 64 by 32, one of 200 by 200 keeps its size, and one of unknown size
    // loads as 64 by 64.
    const QSize size = reader.size();
    // Scalable pictures have no size of their own worth keeping; big ones are scaled down as they load.
    if (!size.isValid() || std::max(size.width(), size.height()) > 256)
        reader.setScaledSize(size.isValid() ? size.scaled(wantedSide, wantedSide, Qt::KeepAspectRatio)
                                            : QSize(wantedSide, wantedSide));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// Expects the whole property; a shorter list gives empty hints. Items 3 and 7 are the icon pixmap
// and its mask, and the mask counts only together with a pixmap.
IconHints iconHints(const std::vector<uint32_t>& wmHints)
{
    IconHints hints;
    if (wmHints.size() < wmHintsItems)
        return hints;
    if (wmHints[0] & iconPixmapHint)
        hints.pixmap = wmHints[3];
    if (hints.pixmap && (wmHints[0] & iconMaskHint))
        hints.mask = wmHints[7];
    return hints;
}

std::optional<QImage> iconFromPixmaps(const PixmapBits& icon, const PixmapBits* mask, int maxSide)
{
    if (!wellFormed(icon, maxSide))
        return std::nullopt;
    const bool bitmap = icon.depth == 1;
    // Without all three masks the colours can't be told apart, as when the screen offers no
    // suitable visual for the depth.
    if (!bitmap && (icon.redMask == 0 || icon.greenMask == 0 || icon.blueMask == 0))
        return std::nullopt;
    // An unsuitable mask is ignored rather than failing the icon.
    const bool masked = mask && mask->depth == 1 && mask->width == icon.width && mask->height == icon.height
                        && wellFormed(*mask, maxSide);
    // Depth 32 carries alpha, premultiplied, in the bits the colours leave.
    const uint32_t depthBits = icon.depth >= 32 ? 0xffffffffu : (1u << icon.depth) - 1;
    // With depth 32 and colour masks covering the low 24 bits, this leaves 0xff000000. With depth
    // 24 it leaves nothing, and the icon is opaque. The case for 32 above avoids shifting by the
    // full width.
    const uint32_t alphaMask = bitmap ? 0 : depthBits & ~(icon.redMask | icon.greenMask | icon.blueMask);
    const bool premultiplied = icon.depth == 32 && alphaMask != 0;

    QImage image(icon.width, icon.height, premultiplied ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32);
    if (image.isNull())
        return std::nullopt;
    for (int y = 0; y < icon.height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < icon.width; ++x) {
            QRgb colour;
            if (bitmap) {
                // A bitmap carries no colours of its own: set bits are drawn black and clear bits
                // white.
                colour = bitAt(icon, x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
            } else {
                const uint32_t p = pixelAt(icon, x, y);
                const int alpha = premultiplied ? channel(p, alphaMask) : 255;
                colour = qRgba(channel(p, icon.redMask), channel(p, icon.greenMask), channel(p, icon.blueMask), alpha);
            }
            // A clear mask bit makes the pixel fully transparent; zero means that in both formats
            // used here.
            if (masked && !bitAt(*mask, x, y))
                colour = 0;
            row[x] = colour;
        }
    }
    // Undoes the premultiplication where there was any, so callers get one format from either
    // path.
    return image.convertToFormat(QImage::Format_ARGB32);
}

// A process for which no stage finds an icon is simply absent from the result; a broken connection
// gives an empty map.
std::map<qint64, QImage> readApplicationIcons(Connection& conn, const WindowAtoms& a, const WindowSnapshot& s,
                                              const std::vector<RunningApplication>& applications,
                                              DesktopEntries& entries, IconThemes& themes)
{
    xcb_connection_t* c = conn.get();
    std::map<qint64, QImage> icons;
    if (xcb_connection_has_error(c))
        return icons;

    // Round 1: whether each window has _NET_WM_ICON (its length only), and its WM_HINTS.
    std::map<qint64, std::vector<Candidate>> candidates;
    struct Probe {
        qint64 pid;
        size_t index;
        xcb_get_property_cookie_t netIcon, hints;
    };
    std::vector<Probe> probes;
    for (const auto& [pid, windows] : windowsByApplication(s, applications)) {
        for (xcb_window_t w : windows) {
            // The index is the list's size before the push below, so the probe points at the
            // candidate about to be added. Asking for a length of zero returns no data but does
            // tell how many bytes there are.
            probes.push_back({pid, candidates[pid].size(), requestProperty(c, w, a.wmIcon, 0),
                              requestProperty(c, w, XCB_ATOM_WM_HINTS, wmHintsItems)});
            candidates[pid].push_back({w});
        }
    }
    for (Probe& p : probes) {
        auto netIcon = propertyReply(c, p.netIcon);
        auto hints = propertyReply(c, p.hints);
        Candidate& candidate = candidates[p.pid][p.index];
        // Eight bytes are two items, a width and a height, the least an icon can begin with.
        // Whether the rest is whole is decided when it is read.
        candidate.hasNetIcon = netIcon && netIcon->format == 32 && netIcon->bytes_after >= 8;
        candidate.hints = iconHints(readCardinals(hints.get()));
    }

    // The order of these two calls makes _NET_WM_ICON win over the WM_HINTS pixmaps.
    readNetIcons(c, a, candidates, icons);
    readHintIcons(conn, candidates, icons);

    // Last, the icon the application's desktop entry names.
    for (const RunningApplication& app : applications) {
        if (icons.count(app.processID))
            continue;
        const QString name = entries.iconName(app.bundleIdentifier);
        if (name.isEmpty())
            continue;
        // Either an empty name or no matching file ends the search for this application, leaving
        // it without an icon.
        const QString path = themes.find(name, wantedSide);
        if (path.isEmpty())
            continue;
        if (auto image = loadIconFile(path))
            icons[app.processID] = std::move(*image);
    }
    return icons;
}

} // namespace platform::x11
