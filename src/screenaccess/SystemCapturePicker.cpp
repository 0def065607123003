/*
 * Lets the user point at a window or display and then captures it repeatedly until a usable
 * picture arrives. Control runs from present through picked, startStream and contentRead into a
 * loop of poll, polled and pollLater, and leaves through finish. The waiting completion marks a
 * use as open: the steps check it first and do nothing once it is gone. Asynchronous answers also
 * carry a copy of the stream's cancel token, so those arriving after finish or destruction are
 * dropped.
 */
#include "screenaccess/SystemCapturePicker.h"

#include "capture/CaptureEngine.h"
#include "platform/Clock.h"
#include "platform/Screen.h"
#include "platform/Services.h"

#include <QPointer>
#include <QUuid>

#include <algorithm>

namespace screenaccess {

using capture::CaptureError;
using capture::CaptureFailure;
using capture::CaptureSource;
using platform::ContentPicker;

namespace {

// Each call makes a new id, so choosing the same window twice gives two different sources. The
// detail text also serves as the application id.
CaptureSource madeUpSource(CaptureSource::Kind kind, const QString& title, const QString& detail)
{
    CaptureSource source;
    source.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    source.title = title;
    source.detail = detail;
    source.kind = kind;
    source.applicationID = detail;
    source.stackingRank = CaptureSource::unrankedStacking;
    source.systemSelected = true;
    return source;
}

} // namespace

// Fills gaps with the fixed text: an untitled window of an application named Editor gets the title
// "Selected window" and the detail "Editor"; with no application name, both come from the fixed
// text when the title is empty too.
CaptureSource chosenWindowSource(const platform::ShareableWindow& window)
{
    const QString title = window.title.isEmpty() ? SystemCapturePicker::selectedWindow : window.title;
    const bool named = window.owningApplication && !window.owningApplication->applicationName.isEmpty();
    return madeUpSource(CaptureSource::Kind::window, title,
                        named ? window.owningApplication->applicationName : SystemCapturePicker::selectedWindow);
}

CaptureSource chosenDisplaySource()
{
    return madeUpSource(CaptureSource::Kind::display, SystemCapturePicker::selectedDisplay,
                        SystemCapturePicker::selectedDisplay);
}

SystemCapturePicker::SystemCapturePicker(const platform::Services& services, capture::CaptureEngine& engine,
                                         QObject* parent)
    : QObject(parent), picker_(services.contentPicker), screen_(services.screen), clock_(services.clock),
      engine_(engine)
{
}

// Cancels without calling the completion, so an owner that drops the object early gets no outcome.
// Answers still under way see the cancelled token.
SystemCapturePicker::~SystemCapturePicker()
{
    stream_.cancel();
}

// An open completion is looked at first, so a new present after a finished use reads as
// presenting, not as finished.
SystemCapturePicker::State SystemCapturePicker::state() const
{
    if (completion_)
        return streaming_ ? State::streaming : State::presenting;
    return finished_ ? State::finished : State::idle;
}

void SystemCapturePicker::present(Completion completion)
{
    // Replacing the waiting completion would lose the first caller's outcome.
    if (completion_)
        return;
    completion_ = std::move(completion);
    finished_ = false;
    session_ = picker_.pick(this, [this](const ContentPicker::Result& result) { picked(result); });
}

// May come after the owner has already called finish, in which case the choice no longer matters.
void SystemCapturePicker::picked(const ContentPicker::Result& result)
{
    if (!completion_)
        return;
    if (!result)
        return finish(Failed{CaptureError(result.error())});
    if (result->kind == ContentPicker::Pick::Kind::cancelled)
        return finish(Cancelled{});
    startStream(*result);
}

// A second pick during a running stream is ignored, so there is one timeout and one polling loop.
void SystemCapturePicker::startStream(const ContentPicker::Pick& pick)
{
    if (!completion_ || streaming_)
        return;
    streaming_ = true;
    stream_ = platform::CancelToken();
    // Started before the content is read, so the eight seconds cover that read and all polls
    // together. When they run out, the outcome is an empty frame error.
    timeout_ = clock_.after(frameTimeout, this, [this] { finish(Failed{CaptureError(CaptureFailure::emptyFrame)}); });
    const platform::CancelToken stream = stream_;
    screen_.shareableContent(true, this,
                             [this, pick, stream](platform::Screen::Result<platform::ShareableContent> content) {
                                 if (stream.isCancelled() || !completion_)
                                     return;
                                 if (!content)
                                     return finish(Failed{CaptureError(content.error())});
                                 contentRead(pick, *content);
                             });
}

// Finds the chosen window or display in the current content and prepares what the polls need. The
// choice can be gone by now, for instance a window closed since the pick, which ends in a missing
// source error.
void SystemCapturePicker::contentRead(const ContentPicker::Pick& pick, const platform::ShareableContent& content)
{
    platform::ContentFilter filter;
    std::optional<CaptureSource> made;
    if (pick.kind == ContentPicker::Pick::Kind::window) {
        const auto w = std::find_if(content.windows.begin(), content.windows.end(),
                                    [&](const platform::ShareableWindow& w) { return w.windowID == pick.window; });
        if (w == content.windows.end())
            return finish(Failed{CaptureError(CaptureFailure::missingSource)});
        filter = screen_.windowFilter(*w);
        made = chosenWindowSource(*w);
        polledSource_.target = capture::WindowTarget{*w};
    } else {
        const auto d = std::find_if(content.displays.begin(), content.displays.end(),
                                    [&](const platform::ShareableDisplay& d) { return d.frame.contains(pick.point); });
        if (d == content.displays.end())
            return finish(Failed{CaptureError(CaptureFailure::missingSource)});
        // Our own windows stay out of the display's picture, as they stay out of the choice.
        std::vector<platform::ShareableApplication> own;
        std::copy_if(content.applications.begin(), content.applications.end(), std::back_inserter(own),
                     [&](const platform::ShareableApplication& a) { return a.processID == screen_.currentProcessID(); });
        filter = screen_.displayFilter(*d, own, {});
        made = chosenDisplaySource();
        polledSource_.target = capture::DisplayTarget{*d, own};
    }
    // A window or display without a size never gives a picture: no use waiting for one.
    if (auto configuration = engine_.makeScreenshotConfiguration(filter); !configuration)
        return finish(Failed{configuration.error()});
    // The public source and the polled one share id and kind, but only the polled one carries the
    // target. The filter itself is not kept; just its pixel scale is used later.
    source_ = std::move(made);
    scale_ = filter.pointPixelScale;
    polledSource_.id = source_->id;
    polledSource_.kind = source_->kind;
    poll();
}

// Only one capture runs at a time: the next poll is planned after the result of this one has been
// judged.
void SystemCapturePicker::poll()
{
    if (!completion_)
        return;
    const QPointer<SystemCapturePicker> self(this);
    const platform::CancelToken stream = stream_;
    engine_.captureSource(polledSource_, stream, [self, stream](capture::CaptureResult<capture::CapturedFrame> result) {
        if (self && !stream.isCancelled())
            self->polled(std::move(result));
    });
}

void SystemCapturePicker::polled(capture::CaptureResult<capture::CapturedFrame> result)
{
    if (!completion_)
        return;
    if (!result) {
        // An empty picture is a frame with nothing in it yet; any other error ends the stream.
        if (result.error().is(CaptureFailure::emptyFrame))
            return pollLater();
        // Ends the loop without an outcome and without another poll. The timeout is still armed
        // unless finish has cleared it.
        if (result.error().isCancelled())
            return;
        return finish(Failed{result.error()});
    }
    QImage image = std::move(result->image);
    // A display's picture is accepted as it is; the test for transparency below applies to windows
    // only.
    if (source_->kind == CaptureSource::Kind::display)
        return deliverFrame(std::move(image));
    // A window that is not shown at the moment comes back clear.
    const QPointer<SystemCapturePicker> self(this);
    const platform::CancelToken stream = stream_;
    // The answer may come later, so the lambda keeps its own copy of the image, which QImage
    // shares cheaply, and checks that the object and the stream still exist.
    engine_.isFullyTransparent(image, [self, stream, image](bool clear) {
        if (!self || stream.isCancelled())
            return;
        if (clear)
            self->pollLater();
        else
            self->deliverFrame(image);
    });
}

// The interval counts from the judged result, not from the start of the capture: a capture taking
// 50 ms is followed by the next about 150 ms after it began.
void SystemCapturePicker::pollLater()
{
    if (completion_)
        nextPoll_ = clock_.after(frameInterval, this, [this] { poll(); });
}

void SystemCapturePicker::deliverFrame(QImage image)
{
    if (!source_ || !completion_)
        return;
    // The frame carries the made-up source, not the polled one, so the receiver sees the title and
    // detail built for the choice.
    finish(Captured{capture::CapturedFrame{std::move(image), scale_, *source_, 0, std::nullopt}});
}

// The single way out for success, failure and cancelling. It closes the use first and reports
// last.
void SystemCapturePicker::finish(Outcome outcome)
{
    if (!completion_)
        return;
    // Taken out before anything else, so that a call coming back into this object finds no
    // completion and cannot report a second outcome.
    Completion completion = std::exchange(completion_, nullptr);
    finished_ = true;
    streaming_ = false;
    stream_.cancel();
    timeout_.reset();
    nextPoll_.reset();
    session_.reset();
    // Has to stay last: the completion is a local by now and no member is touched afterwards, so
    // the owner may drop the object from within it.
    completion(std::move(outcome));
}

} // namespace screenaccess
