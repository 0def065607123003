#pragma once

// The screen as X11 shows it: windows from EWMH, displays from RandR monitors, pictures through
// Composite. Listings and screenshots do their X work on a pool of the object's own and answer
// queued on the caller's context.
//
// What the capture engine sees of X11:
// - `ShareableWindow.windowID` is the client window (the override-redirect window itself for menus and
//   tooltips); `frame` is the client's rectangle in points without client-side shadows, with its X
//   border for an override-redirect window; the window manager's frame is never part of a window.
// - Window layers: see windowLayer() in X11Windows.h (0 normal, 101 pop-up menus).
// - A window that is not viewable (minimised, another desktop) gives a fully transparent picture of
//   its size; a viewable one whose pixmap the server does not give fails (never a blank picture).
// - `ShareableDisplay.displayID` is the monitor's first RandR output, or, for a monitor without outputs,
//   0x80000000 | the atom of its name (never an X resource id, which has the top bits clear).

#include "platform/Screen.h"
#include "platform/x11/Composite.h"
#include "platform/x11/CompositeRedirect.h"
#include "platform/x11/CompositingWatch.h"
#include "platform/x11/IconThemes.h"
#include "platform/x11/X11Windows.h"
#include "platform/x11/X11WindowsApplications.h"

#include <QThreadPool>

#include <memory>

namespace platform::x11 {

struct Monitor {
    QString name;
    quint32 displayID = 0;
    bool primary = false;
    QRect rect; // pixels, root coordinates
};

// Pixels per point of every screen, and root pixels in points.
double pointScale();
QRectF toPoints(QRect pixels, double scale);

// The RandR monitors; the whole root as one monitor when the server has none to tell.
std::vector<Monitor> readMonitors(Connection& c);
quint32 monitorDisplayID(xcb_atom_t name, const std::vector<uint32_t>& outputs);

// What the capture needs of one QScreen, read on the main thread.
struct QtScreen {
    QString name;
    QString localizedName;
    QRect nativeGeometry;
    double devicePixelRatio = 1;
};
std::vector<QtScreen> qtScreens();

// The one mapping between Qt's screens and the monitors: for each screen, the index of its monitor,
// matched by name, else by geometry; a monitor serves one screen at most.
std::vector<std::optional<size_t>> matchScreens(const std::vector<QtScreen>& screens,
                                                const std::vector<Monitor>& monitors);
// The screens in Qt's order with the display each shows.
std::vector<ScreenInfo> screenInfos(const std::vector<QtScreen>& screens, const std::vector<Monitor>& monitors);

class X11Screen final : public Screen {
public:
    // Both connections and the clock must outlive the screen; made on the main thread. Whenever no
    // compositing manager holds the windows redirected, the root's subwindows are redirected on
    // `events`, so covered windows keep their pixels (see CompositeRedirect).
    // `declinesFullList`: the desktop shows X11 only some windows (a Wayland session), so a listing
    // that asks for every window is refused as declined.
    // `redirect`: when the windows are first redirected. From the event loop's first turn, the server's
    // making of every window's pixmap comes after the program's start (its tray icon and shortcuts)
    // instead of in its middle.
    // `spare`: when the memory kept for the next picture goes (see Composite); it must outlive the screen.
    enum class RedirectStart { atOnce, fromEventLoop };
    X11Screen(EventConnection& events, Connection& requests, Clock& clock, bool declinesFullList = false,
              RedirectStart redirect = RedirectStart::atOnce, SpareMemory* spare = nullptr);
    ~X11Screen() override;

    void shareableContent(bool onScreenOnly, QObject* context, Completion<ShareableContent> done) override;
    void catalogueContent(QObject* context, Completion<CatalogueContent> done) override;
    std::vector<quint32> onScreenWindowList() override;
    int popUpMenuLevel() const override { return popUpMenuWindowLevel; }

    qint64 currentProcessID() const override;
    std::optional<RunningApplication> frontmostApplication() override;
    std::optional<QIcon> applicationIcon(qint64 processID) override;
    std::optional<FrontApplication> frontmostApplicationWithIcon() override;

    std::vector<ScreenInfo> screens() override;
    std::optional<QSize> displayPixelSize(quint32 displayID) override;
    std::optional<QUuid> displayUUID(quint32 displayID) override;

    ContentFilter windowFilter(const ShareableWindow& window) override;
    ContentFilter displayFilter(const ShareableDisplay& display,
                                const std::vector<ShareableApplication>& excludingApplications,
                                const std::vector<ShareableWindow>& exceptingWindows) override;
    ContentFilter displayFilterExcludingWindows(const ShareableDisplay& display,
                                                const std::vector<ShareableWindow>& windows) override;
    ContentFilter displayFilterIncludingWindows(const ShareableDisplay& display,
                                                const std::vector<ShareableWindow>& windows) override;

    // Shared segments of the last large picture's size, touched page by page on the pool.
    void prepareForScreenshots(int held) override;
    void screenshot(const ContentFilter& filter, const ScreenshotConfiguration& configuration, QObject* context,
                    Completion<QImage> done) override;

    // True while this object holds the root's subwindows redirected. Main thread only.
    bool holdsRedirect() const { return redirect_->holds(); }

private:
    WindowSnapshot snapshot(SnapshotDetail detail);
    // The icon of the process's application among the snapshot's windows.
    std::optional<QIcon> iconIn(const WindowSnapshot& s, qint64 processID);
    // The content of a full snapshot; `applications` receives the running applications it names.
    ShareableContent content(const WindowSnapshot& s, bool onScreenOnly, double scale,
                             std::vector<RunningApplication>* applications = nullptr);
    // Why no listing can be made now, if so.
    std::optional<ScreenError> listingRefused(bool onScreenOnly);
    Result<QImage> take(const ContentFilter& filter, const ScreenshotConfiguration& configuration);

    EventConnection& events_;
    Connection& requests_;
    const bool declinesFullList_;
    WindowAtoms atoms_;
    Composite composite_;
    DesktopEntries entries_;
    IconThemes themes_;
    std::unique_ptr<CompositeRedirect> redirect_;
    std::unique_ptr<CompositingWatch> compositing_;
    std::unique_ptr<Timer> firstFollow_;
    QObject context_;
    QThreadPool pool_;
};

} // namespace platform::x11
