/*
 * Answers the Screen interface from the X server: lists windows, applications and displays, builds
 * capture filters and takes the pictures they describe. Listings and screenshots read what they
 * need of Qt on the calling thread, then run as jobs on the object's own pool; the other queries
 * do their X work on the thread that calls them. One WindowSnapshot is handed through all the
 * window steps of a job, so stacking, applications and icons agree with each other. A filter keeps
 * the scale it was made with, and take() uses that scale to turn points back into root pixels.
 */
#include "platform/x11/X11Screen.h"

#include "platform/ScreenAccess.h"
#include "platform/x11/X11WindowIcons.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QScreen>

#include <xcb/randr.h>

#include <cmath>
#include <set>
#include <unistd.h>

namespace platform::x11 {

// Qt's xcb platform scales every screen by the same device pixel ratio.
double pointScale()
{
    // There may be no primary screen, and the ratio is used as a divisor, so a missing, zero,
    // negative or non-finite value becomes 1.
    const QScreen* primary = QGuiApplication::primaryScreen();
    const double dpr = primary ? primary->devicePixelRatio() : 1.0;
    return std::isfinite(dpr) && dpr > 0 ? dpr : 1.0;
}

// Fractions are kept: at scale 2, a 300 by 101 rectangle at (100, 50) becomes 150 by 50.5 at (50,
// 25). The scale must not be zero.
QRectF toPoints(QRect pixels, double scale)
{
    return QRectF(pixels.x() / scale, pixels.y() / scale, pixels.width() / scale, pixels.height() / scale);
}

namespace {

// Position and size are rounded separately, so the far edge may be a pixel off the rounded edge.
// At scale 1.5, x 1 and width 1 become x 2 and width 2, which ends at 4 although the edge in
// points, 2, maps to 3.
QRect toPixels(const QRectF& points, double scale)
{
    return QRect(int(std::lround(points.x() * scale)), int(std::lround(points.y() * scale)),
                 int(std::lround(points.width() * scale)), int(std::lround(points.height() * scale)));
}

ShareableDisplay shareable(const Monitor& m, double scale)
{
    const QRectF frame = toPoints(m.rect, scale);
    return ShareableDisplay{m.displayID, frame, int(std::lround(frame.width())), int(std::lround(frame.height()))};
}

// Asks the server afresh on each call, so an ID kept from an earlier listing gives nothing once
// its monitor has gone.
std::optional<Monitor> findMonitor(Connection& c, quint32 displayID)
{
    for (const Monitor& m : readMonitors(c))
        if (m.displayID == displayID)
            return m;
    return std::nullopt;
}

// A width or height of zero or less means the picture keeps its own size. Otherwise it is
// stretched to exactly the size asked for, even when the proportions differ.
QImage scaledTo(QImage image, int width, int height)
{
    if (width <= 0 || height <= 0 || image.size() == QSize(width, height))
        return image;
    return image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

// The first output is used when it is not zero. Otherwise an atom of 0x1a5 gives 0x800001a5, and
// no atom at all gives 0x80000000, which is the ID of the whole-root fallback in readMonitors().
quint32 monitorDisplayID(xcb_atom_t name, const std::vector<uint32_t>& outputs)
{
    if (!outputs.empty() && outputs.front() != 0)
        return outputs.front();
    return 0x80000000u | (name & 0x7fffffffu);
}

std::vector<Monitor> readMonitors(Connection& conn)
{
    xcb_connection_t* c = conn.get();
    std::vector<Monitor> monitors;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_randr_id);
    if (ext && ext->present) {
        // The last argument asks for active monitors only.
        auto reply = takeReply<xcb_randr_get_monitors_reply>(c, xcb_randr_get_monitors(c, conn.root(), 1));
        if (reply) {
            // Pairs an index into `monitors` with the pending request for its name. All names are
            // requested before the first reply is awaited, so they cost about one round trip
            // together instead of one each.
            std::vector<std::pair<size_t, xcb_get_atom_name_cookie_t>> names;
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                const xcb_randr_monitor_info_t* info = it.data;
                const uint32_t* outputs = xcb_randr_monitor_info_outputs(info);
                const std::vector<uint32_t> list(outputs, outputs + xcb_randr_monitor_info_outputs_length(info));
                Monitor m;
                m.displayID = monitorDisplayID(info->name, list);
                m.primary = info->primary;
                m.rect = QRect(info->x, info->y, info->width, info->height);
                // Skipped before the name request is sent, so that `names` holds entries only for
                // monitors that are really in the list.
                if (m.rect.isEmpty())
                    continue;
                names.emplace_back(monitors.size(), xcb_get_atom_name(c, info->name));
                monitors.push_back(m);
            }
            // A name that can't be read leaves the monitor listed with an empty name;
            // matchScreens() can then still pair it by geometry.
            for (auto& [index, cookie] : names) {
                auto name = takeReply<xcb_get_atom_name_reply>(c, cookie);
                if (name)
                    monitors[index].name = QString::fromUtf8(xcb_get_atom_name_name(name.get()),
                                                             xcb_get_atom_name_name_length(name.get()));
            }
        }
    }
    // Reached without RandR, after a failed reply, or when every monitor was empty. The returned
    // list therefore has at least one entry.
    if (monitors.empty()) {
        Monitor whole;
        whole.displayID = monitorDisplayID(XCB_ATOM_NONE, {});
        whole.primary = true;
        whole.rect = QRect(0, 0, conn.screen()->width_in_pixels, conn.screen()->height_in_pixels);
        monitors.push_back(whole);
    }
    return monitors;
}

// Reads QScreen objects, so it belongs on the main thread. The result holds plain values, which a
// pool job can take with it.
std::vector<QtScreen> qtScreens()
{
    std::vector<QtScreen> list;
    for (const QScreen* s : QGuiApplication::screens()) {
        const double dpr = s->devicePixelRatio();
        const QRect g = s->geometry();
        QtScreen q;
        q.name = s->name();
        // A screen whose model is missing or blank shows its Qt name instead.
        q.localizedName = !s->model().trimmed().isEmpty() ? s->model().trimmed() : s->name();
        q.nativeGeometry = QRect(int(std::lround(g.x() * dpr)), int(std::lround(g.y() * dpr)),
                                 int(std::lround(g.width() * dpr)), int(std::lround(g.height() * dpr)));
        q.devicePixelRatio = dpr;
        list.push_back(q);
    }
    return list;
}

std::vector<std::optional<size_t>> matchScreens(const std::vector<QtScreen>& screens,
                                                const std::vector<Monitor>& monitors)
{
    // Starts with no match for any screen; one that fits neither pass stays that way and callers
    // must check for it.
    std::vector<std::optional<size_t>> match(screens.size());
    std::vector<bool> taken(monitors.size(), false);
    // Runs one rule over all screens. A screen that already has a monitor is passed over by the
    // loop condition, and a taken monitor is not offered again.
    auto pass = [&](auto same) {
        for (size_t s = 0; s < screens.size(); ++s) {
            for (size_t m = 0; m < monitors.size() && !match[s]; ++m) {
                if (!taken[m] && same(screens[s], monitors[m])) {
                    match[s] = m;
                    taken[m] = true;
                }
            }
        }
    };
    // Names go first for every screen, so a geometry match can't take a monitor that another
    // screen names. With two mirrored monitors of the same rectangle, only the names tell them
    // apart. An empty name matches nothing.
    pass([](const QtScreen& s, const Monitor& m) { return !m.name.isEmpty() && s.name == m.name; });
    pass([](const QtScreen& s, const Monitor& m) { return s.nativeGeometry == m.rect; });
    return match;
}

std::vector<ScreenInfo> screenInfos(const std::vector<QtScreen>& qt, const std::vector<Monitor>& monitors)
{
    const auto match = matchScreens(qt, monitors);
    std::vector<ScreenInfo> list;
    for (size_t i = 0; i < qt.size(); ++i) {
        ScreenInfo info;
        // A screen without a monitor is still listed, with the display ID left at its default, so
        // the result has the same length and order as `qt`.
        if (match[i])
            info.displayID = monitors[*match[i]].displayID;
        info.localizedName = qt[i].localizedName;
        list.push_back(info);
    }
    return list;
}

namespace {

// The UUID is computed from the name and the display ID, for example from "DP-1/66", so the same
// pair gives the same UUID in every run. Changing the namespace or the format of that text changes
// the UUID of every display.
DisplayMode modeOf(const Monitor& m)
{
    static const QUuid space = QUuid::fromString(QStringLiteral("{6f1c8a52-3b0e-4d7a-9a5e-2f64c1d0b7e3}"));
    return DisplayMode{m.rect.size(), QUuid::createUuidV5(space, m.name + u'/' + QString::number(m.displayID))};
}

} // namespace

X11Screen::X11Screen(EventConnection& events, Connection& requests, Clock& clock, bool declinesFullList,
                     RedirectStart redirect, SpareMemory* spare)
    : events_(events), requests_(requests), declinesFullList_(declinesFullList), atoms_(requests),
      composite_(requests, atoms_, spare), themes_(QIcon::themeName()),
      redirect_(std::make_unique<CompositeRedirect>(events, clock))
{
    // Made after `redirect_`, because the watch's callback dereferences it.
    compositing_ = std::make_unique<CompositingWatch>(events_,
                                                      [this](bool managerRuns) { redirect_->follow(managerRuns); });
    const auto follow = [this] { redirect_->follow(compositing_->managerRuns()); };
    // The delayed start uses a zero timer, which fires once the event loop runs. Either way
    // `follow` asks for the manager's state when it runs, not when it was set up.
    if (redirect == RedirectStart::atOnce)
        follow();
    else
        firstFollow_ = clock.after(std::chrono::milliseconds(0), &context_, follow);
    xcb_connection_t* rc = requests_.get();
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(rc, &xcb_randr_id);
    // Tells the server which RandR version this client speaks. Monitors came with 1.5, so this has
    // to precede the first readMonitors(). The reply is only collected; readMonitors() has its own
    // fallback.
    if (randr && randr->present)
        takeReply<xcb_randr_query_version_reply>(rc, xcb_randr_query_version(rc, 1, 5));
    // Two jobs may run side by side, so a listing and a screenshot can use `requests_`, `atoms_`
    // and `composite_` at the same time.
    pool_.setMaxThreadCount(2);
}

// The order matters. The timer goes first so that it can't start a redirect during teardown, then
// the pool is drained because its jobs hold `this`. The watch goes before the redirect, since its
// callback uses `redirect_`.
X11Screen::~X11Screen()
{
    firstFollow_.reset();
    pool_.waitForDone();
    compositing_.reset();
    redirect_.reset();
}

WindowSnapshot X11Screen::snapshot(SnapshotDetail detail)
{
    return readWindows(requests_, atoms_, detail, {composite_.helperWindow()});
}

// Takes windows and applications from `s` alone; only the displays are read anew. The windows come
// out front to back.
ShareableContent X11Screen::content(const WindowSnapshot& s, bool onScreenOnly, double scale,
                                    std::vector<RunningApplication>* applications)
{
    ShareableContent content;
    for (const Monitor& m : readMonitors(requests_))
        content.displays.push_back(shareable(m, scale));

    // Front to back: what is on screen in the server's stacking, then the rest as the window manager
    // stacks them.
    std::vector<xcb_window_t> order = onScreenFrontToBack(s, atoms_);
    // Holds every window already in `order`, so one that appears in several of the lists is placed
    // once, at its frontmost position.
    std::set<xcb_window_t> placed(order.begin(), order.end());
    if (!onScreenOnly) {
        // Walked from the end because this list runs from bottom to top.
        for (auto it = s.clientStacking.rbegin(); it != s.clientStacking.rend(); ++it)
            if (placed.insert(*it).second)
                order.push_back(*it);
        // Windows that neither list mentions go last, in the snapshot's order.
        for (const WindowRecord& w : s.windows)
            if (placed.insert(w.window).second)
                order.push_back(w.window);
    }
    // A copy keeps the snapshot's other fields for synthesiseApplications(); only its windows are
    // replaced by the filtered, ordered ones. Desktop windows are dropped here and so don't yield
    // an application either.
    WindowSnapshot listed = s;
    listed.windows.clear();
    for (xcb_window_t id : order) {
        const WindowRecord* w = s.find(id);
        if (w && !isDesktopWindow(*w, atoms_))
            listed.windows.push_back(*w);
    }

    std::map<qint64, ShareableApplication> apps;
    std::vector<RunningApplication> running = synthesiseApplications(listed, atoms_, entries_);
    for (const RunningApplication& app : running) {
        ShareableApplication a{app.processID, app.bundleIdentifier, app.localizedName.value_or(QString())};
        apps.emplace(app.processID, a);
        content.applications.push_back(a);
    }
    // Moved out only after the loop above has read it; nothing below uses `running`.
    if (applications)
        *applications = std::move(running);
    for (const WindowRecord& w : listed.windows) {
        ShareableWindow window;
        window.windowID = w.window;
        window.title = w.title;
        window.frame = toPoints(w.rect, scale);
        // A window without a process, or whose process has no application, stays in the list
        // without an owner.
        if (w.pid)
            if (auto found = apps.find(*w.pid); found != apps.end())
                window.owningApplication = found->second;
        // A managed window is judged against the current desktop. Others, such as menus, are not
        // managed by the window manager, so being viewable decides.
        window.isOnScreen = w.managed ? isOnScreen(w, s.currentDesktop) : w.viewable;
        window.windowLayer = windowLayer(w, atoms_);
        content.windows.push_back(std::move(window));
    }
    return content;
}

// Called inside the job, so it reflects the connection when the work starts rather than when it
// was queued. A declined full list is reported before a lost connection; an on-screen listing is
// never declined.
std::optional<ScreenError> X11Screen::listingRefused(bool onScreenOnly)
{
    if (!onScreenOnly && declinesFullList_)
        return partialWindowListDeclined();
    if (xcb_connection_has_error(requests_.get()))
        return screenError(ScreenError::Kind::connectionLost);
    return std::nullopt;
}

void X11Screen::shareableContent(bool onScreenOnly, QObject* context, Completion<ShareableContent> done)
{
    // Read before the job starts, because the screens belong to the main thread; the job gets the
    // number by value.
    const double scale = pointScale();
    runOffMain(
        context,
        [this, onScreenOnly, scale](const CancelToken&) -> Result<ShareableContent> {
            if (auto refused = listingRefused(onScreenOnly))
                return unexpected(*refused);
            return content(snapshot(SnapshotDetail::full), onScreenOnly, scale);
        },
        std::move(done), &pool_);
}

void X11Screen::catalogueContent(QObject* context, Completion<CatalogueContent> done)
{
    // What only the main thread may read of Qt: the scale and the screens.
    const double scale = pointScale();
    std::vector<QtScreen> qt = qtScreens();
    runOffMain(
        context,
        [this, scale, qt = std::move(qt)](const CancelToken&) -> Result<CatalogueContent> {
            if (auto refused = listingRefused(false))
                return unexpected(*refused);
            const WindowSnapshot s = snapshot(SnapshotDetail::full);
            CatalogueContent catalogue;
            catalogue.content = content(s, false, scale, &catalogue.runningApplications);
            // Set only when the active window's process is among the listed applications, so a
            // frontmost ID can be looked up in that list. Otherwise it keeps its default.
            if (const WindowRecord* active = s.find(s.activeWindow); active && active->pid)
                for (const RunningApplication& app : catalogue.runningApplications)
                    if (app.processID == *active->pid)
                        catalogue.frontmostProcessID = app.processID;
            catalogue.icons = readApplicationIcons(requests_, atoms_, s, catalogue.runningApplications, entries_,
                                                   themes_);
            // One reading serves both the screens and the modes, so every screen matched to a
            // monitor has a mode under its display ID.
            const std::vector<Monitor> monitors = readMonitors(requests_);
            catalogue.screens = screenInfos(qt, monitors);
            for (const Monitor& m : monitors)
                catalogue.displayModes.emplace(m.displayID, modeOf(m));
            return catalogue;
        },
        std::move(done), &pool_);
}

std::vector<quint32> X11Screen::onScreenWindowList()
{
    // The order is all that is needed, so the lighter stacking snapshot is enough.
    const auto list = onScreenFrontToBack(snapshot(SnapshotDetail::stacking), atoms_);
    return std::vector<quint32>(list.begin(), list.end());
}

qint64 X11Screen::currentProcessID() const
{
    return qint64(getpid());
}

namespace {

// Gives nothing when there is no active window in the snapshot, when that window has no known
// process, or when no application was made for the process.
std::optional<RunningApplication> frontmostIn(const WindowSnapshot& s, const WindowAtoms& atoms, DesktopEntries& entries)
{
    const WindowRecord* active = s.find(s.activeWindow);
    if (!active || !active->pid)
        return std::nullopt;
    for (RunningApplication& app : synthesiseApplications(s, atoms, entries))
        if (app.processID == *active->pid)
            return app;
    return std::nullopt;
}

} // namespace

std::optional<RunningApplication> X11Screen::frontmostApplication()
{
    return frontmostIn(snapshot(SnapshotDetail::full), atoms_, entries_);
}

std::optional<QIcon> X11Screen::iconIn(const WindowSnapshot& s, qint64 processID)
{
    std::vector<RunningApplication> apps = synthesiseApplications(s, atoms_, entries_);
    // Leaves only the wanted process, so readApplicationIcons() queries just its windows and the
    // map holds one icon at most.
    std::erase_if(apps, [processID](const RunningApplication& app) { return app.processID != processID; });
    const auto icons = readApplicationIcons(requests_, atoms_, s, apps, entries_, themes_);
    if (icons.empty())
        return std::nullopt;
    // QPixmap belongs to the GUI thread, which is why this doesn't run on the pool. The catalogue
    // hands out QImage instead.
    return QIcon(QPixmap::fromImage(icons.begin()->second));
}

std::optional<QIcon> X11Screen::applicationIcon(qint64 processID)
{
    return iconIn(snapshot(SnapshotDetail::full), processID);
}

// One snapshot for both: each costs a round of requests for every window.
std::optional<Screen::FrontApplication> X11Screen::frontmostApplicationWithIcon()
{
    const WindowSnapshot s = snapshot(SnapshotDetail::full);
    auto front = frontmostIn(s, atoms_, entries_);
    if (!front)
        return std::nullopt;
    // Looked up before the next line moves `*front` away, since it needs the process ID.
    std::optional<QIcon> icon = iconIn(s, front->processID);
    return FrontApplication{std::move(*front), std::move(icon)};
}

std::vector<ScreenInfo> X11Screen::screens()
{
    return screenInfos(qtScreens(), readMonitors(requests_));
}

// In pixels, unlike the width and height of a ShareableDisplay, which are points.
std::optional<QSize> X11Screen::displayPixelSize(quint32 displayID)
{
    if (auto m = findMonitor(requests_, displayID))
        return modeOf(*m).pixelSize;
    return std::nullopt;
}

std::optional<QUuid> X11Screen::displayUUID(quint32 displayID)
{
    if (auto m = findMonitor(requests_, displayID))
        return modeOf(*m).uuid;
    return std::nullopt;
}

ContentFilter X11Screen::windowFilter(const ShareableWindow& window)
{
    ContentFilter f;
    f.kind = ContentFilter::Kind::window;
    f.window = window;
    f.pointPixelScale = pointScale();
    // The content rectangle starts at zero: a source rectangle is relative to the window or
    // display, not to the root.
    f.contentRect = QRectF(QPointF(0, 0), window.frame.size());
    return f;
}

// Also the base for the two filters below, which change only the kind. The kind decides what
// `windows` means: windows spared from the application exclusion here, windows left out for
// displayExcluding, and the only windows shown for displayIncluding.
ContentFilter X11Screen::displayFilter(const ShareableDisplay& display,
                                       const std::vector<ShareableApplication>& excludingApplications,
                                       const std::vector<ShareableWindow>& exceptingWindows)
{
    ContentFilter f;
    f.kind = ContentFilter::Kind::display;
    f.display = display;
    f.excludedApplications = excludingApplications;
    f.windows = exceptingWindows;
    f.pointPixelScale = pointScale();
    f.contentRect = QRectF(QPointF(0, 0), display.frame.size());
    return f;
}

ContentFilter X11Screen::displayFilterExcludingWindows(const ShareableDisplay& display,
                                                       const std::vector<ShareableWindow>& windows)
{
    ContentFilter f = displayFilter(display, {}, windows);
    f.kind = ContentFilter::Kind::displayExcluding;
    return f;
}

ContentFilter X11Screen::displayFilterIncludingWindows(const ShareableDisplay& display,
                                                       const std::vector<ShareableWindow>& windows)
{
    ContentFilter f = displayFilter(display, {}, windows);
    f.kind = ContentFilter::Kind::displayIncluding;
    return f;
}

namespace {

// A window's child windows on X11 are the windows transient for it (its dialogs and their dialogs).
void addTransientWindows(const WindowSnapshot& s, std::set<xcb_window_t>& windows)
{
    // Repeats until a pass adds nothing, because a dialog's dialog may be listed before its
    // parent. With C transient for B and B for A, listed as C, B, the first pass adds B, the
    // second C, and the third ends the loop. The set only grows, so a cycle ends too.
    for (bool grew = true; grew;) {
        grew = false;
        for (const WindowRecord& w : s.windows)
            if (w.transientFor && windows.count(w.transientFor) && windows.insert(w.window).second)
                grew = true;
    }
}

} // namespace

// Runs on the pool. A window filter is answered at once from its own pixmap; the display kinds
// first settle on an area in root pixels, then choose which windows appear in it.
X11Screen::Result<QImage> X11Screen::take(const ContentFilter& filter, const ScreenshotConfiguration& configuration)
{
    const double scale = filter.pointPixelScale > 0 ? filter.pointPixelScale : 1.0;
    if (filter.kind == ContentFilter::Kind::window) {
        std::optional<QRect> crop;
        if (configuration.sourceRect)
            crop = toPixels(*configuration.sourceRect, scale);
        auto image = composite_.windowImage(filter.window.windowID, crop);
        if (!image)
            return image;
        return scaledTo(std::move(*image), configuration.width, configuration.height);
    }

    // The monitor's present rectangle is used, not the frame in the filter, so a display moved
    // since the filter was made is still captured where it is now.
    auto monitor = findMonitor(requests_, filter.display.displayID);
    if (!monitor)
        return unexpected(screenError(ScreenError::Kind::displayGone));
    QRect area = monitor->rect;
    // The source rectangle is shifted to the monitor and clipped to it. At scale 2, (100, 50, 400,
    // 300) on a monitor at (1920, 0) becomes 800 by 600 at (2120, 100).
    if (configuration.sourceRect)
        area = toPixels(*configuration.sourceRect, scale).translated(area.topLeft()) & area;
    // A source rectangle wholly outside the monitor gives its top left pixel, so the calls below
    // don't get an empty area.
    if (area.isEmpty())
        area = QRect(monitor->rect.topLeft(), QSize(1, 1));

    Result<QImage> image = QImage();
    std::set<xcb_window_t> named;
    for (const ShareableWindow& w : filter.windows)
        named.insert(w.windowID);
    switch (filter.kind) {
    case ContentFilter::Kind::display: {
        // With no application to exclude, the spared windows make no difference, and the root
        // picture needs no snapshot.
        if (filter.excludedApplications.empty()) {
            image = composite_.rootImage(area);
            break;
        }
        std::set<qint64> pids;
        for (const ShareableApplication& app : filter.excludedApplications)
            pids.insert(app.processID);
        const WindowSnapshot s = snapshot(SnapshotDetail::stacking);
        // Both sets hold top-level windows, which may be a window manager's frame around the
        // client that the filter names.
        std::set<xcb_window_t> left, kept;
        for (const WindowRecord& w : s.windows) {
            if (named.count(w.window))
                kept.insert(w.topLevel);
            else if (w.pid && pids.count(*w.pid))
                left.insert(w.topLevel);
        }
        // Sparing wins: if a named window shares its top level with another window of an excluded
        // application, the top level stays in the picture.
        for (xcb_window_t k : kept)
            left.erase(k);
        image = composite_.rootImageWithout(area, left, s);
        break;
    }
    case ContentFilter::Kind::displayExcluding: {
        const WindowSnapshot s = snapshot(SnapshotDetail::stacking);
        std::set<xcb_window_t> left;
        for (const WindowRecord& w : s.windows)
            if (named.count(w.window))
                left.insert(w.topLevel);
        image = composite_.rootImageWithout(area, left, s);
        break;
    }
    case ContentFilter::Kind::displayIncluding: {
        const WindowSnapshot s = snapshot(SnapshotDetail::stacking);
        // Adds the transients to `named` itself, so they count as if the caller had listed them.
        if (configuration.includeChildWindows.value_or(false))
            addTransientWindows(s, named);
        image = composite_.windowsOnly(area, std::vector<xcb_window_t>(named.begin(), named.end()), s);
        break;
    }
    // Already answered above; listed so that the switch covers the kind.
    case ContentFilter::Kind::window: break;
    }
    if (!image)
        return image;
    return scaledTo(std::move(*image), configuration.width, configuration.height);
}

void X11Screen::prepareForScreenshots(int held)
{
    // Returns at once. The job may hold `this` because the destructor waits for the pool.
    pool_.start([this, held] { composite_.prepare(held); });
}

void X11Screen::screenshot(const ContentFilter& filter, const ScreenshotConfiguration& configuration, QObject* context,
                           Completion<QImage> done)
{
    // The filter and configuration are copied into the job, so the caller's may go away. The
    // cancel token is not consulted: a picture once begun runs to its end.
    runOffMain(
        context, [this, filter, configuration](const CancelToken&) { return take(filter, configuration); },
        std::move(done), &pool_);
}

} // namespace platform::x11
