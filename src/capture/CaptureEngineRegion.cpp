/*
 * Takes pictures of a display's region, or of each display in turn, starting from the list that
 * onScreenContent answers with. The turn-by-turn part is a chain of callbacks: freezeNext starts
 * one shot, and that shot's callback stores the picture and calls freezeNext again. A shared
 * Freeze carries the state along the chain, and the first error ends it through failQueued.
 */
#include "capture/CaptureEngine.h"
#include "capture/QueuedAnswer.h"

#include <QColorSpace>

namespace capture {

using platform::ShareableContent;
using platform::ShareableDisplay;

void CaptureEngine::captureRegion(quint32 displayID, const QRectF& rect, const CaptureSource& source,
                                  double cornerRadius, const platform::CancelToken& token,
                                  CaptureCompletion<CapturedFrame> done)
{
    // The lambda copies its arguments because the answer comes after this call has returned; it is
    // mutable so that done can be moved out.
    onScreenContent(token, [=, this, done = std::move(done)](CaptureResult<ShareableContent> content) mutable {
        if (!content)
            return failQueued(this, std::move(done), content.error());
        const ShareableDisplay* display = findDisplay(*content, displayID);
        if (!display)
            return failQueued(this, std::move(done), CaptureFailure::missingSource);
        // Our own windows stay in: the region is usually one of them.
        captureRect(screen_.displayFilterExcludingWindows(*display, {}), {}, source, rect, cornerRadius, token,
                    std::move(done));
    });
}

// One display freeze between its screenshots.
struct CaptureEngine::Freeze {
    platform::CancelToken token;
    // Moved out by whichever step answers, so that step must return and never continue the chain.
    CaptureCompletion<std::vector<FrozenDisplay>> done;
    std::vector<ShareableDisplay> displays;
    std::vector<platform::ShareableApplication> own;
    // Its size is also the index of the next display: with two pictures stored, displays[2] is
    // next. Add exactly one entry for each display, in order.
    std::vector<FrozenDisplay> frozen;
};

void CaptureEngine::freezeDisplays(const platform::CancelToken& token,
                                   CaptureCompletion<std::vector<FrozenDisplay>> done)
{
    auto freeze = std::make_shared<Freeze>();
    freeze->token = token;
    freeze->done = std::move(done);
    onScreenContent(token, [this, freeze](CaptureResult<ShareableContent> content) {
        if (!content)
            return failQueued(this, std::move(freeze->done), content.error());
        // Reads the whole content, so it must run before the displays are moved out of it.
        freeze->own = catalogue_.ownApplications(*content);
        freeze->displays = std::move(content->displays);
        freezeNext(freeze);
    });
}

// The displays are taken one after another; any failure drops the pictures taken so far.
void CaptureEngine::freezeNext(const std::shared_ptr<Freeze>& freeze)
{
    // With no displays this holds at once, 0 == 0, and the inner test turns it into a failure
    // instead of an empty success.
    if (freeze->frozen.size() == freeze->displays.size()) {
        if (freeze->displays.empty())
            return failQueued(this, std::move(freeze->done), CaptureFailure::missingSource);
        return answerQueued(this, std::move(freeze->done),
                            CaptureResult<std::vector<FrozenDisplay>>(std::move(freeze->frozen)));
    }
    const ShareableDisplay& display = freeze->displays[freeze->frozen.size()];
    const platform::ContentFilter filter = screen_.displayFilter(display, freeze->own, {});
    const auto configuration = makeScreenshotConfiguration(filter);
    if (!configuration)
        return failQueued(this, std::move(freeze->done), configuration.error());
    // The callback holds the shared pointer, which keeps the Freeze alive while the shot runs.
    takeShot(filter, *configuration, freeze->token,
             [this, freeze, id = display.displayID, scale = filter.pointPixelScale](CaptureResult<QImage> shot) {
                 if (!shot)
                     return failQueued(this, std::move(freeze->done), shot.error());
                 // Said while the picture is still this one's alone: told later, it would be copied.
                 QImage image = std::move(shot.value());
                 image.setColorSpace(QColorSpace::SRgb);
                 freeze->frozen.push_back(FrozenDisplay{id, std::move(image), scale});
                 freezeNext(freeze);
             });
}

} // namespace capture
