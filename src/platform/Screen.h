#pragma once

// What the capture engine needs of the window system: the shareable content (windows, displays,
// applications), the on-screen stacking order, running applications, screens and screenshots.

#include "platform/Expected.h"
#include "platform/ShareableContent.h"
#include "platform/Task.h"

#include <QDateTime>
#include <QIcon>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QUuid>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace platform {

// An error of the window system's capture service: what happened, and the text that tells the user.
struct ScreenError {
    enum class Kind {
        unreadable,     // the X server did not hand over the picture
        connectionLost, // the connection to the X server is gone
        windowGone,
        displayGone,
        inputHeld,    // another program holds the pointer or the keyboard
        inputRefused, // the X server did not hand over the pointer or the keyboard
        declined,     // the whole window list is refused to this running copy
    };
    Kind kind = Kind::unreadable;
    QString message;

    QString description() const { return message; }
    bool isUserDeclined() const { return kind == Kind::declined; }
    bool operator==(const ScreenError&) const = default;
};

// Everything that may be captured right now.
struct ShareableContent {
    std::vector<ShareableDisplay> displays;
    std::vector<ShareableWindow> windows;
    std::vector<ShareableApplication> applications;
};

// A running application as the desktop knows it (one per process on X11).
struct RunningApplication {
    enum class ActivationPolicy { regular, accessory, prohibited };

    qint64 processID = 0;
    QString bundleIdentifier; // empty when unknown
    std::optional<QString> localizedName;
    std::optional<QDateTime> launchDate;
    ActivationPolicy activationPolicy = ActivationPolicy::regular;
    bool isHidden = false;
};

// One screen in the desktop's order (the primary first), with the display it shows.
struct ScreenInfo {
    std::optional<quint32> displayID; // none: the screen cannot be matched to a display
    QString localizedName;
};

// A display's current mode as the system reports it.
struct DisplayMode {
    std::optional<QSize> pixelSize; // none: the system has no mode for it
    std::optional<QUuid> uuid;      // none: the system gives none
};

// Everything one listing of the catalogue reads of the desktop, taken at once off the main thread.
struct CatalogueContent {
    ShareableContent content; // off-screen windows included
    std::vector<RunningApplication> runningApplications;
    std::optional<qint64> frontmostProcessID; // the application of the active window; none without one
    std::map<qint64, QImage> icons;           // by process id, for the applications that have one
    std::vector<ScreenInfo> screens;          // in the desktop's order
    std::map<quint32, DisplayMode> displayModes;
};

// What a screenshot shows. Made by Screen so that it carries the system's scale and content size.
struct ContentFilter {
    enum class Kind {
        window,           // the window alone, independent of the desktop
        display,          // the display minus excludedApplications (exceptingWindows still shown)
        displayExcluding, // the display minus the windows in `windows`
        displayIncluding, // only the windows in `windows`, as they stand on the display
    };
    Kind kind = Kind::display;
    ShareableWindow window;
    ShareableDisplay display;
    std::vector<ShareableApplication> excludedApplications;
    std::vector<ShareableWindow> windows;

    double pointPixelScale = 1.0; // pixels per point
    QRectF contentRect;           // points; origin 0,0 (window: its size; display: the display's size)
};

// Settings of one screenshot.
struct ScreenshotConfiguration {
    int width = 0; // pixels of the result
    int height = 0;
    std::optional<QRectF> sourceRect;        // points in the filter's content; none: the whole content
    std::optional<bool> includeChildWindows; // with the included windows, also their child (transient) windows
};

class Screen {
public:
    template <class T>
    using Result = Expected<T, ScreenError>;
    template <class T>
    using Completion = std::function<void(Result<T>)>;

    virtual ~Screen() = default;

    // The shareable content; desktop windows are always left out. `onScreenOnly` false also lists
    // windows that are minimised or on another desktop. The completion runs queued on `context`'s
    // thread, never inside this call.
    virtual void shareableContent(bool onScreenOnly, QObject* context, Completion<ShareableContent> done) = 0;

    // The content with off-screen windows, the running applications, their icons, the front-most
    // application, the screens and the displays' modes, read together off the main thread. Fails as
    // shareableContent() fails. The completion runs queued on `context`'s thread, never inside this call.
    virtual void catalogueContent(QObject* context, Completion<CatalogueContent> done) = 0;

    // On-screen windows front to back (desktop elements excluded). Safe to call from any thread.
    virtual std::vector<quint32> onScreenWindowList() = 0;

    // Window level of pop-up menus.
    virtual int popUpMenuLevel() const = 0;

    virtual qint64 currentProcessID() const = 0;
    // Safe to call from any thread.
    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    // The application's icon; none when it has none. Safe to call from any thread.
    virtual std::optional<QIcon> applicationIcon(qint64 processID) = 0;
    // Both of the front-most application, as one look at the windows where the system allows it.
    // Safe to call from any thread.
    struct FrontApplication {
        RunningApplication application;
        std::optional<QIcon> icon;
    };
    virtual std::optional<FrontApplication> frontmostApplicationWithIcon()
    {
        auto front = frontmostApplication();
        if (!front)
            return std::nullopt;
        std::optional<QIcon> icon = applicationIcon(front->processID);
        return FrontApplication{std::move(*front), std::move(icon)};
    }

    // Screens in the desktop's order.
    virtual std::vector<ScreenInfo> screens() = 0;
    // Pixel size of a display's current mode; none when the system has no mode for it.
    virtual std::optional<QSize> displayPixelSize(quint32 displayID) = 0;
    // A display's UUID; none when the system gives none.
    virtual std::optional<QUuid> displayUUID(quint32 displayID) = 0;

    // Content filters, with the scale and content size filled in by the system.
    virtual ContentFilter windowFilter(const ShareableWindow& window) = 0;
    virtual ContentFilter displayFilter(const ShareableDisplay& display,
                                        const std::vector<ShareableApplication>& excludingApplications,
                                        const std::vector<ShareableWindow>& exceptingWindows) = 0;
    virtual ContentFilter displayFilterExcludingWindows(const ShareableDisplay& display,
                                                        const std::vector<ShareableWindow>& windows) = 0;
    virtual ContentFilter displayFilterIncludingWindows(const ShareableDisplay& display,
                                                        const std::vector<ShareableWindow>& windows) = 0;

    // One screenshot. The completion runs queued on `context`'s thread.
    virtual void screenshot(const ContentFilter& filter, const ScreenshotConfiguration& configuration, QObject* context,
                            Completion<QImage> done) = 0;

    // Screenshots are coming soon, this many of them held at once: the memory they will be read into
    // is made ready meanwhile, off the calling thread, so that they do not wait for fresh pages.
    virtual void prepareForScreenshots(int held) { (void)held; }
};

} // namespace platform
