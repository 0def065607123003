/*
 * Builds the list of windows and displays a user can pick, and orders a fresh list so that it
 * stays close to the one shown before. A listing runs in steps handed from answer to answer: the
 * window system's content, then the stacking ranks read off the main thread, then buildSources,
 * which filters the windows, appends the displays and answers queued. A shared Listing carries the
 * state between these steps. refreshSource runs a whole new listing and looks for the same id in
 * it, while orderSources works on lists already made and changes no member.
 */
#include "capture/CaptureCatalogue.h"
#include "capture/ImageIcon.h"
#include "capture/QueuedAnswer.h"
#include "capture/StandardOrder.h"

#include <algorithm>
#include <limits>
#include <map>
#include <unordered_map>

namespace capture {

using platform::RunningApplication;
using platform::ShareableApplication;
using platform::ShareableContent;
using platform::ShareableDisplay;
using platform::ShareableWindow;

// What one listing knows while it builds its sources; dropped when it ends.
struct CaptureCatalogue::Listing {
    // Looked at before and after the ranks are read, so a cancelled listing stops before its
    // sources are built.
    platform::CancelToken token;
    CaptureCompletion<std::vector<CaptureSource>> done;
    // Copied when the listing starts, so a later setInvokingPID does not change which window this
    // listing marks as current.
    std::optional<qint64> invokingPID;
    // buildSources moves the running applications out of it and keeps pointers to its windows
    // while it works, so it must stay alive until the sources are made.
    platform::CatalogueContent catalogue;
    StackingRanks ranks;
};

CaptureCatalogue::CaptureCatalogue(platform::Screen& screen, QObject* parent) : QObject(parent), screen_(screen) {}

// Chains two asynchronous steps, and each way out hands `done` on once: a failure or a
// cancellation through failQueued, success through buildSources.
void CaptureCatalogue::listSources(const platform::CancelToken& token,
                                   CaptureCompletion<std::vector<CaptureSource>> done)
{
    auto listing = std::make_shared<Listing>();
    listing->token = token;
    listing->done = std::move(done);
    listing->invokingPID = invokingPID_;
    // Applications, icons and the front-most application come with the window list, so the main thread
    // never waits for the window system.
    screen_.catalogueContent(this, [this, listing](platform::Screen::Result<platform::CatalogueContent> result) {
        if (!result)
            return failQueued(this, std::move(listing->done), result.error());
        listing->catalogue = std::move(result.value());
        const ShareableContent& content = listing->catalogue.content;
        // Displays without windows, or windows without displays, still make a list; it is an error
        // when both are empty.
        if (content.displays.empty() && content.windows.empty())
            return failQueued(this, std::move(listing->done), CaptureFailure::missingSource);
        if (listing->token.isCancelled())
            return failQueued(this, std::move(listing->done), platform::Cancelled{});
        // The ranks are read after the content, so the two may differ: a window closed in between
        // is listed without a rank and gets unrankedStacking.
        windowStackingRanks([this, listing](StackingRanks ranks) {
            if (listing->token.isCancelled())
                return failQueued(this, std::move(listing->done), platform::Cancelled{});
            listing->ranks = std::move(ranks);
            buildSources(listing);
        });
    });
}

namespace {

bool isOwnedBy(const ShareableWindow& window, qint64 pid)
{
    return window.owningApplication && window.owningApplication->processID == pid;
}

// The running application's localized name wins over the name the window system gives the owner;
// with neither, the name is empty.
QString applicationName(const RunningApplication& running, const ShareableWindow& window)
{
    if (running.localizedName)
        return *running.localizedName;
    return window.owningApplication ? window.owningApplication->applicationName : QString();
}

std::int64_t rankOf(const ShareableWindow& window, const StackingRanks& ranks)
{
    const auto it = ranks.find(window.windowID);
    return it == ranks.end() ? CaptureSource::unrankedStacking : it->second;
}

using RunningByPID = std::unordered_map<qint64, RunningApplication>;

// Moves the applications out of the vector, so the catalogue's own list must not be read for them
// afterwards.
RunningByPID runningByPID(std::vector<RunningApplication>& applications)
{
    RunningByPID running;
    for (RunningApplication& app : applications)
        running.try_emplace(app.processID, std::move(app)); // the first of a repeated pid wins
    return running;
}

// The windows a user can pick: normal-layer windows of regular applications other than ours, and off-screen
// ones only when they have a title to tell them by.
std::vector<const ShareableWindow*> pickableWindows(const ShareableContent& content, const RunningByPID& running,
                                                    qint64 ownPID)
{
    // These point into content.windows, which must outlive the result and stay unchanged while it
    // is used.
    std::vector<const ShareableWindow*> kept;
    for (const ShareableWindow& window : content.windows) {
        if (window.windowLayer != 0 || window.frame.isEmpty() || !window.owningApplication)
            continue;
        const qint64 pid = window.owningApplication->processID;
        if (pid == ownPID)
            continue;
        const auto app = running.find(pid);
        // A pid absent from the running applications is skipped too, so appendWindowSources can
        // look up each kept window without a check.
        if (app == running.end() || app->second.activationPolicy != RunningApplication::ActivationPolicy::regular)
            continue;
        // A title of blanks counts as none: an off-screen window titled with two spaces is
        // skipped, while an untitled one on screen stays.
        if (!window.isOnScreen && window.title.trimmed().isEmpty())
            continue;
        kept.push_back(&window);
    }
    return kept;
}

// The top-most ranked window of the application the user came from.
const ShareableWindow* currentWindow(const std::vector<const ShareableWindow*>& kept, std::optional<qint64> currentPID,
                                     const StackingRanks& ranks)
{
    // Stays null without a pid, and also when that application has no ranked window; no source is
    // then marked as current.
    const ShareableWindow* current = nullptr;
    if (!currentPID)
        return current;
    for (const ShareableWindow* window : kept) {
        if (!isOwnedBy(*window, *currentPID) || !ranks.contains(window->windowID))
            continue;
        // A lower rank is nearer the front: of two windows ranked 4 and 1, the one ranked 1 is
        // kept.
        if (!current || rankOf(*window, ranks) < rankOf(*current, ranks))
            current = window;
    }
    return current;
}

// Expects `kept` to come from pickableWindows with the same `running`: it reads the owner and
// calls running.at without checks, and a pid not in the map would throw.
void appendWindowSources(std::vector<CaptureSource>& sources, const std::vector<const ShareableWindow*>& kept,
                         const ShareableWindow* current, const RunningByPID& running,
                         const platform::CatalogueContent& catalogue, const StackingRanks& ranks)
{
    // One icon per application and listing, shared by its windows; none stays none for the listing.
    std::unordered_map<qint64, std::optional<QIcon>> icons;
    for (const ShareableWindow* window : kept) {
        const qint64 pid = window->owningApplication->processID;
        const RunningApplication& app = running.at(pid);
        const double launchTime = app.launchDate ? sources::secondsSinceReferenceDate(*app.launchDate) : 0.0;
        const QString name = applicationName(app, *window);

        CaptureSource source;
        // refreshSource and orderSources find a window again by this id, so it must come out the
        // same in each listing of the same window.
        source.id = sources::windowID(pid, launchTime, window->windowID);
        source.title = sources::windowTitle(window->title, name, app.bundleIdentifier);
        source.detail = name;
        source.kind = CaptureSource::Kind::window;
        // Tested first, so the windows of a hidden application get this hint even when they are
        // off screen as well.
        if (app.isHidden)
            source.hint = sources::appHiddenHint;
        else if (!window->isOnScreen)
            source.hint = sources::offScreenHint;
        auto icon = icons.find(pid);
        if (icon == icons.end()) {
            std::optional<QIcon> made;
            if (const auto image = catalogue.icons.find(pid); image != catalogue.icons.end() && !image->second.isNull())
                made = imageIcon(image->second);
            icon = icons.emplace(pid, std::move(made)).first;
        }
        source.appIcon = icon->second;
        // Compares addresses: both pointers lead into the same content.windows.
        source.isCurrent = window == current;
        source.applicationID = sources::applicationID(app.bundleIdentifier, pid);
        source.stackingRank = rankOf(*window, ranks);
        source.systemSelected = false;
        source.target = WindowTarget{*window};
        sources.push_back(std::move(source));
    }
}

struct ScreenPlace {
    // Index in the screen list. A screen without a display id still uses one up, so positions can
    // have gaps.
    int position;
    QString name;
};
using ScreenPlaces = std::map<quint32, ScreenPlace>;

// Where each display stands in the screen list, and its name there.
ScreenPlaces screenPlaces(const std::vector<platform::ScreenInfo>& screens)
{
    ScreenPlaces places;
    for (int position = 0; position < static_cast<int>(screens.size()); ++position) {
        if (screens[position].displayID)
            places.try_emplace(*screens[position].displayID, ScreenPlace{position, screens[position].localizedName});
    }
    return places;
}

// Displays in the screen list's order; those it does not name last, by their ids.
std::vector<ShareableDisplay> displaysInScreenOrder(std::vector<ShareableDisplay> displays, const ScreenPlaces& places)
{
    std::stable_sort(displays.begin(), displays.end(), [&](const ShareableDisplay& a, const ShareableDisplay& b) {
        const auto placeA = places.find(a.displayID);
        const auto placeB = places.find(b.displayID);
        // A display that is not in the screen list gets the largest int and so sorts after the
        // others. With ids 7 and 3 placed at 0 and 1, and ids 9 and 5 not placed, the order is 7,
        // 3, 5, 9.
        const int posA = placeA == places.end() ? std::numeric_limits<int>::max() : placeA->second.position;
        const int posB = placeB == places.end() ? std::numeric_limits<int>::max() : placeB->second.position;
        if (posA != posB)
            return posA < posB;
        return a.displayID < b.displayID;
    });
    return displays;
}

void appendDisplaySources(std::vector<CaptureSource>& sources, const platform::CatalogueContent& catalogue,
                          const std::vector<ShareableApplication>& excluding)
{
    const ScreenPlaces places = screenPlaces(catalogue.screens);
    int number = 0;
    for (const ShareableDisplay& display : displaysInScreenOrder(catalogue.content.displays, places)) {
        const auto place = places.find(display.displayID);
        const auto mode = catalogue.displayModes.find(display.displayID);
        const platform::DisplayMode known = mode == catalogue.displayModes.end() ? platform::DisplayMode{}
                                                                                 : mode->second;
        // Without a pixel size from the display mode, the listed width and height stand in, so the
        // detail still shows a size.
        const QSize pixels = known.pixelSize.value_or(QSize(display.width, display.height));

        CaptureSource source;
        source.id = sources::displayID(display.displayID, known.uuid);
        source.title = place == places.end() ? sources::displayFallbackTitle : place->second.name;
        // Counts in the sorted order and starts at 1.
        source.detail = sources::displayDetail(++number, pixels.width(), pixels.height());
        source.kind = CaptureSource::Kind::display;
        source.applicationID = source.detail;
        source.target = DisplayTarget{display, excluding};
        sources.push_back(std::move(source));
    }
}

} // namespace

// Windows go first and displays after them. `running` must exist before the windows are filtered,
// and `kept` points into the listing's catalogue, which the shared pointer keeps alive through the
// call.
void CaptureCatalogue::buildSources(const std::shared_ptr<Listing>& listing)
{
    platform::CatalogueContent& catalogue = listing->catalogue;
    // A pid set by setInvokingPID wins over the front-most application the catalogue reports; with
    // neither, no window is current.
    const std::optional<qint64> currentPID = listing->invokingPID ? listing->invokingPID : catalogue.frontmostProcessID;
    const RunningByPID running = runningByPID(catalogue.runningApplications);
    const std::vector<const ShareableWindow*> kept = pickableWindows(catalogue.content, running,
                                                                     screen_.currentProcessID());

    std::vector<CaptureSource> sources;
    appendWindowSources(sources, kept, currentWindow(kept, currentPID, listing->ranks), running, catalogue,
                        listing->ranks);
    appendDisplaySources(sources, catalogue, ownApplications(catalogue.content));
    answerQueued(this, std::move(listing->done), CaptureResult<std::vector<CaptureSource>>(std::move(sources)));
}

// The result holds at least one entry, so a display target has something to leave out even when
// the window system lists nothing of ours.
std::vector<ShareableApplication> CaptureCatalogue::ownApplications(const ShareableContent& content) const
{
    const qint64 ownPID = screen_.currentProcessID();
    std::vector<ShareableApplication> own;
    for (const ShareableApplication& app : content.applications) {
        if (app.processID == ownPID)
            own.push_back(app);
    }
    if (!own.empty())
        return own;
    for (const ShareableWindow& window : content.windows) {
        if (isOwnedBy(window, ownPID))
            return {*window.owningApplication};
    }
    // Not listed yet: a window of ours may still appear before the picture is taken (the window
    // list's own panel shows after its listing), and it must be left out too.
    return {ShareableApplication{ownPID, {}, {}}};
}

// The work captures the Screen and not this object, so the Screen must outlive the read even if
// the catalogue goes first.
void CaptureCatalogue::windowStackingRanks(std::function<void(StackingRanks)> done)
{
    platform::runOffMain(
        this,
        [&screen = screen_](const platform::CancelToken&) {
            StackingRanks ranks;
            // The list comes front to back, so its index is the rank: windows 40, 12 and 7 get 0,
            // 1 and 2.
            std::int64_t index = 0;
            for (const quint32 windowID : screen.onScreenWindowList())
                ranks[windowID] = index++;
            return ranks;
        },
        std::move(done));
}

namespace {

// Where each application and each window stood in the list shown before; `unknown` for new ones.
class ShownPositions {
public:
    // The largest value there is, so what is new sorts behind what had a place.
    static constexpr std::size_t unknown = std::numeric_limits<std::size_t>::max();

    explicit ShownPositions(const std::vector<CaptureSource>& shown)
    {
        for (std::size_t index = 0; index < shown.size(); ++index) {
            if (shown[index].kind != CaptureSource::Kind::window)
                continue;
            // try_emplace keeps the first index, so an application stands where its first window
            // stood. For shown windows of A, B and A, A stands at 0 and B at 1.
            app_.try_emplace(shown[index].applicationID, index);
            window_.try_emplace(shown[index].id, index);
        }
    }

    std::size_t app(const QString& applicationID) const { return lookup(app_, applicationID); }
    std::size_t window(const QString& id) const { return lookup(window_, id); }

private:
    static std::size_t lookup(const std::unordered_map<QString, std::size_t>& map, const QString& key)
    {
        const auto it = map.find(key);
        return it == map.end() ? unknown : it->second;
    }

    std::unordered_map<QString, std::size_t> app_;
    std::unordered_map<QString, std::size_t> window_;
};

// The fresh windows of one application, with what places the application among the others.
struct AppGroup {
    // These point into the fresh list given to groupByApplication, which must stay unchanged until
    // orderSources has copied them out.
    std::vector<const CaptureSource*> windows;
    QString applicationID;
    std::size_t previous = ShownPositions::unknown;
    std::int64_t lowestRank = CaptureSource::unrankedStacking;
    QString name;
};

// The fresh windows by application, the applications in the order they are first listed.
std::vector<AppGroup> groupByApplication(const std::vector<CaptureSource>& fresh, const ShownPositions& shown)
{
    std::vector<AppGroup> apps;
    std::unordered_map<QString, std::size_t> groupOf;
    for (const CaptureSource& source : fresh) {
        if (source.kind != CaptureSource::Kind::window)
            continue;
        // apps.size() is the index a new group will get. For windows of A, B and A, the map holds
        // A at 0 and B at 1, and the third window joins the group at 0.
        const auto [it, added] = groupOf.try_emplace(source.applicationID, apps.size());
        if (added)
            apps.push_back(AppGroup{{},
                                    source.applicationID,
                                    shown.app(source.applicationID),
                                    CaptureSource::unrankedStacking,
                                    source.detail});
        AppGroup& group = apps[it->second];
        group.windows.push_back(&source);
        group.lowestRank = std::min(group.lowestRank, source.stackingRank);
    }
    return apps;
}

// Applications and windows keep the place they had; new ones follow, front-most first, then by name.
bool appBefore(const AppGroup& a, const AppGroup& b)
{
    // An application shown before has a real index and a new one has `unknown`, so the shown ones
    // come first. Places 3 and 0 put the second application ahead; two new ones are equal here and
    // go on to their ranks.
    if (a.previous != b.previous)
        return a.previous < b.previous;
    if (a.lowestRank != b.lowestRank)
        return a.lowestRank < b.lowestRank;
    if (const int c = standardCompare(a.name, b.name))
        return c < 0;
    // The groups have distinct ids, so this settles the last ties. std::sort does not keep the
    // order of equal elements, and the list could otherwise change between refreshes.
    return a.applicationID < b.applicationID;
}

// The shown position is compared before the rank, so a window keeps its old place even when it has
// since come to the front.
bool windowBefore(const ShownPositions& shown, const CaptureSource& a, const CaptureSource& b)
{
    const std::size_t previousA = shown.window(a.id);
    const std::size_t previousB = shown.window(b.id);
    if (previousA != previousB)
        return previousA < previousB;
    if (a.stackingRank != b.stackingRank)
        return a.stackingRank < b.stackingRank;
    if (const int c = standardCompare(a.title, b.title))
        return c < 0;
    return a.id < b.id;
}

} // namespace

// `shown` gives positions alone: a window that is in it but no longer in `fresh` does not come
// back. Sources of `fresh` that are neither windows nor displays are left out.
std::vector<CaptureSource> CaptureCatalogue::orderSources(const std::vector<CaptureSource>& fresh,
                                                          const std::vector<CaptureSource>& shown) const
{
    const ShownPositions positions(shown);
    std::vector<AppGroup> apps = groupByApplication(fresh, positions);
    std::sort(apps.begin(), apps.end(), appBefore);

    std::vector<CaptureSource> ordered;
    for (AppGroup& app : apps) {
        std::sort(app.windows.begin(), app.windows.end(),
                  [&](const CaptureSource* a, const CaptureSource* b) { return windowBefore(positions, *a, *b); });
        for (const CaptureSource* window : app.windows)
            ordered.push_back(*window);
    }
    // Displays keep the order they have in `fresh`, which a listing has already sorted by screen.
    for (const CaptureSource& source : fresh) {
        if (source.kind == CaptureSource::Kind::display)
            ordered.push_back(source);
    }
    return ordered;
}

void CaptureCatalogue::refreshSource(const CaptureSource& source, const platform::CancelToken& token,
                                     CaptureCompletion<CaptureSource> done)
{
    // A listing makes no areas to match this one with, so it is answered as it came, without a
    // look at the token.
    if (source.target && std::holds_alternative<AreaTarget>(*source.target))
        return answerQueued(this, std::move(done), CaptureResult<CaptureSource>(source));
    // The id is copied, as `source` is a reference that may be gone when the listing answers.
    listSources(token, [this, id = source.id,
                        done = std::move(done)](CaptureResult<std::vector<CaptureSource>> listed) mutable {
        if (!listed)
            return failQueued(this, std::move(done), listed.error());
        for (CaptureSource& fresh : listed.value()) {
            if (fresh.id == id)
                return answerQueued(this, std::move(done), CaptureResult<CaptureSource>(std::move(fresh)));
        }
        // Reached when the window or display has gone, and for a file source, as a listing makes
        // none.
        failQueued(this, std::move(done), CaptureFailure::missingSource);
    });
}

// Asks the window system nothing, so the display id and the rectangle are not checked here.
// refreshSource recognises the result by its AreaTarget.
CaptureSource CaptureCatalogue::makeAreaSource(quint32 displayID, const QRectF& rect) const
{
    CaptureSource source;
    source.id = sources::areaID(displayID, rect);
    source.title = sources::areaTitle;
    source.kind = CaptureSource::Kind::area;
    source.target = AreaTarget{displayID, rect};
    return source;
}

// Sets no target. The id is made from a new UUID, not from the path, so opening one file twice
// gives two different sources.
CaptureSource CaptureCatalogue::makeFileSource(const QUrl& file) const
{
    CaptureSource source;
    source.id = sources::fileID(QUuid::createUuid());
    source.title = file.fileName();
    source.kind = CaptureSource::Kind::file;
    return source;
}

} // namespace capture
