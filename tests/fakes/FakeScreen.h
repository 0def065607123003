#pragma once

#include "platform/Screen.h"

#include <QColor>
#include <QMutex>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace fakes {

// A desktop in memory that tests script: displays, applications, windows with pictures, stacking.
// Its screenshots are drawn for real from that script, so that tests look at pixels: a window filter
// gives the window's own picture, a display filter the display's background with the windows drawn
// bottom to top. Every answer comes queued, never inside the call; single answers can be held back
// and released later. Everything but onScreenWindowList() belongs to the main thread.
class FakeScreen final : public platform::Screen {
public:
    static inline const QColor defaultBackground{0x20, 0x40, 0x60};

    struct Display {
        quint32 id = 0;
        QRectF frame;       // points, global
        double scale = 1.0; // pixels per point
        QColor background = defaultBackground;
        std::optional<QSize> pixelSize; // the current mode; none: the system gives none
        std::optional<QUuid> uuid;
    };

    struct Application {
        platform::RunningApplication running;
        std::optional<QIcon> icon;
        bool inWindowList = true; // reported among the window list's applications
        QString listedName;       // the window list's name for it; empty: the localized name
    };

    struct Window {
        quint32 id = 0;
        std::optional<qint64> owner; // process id; none: no owning application
        QRectF frame;                // points, global
        QString title;
        bool onScreen = true;
        int layer = 0;
        QColor colour = Qt::white;
        QImage picture;                // drawn instead of the colour when set
        std::optional<quint32> parent; // a child window, drawn with its parent when children are included
    };

    // A screenshot that was asked for.
    struct Shot {
        platform::ContentFilter filter;
        platform::ScreenshotConfiguration configuration;
    };

    static constexpr qint64 defaultOwnPID = 4000;

    FakeScreen() = default;

    // Script.
    void addDisplay(const Display& display);
    // Screens in the desktop's order. Without this, one screen per display in the order added, each
    // named "Screen " and its display id.
    void setScreens(std::vector<platform::ScreenInfo> screens);
    // Applications are running in the order added (a repeated process id is allowed).
    void addApplication(const Application& application);
    // Every running application of that process id gets this icon.
    void setIcon(qint64 processID, std::optional<QIcon> icon);
    // Later windows stand in front of earlier ones unless setStacking() says otherwise.
    void addWindow(const Window& window);
    void removeWindow(quint32 id);
    Window& window(quint32 id);
    // On-screen window ids front to back, replacing the order of addition.
    void setStacking(std::vector<quint32> frontToBack);
    void setFrontmost(std::optional<qint64> processID);
    void setCurrentProcessID(qint64 pid) { ownPID_ = pid; }
    void setPopUpMenuLevel(int level) { popUpMenuLevel_ = level; }

    // Failures.
    void declineListings();
    void failListings(std::optional<platform::ScreenError> error) { listingError_ = std::move(error); }
    void failScreenshots(std::optional<platform::ScreenError> error) { screenshotError_ = std::move(error); }
    // Screenshots come back with no pixels.
    void returnEmptyScreenshots(bool empty) { emptyScreenshots_ = empty; }

    // Held answers: the listing or screenshot with that running number (from 1 over the fake's life) is
    // made but its answer waits for releaseHeld().
    void holdListing(int number) { heldListings_.push_back(number); }
    void holdNextListing() { holdListing(listings_ + 1); }
    void holdScreenshot(int number) { heldShots_.push_back(number); }
    void holdNextScreenshot() { holdScreenshot(static_cast<int>(shots_.size()) + 1); }
    int heldCount() const { return static_cast<int>(held_.size()); }
    void releaseHeld();

    // Called on the reading thread whenever the stacking order is read.
    void onWindowListRead(std::function<void()> hook);

    // What was asked.
    int listingsMade() const { return listings_; }
    int screenshotsMade() const { return static_cast<int>(shots_.size()); }
    const std::vector<Shot>& screenshots() const { return shots_; }
    int windowListReads() const;
    // Icons asked for one at a time (applicationIcon), not those a catalogue listing carries.
    int iconReads(qint64 pid) const;

    static platform::ScreenError declinedError();

    // platform::Screen
    void shareableContent(bool onScreenOnly, QObject* context, Completion<platform::ShareableContent> done) override;
    void catalogueContent(QObject* context, Completion<platform::CatalogueContent> done) override;
    std::vector<quint32> onScreenWindowList() override;
    int popUpMenuLevel() const override { return popUpMenuLevel_; }
    qint64 currentProcessID() const override { return ownPID_; }
    std::optional<platform::RunningApplication> frontmostApplication() override;
    std::optional<QIcon> applicationIcon(qint64 processID) override;
    std::vector<platform::ScreenInfo> screens() override;
    std::optional<QSize> displayPixelSize(quint32 displayID) override;
    std::optional<QUuid> displayUUID(quint32 displayID) override;
    platform::ContentFilter windowFilter(const platform::ShareableWindow& window) override;
    platform::ContentFilter displayFilter(const platform::ShareableDisplay& display,
                                          const std::vector<platform::ShareableApplication>& excludingApplications,
                                          const std::vector<platform::ShareableWindow>& exceptingWindows) override;
    platform::ContentFilter displayFilterExcludingWindows(
        const platform::ShareableDisplay& display, const std::vector<platform::ShareableWindow>& windows) override;
    platform::ContentFilter displayFilterIncludingWindows(
        const platform::ShareableDisplay& display, const std::vector<platform::ShareableWindow>& windows) override;
    void screenshot(const platform::ContentFilter& filter, const platform::ScreenshotConfiguration& configuration,
                    QObject* context, Completion<QImage> done) override;

    // The shareable form of what was scripted.
    platform::ShareableDisplay shareable(const Display& display) const;
    platform::ShareableWindow shareable(const Window& window) const;

private:
    void answer(bool hold, QObject* context, std::function<void()> deliver);
    // The next listing's number; false with the failure answered when listings fail.
    template <class T>
    bool startListing(bool* hold, QObject* context, Completion<T>& done);
    platform::ShareableContent content(bool onScreenOnly) const;
    const Display* displayOf(quint32 id) const;
    const Display* displayAround(const QRectF& frame) const;
    platform::ContentFilter displayFilterOf(const platform::ShareableDisplay& display,
                                            platform::ContentFilter::Kind kind) const;
    std::vector<quint32> stackingOrder() const; // front to back; callers off the main thread hold mutex_
    QImage windowPicture(const Window& window, double scale) const;
    QImage render(const platform::ContentFilter& filter, bool includeChildren) const;

    std::vector<Display> displays_;
    std::optional<std::vector<platform::ScreenInfo>> screens_;
    std::vector<Application> applications_;
    std::vector<Window> windows_; // in the order of addition
    std::optional<std::vector<quint32>> stacking_;
    std::optional<qint64> frontmost_;
    qint64 ownPID_ = defaultOwnPID;
    int popUpMenuLevel_ = 101;

    std::optional<platform::ScreenError> listingError_;
    std::optional<platform::ScreenError> screenshotError_;
    bool emptyScreenshots_ = false;

    std::vector<int> heldListings_;
    std::vector<int> heldShots_;
    struct Held {
        QPointer<QObject> context;
        std::function<void()> deliver;
    };
    std::vector<Held> held_;

    int listings_ = 0;
    std::vector<Shot> shots_;
    std::map<qint64, int> iconReads_;

    mutable QMutex mutex_; // windows_, stacking_, the applications and the front one against the reading thread
    std::function<void()> windowListHook_;
    int windowListReads_ = 0;
};

} // namespace fakes
