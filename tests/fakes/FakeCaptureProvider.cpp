/*
 * Plays the capture engine from fields that a test fills in. Listing, refreshing and capturing
 * each count the call, work out their result at once, wrap it with reply() and pass it to
 * answer(). That either posts it to the event queue or keeps it in held_ until release() posts it.
 * A result is therefore fixed when the call is made, while cancellation is looked at when the
 * answer runs. The free functions at the end build sources for tests.
 */
#include "fakes/FakeCaptureProvider.h"

#include "platform/Task.h"

#include <QColor>
#include <QCryptographicHash>

#include <algorithm>

namespace fakes {

using capture::CaptureError;
using capture::CaptureFailure;
using capture::CaptureSource;

namespace {

// Answers with the cancellation error when the asking task was cancelled before the answer arrived.
template <class T>
std::function<void()> reply(const platform::CancelToken& token, capture::CaptureCompletion<T> done,
                            capture::CaptureResult<T> result)
{
    // Token, callback and result are held by value, since this may run long after the call
    // returned. A request cancelled while its answer waits ends with Cancelled, even if the result
    // was a success.
    return [token, done = std::move(done), result = std::move(result)] {
        if (token.isCancelled())
            done(platform::unexpected(CaptureError(platform::Cancelled{})));
        else
            done(result);
    };
}

} // namespace

// The hold flag counts at the moment of the call. Clearing it later posts nothing that is already
// held; those answers still need release().
void FakeCaptureProvider::answer(Call call, std::function<void()> post)
{
    auto& queue = held_[call];
    const bool hold = call == Call::list ? holdListings : call == Call::refresh ? holdRefreshes : holdCaptures;
    if (hold)
        queue.push_back(std::move(post));
    else
        platform::postQueued(&context_, std::move(post));
}

void FakeCaptureProvider::listSources(const platform::CancelToken& token,
                                      capture::CaptureCompletion<std::vector<CaptureSource>> done)
{
    ++listCalls;
    // `sources` is copied here, so a test that changes it while the answer is held doesn't alter
    // that answer.
    capture::CaptureResult<std::vector<CaptureSource>> result =
        listError ? capture::CaptureResult<std::vector<CaptureSource>>(platform::unexpected(*listError))
                  : capture::CaptureResult<std::vector<CaptureSource>>(sources);
    answer(Call::list, reply(token, std::move(done), std::move(result)));
}

// With A, B, C shown and C, D, A fresh, the first loop gives A, C and the second adds D; B is
// dropped. Rows are taken from `fresh`, so changed details come through.
std::vector<CaptureSource> FakeCaptureProvider::orderSources(const std::vector<CaptureSource>& fresh,
                                                             const std::vector<CaptureSource>& shown) const
{
    std::vector<CaptureSource> ordered;
    for (const CaptureSource& old : shown) {
        auto it = std::find(fresh.begin(), fresh.end(), old);
        if (it != fresh.end())
            ordered.push_back(*it);
    }
    for (const CaptureSource& s : fresh)
        if (std::find(shown.begin(), shown.end(), s) == shown.end())
            ordered.push_back(s);
    return ordered;
}

// A scripted error for the id wins over everything else, even for an area.
void FakeCaptureProvider::refreshSource(const CaptureSource& source, const platform::CancelToken& token,
                                        capture::CaptureCompletion<CaptureSource> done)
{
    ++refreshCalls;
    capture::CaptureResult<CaptureSource> result = source;
    if (auto it = refreshErrors.find(source.id); it != refreshErrors.end()) {
        result = platform::unexpected(it->second);
    } else if (!(source.target && std::holds_alternative<capture::AreaTarget>(*source.target))) {
        // The lookup stands for a listing, so it raises listCalls and fails with listError as
        // listSources() does.
        ++listCalls;
        if (listError) {
            result = platform::unexpected(*listError);
        } else {
            auto it = std::find(sources.begin(), sources.end(), source);
            // A listed source without a target counts as missing too.
            if (it == sources.end() || !it->target)
                result = platform::unexpected(CaptureError(CaptureFailure::missingSource));
            else
                result = *it;
        }
    }
    answer(Call::refresh, reply(token, std::move(done), std::move(result)));
}

// The id is recorded even when the capture fails. A scripted error goes before the check for a
// target.
void FakeCaptureProvider::captureSource(const CaptureSource& source, const platform::CancelToken& token,
                                        capture::CaptureCompletion<capture::CapturedFrame> done)
{
    ++captureCalls;
    capturedIDs.push_back(source.id);
    capture::CaptureResult<capture::CapturedFrame> result = frameOf(source);
    if (auto it = captureErrors.find(source.id); it != captureErrors.end())
        result = platform::unexpected(it->second);
    else if (!source.target)
        result = platform::unexpected(CaptureError(CaptureFailure::missingSource));
    answer(Call::capture, reply(token, std::move(done), std::move(result)));
}

capture::CapturedFrame FakeCaptureProvider::frameOf(const CaptureSource& source) const
{
    QImage image(frameSize, QImage::Format_ARGB32_Premultiplied);
    const QByteArray hash = QCryptographicHash::hash(source.id.toUtf8(), QCryptographicHash::Md5);
    // The first three bytes of the id's hash are red, green and blue, so an id gets the same
    // colour each time. The casts keep bytes above 127 from turning negative where char is signed.
    image.fill(QColor(quint8(hash[0]), quint8(hash[1]), quint8(hash[2])));
    return capture::CapturedFrame{image, frameScale, source, 0, std::nullopt};
}

// A negative count empties the queue. With three held, release(call, 2) posts the two oldest,
// returns 2 and leaves one.
int FakeCaptureProvider::release(Call call, int count)
{
    auto& queue = held_[call];
    int posted = 0;
    while (!queue.empty() && (count < 0 || posted < count)) {
        platform::postQueued(&context_, std::move(queue.front()));
        queue.pop_front();
        ++posted;
    }
    return posted;
}

int FakeCaptureProvider::held(Call call) const
{
    // Uses find() because operator[] would insert an entry and can't be used in a const method.
    auto it = held_.find(call);
    return it == held_.end() ? 0 : static_cast<int>(it->second.size());
}

CaptureSource windowSource(const QString& id, const QString& title, const QString& app)
{
    CaptureSource s;
    s.id = id;
    s.title = title;
    s.detail = app;
    s.kind = CaptureSource::Kind::window;
    s.applicationID = app.toLower();
    // An empty target is enough to keep refreshSource() and captureSource() from reporting a
    // missing source.
    s.target = capture::WindowTarget{};
    return s;
}

CaptureSource displaySource(const QString& id, const QString& title)
{
    CaptureSource s;
    s.id = id;
    s.title = title;
    // The same text whatever the id and title, so two display sources share their detail and
    // applicationID.
    s.detail = QStringLiteral("Display 1 · 2880 × 1800");
    s.kind = CaptureSource::Kind::display;
    s.applicationID = s.detail;
    s.target = capture::DisplayTarget{};
    return s;
}

CaptureSource areaSource(quint32 display, const QRectF& rect)
{
    CaptureSource s;
    // The id is worked out from the display and the rectangle rather than chosen by the test.
    s.id = capture::sources::areaID(display, rect);
    s.title = capture::sources::areaTitle;
    s.kind = CaptureSource::Kind::area;
    s.target = capture::AreaTarget{display, rect};
    return s;
}

} // namespace fakes
