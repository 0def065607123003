/*
 * Plays a desktop of displays, windows and applications that tests script, and answers listings
 * and screenshots from it. Requests work out their result at once and pass it to answer(), which
 * either queues it to the caller's context or keeps it until releaseHeld(). Filters carry the
 * scale and content rectangle that render() and screenshot() later use to paint the scripted
 * windows. mutex_ guards the window list reads, icon reads and the setters that tests may use
 * beside them.
 */
#include "fakes/FakeScreen.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace fakes {

using platform::ContentFilter;
using platform::ScreenInfo;
using platform::ShareableApplication;
using platform::ShareableDisplay;
using platform::ShareableWindow;

namespace {

// Turns a size in points into whole pixels, rounding to the nearest: 100.5 points at scale 1.5 is
// 150.75, so 151 pixels.
QSize pixels(const QSizeF& points, double scale)
{
    return QSize(static_cast<int>(std::lround(points.width() * scale)),
                 static_cast<int>(std::lround(points.height() * scale)));
}

// Tells whether this call number was marked, and uses the mark up by removing it from the list.
bool takes(std::vector<int>& numbers, int number)
{
    const auto it = std::find(numbers.begin(), numbers.end(), number);
    if (it == numbers.end())
        return false;
    numbers.erase(it);
    return true;
}

template <class List>
bool listsWindow(const List& windows, quint32 id)
{
    return std::any_of(windows.begin(), windows.end(), [id](const ShareableWindow& w) { return w.windowID == id; });
}

} // namespace

void FakeScreen::addDisplay(const Display& display)
{
    displays_.push_back(display);
}

void FakeScreen::setScreens(std::vector<ScreenInfo> screens)
{
    screens_ = std::move(screens);
}

void FakeScreen::addApplication(const Application& application)
{
    QMutexLocker lock(&mutex_);
    applications_.push_back(application);
}

// Changes each entry with this process id, since an id may be repeated; an unknown id changes
// nothing.
void FakeScreen::setIcon(qint64 processID, std::optional<QIcon> icon)
{
    QMutexLocker lock(&mutex_);
    for (Application& app : applications_)
        if (app.running.processID == processID)
            app.icon = icon;
}

void FakeScreen::addWindow(const Window& window)
{
    QMutexLocker lock(&mutex_);
    windows_.push_back(window);
}

void FakeScreen::removeWindow(quint32 id)
{
    QMutexLocker lock(&mutex_);
    // The id must leave a scripted stacking order as well, or window lists would go on naming a
    // window that is gone.
    std::erase_if(windows_, [id](const Window& w) { return w.id == id; });
    if (stacking_)
        std::erase(*stacking_, id);
}

// The id must belong to a window added before. The reference points into windows_, so don't keep
// it across addWindow() or removeWindow().
FakeScreen::Window& FakeScreen::window(quint32 id)
{
    const auto it = std::find_if(windows_.begin(), windows_.end(), [id](const Window& w) { return w.id == id; });
    Q_ASSERT(it != windows_.end());
    return *it;
}

// From here on this order replaces the one stackingOrder() derives from the order of adding.
void FakeScreen::setStacking(std::vector<quint32> frontToBack)
{
    QMutexLocker lock(&mutex_);
    stacking_ = std::move(frontToBack);
}

void FakeScreen::declineListings()
{
    listingError_ = declinedError();
}

platform::ScreenError FakeScreen::declinedError()
{
    return {platform::ScreenError::Kind::declined,
            QStringLiteral("This desktop session shows only some windows to this program.")};
}

void FakeScreen::releaseHeld()
{
    // The list is emptied before anything is posted, so answers held later start a new list. An
    // answer whose context is null is dropped.
    std::vector<Held> held = std::move(held_);
    held_.clear();
    for (Held& h : held) {
        if (h.context)
            platform::postQueued(h.context, std::move(h.deliver));
    }
}

// The one way out for results: deliver is either stored with its context or posted to it, and is
// not called directly from here.
void FakeScreen::answer(bool hold, QObject* context, std::function<void()> deliver)
{
    if (hold)
        held_.push_back({context, std::move(deliver)});
    else
        platform::postQueued(context, std::move(deliver));
}

void FakeScreen::onWindowListRead(std::function<void()> hook)
{
    QMutexLocker lock(&mutex_);
    windowListHook_ = std::move(hook);
}

int FakeScreen::windowListReads() const
{
    QMutexLocker lock(&mutex_);
    return windowListReads_;
}

int FakeScreen::iconReads(qint64 pid) const
{
    QMutexLocker lock(&mutex_);
    const auto it = iconReads_.find(pid);
    return it == iconReads_.end() ? 0 : it->second;
}

// Listed sizes are in points and cut to whole numbers, unlike pixels(), which rounds: a width of
// 1440.5 is listed as 1440.
ShareableDisplay FakeScreen::shareable(const Display& display) const
{
    return {display.id, display.frame, static_cast<int>(display.frame.width()),
            static_cast<int>(display.frame.height())};
}

ShareableWindow FakeScreen::shareable(const Window& window) const
{
    ShareableWindow out;
    out.windowID = window.id;
    out.title = window.title;
    out.frame = window.frame;
    out.isOnScreen = window.onScreen;
    out.windowLayer = window.layer;
    if (window.owner) {
        // The owner is reported even when no application has this process id; its identifier and
        // name then stay empty. Otherwise the first match supplies them, with listedName taking
        // precedence over the localized name.
        ShareableApplication owner{*window.owner, QString(), QString()};
        for (const Application& app : applications_) {
            if (app.running.processID == *window.owner) {
                owner.bundleIdentifier = app.running.bundleIdentifier;
                owner.applicationName = app.listedName.isEmpty() ? app.running.localizedName.value_or(QString())
                                                                 : app.listedName;
                break;
            }
        }
        out.owningApplication = owner;
    }
    return out;
}

// Common start of both kinds of listing, which share one count from 1: with 2 in heldListings_,
// the second listing is held, whichever kind it is. On false the error has been passed on and done
// has been moved from, so the caller must return without touching it.
template <class T>
bool FakeScreen::startListing(bool* hold, QObject* context, Completion<T>& done)
{
    *hold = takes(heldListings_, ++listings_);
    if (!listingError_)
        return true;
    answer(*hold, context, [done = std::move(done), error = *listingError_] { done(platform::unexpected(error)); });
    return false;
}

// Builds the listing from the scripted state. Applications appear only when marked inWindowList,
// and a repeated process id is listed once, with the data of its first listed entry.
platform::ShareableContent FakeScreen::content(bool onScreenOnly) const
{
    platform::ShareableContent content;
    for (const Display& display : displays_)
        content.displays.push_back(shareable(display));
    for (const Window& window : windows_) {
        if (!onScreenOnly || window.onScreen)
            content.windows.push_back(shareable(window));
    }
    for (const Application& app : applications_) {
        const bool seen = std::any_of(
            content.applications.begin(), content.applications.end(),
            [&](const ShareableApplication& a) { return a.processID == app.running.processID; });
        if (app.inWindowList && !seen)
            content.applications.push_back(
                {app.running.processID, app.running.bundleIdentifier,
                 app.listedName.isEmpty() ? app.running.localizedName.value_or(QString()) : app.listedName});
    }
    return content;
}

void FakeScreen::shareableContent(bool onScreenOnly, QObject* context, Completion<platform::ShareableContent> done)
{
    bool hold = false;
    if (!startListing(&hold, context, done))
        return;
    // The content is read now, not on delivery, so a held answer still shows the desktop as it was
    // at the request.
    answer(hold, context, [done = std::move(done), content = content(onScreenOnly)] { done(content); });
}

void FakeScreen::catalogueContent(QObject* context, Completion<platform::CatalogueContent> done)
{
    bool hold = false;
    if (!startListing(&hold, context, done))
        return;
    platform::CatalogueContent catalogue;
    catalogue.content = content(false);
    for (const Application& app : applications_) {
        // Each application goes in here, including repeated ids and those that content() leaves
        // out because they are not in the window list.
        catalogue.runningApplications.push_back(app.running);
        // As the window system hands icons over: pixels, the first of a repeated process id.
        if (app.icon && !app.icon->isNull() && !catalogue.icons.count(app.running.processID)) {
            // Uses the first size the icon offers, or 16 by 16 when it names none.
            const QSize size = app.icon->availableSizes().value(0, QSize(16, 16));
            catalogue.icons.emplace(app.running.processID, app.icon->pixmap(size).toImage());
        }
    }
    // Stays unset when the frontmost process id has no application entry.
    if (const auto front = frontmostApplication())
        catalogue.frontmostProcessID = front->processID;
    catalogue.screens = screens();
    for (const Display& display : displays_)
        catalogue.displayModes.emplace(display.id, platform::DisplayMode{display.pixelSize, display.uuid});
    answer(hold, context, [done = std::move(done), catalogue = std::move(catalogue)] { done(catalogue); });
}

// Gives window ids front to back. Without a scripted order the window added last is in front:
// adding 1, 2 and 3 with 2 off screen gives 3, 1. A scripted order is returned as it stands and
// may name windows that are off screen or unknown.
std::vector<quint32> FakeScreen::stackingOrder() const
{
    if (stacking_)
        return *stacking_;
    std::vector<quint32> order;
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
        if (it->onScreen)
            order.push_back(it->id);
    }
    return order;
}

std::vector<quint32> FakeScreen::onScreenWindowList()
{
    std::function<void()> hook;
    std::vector<quint32> order;
    {
        QMutexLocker lock(&mutex_);
        ++windowListReads_;
        // The hook is copied under the lock but run after it is released, so it can call members
        // that take mutex_ themselves. The order is read first, so what the hook changes shows
        // only in the next read.
        hook = windowListHook_;
        order = stackingOrder();
    }
    if (hook)
        hook();
    return order;
}

void FakeScreen::setFrontmost(std::optional<qint64> processID)
{
    QMutexLocker lock(&mutex_);
    frontmost_ = processID;
}

std::optional<platform::RunningApplication> FakeScreen::frontmostApplication()
{
    QMutexLocker lock(&mutex_);
    if (!frontmost_)
        return std::nullopt;
    for (const Application& app : applications_) {
        if (app.running.processID == *frontmost_)
            return app.running;
    }
    return std::nullopt;
}

std::optional<QIcon> FakeScreen::applicationIcon(qint64 processID)
{
    QMutexLocker lock(&mutex_);
    // Counted before the search, so asking for an unknown process counts too.
    ++iconReads_[processID];
    for (const Application& app : applications_) {
        if (app.running.processID == processID)
            return app.icon;
    }
    return std::nullopt;
}

// Scripted screens win, even an empty list; otherwise there is one per display, named after its
// id, such as "Screen 1".
std::vector<ScreenInfo> FakeScreen::screens()
{
    if (screens_)
        return *screens_;
    std::vector<ScreenInfo> screens;
    for (const Display& display : displays_)
        screens.push_back({display.id, QStringLiteral("Screen %1").arg(display.id)});
    return screens;
}

// Returns null for an unknown id. The pointer leads into displays_, so use it before displays are
// added.
const FakeScreen::Display* FakeScreen::displayOf(quint32 id) const
{
    const auto it = std::find_if(displays_.begin(), displays_.end(), [id](const Display& d) { return d.id == id; });
    return it == displays_.end() ? nullptr : &*it;
}

// Picks the display that holds the frame's centre. Right and bottom edges don't belong to a
// display, so with displays side by side meeting at x = 1440, a centre at exactly 1440 falls to
// the right one. If none holds the centre, the first display the frame overlaps is taken; null
// means it touches none.
const FakeScreen::Display* FakeScreen::displayAround(const QRectF& frame) const
{
    const QPointF centre = frame.center();
    for (const Display& display : displays_) {
        const QRectF f = display.frame;
        if (centre.x() >= f.left() && centre.x() < f.right() && centre.y() >= f.top() && centre.y() < f.bottom())
            return &display;
    }
    for (const Display& display : displays_) {
        if (display.frame.intersects(frame))
            return &display;
    }
    return nullptr;
}

std::optional<QSize> FakeScreen::displayPixelSize(quint32 displayID)
{
    const Display* display = displayOf(displayID);
    // An unknown display and one scripted without a pixel size look the same to the caller.
    return display ? display->pixelSize : std::nullopt;
}

std::optional<QUuid> FakeScreen::displayUUID(quint32 displayID)
{
    const Display* display = displayOf(displayID);
    return display ? display->uuid : std::nullopt;
}

ContentFilter FakeScreen::windowFilter(const ShareableWindow& window)
{
    ContentFilter filter;
    filter.kind = ContentFilter::Kind::window;
    filter.window = window;
    const Display* display = displayAround(window.frame);
    filter.pointPixelScale = display ? display->scale : 1.0;
    // The rectangle starts at 0, 0 because a window capture is measured from the window's own
    // corner, not from the desktop's.
    filter.contentRect = QRectF(QPointF(0, 0), window.frame.size());
    return filter;
}

// Shared base of the display filters. The scale comes from the scripted display, or is 1.0 when
// the id is unknown, while the size comes from the display passed in.
ContentFilter FakeScreen::displayFilterOf(const ShareableDisplay& display, ContentFilter::Kind kind) const
{
    ContentFilter filter;
    filter.kind = kind;
    filter.display = display;
    const Display* scripted = displayOf(display.displayID);
    filter.pointPixelScale = scripted ? scripted->scale : 1.0;
    filter.contentRect = QRectF(0, 0, display.width, display.height);
    return filter;
}

ContentFilter FakeScreen::displayFilter(const ShareableDisplay& display,
                                        const std::vector<ShareableApplication>& excludingApplications,
                                        const std::vector<ShareableWindow>& exceptingWindows)
{
    ContentFilter filter = displayFilterOf(display, ContentFilter::Kind::display);
    filter.excludedApplications = excludingApplications;
    // In this kind of filter the windows are exceptions: render() shows them although their
    // application is excluded.
    filter.windows = exceptingWindows;
    return filter;
}

ContentFilter FakeScreen::displayFilterExcludingWindows(const ShareableDisplay& display,
                                                        const std::vector<ShareableWindow>& windows)
{
    ContentFilter filter = displayFilterOf(display, ContentFilter::Kind::displayExcluding);
    // Here the list names the windows to leave out; in displayFilterIncludingWindows() the same
    // field names those to show.
    filter.windows = windows;
    return filter;
}

ContentFilter FakeScreen::displayFilterIncludingWindows(const ShareableDisplay& display,
                                                        const std::vector<ShareableWindow>& windows)
{
    ContentFilter filter = displayFilterOf(display, ContentFilter::Kind::displayIncluding);
    filter.windows = windows;
    return filter;
}

QImage FakeScreen::windowPicture(const Window& window, double scale) const
{
    QImage picture(pixels(window.frame.size(), scale), QImage::Format_ARGB32_Premultiplied);
    if (window.picture.isNull()) {
        picture.fill(window.colour);
        return picture;
    }
    // A new QImage has undefined pixels, so it is cleared before painting. Source mode then copies
    // the picture's alpha instead of blending, and the picture is stretched to the window's size:
    // a frame of 200 by 100 points at scale 2 gives 400 by 200 pixels.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(picture.rect(), window.picture);
    return picture;
}

// Paints what a filter shows, in pixels at the filter's scale. A window is drawn alone, without
// regard to the stacking or to whether it is on screen. The result is a null image when the window
// or display is unknown.
QImage FakeScreen::render(const ContentFilter& filter, bool includeChildren) const
{
    const double scale = filter.pointPixelScale;
    if (filter.kind == ContentFilter::Kind::window) {
        const auto it = std::find_if(windows_.begin(), windows_.end(),
                                     [&](const Window& w) { return w.id == filter.window.windowID; });
        if (it == windows_.end())
            return {};
        return windowPicture(*it, scale);
    }

    const Display* display = displayOf(filter.display.displayID);
    if (!display)
        return {};
    QImage canvas(pixels(display->frame.size(), scale), QImage::Format_ARGB32_Premultiplied);
    // Chosen windows stand on a transparent ground; the other display filters keep the display's
    // background.
    canvas.fill(filter.kind == ContentFilter::Kind::displayIncluding ? QColor(Qt::transparent) : display->background);
    QPainter painter(&canvas);

    const std::vector<quint32> order = stackingOrder();
    // Goes from back to front, so that windows in front are painted over those behind.
    for (auto id = order.rbegin(); id != order.rend(); ++id) {
        const auto it = std::find_if(windows_.begin(), windows_.end(), [&](const Window& w) { return w.id == *id; });
        // Needed for a scripted order, which may name removed, unknown or off-screen windows.
        if (it == windows_.end() || !it->onScreen)
            continue;
        const Window& w = *it;
        bool shown = true;
        switch (filter.kind) {
        case ContentFilter::Kind::display: {
            // A window without an owner can't be excluded through its application.
            const bool excluded = w.owner
                                  && std::any_of(filter.excludedApplications.begin(), filter.excludedApplications.end(),
                                                 [&](const ShareableApplication& a) { return a.processID == *w.owner; });
            shown = !excluded || listsWindow(filter.windows, w.id);
            break;
        }
        case ContentFilter::Kind::displayExcluding: shown = !listsWindow(filter.windows, w.id); break;
        case ContentFilter::Kind::displayIncluding:
            // Looks one step up only: a child of a listed window is shown, but a grandchild is not
            // unless its own parent is listed too.
            shown = listsWindow(filter.windows, w.id)
                    || (includeChildren && w.parent && listsWindow(filter.windows, *w.parent));
            break;
        // Window filters have returned above; the case only completes the switch.
        case ContentFilter::Kind::window: break;
        }
        // Frames are desktop points, so the display's corner is subtracted before scaling: a
        // window at x = 1540 on a display starting at 1440 is drawn at pixel 200 with scale 2.
        if (shown)
            painter.drawImage(((w.frame.topLeft() - display->frame.topLeft()) * scale), windowPicture(w, scale));
    }
    return canvas;
}

void FakeScreen::screenshot(const ContentFilter& filter, const platform::ScreenshotConfiguration& configuration,
                            QObject* context, Completion<QImage> done)
{
    // Recorded first, so failed shots are seen by tests as well, and the size of the list serves
    // as this shot's number, counted from 1, for heldShots_.
    shots_.push_back({filter, configuration});
    const bool hold = takes(heldShots_, static_cast<int>(shots_.size()));
    if (screenshotError_) {
        answer(hold, context,
               [done = std::move(done), error = *screenshotError_] { done(platform::unexpected(error)); });
        return;
    }
    // Stays a null image when empty screenshots are scripted; that is still delivered as a
    // success.
    QImage result;
    if (!emptyScreenshots_) {
        const QImage content = render(filter, configuration.includeChildWindows.value_or(true));
        const double scale = filter.pointPixelScale;
        // The source is in points from the content's corner and is scaled to find its pixels: 10,
        // 20 with size 100 by 50 at scale 2 reads from 20, 40 with size 200 by 100. That part is
        // stretched to the configured size without keeping proportions. If nothing could be
        // rendered, the result stays transparent.
        const QRectF source = configuration.sourceRect.value_or(filter.contentRect);
        result = QImage(configuration.width, configuration.height, QImage::Format_ARGB32_Premultiplied);
        result.fill(Qt::transparent);
        QPainter painter(&result);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QRectF(result.rect()), content, QRectF(source.topLeft() * scale, source.size() * scale));
    }
    // The painter's block has ended by now, so nothing is painting on the image when it is moved
    // into the answer.
    answer(hold, context, [done = std::move(done), result = std::move(result)] { done(result); });
}

} // namespace fakes
