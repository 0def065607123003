#include "platform/x11/Composite.h"
#include "platform/x11/ShmPool.h"

#include <QPainter>

#include <xcb/composite.h>
#include <xcb/shape.h>
#include <xcb/shm.h>

#include <algorithm>
#include <cstring>

namespace platform::x11 {

namespace {

// Below this many bytes a plain GetImage is as quick as setting up the shared segment.
constexpr size_t shmThreshold = 64 * 1024;
constexpr int maxFrameDepth = 8;

QImage::Format formatForDepth(uint8_t depth)
{
    return depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
}

// Only 32 bits a pixel in the host's byte order lands in a QImage as it is.
bool readablePixels(xcb_connection_t* c, uint8_t depth)
{
    if (depth != 24 && depth != 32)
        return false;
    const xcb_setup_t* setup = xcb_get_setup(c);
    const bool hostLittle = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    if ((setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) != hostLittle)
        return false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == depth)
            return it.data->bits_per_pixel == 32;
    return false;
}

// ZPixmap rows of 32-bit pixels, packed without padding.
void copyRows(QImage& image, const uint8_t* data)
{
    const size_t row = size_t(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(image.scanLine(y), data + size_t(y) * row, row);
}

// X keeps whatever a client wrote into the spare byte of a depth-24 pixel, often 0, while an RGB32
// QImage promises 0xff there: any later drawing onto an image with alpha would take it as alpha.
// Set once, as the pixels leave the server, in blocks of a fixed count so that the compiler's
// cheapest vectoriser takes the loop (a 2880x1800 frame in about a millisecond).
void makeOpaque(QImage& image)
{
    if (image.format() != QImage::Format_RGB32)
        return;
    constexpr size_t block = 16;
    const size_t width = size_t(image.width());
    for (int y = 0; y < image.height(); ++y) {
        auto* p = reinterpret_cast<uint32_t*>(image.scanLine(y));
        size_t x = 0;
        for (; x + block <= width; x += block)
            for (size_t k = 0; k < block; ++k)
                p[x + k] |= 0xff000000u;
        for (; x < width; ++x)
            p[x] |= 0xff000000u;
    }
}

// Window sizes are chosen by other clients: a picture above this is refused rather than allocated.
constexpr qint64 kMaxPicturePixels = qint64(16384) * 16384;

bool tooLarge(QSize size)
{
    return qint64(size.width()) * size.height() > kMaxPicturePixels;
}

ImageResult transparent(QSize size)
{
    if (tooLarge(size))
        return unexpected(screenError(ScreenError::Kind::unreadable));
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return unexpected(screenError(ScreenError::Kind::unreadable));
    image.fill(Qt::transparent);
    return image;
}

// Outside a shaped window's bounding region the pixmap holds whatever was there before: made
// transparent. `area` is the picture's place in the window's own coordinates.
void cutToShape(QImage& image, QRect area, const xcb_shape_get_rectangles_reply_t* reply)
{
    QRegion shape;
    const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(reply);
    for (int i = 0, n = xcb_shape_get_rectangles_rectangles_length(reply); i < n; ++i)
        shape += QRect(r[i].x, r[i].y, r[i].width, r[i].height);
    const QRegion outside = QRegion(area) - shape;
    if (outside.isEmpty())
        return;
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    for (const QRect& part : outside.translated(-area.topLeft()))
        painter.fillRect(part, Qt::transparent);
}

} // namespace

namespace {

// A shown top-level's share of what the windows left out cover.
struct Piece {
    const TopLevel* top;
    QRegion region;
};

// From the top down, each shown top-level gives what it covers of `remaining`; opaque ones hide
// what lies below them, translucent ones need it. What none covers stays in `remaining`.
std::vector<Piece> piecesFromTheTop(const std::vector<const TopLevel*>& tops, const std::set<xcb_window_t>& left,
                                    QRegion& remaining)
{
    std::vector<Piece> pieces;
    for (auto it = tops.rbegin(); it != tops.rend() && !remaining.isEmpty(); ++it) {
        const TopLevel* top = *it;
        if (left.count(top->window))
            continue;
        const QRegion part = remaining & top->outer;
        if (part.isEmpty())
            continue;
        pieces.push_back({top, part});
        if (top->depth != 32)
            remaining -= top->outer;
    }
    return pieces;
}

size_t bytesOf(const std::vector<Piece>& pieces)
{
    size_t total = 0;
    for (const Piece& piece : pieces)
        for (const QRect& rect : piece.region)
            total += size_t(rect.width()) * rect.height() * 4;
    return total;
}

struct PieceImage {
    QRect rect;
    size_t offset;
    xcb_get_image_cookie_t plain;
    xcb_shm_get_image_cookie_t shared;
};

struct PieceRequest {
    const Piece* piece;
    xcb_pixmap_t pixmap;
    xcb_void_cookie_t named;
    std::vector<PieceImage> images;
};

struct Painted {
    QRect rect;
    QImage image;
    bool translucent;
};

// Every piece's pixmap and images requested before any is read; through one shared segment at
// different offsets when there is one, so that no pixel travels through the socket. A piece whose
// pixels this program cannot read goes to `missing`.
std::vector<PieceRequest> requestPieces(xcb_connection_t* c, const std::vector<Piece>& pieces,
                                        const std::optional<ShmPool::Buffer>& buffer, QRegion& missing)
{
    std::vector<PieceRequest> requests;
    size_t offset = 0;
    for (const Piece& piece : pieces) {
        if (!readablePixels(c, piece.top->depth)) {
            missing += piece.region;
            continue;
        }
        PieceRequest r{&piece, xcb_generate_id(c), {}, {}};
        r.named = xcb_composite_name_window_pixmap_checked(c, piece.top->window, r.pixmap);
        for (const QRect& rect : piece.region) {
            const QRect p = rect.translated(-piece.top->outer.topLeft());
            PieceImage image{rect, offset, {}, {}};
            if (buffer)
                image.shared = xcb_shm_get_image(c, r.pixmap, int16_t(p.x()), int16_t(p.y()), uint16_t(p.width()),
                                                 uint16_t(p.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, buffer->segment,
                                                 uint32_t(offset));
            else
                image.plain = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, r.pixmap, int16_t(p.x()), int16_t(p.y()),
                                            uint16_t(p.width()), uint16_t(p.height()), ~0u);
            offset += size_t(rect.width()) * rect.height() * 4;
            r.images.push_back(image);
        }
        requests.push_back(std::move(r));
    }
    return requests;
}

// The images of one piece as they arrive; a part that does not goes to `missing`.
std::vector<Painted> readPiece(xcb_connection_t* c, const PieceRequest& r, const std::optional<ShmPool::Buffer>& buffer,
                               QRegion& missing)
{
    std::vector<Painted> layer;
    const QImage::Format format = formatForDepth(r.piece->top->depth);
    for (const PieceImage& part : r.images) {
        QImage image;
        if (buffer) {
            if (takeReply<xcb_shm_get_image_reply>(c, part.shared))
                image = QImage(static_cast<uchar*>(buffer->address) + part.offset, part.rect.width(),
                               part.rect.height(), part.rect.width() * 4, format);
        } else if (auto reply = takeReply<xcb_get_image_reply>(c, part.plain)) {
            if (size_t(xcb_get_image_data_length(reply.get())) >= size_t(part.rect.width()) * part.rect.height() * 4) {
                image = QImage(part.rect.size(), format);
                copyRows(image, xcb_get_image_data(reply.get()));
            }
        }
        makeOpaque(image);
        if (!image.isNull())
            layer.push_back({part.rect, std::move(image), r.piece->top->depth == 32});
        else
            missing += part.rect;
    }
    return layer;
}

// The root's picture with its bare parts (where nothing shown lies) from the background, or black
// without one, and the pieces over it; `layers` were collected from the top down.
QImage composed(QImage result, QRect area, const QRegion& bare, const std::optional<QImage>& ground,
                const std::vector<std::vector<Painted>>& layers)
{
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (!bare.isEmpty()) {
        const QRect bounds = bare.boundingRect();
        painter.setClipRegion(bare.translated(-area.topLeft()));
        if (ground)
            painter.drawImage(bounds.topLeft() - area.topLeft(), *ground);
        else
            painter.fillRect(bounds.translated(-area.topLeft()), Qt::black);
        painter.setClipping(false);
    }
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
        for (const Painted& p : *layer) {
            painter.setCompositionMode(p.translucent ? QPainter::CompositionMode_SourceOver
                                                     : QPainter::CompositionMode_Source);
            painter.drawImage(p.rect.topLeft() - area.topLeft(), p.image);
        }
    }
    painter.end();
    return result;
}

} // namespace

ScreenError screenError(ScreenError::Kind kind)
{
    QString text;
    switch (kind) {
    case ScreenError::Kind::connectionLost: text = QStringLiteral("The connection to the X server was lost."); break;
    case ScreenError::Kind::windowGone: text = QStringLiteral("The window is no longer available."); break;
    case ScreenError::Kind::displayGone: text = QStringLiteral("The display is no longer available."); break;
    case ScreenError::Kind::unreadable: text = QStringLiteral("The X server did not hand over the picture."); break;
    // Made where they happen, with texts that name more (the device, the desktop session).
    case ScreenError::Kind::inputHeld:
    case ScreenError::Kind::inputRefused:
    case ScreenError::Kind::declined: Q_ASSERT_X(false, "screenError", "a kind made elsewhere"); break;
    }
    return ScreenError{kind, text};
}

Composite::Composite(Connection& requests, const WindowAtoms& atoms, SpareMemory* spare) : c_(requests), atoms_(atoms)
{
    xcb_connection_t* c = c_.get();
    // NameWindowPixmap needs the version asked for on this connection; without the extension any of its
    // requests would close the connection.
    const xcb_query_extension_reply_t* compositeExt = xcb_get_extension_data(c, &xcb_composite_id);
    hasComposite_ = compositeExt && compositeExt->present
                    && takeReply<xcb_composite_query_version_reply>(c, xcb_composite_query_version(c, 0, 4));
    const xcb_query_extension_reply_t* shapeExt = xcb_get_extension_data(c, &xcb_shape_id);
    hasShape_ = shapeExt && shapeExt->present;
    const xcb_query_extension_reply_t* shmExt = xcb_get_extension_data(c, &xcb_shm_id);
    if (shmExt && shmExt->present && takeReply<xcb_shm_query_version_reply>(c, xcb_shm_query_version(c)))
        shm_ = ShmPool::make(c, spare);

    // A bottom-most window whose background is the root's: what the server paints into it is the
    // desktop background, whatever the server or a desktop tool set.
    helper_ = xcb_generate_id(c);
    const uint32_t values[] = {XCB_BACK_PIXMAP_PARENT_RELATIVE, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, helper_, c_.root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_flush(c);
}

Composite::~Composite()
{
    xcb_connection_t* c = c_.get();
    xcb_destroy_window(c, helper_);
    if (shm_)
        shm_->close();
    xcb_flush(c);
}

void Composite::prepare(int count)
{
    if (shm_)
        shm_->prepare(count);
}

ImageResult Composite::grab(xcb_drawable_t drawable, QRect area, uint8_t depth)
{
    xcb_connection_t* c = c_.get();
    if (area.isEmpty())
        return transparent(area.size());
    if (tooLarge(area.size()))
        return unexpected(screenError(ScreenError::Kind::unreadable));
    if (!readablePixels(c, depth))
        return unexpected(screenError(ScreenError::Kind::unreadable));
    const size_t bytes = size_t(area.width()) * area.height() * 4;
    if (shm_ && bytes >= shmThreshold) {
        if (auto buffer = shm_->take(bytes)) {
            auto reply = takeReply<xcb_shm_get_image_reply>(
                c, xcb_shm_get_image(c, drawable, int16_t(area.x()), int16_t(area.y()), uint16_t(area.width()),
                                     uint16_t(area.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, buffer->segment, 0));
            if (!reply) {
                shm_->give(*buffer);
                return unexpected(screenError(ScreenError::Kind::unreadable));
            }
            QImage image = ShmPool::adopt(shm_, *buffer, area.size(), formatForDepth(depth));
            makeOpaque(image);
            return image;
        }
    }
    QImage image(area.size(), formatForDepth(depth));
    if (image.isNull())
        return unexpected(screenError(ScreenError::Kind::unreadable));
    auto reply = takeReply<xcb_get_image_reply>(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable,
                                                                 int16_t(area.x()), int16_t(area.y()),
                                                                 uint16_t(area.width()), uint16_t(area.height()), ~0u));
    if (!reply || size_t(xcb_get_image_data_length(reply.get())) < bytes)
        return unexpected(screenError(ScreenError::Kind::unreadable));
    copyRows(image, xcb_get_image_data(reply.get()));
    makeOpaque(image);
    return image;
}

Expected<Composite::Place, ScreenError> Composite::locate(xcb_window_t client)
{
    xcb_connection_t* c = c_.get();
    if (xcb_connection_has_error(c))
        return unexpected(screenError(ScreenError::Kind::connectionLost));
    auto attributesCookie = xcb_get_window_attributes(c, client);
    auto geometryCookie = xcb_get_geometry(c, client);
    auto extentsCookie = requestProperty(c, client, atoms_.gtkFrameExtents, 4);
    auto treeCookie = xcb_query_tree(c, client);
    auto attributes = takeReply<xcb_get_window_attributes_reply>(c, attributesCookie);
    auto geometry = takeReply<xcb_get_geometry_reply>(c, geometryCookie);
    auto extents = readCardinals(propertyReply(c, extentsCookie).get());
    auto tree = takeReply<xcb_query_tree_reply>(c, treeCookie);
    if (!attributes || !geometry || !tree)
        return unexpected(screenError(ScreenError::Kind::windowGone));

    Place place;
    const QRect inside(0, 0, geometry->width, geometry->height);
    const QRect own = pictureRect(inside, frameExtents(extents, inside.size()), attributes->override_redirect,
                                  geometry->border_width);
    place.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    place.rect = own;
    if (!place.viewable)
        return place;

    // The top-level is the ancestor whose parent is the root.
    xcb_window_t window = client, parent = tree->parent;
    for (int depth = 0; parent != c_.root() && depth < maxFrameDepth; ++depth) {
        auto up = takeReply<xcb_query_tree_reply>(c, xcb_query_tree(c, parent));
        if (!up)
            return unexpected(screenError(ScreenError::Kind::windowGone));
        window = parent;
        parent = up->parent;
    }
    place.topLevel = window;
    auto topCookie = xcb_get_geometry(c, window);
    auto inTopCookie = xcb_translate_coordinates(c, client, window, 0, 0);
    auto inRootCookie = xcb_translate_coordinates(c, client, c_.root(), 0, 0);
    auto top = takeReply<xcb_get_geometry_reply>(c, topCookie);
    auto inTop = takeReply<xcb_translate_coordinates_reply>(c, inTopCookie);
    auto inRoot = takeReply<xcb_translate_coordinates_reply>(c, inRootCookie);
    if (!top || !inTop || !inRoot)
        return unexpected(screenError(ScreenError::Kind::windowGone));
    place.depth = top->depth;
    // The pixmap holds the top-level with its border; translated coordinates start inside the border.
    const QPoint clientInPixmap = window == client
                                      ? QPoint(top->border_width, top->border_width)
                                      : QPoint(inTop->dst_x + top->border_width, inTop->dst_y + top->border_width);
    place.inPixmap = clientInPixmap + own.topLeft();
    place.client = client;
    place.shapeOrigin = own.topLeft();
    place.rect = own.translated(inRoot->dst_x, inRoot->dst_y);
    return place;
}

ImageResult Composite::windowImage(xcb_window_t client, std::optional<QRect> crop)
{
    auto place = locate(client);
    if (!place)
        return unexpected(place.error());
    QRect area(QPoint(0, 0), place->rect.size());
    if (crop)
        area &= *crop;
    return picture(*place, area);
}

ImageResult Composite::picture(const Place& place, QRect area)
{
    if (!place.viewable || area.isEmpty())
        return transparent(area.isEmpty() ? QSize(1, 1) : area.size());
    if (!hasComposite_)
        return unexpected(screenError(ScreenError::Kind::unreadable));
    xcb_connection_t* c = c_.get();
    // Asked first, read after the pixels: no round trip of its own.
    std::optional<std::pair<xcb_shape_query_extents_cookie_t, xcb_shape_get_rectangles_cookie_t>> shape;
    if (hasShape_)
        shape.emplace(xcb_shape_query_extents(c, place.client),
                      xcb_shape_get_rectangles(c, place.client, XCB_SHAPE_SK_BOUNDING));
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    auto named = xcb_composite_name_window_pixmap_checked(c, place.topLevel, pixmap);
    ImageResult image = grab(pixmap, area.translated(place.inPixmap), place.depth);
    if (shape) {
        // An unshaped window's default region is not told the way a set one is: only a set one counts.
        auto extents = takeReply<xcb_shape_query_extents_reply>(c, shape->first);
        auto rectangles = takeReply<xcb_shape_get_rectangles_reply>(c, shape->second);
        if (image && extents && extents->bounding_shaped && rectangles)
            cutToShape(*image, area.translated(place.shapeOrigin), rectangles.get());
    }
    // Freeing a pixmap that was never named is an error that would stay queued on this connection.
    if (c_.checkFailed(named)) {
        if (auto why = whyUnnamed(place.topLevel)) {
            // A compositing manager may leave a full-screen window unredirected: on top, what the
            // root shows of it is its picture.
            if (*why == ScreenError::Kind::unreadable && uncovered(place.topLevel)) {
                const QRect onRoot = area.translated(place.rect.topLeft());
                if (QRect(0, 0, c_.screen()->width_in_pixels, c_.screen()->height_in_pixels).contains(onRoot))
                    return rootImage(onRoot);
            }
            return unexpected(screenError(*why));
        }
        // Unmapped since it was located: as for any window that is not shown.
        return transparent(area.size());
    }
    xcb_free_pixmap(c, pixmap);
    xcb_flush(c);
    return image;
}

bool Composite::uncovered(xcb_window_t topLevel)
{
    xcb_connection_t* c = c_.get();
    auto ownCookie = xcb_get_window_attributes(c, topLevel);
    auto geometryCookie = xcb_get_geometry(c, topLevel);
    auto tree = takeReply<xcb_query_tree_reply>(c, xcb_query_tree(c, c_.root()));
    auto attributes = takeReply<xcb_get_window_attributes_reply>(c, ownCookie);
    auto geometry = takeReply<xcb_get_geometry_reply>(c, geometryCookie);
    // A window without pixels of its own shows what lies under it.
    if (!tree || !geometry || !attributes || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
        return false;
    const auto outer = [](const xcb_get_geometry_reply_t& g) {
        return QRect(g.x, g.y, g.width + 2 * g.border_width, g.height + 2 * g.border_width);
    };
    const QRect own = outer(*geometry);
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // Bottom to top: what comes after it stands above it.
    const auto at = std::find(children, children + count, topLevel);
    if (at == children + count)
        return false;
    std::vector<std::pair<xcb_get_window_attributes_cookie_t, xcb_get_geometry_cookie_t>> above;
    for (auto it = at + 1; it != children + count; ++it)
        above.emplace_back(xcb_get_window_attributes(c, *it), xcb_get_geometry(c, *it));
    bool covered = false;
    for (auto& [attributesCookie, geometryCookie] : above) {
        auto attributes = takeReply<xcb_get_window_attributes_reply>(c, attributesCookie);
        auto g = takeReply<xcb_get_geometry_reply>(c, geometryCookie);
        covered = covered
                  || (attributes && g && attributes->map_state == XCB_MAP_STATE_VIEWABLE
                      && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT && outer(*g).intersects(own));
    }
    return !covered;
}

std::optional<ScreenError::Kind> Composite::whyUnnamed(xcb_window_t topLevel)
{
    xcb_connection_t* c = c_.get();
    auto attributes = takeReply<xcb_get_window_attributes_reply>(c, xcb_get_window_attributes(c, topLevel));
    if (xcb_connection_has_error(c))
        return ScreenError::Kind::connectionLost;
    if (!attributes)
        return ScreenError::Kind::windowGone;
    if (attributes->map_state == XCB_MAP_STATE_VIEWABLE)
        return ScreenError::Kind::unreadable;
    return std::nullopt;
}

ImageResult Composite::rootImage(QRect area)
{
    const QRect rootRect(0, 0, c_.screen()->width_in_pixels, c_.screen()->height_in_pixels);
    if (xcb_connection_has_error(c_.get()))
        return unexpected(screenError(ScreenError::Kind::connectionLost));
    if (!rootRect.contains(area))
        return unexpected(screenError(ScreenError::Kind::displayGone));
    return grab(c_.root(), area, c_.screen()->root_depth);
}

std::optional<QImage> Composite::background(QRect area)
{
    xcb_connection_t* c = c_.get();
    for (xcb_atom_t property : {atoms_.rootPixmap, atoms_.esetrootPixmap}) {
        const auto value = readCardinals(propertyReply(c, requestProperty(c, c_.root(), property, 1)).get());
        if (value.empty() || value.front() == 0)
            continue;
        auto geometry = takeReply<xcb_get_geometry_reply>(c, xcb_get_geometry(c, value.front()));
        if (geometry && QRect(0, 0, geometry->width, geometry->height).contains(area)) {
            auto image = grab(value.front(), area, geometry->depth);
            if (image)
                return *image;
        }
    }
    std::lock_guard lock(helperMutex_);
    const uint32_t place[] = {uint32_t(area.x()), uint32_t(area.y()), uint32_t(area.width()), uint32_t(area.height()),
                              XCB_STACK_MODE_BELOW};
    xcb_configure_window(c, helper_,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT
                             | XCB_CONFIG_WINDOW_STACK_MODE,
                         place);
    xcb_map_window(c, helper_);
    // Redirected, the helper keeps its own pixels even under other windows.
    auto image = grab(helper_, QRect(QPoint(0, 0), area.size()), c_.screen()->root_depth);
    xcb_unmap_window(c, helper_);
    xcb_flush(c);
    if (!image)
        return std::nullopt;
    return *image;
}

ImageResult Composite::rootImageWithout(QRect area, const std::set<xcb_window_t>& left, const WindowSnapshot& s)
{
    xcb_connection_t* c = c_.get();
    std::vector<const TopLevel*> tops;
    for (const TopLevel& t : s.topLevels)
        if (t.shown && t.window != helper_)
            tops.push_back(&t);
    QRegion covered;
    for (const TopLevel* t : tops)
        if (left.count(t->window))
            covered += t->outer & area;

    auto base = rootImage(area);
    if (!base || covered.isEmpty())
        return base;
    // What lies under the windows left out can only come from their neighbours' pixmaps.
    if (!hasComposite_)
        return unexpected(screenError(ScreenError::Kind::unreadable));

    QRegion remaining = covered;
    const std::vector<Piece> pieces = piecesFromTheTop(tops, left, remaining);
    std::optional<ShmPool::Buffer> buffer;
    if (const size_t total = bytesOf(pieces); shm_ && total >= shmThreshold)
        buffer = shm_->take(total);
    // What no neighbour could give (gone meanwhile, unreadable) must not keep the root's pixels: they
    // would show the very windows that are left out.
    QRegion missing;
    const std::vector<PieceRequest> requests = requestPieces(c, pieces, buffer, missing);
    std::vector<std::vector<Painted>> layers;
    // A neighbour still shown whose pixmap cannot be named: its part would be silently wrong.
    bool shownButUnread = false;
    for (const PieceRequest& r : requests) {
        layers.push_back(readPiece(c, r, buffer, missing));
        if (!c_.checkFailed(r.named))
            xcb_free_pixmap(c, r.pixmap);
        else if (whyUnnamed(r.piece->top->window) == ScreenError::Kind::unreadable)
            shownButUnread = true;
    }
    xcb_flush(c);
    if (shownButUnread) {
        layers.clear();
        if (buffer)
            shm_->give(*buffer);
        return unexpected(screenError(ScreenError::Kind::unreadable));
    }

    const QRegion bare = remaining + missing;
    std::optional<QImage> ground;
    if (!bare.isEmpty())
        ground = background(bare.boundingRect());
    QImage result = composed(std::move(*base), area, bare, ground, layers);
    layers.clear(); // they only look into the segment
    if (buffer)
        shm_->give(*buffer);
    return result;
}

ImageResult Composite::windowsOnly(QRect area, const std::vector<xcb_window_t>& shown, const WindowSnapshot& s)
{
    if (!hasComposite_ && !shown.empty())
        return unexpected(screenError(ScreenError::Kind::unreadable));
    std::vector<std::pair<int, xcb_window_t>> order;
    for (xcb_window_t w : shown) {
        const WindowRecord* r = s.find(w);
        order.emplace_back(r ? r->stackPosition : -1, w);
    }
    std::stable_sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first < b.first; });
    // The transparent canvas is made only where a window leaves some of it: a lone opaque window over
    // the whole area is the picture as it is.
    QImage result;
    std::optional<QPainter> painter;
    // Windows that have gone meanwhile are left out; a shown one that gives no picture fails the whole.
    auto gone = [](const ScreenError& e) { return e.kind == ScreenError::Kind::windowGone; };
    for (const auto& [position, window] : order) {
        auto place = locate(window);
        if (!place && !gone(place.error()))
            return unexpected(place.error());
        if (!place || !place->viewable)
            continue;
        const QRect part = place->rect & area;
        if (part.isEmpty())
            continue;
        auto image = picture(*place, part.translated(-place->rect.topLeft()));
        if (!image && !gone(image.error()))
            return image;
        if (!image)
            continue;
        // Opaque and unshaped over everything: it hides whatever came before.
        if (part == area && image->format() == QImage::Format_RGB32) {
            painter.reset();
            result = std::move(*image);
            continue;
        }
        if (result.isNull()) {
            ImageResult canvas = transparent(area.size());
            if (!canvas)
                return canvas;
            result = std::move(canvas).value();
        }
        if (!painter)
            painter.emplace(&result);
        painter->drawImage(part.topLeft() - area.topLeft(), *image);
    }
    painter.reset();
    if (result.isNull()) {
        ImageResult canvas = transparent(area.size());
        if (!canvas)
            return canvas;
        result = std::move(canvas).value();
    }
    // Without the server every window looks gone.
    if (xcb_connection_has_error(c_.get()))
        return unexpected(screenError(ScreenError::Kind::connectionLost));
    return result;
}

} // namespace platform::x11
