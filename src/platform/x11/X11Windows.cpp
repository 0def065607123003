/*
 * Takes a snapshot of the windows on an X11 screen over XCB and answers questions about it: which
 * windows show, in what order and on which layer. readWindows works in rounds, each sending its
 * requests before it waits for replies: the root's lists, then the clients, then the remaining
 * override-redirect windows, then the processes still unknown. The order matters, because each
 * step relies on the top-level windows and process ids the earlier ones filled in. The functions
 * after readWindows work on the records alone and do not talk to the server.
 */
#include "platform/x11/X11Windows.h"

#include "platform/x11/TextProperty.h"

#include <xcb/res.h>

#include <algorithm>
#include <set>
#include <unordered_map>

namespace platform::x11 {

namespace {

// Bounds on what other clients may store in their properties.
constexpr uint32_t maxListedWindows = 8192;
constexpr uint32_t maxTextItems = 1024; // 4 KB of a title or class
constexpr uint32_t maxAtomItems = 64;
// Bounds both the climb to top-levels and the search for the focused client, where each level
// costs a round trip and the depth is up to other clients.
constexpr int maxFrameDepth = 8;

// Tells whether an atom is in a property's list. The test against XCB_ATOM_NONE matters because
// WindowAtoms leaves that value in a field for which it got no atom, and a stray 0 in another
// client's list would otherwise match it.
bool contains(const std::vector<xcb_atom_t>& list, xcb_atom_t a)
{
    return a != XCB_ATOM_NONE && std::find(list.begin(), list.end(), a) != list.end();
}

// Keeps a missing value apart from a stored 0, which is a real answer for a desktop number.
// Callers for whom the two mean the same add value_or(0).
std::optional<uint32_t> firstCardinal(xcb_get_property_reply_t* reply)
{
    const auto items = readCardinals(reply);
    if (items.empty())
        return std::nullopt;
    return items.front();
}

// Text up to the first NUL: other clients' strings are not ours to trust.
QByteArray cutAtNul(QByteArray bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    return nul >= 0 ? bytes.left(nul) : bytes;
}

// _NET_WM_NAME is UTF-8; WM_NAME is in the encoding its type names.
QString readTitle(xcb_get_property_reply_t* netName, xcb_get_property_reply_t* legacyName, const WindowAtoms& a)
{
    // The UTF-8 name wins whenever it has text before its first NUL; an empty one counts as
    // missing and the legacy name is used.
    const QByteArray utf8 = cutAtNul(readBytes(netName));
    if (!utf8.isEmpty())
        return QString::fromUtf8(utf8);
    // UTF-8 is the fallback for a legacy name whose type is neither STRING nor COMPOUND_TEXT. The
    // test of a.compoundText against XCB_ATOM_NONE is needed since an absent property also has
    // type None and would match an atom that was not found.
    TextEncoding encoding = TextEncoding::utf8;
    if (legacyName && legacyName->type == XCB_ATOM_STRING)
        encoding = TextEncoding::latin1;
    else if (legacyName && legacyName->type == a.compoundText && a.compoundText != XCB_ATOM_NONE)
        encoding = TextEncoding::compoundText;
    return decodeText(readBytes(legacyName), encoding);
}

// The requests of one window, sent together with those of every other window.
struct PendingWindow {
    xcb_window_t window = 0;
    xcb_get_window_attributes_cookie_t attributes{};
    xcb_query_tree_cookie_t tree{};
    xcb_get_geometry_cookie_t geometry{};
    xcb_translate_coordinates_cookie_t origin{};
    xcb_get_property_cookie_t state{}, desktop{}, type{}, pid{}, transient{}, name{}, legacyName{}, wmClass{},
        extents{}, applicationID{}, desktopFile{};
    // These two flags record which cookies were really sent: tree only for a managed window, and
    // geometry, origin and the texts only for a full one. readWindow must wait for exactly those,
    // as the others are still zero.
    bool full = false;
    bool managed = false;
};

// Only sends, and waits for nothing, so that the requests of many windows share one round trip.
// Each PendingWindow returned must go through readWindow once to collect its replies.
PendingWindow requestWindow(xcb_connection_t* c, xcb_window_t root, const WindowAtoms& a, xcb_window_t w, bool managed,
                            SnapshotDetail detail)
{
    PendingWindow p;
    p.window = w;
    p.managed = managed;
    p.full = detail == SnapshotDetail::full;
    p.attributes = xcb_get_window_attributes(c, w);
    if (managed)
        p.tree = xcb_query_tree(c, w);
    p.state = requestProperty(c, w, a.wmState, maxAtomItems);
    p.desktop = requestProperty(c, w, a.wmDesktop, 1);
    p.type = requestProperty(c, w, a.windowType, maxAtomItems);
    p.pid = requestProperty(c, w, a.wmPid, 1);
    p.transient = requestProperty(c, w, XCB_ATOM_WM_TRANSIENT_FOR, 1);
    if (p.full) {
        p.geometry = xcb_get_geometry(c, w);
        // GetGeometry gives a position relative to the parent, which for a framed client is the
        // frame. Translating the window's own 0,0 to the root gives its place on the screen
        // instead.
        p.origin = xcb_translate_coordinates(c, w, root, 0, 0);
        p.name = requestProperty(c, w, a.wmName, maxTextItems);
        p.legacyName = requestProperty(c, w, XCB_ATOM_WM_NAME, maxTextItems);
        p.wmClass = requestProperty(c, w, XCB_ATOM_WM_CLASS, maxTextItems);
        p.extents = requestProperty(c, w, a.gtkFrameExtents, 4);
        p.applicationID = requestProperty(c, w, a.gtkApplicationID, maxTextItems);
        p.desktopFile = requestProperty(c, w, a.kdeDesktopFile, maxTextItems);
    }
    return p;
}

// Reads every reply of the window (all of them, so none is left behind); false when it has gone.
bool readWindow(xcb_connection_t* c, const WindowAtoms& a, PendingWindow& p, WindowRecord& r, xcb_window_t* parent)
{
    // The replies are all taken before the first return, even when the attributes already show
    // that the window has gone. A new request in requestWindow needs its matching read here, under
    // the same condition.
    auto attributes = takeReply<xcb_get_window_attributes_reply>(c, p.attributes);
    Reply<xcb_query_tree_reply_t> tree;
    if (p.managed)
        tree = takeReply<xcb_query_tree_reply>(c, p.tree);
    auto state = propertyReply(c, p.state);
    auto desktop = propertyReply(c, p.desktop);
    auto type = propertyReply(c, p.type);
    auto pid = propertyReply(c, p.pid);
    auto transient = propertyReply(c, p.transient);
    Reply<xcb_get_geometry_reply_t> geometry;
    Reply<xcb_translate_coordinates_reply_t> origin;
    Reply<xcb_get_property_reply_t> name, legacyName, wmClass, extents, applicationID, desktopFile;
    if (p.full) {
        geometry = takeReply<xcb_get_geometry_reply>(c, p.geometry);
        origin = takeReply<xcb_translate_coordinates_reply>(c, p.origin);
        name = propertyReply(c, p.name);
        legacyName = propertyReply(c, p.legacyName);
        wmClass = propertyReply(c, p.wmClass);
        extents = propertyReply(c, p.extents);
        applicationID = propertyReply(c, p.applicationID);
        desktopFile = propertyReply(c, p.desktopFile);
    }
    // Only the core requests decide whether the window still exists. A missing property is normal
    // and merely leaves its field empty. Geometry and origin are tested only for a full read,
    // because otherwise they were never asked for.
    if (!attributes || (p.managed && !tree) || (p.full && (!geometry || !origin)))
        return false;

    r.window = p.window;
    r.managed = p.managed;
    r.overrideRedirect = attributes->override_redirect;
    r.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    const auto states = readCardinals(state.get());
    r.hidden = contains(states, a.stateHidden);
    r.desktop = firstCardinal(desktop.get());
    r.types = readCardinals(type.get());
    // A stored process id of 0 counts as not told, which leaves the window to readClientPids and
    // then to its transient owner.
    if (auto value = firstCardinal(pid.get()); value && *value > 0)
        r.pid = qint64(*value);
    r.transientFor = firstCardinal(transient.get()).value_or(0);
    // An unmanaged window has no tree request, so its parent would come out as 0;
    // readOverrideRedirectTopLevels passes no pointer for it.
    if (parent)
        *parent = tree ? tree->parent : 0;
    if (!p.full)
        return true;

    r.title = readTitle(name.get(), legacyName.get(), a);
    // WM_CLASS holds two strings, each ended by a NUL: "xterm\0XTerm\0" gives the instance xterm
    // and the class XTerm. Without a NUL the whole value is taken as the instance and the class
    // stays empty.
    const QByteArray classBytes = readBytes(wmClass.get());
    const qsizetype nul = classBytes.indexOf('\0');
    r.instanceName = classBytes.left(nul >= 0 ? nul : classBytes.size());
    r.className = nul >= 0 ? cutAtNul(classBytes.mid(nul + 1)) : QByteArray();
    r.applicationID = cutAtNul(readBytes(applicationID.get()));
    r.desktopFile = cutAtNul(readBytes(desktopFile.get()));
    // The rectangle inside the border, in root coordinates. pictureRect then takes the
    // client-drawn shadows off it or adds the border.
    const QRect inside(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    const auto shadows = frameExtents(readCardinals(extents.get()), inside.size());
    if (shadows)
        r.frameExtents = *shadows;
    r.rect = pictureRect(inside, shadows, r.overrideRedirect, geometry->border_width);
    return true;
}

// The owning process as the server knows it, for windows that do not say.
void readClientPids(xcb_connection_t* c, std::vector<WindowRecord>& windows)
{
    // Holds indexes into `windows`, so the vector must not change its order or size between the
    // sending and the reading loop.
    std::vector<std::pair<size_t, xcb_res_query_client_ids_cookie_t>> pending;
    for (size_t i = 0; i < windows.size(); ++i) {
        if (windows[i].pid)
            continue;
        // The first window for which no request can be made ends the sending for the rest too;
        // those already sent are still read below. Windows left without an answer may yet get a
        // process from their owner in placeInStacking.
        const auto cookie = requestClientPid(c, windows[i].window);
        if (!cookie)
            break;
        pending.emplace_back(i, *cookie);
    }
    for (auto& [index, cookie] : pending)
        if (auto pid = clientPidReply(c, cookie))
            windows[index].pid = pid;
}

// What the root says of its clients.
struct RootLists {
    std::optional<std::vector<xcb_window_t>> clients; // none: no window manager keeps the list
    xcb_window_t focus = 0;                           // the input focus, for a desktop without that list
};

// Round 1: the root's own lists into `s`; the managed clients, each once.
RootLists readRootLists(xcb_connection_t* c, xcb_window_t root, const WindowAtoms& a,
                        const std::set<xcb_window_t>& skipped, WindowSnapshot& s)
{
    // All the root's requests go out before the first reply is awaited, so the whole group costs
    // about one round trip. Moving a propertyReply up between them would add another wait.
    auto clientListCookie = requestProperty(c, root, a.clientList, maxListedWindows);
    auto stackingCookie = requestProperty(c, root, a.clientListStacking, maxListedWindows);
    auto activeCookie = requestProperty(c, root, a.activeWindow, 1);
    auto desktopCookie = requestProperty(c, root, a.currentDesktop, 1);
    auto checkCookie = requestProperty(c, root, a.supportingWmCheck, 1);
    auto treeCookie = xcb_query_tree(c, root);
    auto focusCookie = xcb_get_input_focus(c);
    auto clientListReply = propertyReply(c, clientListCookie);
    auto stackingReply = propertyReply(c, stackingCookie);
    auto activeReply = propertyReply(c, activeCookie);
    auto desktopReply = propertyReply(c, desktopCookie);
    auto checkReply = propertyReply(c, checkCookie);
    auto tree = takeReply<xcb_query_tree_reply>(c, treeCookie);
    auto focus = takeReply<xcb_get_input_focus_reply>(c, focusCookie);
    RootLists lists;
    lists.focus = focus ? focus->focus : 0;
    if (tree) {
        // QueryTree lists children bottom first, and `rootChildren` keeps that order. Stack
        // positions and onScreenFrontToBack both rest on it.
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
            if (!skipped.count(children[i]))
                s.rootChildren.push_back(children[i]);
    }
    // A window manager that has quit leaves its lists behind: they hold only while its check window
    // is there and names itself.
    const xcb_window_t check = firstCardinal(checkReply.get()).value_or(0);
    // The check window must carry the same property with its own id as the value. Suppose the root
    // names window 0x400001: if that window is gone, or its property holds something else, the
    // lists, the active window and the current desktop are all left unset.
    if (check == 0 || firstCardinal(propertyReply(c, requestProperty(c, check, a.supportingWmCheck, 1)).get()) != check)
        return lists;
    s.clientStacking = readCardinals(stackingReply.get());
    s.activeWindow = firstCardinal(activeReply.get()).value_or(0);
    s.currentDesktop = firstCardinal(desktopReply.get()).value_or(0);
    // A live window manager without a client list leaves `clients` unset, and readWindows then
    // looks among the root's children. A list that exists but is empty gives an empty vector
    // instead, which means there are no clients and starts no search. The active window read above
    // is kept in both cases.
    if (!clientListReply || clientListReply->type == XCB_ATOM_NONE)
        return lists;
    lists.clients.emplace();
    for (xcb_window_t w : readCardinals(clientListReply.get()))
        if (w != 0 && !skipped.count(w)
            && std::find(lists.clients->begin(), lists.clients->end(), w) == lists.clients->end())
            lists.clients->push_back(w);
    return lists;
}

// With no window manager keeping a client list: the clients among the root's shown children, bottom
// first. A child is a client when it has WM_STATE, or else when one of its own children has (a
// window manager that frames its clients and keeps no list), or else when it is not
// override-redirect (no window manager at all: nobody sets WM_STATE).
std::vector<xcb_window_t> clientsOfTheRoot(xcb_connection_t* c, const WindowAtoms& a,
                                           const std::vector<bool>& overrideRedirectChild,
                                           const std::set<xcb_window_t>& skipped, const WindowSnapshot& s)
{
    struct Child {
        xcb_window_t window = 0;
        bool plain = false; // not override-redirect
        xcb_get_property_cookie_t state{};
        xcb_query_tree_cookie_t tree{};
        bool hasState = false;
        std::vector<std::pair<xcb_window_t, xcb_get_property_cookie_t>> inside;
    };
    std::vector<Child> children;
    // Relies on `topLevels` and `overrideRedirectChild` having the same indexes, as readTopLevels
    // fills them. Unshown children are passed over, since nothing further is asked about them.
    for (size_t i = 0; i < s.topLevels.size(); ++i) {
        if (!s.topLevels[i].shown)
            continue;
        Child child;
        child.window = s.topLevels[i].window;
        child.plain = !overrideRedirectChild[i];
        child.state = requestProperty(c, child.window, a.icccmState, 2);
        child.tree = xcb_query_tree(c, child.window);
        children.push_back(std::move(child));
    }
    for (Child& child : children) {
        auto state = propertyReply(c, child.state);
        auto tree = takeReply<xcb_query_tree_reply>(c, child.tree);
        // The type alone tells that the property exists; its value does not matter here. A child
        // that has it is itself the client, so its own children need not be asked.
        child.hasState = state && state->type != XCB_ATOM_NONE;
        if (child.hasState || !tree)
            continue;
        // This second batch can be sent only once the trees are known. Its replies are collected
        // in the loop below, so the search takes two rounds however many children there are.
        const xcb_window_t* inside = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
            child.inside.emplace_back(inside[i], requestProperty(c, inside[i], a.icccmState, 2));
    }
    std::vector<xcb_window_t> clients;
    for (Child& child : children) {
        xcb_window_t framed = 0;
        for (auto& [window, cookie] : child.inside) {
            auto state = propertyReply(c, cookie);
            // The loop goes on after the first match, so that the reply to each request is taken.
            // The first child with WM_STATE, the lowest in the stack, stands for the frame.
            if (!framed && state && state->type != XCB_ATOM_NONE)
                framed = window;
        }
        // A menu that is override-redirect, has no WM_STATE and holds no child with it gives 0 and
        // is no client; readOverrideRedirectTopLevels can pick it up later. An override-redirect
        // frame around a client gives the window inside, not the frame.
        const xcb_window_t client = child.hasState ? child.window : framed ? framed : child.plain ? child.window : 0;
        // The root's children were filtered already, but a client found inside a frame has not yet
        // been checked against the skipped windows.
        if (client != 0 && !skipped.count(client))
            clients.push_back(client);
    }
    return clients;
}

// With no window manager telling the active window: the client holding the input focus, or under
// the pointer when the focus follows the pointer.
xcb_window_t focusedClient(xcb_connection_t* c, xcb_window_t root, xcb_window_t focus, const WindowSnapshot& s)
{
    // Also reached when the focus reply failed, because readRootLists then stores 0.
    if (focus == XCB_NONE)
        return 0;
    if (focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus == root) {
        auto pointer = takeReply<xcb_query_pointer_reply>(c, xcb_query_pointer(c, root));
        if (!pointer || !pointer->same_screen || pointer->child == XCB_NONE)
            return 0;
        // The pointer's child is a direct child of the root, so for a framed client it is the
        // frame, and the loop below matches it through `topLevel`.
        focus = pointer->child;
    }
    // The focus may lie on a window inside the client, or on its frame.
    for (int depth = 0; depth < maxFrameDepth && focus != 0 && focus != root; ++depth) {
        // Looks for a match before climbing, so the nearest managed window wins. If the focus is
        // on a text field inside a client, the first pass finds nothing, the parent is asked for,
        // and the next pass finds the client. `topLevel` must already be final here.
        for (const WindowRecord& r : s.windows)
            if (r.managed && (r.window == focus || r.topLevel == focus))
                return r.window;
        auto tree = takeReply<xcb_query_tree_reply>(c, xcb_query_tree(c, focus));
        focus = tree ? tree->parent : 0;
    }
    return 0;
}

// The root's children as `s.topLevels`; for each, whether it is a shown override-redirect window.
std::vector<bool> readTopLevels(
    xcb_connection_t* c,
    const std::vector<std::pair<xcb_get_window_attributes_cookie_t, xcb_get_geometry_cookie_t>>& childCookies,
    WindowSnapshot& s)
{
    // Indexed like `s.rootChildren`, as is `topLevels`, which gets one entry per child even when
    // the child has gone. Skipping an entry would shift every later answer to the wrong window.
    std::vector<bool> overrideRedirectChild(s.rootChildren.size(), false);
    for (size_t i = 0; i < childCookies.size(); ++i) {
        auto attributes = takeReply<xcb_get_window_attributes_reply>(c, childCookies[i].first);
        auto geometry = takeReply<xcb_get_geometry_reply>(c, childCookies[i].second);
        TopLevel top;
        top.window = s.rootChildren[i];
        // An input-only window can be viewable but has no pixels, so it does not count as shown.
        top.shown = attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE
                    && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
        if (geometry) {
            const int border = geometry->border_width;
            // X gives the position of the border's outer corner but a size without the border,
            // hence twice the border: 200 wide with a border of 1 makes 202.
            top.outer = QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
            top.depth = geometry->depth;
        }
        // `shown` is true only when both replies came, so testing it first also keeps a missing
        // `attributes` from being read.
        overrideRedirectChild[i] = top.shown && attributes->override_redirect;
        s.topLevels.push_back(top);
    }
    return overrideRedirectChild;
}

// Frames nested deeper than one level: climb, all windows of a level in one round. `parents` holds
// each window's parent and ends with the last one climbed to.
void climbToTopLevels(xcb_connection_t* c, xcb_window_t root, const std::unordered_map<xcb_window_t, int>& position,
                      std::vector<xcb_window_t>& parents, WindowSnapshot& s)
{
    for (int depth = 0; depth < maxFrameDepth; ++depth) {
        std::vector<std::pair<size_t, xcb_query_tree_cookie_t>> climbing;
        for (size_t i = 0; i < s.windows.size(); ++i)
            if (parents[i] != root && parents[i] != 0 && !position.count(parents[i]))
                climbing.emplace_back(i, xcb_query_tree(c, parents[i]));
        if (climbing.empty())
            break;
        for (auto& [index, cookie] : climbing) {
            auto reply = takeReply<xcb_query_tree_reply>(c, cookie);
            const xcb_window_t up = reply ? reply->parent : 0;
            // The parent just asked about is itself a child of the root that `position` lacks, for
            // instance a skipped window or one made after the first round. It is the top-level,
            // and storing the root ends the climb.
            if (up == root)
                s.windows[index].topLevel = parents[index];
            else if (up != 0)
                s.windows[index].topLevel = up;
            // A failed query stores 0, which stops the climb for this window and leaves its
            // `topLevel` at the last level known.
            parents[index] = up;
        }
    }
}

// Round 3: override-redirect top-levels (menus, tooltips) that are not frames.
void readOverrideRedirectTopLevels(xcb_connection_t* c, xcb_window_t root, const WindowAtoms& a, SnapshotDetail detail,
                                   const std::vector<bool>& overrideRedirectChild, WindowSnapshot& s)
{
    // An override-redirect child of the root may be the frame of a client that is already
    // recorded. Listing it again would show the same window twice, so the top-levels of the
    // managed windows must be final before this runs.
    std::set<xcb_window_t> frames;
    for (const WindowRecord& r : s.windows)
        frames.insert(r.topLevel);
    std::vector<PendingWindow> pending;
    for (size_t i = 0; i < s.rootChildren.size(); ++i)
        if (overrideRedirectChild[i] && !frames.count(s.rootChildren[i]))
            pending.push_back(requestWindow(c, root, a, s.rootChildren[i], false, detail));
    for (PendingWindow& p : pending) {
        WindowRecord r;
        // Tests visibility again, since a menu or tooltip can be unmapped between the round that
        // listed it and this one.
        if (readWindow(c, a, p, r, nullptr) && r.viewable) {
            r.topLevel = r.window;
            s.windows.push_back(std::move(r));
        }
    }
}

// Each window's place among the root's children; a transient window without a process of its own
// takes its owner's.
void placeInStacking(const std::unordered_map<xcb_window_t, int>& position, WindowSnapshot& s)
{
    for (WindowRecord& r : s.windows) {
        auto found = position.find(r.topLevel);
        // Counts from the bottom, 0 being the lowest child of the root; -1 means that the
        // top-level is not among the children listed.
        r.stackPosition = found != position.end() ? found->second : -1;
        if (!r.pid && r.transientFor != 0) {
            // A transient may name its owner's client window or its frame, so both are compared.
            // If several windows match, the last one with a process stands.
            for (const WindowRecord& owner : s.windows)
                if ((owner.window == r.transientFor || owner.topLevel == r.transientFor) && owner.pid)
                    r.pid = owner.pid;
        }
    }
}

} // namespace

// Interns the names in one call and stores the results by position, so `names` and `fields` must
// keep the same order. Two pairs are easily mixed up: wmState is _NET_WM_STATE, while icccmState
// is the older WM_STATE.
WindowAtoms::WindowAtoms(Connection& c)
{
    const std::vector<std::string> names{"_NET_CLIENT_LIST",
                                         "_NET_CLIENT_LIST_STACKING",
                                         "_NET_ACTIVE_WINDOW",
                                         "_NET_CURRENT_DESKTOP",
                                         "_NET_WM_NAME",
                                         "UTF8_STRING",
                                         "_NET_WM_PID",
                                         "_NET_SUPPORTING_WM_CHECK",
                                         "_NET_WM_STATE",
                                         "_NET_WM_STATE_HIDDEN",
                                         "_NET_WM_DESKTOP",
                                         "_NET_WM_WINDOW_TYPE",
                                         "_GTK_FRAME_EXTENTS",
                                         "_NET_WM_ICON",
                                         "WM_STATE",
                                         "_XROOTPMAP_ID",
                                         "ESETROOT_PMAP_ID",
                                         "_NET_WM_WINDOW_TYPE_DESKTOP",
                                         "_NET_WM_WINDOW_TYPE_DOCK",
                                         "_NET_WM_WINDOW_TYPE_TOOLBAR",
                                         "_NET_WM_WINDOW_TYPE_MENU",
                                         "_NET_WM_WINDOW_TYPE_UTILITY",
                                         "_NET_WM_WINDOW_TYPE_SPLASH",
                                         "_NET_WM_WINDOW_TYPE_DIALOG",
                                         "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
                                         "_NET_WM_WINDOW_TYPE_POPUP_MENU",
                                         "_NET_WM_WINDOW_TYPE_TOOLTIP",
                                         "_NET_WM_WINDOW_TYPE_NOTIFICATION",
                                         "_NET_WM_WINDOW_TYPE_COMBO",
                                         "_NET_WM_WINDOW_TYPE_DND",
                                         "_NET_WM_WINDOW_TYPE_NORMAL",
                                         "COMPOUND_TEXT",
                                         "_GTK_APPLICATION_ID",
                                         "_KDE_NET_WM_DESKTOP_FILE"};
    const std::vector<xcb_atom_t> v = c.atoms(names);
    xcb_atom_t* fields[] = {&clientList,
                            &clientListStacking,
                            &activeWindow,
                            &currentDesktop,
                            &wmName,
                            &utf8String,
                            &wmPid,
                            &supportingWmCheck,
                            &wmState,
                            &stateHidden,
                            &wmDesktop,
                            &windowType,
                            &gtkFrameExtents,
                            &wmIcon,
                            &icccmState,
                            &rootPixmap,
                            &esetrootPixmap,
                            &typeDesktop,
                            &typeDock,
                            &typeToolbar,
                            &typeMenu,
                            &typeUtility,
                            &typeSplash,
                            &typeDialog,
                            &typeDropdownMenu,
                            &typePopupMenu,
                            &typeTooltip,
                            &typeNotification,
                            &typeCombo,
                            &typeDnd,
                            &typeNormal,
                            &compoundText,
                            &gtkApplicationID,
                            &kdeDesktopFile};
    // Checks the number of fields only. The names are a run-time vector, so adding to one list
    // alone, or swapping two entries, is not caught as such.
    static_assert(std::size(fields) == 34);
    for (size_t i = 0; i < std::size(fields); ++i)
        *fields[i] = i < v.size() ? v[i] : xcb_atom_t(XCB_ATOM_NONE);
}

// The pointer leads into `windows`, so it holds only until that vector changes or the snapshot
// goes away; null when the window was not recorded.
const WindowRecord* WindowSnapshot::find(xcb_window_t window) const
{
    for (const WindowRecord& w : windows)
        if (w.window == window)
            return &w;
    return nullptr;
}

WindowSnapshot readWindows(Connection& conn, const WindowAtoms& a, SnapshotDetail detail,
                           const std::vector<xcb_window_t>& skip)
{
    xcb_connection_t* c = conn.get();
    const xcb_window_t root = conn.root();
    WindowSnapshot s;
    // A broken connection gives an empty snapshot, with nothing asked of the server.
    if (xcb_connection_has_error(c))
        return s;

    const std::set<xcb_window_t> skipped(skip.begin(), skip.end());
    const RootLists lists = readRootLists(c, root, a, skipped, s);
    std::unordered_map<xcb_window_t, int> position;
    for (size_t i = 0; i < s.rootChildren.size(); ++i)
        position[s.rootChildren[i]] = int(i);

    // Round 2: every managed client, and the attributes of every child of the root.
    std::vector<std::pair<xcb_get_window_attributes_cookie_t, xcb_get_geometry_cookie_t>> childCookies;
    for (xcb_window_t w : s.rootChildren)
        childCookies.emplace_back(xcb_get_window_attributes(c, w), xcb_get_geometry(c, w));
    std::vector<PendingWindow> pending;
    if (lists.clients)
        for (xcb_window_t w : *lists.clients)
            pending.push_back(requestWindow(c, root, a, w, true, detail));
    // The managed clients' requests are already on their way at this point, so waiting for the
    // root's children here does not hold them up.
    const std::vector<bool> overrideRedirectChild = readTopLevels(c, childCookies, s);
    if (!lists.clients) {
        // Stands in for the stacking list that a window manager would keep. It comes bottom first
        // too, because it follows the root's children.
        s.clientStacking = clientsOfTheRoot(c, a, overrideRedirectChild, skipped, s);
        for (xcb_window_t w : s.clientStacking)
            pending.push_back(requestWindow(c, root, a, w, true, detail));
    }
    std::vector<xcb_window_t> parents;
    for (PendingWindow& p : pending) {
        WindowRecord r;
        xcb_window_t parent = 0;
        if (!readWindow(c, a, p, r, &parent))
            continue;
        // A window directly on the root is its own top-level. Otherwise the parent is a first
        // guess, which climbToTopLevels corrects when the frames are nested deeper.
        r.topLevel = parent == root ? r.window : parent;
        s.windows.push_back(std::move(r));
        parents.push_back(parent);
    }
    // Must run before more windows are added: it reads parents[i] for each entry of `s.windows`,
    // and only the managed windows read above have a parent stored.
    climbToTopLevels(c, root, position, parents, s);

    readOverrideRedirectTopLevels(c, root, a, detail, overrideRedirectChild, s);
    // Round 4, only for windows that do not tell their process.
    readClientPids(c, s.windows);
    // Comes after readClientPids so that a transient window takes its owner's process only when
    // neither its own property nor the server told one, and so that the owner's may itself come
    // from the server.
    placeInStacking(position, s);
    if (!lists.clients) {
        // What a window manager once wrote on the windows no longer holds: each is shown as it is mapped.
        for (WindowRecord& r : s.windows) {
            // Without a desktop and with `hidden` cleared, isOnScreen depends on `viewable` alone.
            r.desktop.reset();
            r.hidden = false;
        }
        if (s.activeWindow == 0)
            s.activeWindow = focusedClient(c, root, lists.focus, s);
    }
    return s;
}

// Reads the shadow widths that a client draws around itself, or none when the value cannot be
// right for a window of this size.
std::optional<QMargins> frameExtents(const std::vector<uint32_t>& value, QSize size)
{
    if (value.size() != 4)
        return std::nullopt;
    // The cap is applied before the conversion to int: 0xFFFFFFFF would otherwise turn into -1,
    // and two large sides could overflow when added.
    auto side = [&](size_t i) { return int(std::min<uint32_t>(value[i], 0xffff)); };
    // The property's order is left, right, top, bottom, while QMargins takes left, top, right,
    // bottom. So 26, 26, 23, 29 becomes QMargins(26, 23, 26, 29).
    const QMargins m(side(0), side(2), side(1), side(3));
    // Margins that leave no pixels are refused. With the values above, the sides add up to 52: a
    // window 100 wide keeps them, one 50 wide is treated as having no shadows.
    if (m.left() + m.right() >= size.width() || m.top() + m.bottom() >= size.height())
        return std::nullopt;
    return m;
}

// Chooses the part of the window to picture. Shadows go first: 100 by 80 at 0,0 with margins 26,
// 23, 26, 29 leaves 48 by 28 at 26,23. Without them, an override-redirect window grows by its
// border on each side, so 200 by 50 with a border of 1 becomes 202 by 52.
QRect pictureRect(QRect inside, const std::optional<QMargins>& shadows, bool overrideRedirect, int borderWidth)
{
    if (shadows)
        return inside.marginsRemoved(*shadows);
    if (overrideRedirect)
        return inside.adjusted(-borderWidth, -borderWidth, borderWidth, borderWidth);
    return inside;
}

bool isOnScreen(const WindowRecord& w, uint32_t currentDesktop)
{
    if (!w.viewable || w.hidden)
        return false;
    // 0xFFFFFFFF is the EWMH value for a window on all desktops. With desktop 1 current, a window
    // passes when it has no desktop, that value or 1, and fails with 0.
    return !w.desktop || *w.desktop == 0xFFFFFFFFu || *w.desktop == currentDesktop;
}

bool isDesktopWindow(const WindowRecord& w, const WindowAtoms& a)
{
    return contains(w.types, a.typeDesktop);
}

bool isNormalOrDialog(const WindowRecord& w, const WindowAtoms& a)
{
    if (!w.managed)
        return false;
    // EWMH: a managed window without a type is normal, or a dialog when it is transient.
    if (w.types.empty())
        return true;
    for (xcb_atom_t t : w.types) {
        if (t == a.typeNormal || t == a.typeDialog)
            return true;
        // The first type the window manager knows decides.
        if (t == a.typeDesktop || t == a.typeDock || t == a.typeToolbar || t == a.typeMenu || t == a.typeUtility
            || t == a.typeSplash || t == a.typeDropdownMenu || t == a.typePopupMenu || t == a.typeTooltip
            || t == a.typeNotification || t == a.typeCombo || t == a.typeDnd)
            return false;
    }
    // Reached only when the list holds none of the types above, for instance just a type private
    // to one toolkit; such a window counts as normal.
    return true;
}

// Gives the window's layer by the first type in its list that is known here; unknown types are
// passed over. An ordinary type ends the search without deciding, so an override-redirect window
// marked as normal still gets the pop-up level, while a managed one gets 0.
int windowLayer(const WindowRecord& w, const WindowAtoms& a)
{
    for (xcb_atom_t t : w.types) {
        if (t == a.typeDock)
            return 20;
        if (t == a.typeTooltip || t == a.typeNotification)
            return 25;
        if (t == a.typePopupMenu || t == a.typeDropdownMenu || t == a.typeMenu || t == a.typeCombo)
            return popUpMenuWindowLevel;
        if (t == a.typeNormal || t == a.typeDialog || t == a.typeUtility || t == a.typeSplash || t == a.typeToolbar
            || t == a.typeDnd || t == a.typeDesktop)
            break;
    }
    // Kept above or below the others by the user's choice, a window is still a normal one.
    return w.overrideRedirect ? popUpMenuWindowLevel : 0;
}

std::vector<xcb_window_t> onScreenFrontToBack(const WindowSnapshot& s, const WindowAtoms& atoms)
{
    // Several windows can share one top-level, so each entry holds a list, in the snapshot's
    // order. The pointers lead into `s.windows`, which stays unchanged here.
    std::unordered_map<xcb_window_t, std::vector<const WindowRecord*>> byTopLevel;
    for (const WindowRecord& w : s.windows) {
        if (isDesktopWindow(w, atoms))
            continue;
        // Desktop and hidden state are asked only of managed windows; menus and tooltips count as
        // soon as they are viewable.
        if (w.managed ? isOnScreen(w, s.currentDesktop) : w.viewable)
            byTopLevel[w.topLevel].push_back(&w);
    }
    std::vector<xcb_window_t> list;
    // The children are stored bottom first, so walking them backwards gives front to back. A
    // window whose top-level is not among them is left out of the result.
    for (auto it = s.rootChildren.rbegin(); it != s.rootChildren.rend(); ++it) {
        auto found = byTopLevel.find(*it);
        if (found == byTopLevel.end())
            continue;
        for (const WindowRecord* w : found->second)
            list.push_back(w->window);
    }
    return list;
}

} // namespace platform::x11
