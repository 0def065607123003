/*
 * Captures the frontmost application's window together with the menus and panels that belong to
 * it, as one picture. A listing step gathers the application, the shareable content and the
 * stacking order; candidates() then picks the window and its display, and compose() works out the
 * rectangle and clips that the engine captures. If a second window lies behind the front one,
 * thumbnails decide whether the front one is merely its attached child. The steps are asynchronous
 * and pass a shared Run along, whose completion is moved out by whichever step ends the capture.
 */
#include "capture/FrontWindowCapture.h"

#include "capture/CaptureEngine.h"
#include "capture/QueuedAnswer.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace capture {

using platform::ContentFilter;
using platform::RunningApplication;
using platform::ShareableContent;
using platform::ShareableDisplay;
using platform::ShareableWindow;

namespace {

// A thumbnail is 48 × 32 = 1536 grey bytes, so the budget below allows 1536 / 50 = 30 differing
// ones.
constexpr int thumbnailWidth = 48;
constexpr int thumbnailHeight = 32;
// Grey values 12 apart still count as equal, 13 apart do not.
constexpr int greyTolerance = 12;
// A thumbnail may differ in this fraction of its bytes and still count as the same picture.
constexpr int differenceBudgetDivisor = 50;

// A point on the left or top edge is inside, one on the right or bottom edge is not.
bool containsPoint(const QRectF& rect, const QPointF& point)
{
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() && point.y() < rect.bottom();
}

// A browser's link-preview bar: a thin untitled strip along the bottom of the window behind it.
bool isThinBar(const ShareableWindow& window, const ShareableWindow& behind)
{
    const QRectF w = window.frame;
    const QRectF q = behind.frame;
    // A 400 × 24 strip fits if the window behind contains it, is at least 96 high, and leaves at
    // most 16 points below it and on its nearer side.
    return window.owningApplication && window.owningApplication->bundleIdentifier == QLatin1String("com.apple.Safari")
           && window.title.isEmpty() && !w.isEmpty() && w.height() <= 32 && w.width() >= 3 * w.height()
           && q.height() >= 4 * w.height() && q.contains(w)
           && std::min(w.left() - q.left(), q.right() - w.right()) <= 16 && q.bottom() - w.bottom() <= 16;
}

QString frontApplicationName(const RunningApplication& front, const ShareableWindow& main)
{
    if (front.localizedName && !front.localizedName->isEmpty())
        return *front.localizedName;
    if (main.owningApplication && !main.owningApplication->applicationName.isEmpty())
        return main.owningApplication->applicationName;
    return QStringLiteral("Window");
}

} // namespace

// Filled in stages, first application and icon, then content, then ranks, and handed out once all
// of them are in.
struct FrontWindowCapture::Listing {
    RunningApplication front;
    ShareableContent content;
    StackingRanks ranks;
    std::optional<QIcon> icon;
};

// One front-window capture between its waits.
struct FrontWindowCapture::Run {
    // A window the picture must omit; empty means none. It is never a candidate, and the display
    // filter excludes it when our own application is in front.
    std::optional<quint32> leaveOut;
    platform::CancelToken token;
    CaptureCompletion<CapturedFrame> done;
    ListingResult listing;
    std::vector<ShareableWindow> candidates; // front to back
    // The topmost window on layer 0. It stays as it is even when main moves to the window behind
    // it.
    ShareableWindow frontWindow;
    ShareableDisplay display;
    // The window that names the picture and anchors its rectangle: the front window, or the one
    // behind if the front one is its attached child.
    ShareableWindow main;
};

FrontWindowCapture::FrontWindowCapture(platform::Screen& screen, CaptureEngine& engine)
    : screen_(screen), engine_(engine)
{
}

FrontWindowCapture::~FrontWindowCapture() = default;

// Chains the two halves, listing and capturing. A failed listing ends the run with its error.
void FrontWindowCapture::captureFrontWindow(std::optional<quint32> leaveOut, const platform::CancelToken& token,
                                            CaptureCompletion<CapturedFrame> done)
{
    listFrontWindow(token,
                    [this, leaveOut, token, done = std::move(done)](CaptureResult<ListingResult> listing) mutable {
                        if (!listing)
                            return failQueued(this, std::move(done), listing.error());
                        captureListedFrontWindow(*listing, leaveOut, token, std::move(done));
                    });
}

void FrontWindowCapture::listFrontWindow(const platform::CancelToken& token, CaptureCompletion<ListingResult> done)
{
    // Shared because the nested callbacks all hold it; each path through them moves the completion
    // out once and returns.
    auto reply = std::make_shared<CaptureCompletion<ListingResult>>(std::move(done));
    // Read off the main thread, which meanwhile may have to see the window draw.
    platform::runOffMain(
        this,
        [&screen = screen_](const platform::CancelToken&) {
            auto front = screen.frontmostApplicationWithIcon();
            // A null listing tells the reply below that no application is in front.
            if (!front)
                return std::shared_ptr<Listing>();
            auto listing = std::make_shared<Listing>();
            listing->icon = std::move(front->icon);
            listing->front = std::move(front->application);
            return listing;
        },
        [this, token, reply](std::shared_ptr<Listing> listing) {
            if (!listing)
                return failQueued(this, std::move(*reply), CaptureFailure::nothingInFront);
            engine_.onScreenContent(token, [this, listing, token, reply](CaptureResult<ShareableContent> content) {
                if (!content)
                    return failQueued(this, std::move(*reply), content.error());
                listing->content = std::move(content.value());
                engine_.catalogue().windowStackingRanks([this, listing, token, reply](StackingRanks ranks) {
                    // The ranks call takes no token, so a cancellation during it is noticed here.
                    if (token.isCancelled())
                        return failQueued(this, std::move(*reply), platform::Cancelled{});
                    listing->ranks = std::move(ranks);
                    answerQueued(this, std::move(*reply), CaptureResult<ListingResult>(ListingResult(listing)));
                });
            });
        });
}

// Takes a finished listing, so time may have passed since it was made; the token is therefore
// checked before any work.
void FrontWindowCapture::captureListedFrontWindow(const ListingResult& listing, std::optional<quint32> leaveOut,
                                                  const platform::CancelToken& token,
                                                  CaptureCompletion<CapturedFrame> done)
{
    if (token.isCancelled())
        return failQueued(this, std::move(done), platform::Cancelled{});
    auto capture = std::make_shared<Run>();
    capture->leaveOut = leaveOut;
    capture->token = token;
    capture->done = std::move(done);
    capture->listing = listing;
    candidates(capture);
}

// Chooses the front window, its display and a possible parent window. Without a normal window or a
// display that shows it, the run fails with nothingInFront.
void FrontWindowCapture::candidates(const std::shared_ptr<Run>& capture)
{
    const Listing& listing = *capture->listing;
    const qint64 pid = listing.front.processID;
    for (const ShareableWindow& window : listing.content.windows) {
        // An empty leaveOut differs from every window number and so excludes nothing. Windows
        // without a stacking rank are skipped, as their place in the order is unknown.
        if (window.owningApplication && window.owningApplication->processID == pid
            && window.windowID != capture->leaveOut && !window.frame.isEmpty()
            && listing.ranks.contains(window.windowID))
            capture->candidates.push_back(window);
    }
    std::stable_sort(capture->candidates.begin(), capture->candidates.end(),
                     [&ranks = listing.ranks](const ShareableWindow& a, const ShareableWindow& b) {
                         return compareStacking(a, b, ranks);
                     });

    std::vector<const ShareableWindow*> normal;
    for (const ShareableWindow& window : capture->candidates) {
        // Only layer 0 can supply the front window. Other layers remain candidates, so that
        // compose() can add open menus. The pointers stay valid because the candidate list no
        // longer changes.
        if (window.windowLayer == 0)
            normal.push_back(&window);
    }
    if (normal.empty())
        return failQueued(this, std::move(capture->done), CaptureFailure::nothingInFront);
    capture->frontWindow = *normal.front();
    const QPointF centre = capture->frontWindow.frame.center();

    const auto& displays = listing.content.displays;
    // Half-open edges give a centre on a shared border to one display: with displays spanning
    // 0–1000 and 1000–2000, x = 1000 belongs to the second.
    auto display = std::find_if(displays.begin(), displays.end(),
                                [&](const ShareableDisplay& d) { return containsPoint(d.frame, centre); });
    // The centre may lie outside every display when a window is dragged partly off screen; any
    // display showing a part of it will do then.
    if (display == displays.end())
        display = std::find_if(displays.begin(), displays.end(), [&](const ShareableDisplay& d) {
            return d.frame.intersects(capture->frontWindow.frame);
        });
    if (display == displays.end())
        return failQueued(this, std::move(capture->done), CaptureFailure::nothingInFront);
    capture->display = *display;

    capture->main = capture->frontWindow;
    // Only a window lying under the front window's centre is considered as its parent; otherwise
    // the front window is the picture.
    if (normal.size() < 2 || !containsPoint(normal[1]->frame, centre))
        return compose(capture);
    // Copied, since the list of pointers is gone when the comparison answers.
    const ShareableWindow behind = *normal[1];
    isAttachedChildWindow(capture->frontWindow, behind, capture->display, capture->token,
                          [this, capture, behind](bool attached) {
                              if (attached)
                                  capture->main = behind;
                              compose(capture);
                          });
}

// Starts from the main window and adds the pieces in front of it that belong to the picture, then
// asks the engine for the rectangle around them all. Everything is first cut to the display,
// because the capture covers that one display.
void FrontWindowCapture::compose(const std::shared_ptr<Run>& capture)
{
    if (capture->token.isCancelled())
        return failQueued(this, std::move(capture->done), platform::Cancelled{});
    const QRectF displayFrame = capture->display.frame;
    const QRectF mainRect = capture->main.frame.intersected(displayFrame);
    if (mainRect.isEmpty())
        return failQueued(this, std::move(capture->done), CaptureFailure::nothingInFront);

    const int popUpMenuLevel = screen_.popUpMenuLevel();
    std::vector<QRectF> clips{mainRect};
    std::vector<QRectF> pending;
    // Candidates run front to back, so stopping at the main window leaves out whatever lies behind
    // it.
    for (const ShareableWindow& window : capture->candidates) {
        if (window.windowID == capture->main.windowID)
            break;
        const QRectF piece = window.frame.intersected(displayFrame);
        if (piece.isEmpty() || mainRect.contains(piece))
            continue; // inside the main window it is in the picture anyway
        // Menus and the front window are kept even if they do not touch the main window. Other
        // windows must first prove connected.
        if (window.windowLayer == popUpMenuLevel || window.windowID == capture->frontWindow.windowID)
            clips.push_back(piece);
        else if (!piece.contains(mainRect)) // a window over the whole main window is not a part of it
            pending.push_back(piece);
    }

    // Keep what connects to the picture, also through other kept pieces.
    for (bool grew = true; grew;) {
        // Each pass restarts after a find, because erasing invalidates the iterator and a new clip
        // may connect pieces already passed over. With the main window at x 0–800, a piece at
        // 880–1000 fails at first but is kept once one at 780–900 has joined.
        grew = false;
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            const QRectF piece = *it;
            if (std::any_of(clips.begin(), clips.end(), [&](const QRectF& clip) { return clip.intersects(piece); })) {
                pending.erase(it);
                clips.push_back(piece);
                grew = true;
                break;
            }
        }
    }

    QRectF bounds = mainRect;
    for (const QRectF& clip : clips)
        bounds = bounds.united(clip);
    std::vector<QRectF> clipRects;
    // A single clip equals the bounds, so no list is needed. Otherwise the clips are made relative
    // to the bounds: with bounds starting at x = 80, a main window at 100 gets a clip at 20.
    if (clips.size() > 1) {
        for (const QRectF& clip : clips)
            clipRects.push_back(clip.translated(-bounds.topLeft()));
    }

    // The display as the user sees it inside the kept pieces, another program's window over them
    // included; of ours, only the window to leave out when we are in front, else none at all.
    const Listing& listing = *capture->listing;
    ContentFilter filter;
    if (listing.front.processID == screen_.currentProcessID()) {
        std::vector<ShareableWindow> leftOut;
        for (const ShareableWindow& window : listing.content.windows) {
            if (capture->leaveOut && window.windowID == *capture->leaveOut)
                leftOut.push_back(window);
        }
        filter = screen_.displayFilterExcludingWindows(capture->display, leftOut);
    } else {
        filter = screen_.displayFilter(capture->display, engine_.catalogue().ownApplications(listing.content), {});
    }

    const QString name = frontApplicationName(listing.front, capture->main);
    CaptureSource source;
    // Built from the process and the main window, so repeated captures of one window share an id.
    source.id = QStringLiteral("front-%1-%2").arg(listing.front.processID).arg(capture->main.windowID);
    const QString title = capture->main.title.trimmed();
    source.title = title.isEmpty() ? name : title;
    source.detail = name;
    source.kind = CaptureSource::Kind::window;
    source.appIcon = listing.icon;
    source.applicationID = name;
    // The session's delivery skips its access check for such a source and does not offer it for
    // repeating.
    source.systemSelected = true;

    // The rectangle is relative to the display: on a display starting at x = 1440, bounds at 1500
    // become 60.
    engine_.captureRect(filter, clipRects, source, bounds.translated(-displayFrame.topLeft()), 0, capture->token,
                        std::move(capture->done));
}

// Lower ranks are further forward; a window without a rank sorts behind all ranked ones.
bool FrontWindowCapture::compareStacking(const ShareableWindow& a, const ShareableWindow& b, const StackingRanks& ranks)
{
    auto rank = [&](const ShareableWindow& window) {
        const auto it = ranks.find(window.windowID);
        return it == ranks.end() ? CaptureSource::unrankedStacking : it->second;
    };
    return rank(a) < rank(b);
}

// Tries the cheap tests first: a thin bar is attached, and an overlap under 16 points either way
// is too small to judge. Only then are thumbnails taken.
void FrontWindowCapture::isAttachedChildWindow(const ShareableWindow& window, const ShareableWindow& behind,
                                               const ShareableDisplay& display, const platform::CancelToken& token,
                                               std::function<void(bool)> done)
{
    // Every outcome is posted rather than called directly, so the immediate answers arrive the
    // same way as the late ones.
    auto answer = [this](std::function<void(bool)> reply, bool attached) {
        platform::postQueued(this, [reply = std::move(reply), attached] { reply(attached); });
    };
    if (isThinBar(window, behind))
        return answer(std::move(done), true);

    const QRectF overlap = window.frame.intersected(behind.frame).intersected(display.frame);
    if (overlap.width() < 16 || overlap.height() < 16)
        return answer(std::move(done), false);
    // Trimming 6% from each side keeps borders and rounded corners out of the comparison: a 500 ×
    // 300 overlap is sampled at 440 × 264.
    const double insetX = overlap.width() * 0.06;
    const double insetY = overlap.height() * 0.06;
    const QRectF sample = overlap.adjusted(insetX, insetY, -insetX, -insetY).translated(-display.frame.topLeft());

    const ContentFilter filterBehind = screen_.displayFilterIncludingWindows(display, {behind});
    const ContentFilter filterWindow = screen_.displayFilterIncludingWindows(display, {window});
    thumbnailsCompared(
        filterBehind, filterWindow, sample, token,
        [this, answer, done = std::move(done)](bool attached) mutable { answer(std::move(done), attached); });
}

// Whether the window behind, drawn with its child windows, looks like the window while drawn without
// them it does not: then the window is one of its children.
void FrontWindowCapture::thumbnailsCompared(const ContentFilter& filterBehind, const ContentFilter& filterWindow,
                                            const QRectF& sample, const platform::CancelToken& token,
                                            std::function<void(bool)> done)
{
    // Takes up to three thumbnails in turn and stops as soon as the answer is no. A failed or
    // cancelled thumbnail also counts as not attached, so the front window then stays the main
    // one.
    captureThumbnail(filterBehind, true, sample, token, [=, this](CaptureResult<QByteArray> withChildren) {
        if (!withChildren)
            return done(false);
        captureThumbnail(filterWindow, true, sample, token, [=, this](CaptureResult<QByteArray> alone) {
            if (!alone)
                return done(false);
            // Despite its name this counts differing bytes, so a small value means the pictures
            // agree.
            const int matched = countDifferingBytes(*withChildren, *alone);
            const int budget = static_cast<int>(alone->size()) / differenceBudgetDivisor;
            if (matched > budget)
                return done(false);
            captureThumbnail(filterBehind, false, sample, token, [=](CaptureResult<QByteArray> withoutChildren) {
                if (!withoutChildren)
                    return done(false);
                // Without its children the window behind must differ clearly more: with 10
                // differing bytes before and a budget of 30, at least 41 are needed now.
                done(matched + budget < countDifferingBytes(*withoutChildren, *alone));
            });
        });
    });
}

// The sample is squeezed to the fixed size whatever its proportions; that does no harm, as the
// pictures compared share the same sample rectangle.
void FrontWindowCapture::captureThumbnail(const ContentFilter& filter, bool includeChildWindows, const QRectF& rect,
                                          const platform::CancelToken& token, CaptureCompletion<QByteArray> done)
{
    if (token.isCancelled())
        return failQueued(this, std::move(done), platform::Cancelled{});
    platform::ScreenshotConfiguration configuration;
    configuration.sourceRect = rect;
    configuration.width = thumbnailWidth;
    configuration.height = thumbnailHeight;
    configuration.includeChildWindows = includeChildWindows;
    screen_.screenshot(filter, configuration, this,
                       [this, done = std::move(done)](platform::Screen::Result<QImage> shot) mutable {
                           if (!shot)
                               return failQueued(this, std::move(done), shot.error());
                           // Redrawing onto a fixed canvas gives equal byte counts even if the
                           // screenshot has another size. The black ground gives transparent parts
                           // one defined value.
                           QImage canvas(thumbnailWidth, thumbnailHeight, QImage::Format_RGB32);
                           if (canvas.isNull())
                               return failQueued(this, std::move(done), CaptureFailure::emptyFrame);
                           canvas.fill(Qt::black);
                           QPainter painter(&canvas);
                           painter.setRenderHint(QPainter::SmoothPixmapTransform);
                           painter.drawImage(QRect(0, 0, thumbnailWidth, thumbnailHeight), *shot);
                           painter.end();
                           const QImage grey = canvas.convertToFormat(QImage::Format_Grayscale8);
                           if (grey.isNull())
                               return failQueued(this, std::move(done), CaptureFailure::emptyFrame);
                           QByteArray bytes;
                           bytes.reserve(thumbnailWidth * thumbnailHeight);
                           // Scan lines may carry padding, so exactly the visible width is copied
                           // from each row.
                           for (int y = 0; y < thumbnailHeight; ++y)
                               bytes.append(reinterpret_cast<const char*>(grey.constScanLine(y)), thumbnailWidth);
                           answerQueued(this, std::move(done), CaptureResult<QByteArray>(std::move(bytes)));
                       });
}

// Compares the common length only, so unequal arrays are never read past their end.
int FrontWindowCapture::countDifferingBytes(const QByteArray& a, const QByteArray& b)
{
    const qsizetype length = std::min(a.size(), b.size());
    int differing = 0;
    for (qsizetype i = 0; i < length; ++i) {
        // The cast to uchar matters where char is signed: a grey of 200 would otherwise read as
        // -56.
        if (std::abs(int(static_cast<uchar>(a[i])) - int(static_cast<uchar>(b[i]))) > greyTolerance)
            ++differing;
    }
    return differing;
}

} // namespace capture
