#pragma once

#include "capture/CaptureProviding.h"

#include <QObject>
#include <QSize>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace fakes {

// A capture engine that tests script: what a listing holds, which sources fail to refresh or to be
// captured, and whether answers wait until the test releases them. Every answer arrives queued on the
// main thread; an answer whose token was cancelled by then is the cancellation error.
class FakeCaptureProvider final : public capture::CaptureProviding {
public:
    enum class Call { list, refresh, capture };

    // What listings answer: the sources, or listError once set.
    std::vector<capture::CaptureSource> sources;
    std::optional<capture::CaptureError> listError;
    // Errors of single sources, by id, for refreshes and for captures.
    std::map<QString, capture::CaptureError> refreshErrors;
    std::map<QString, capture::CaptureError> captureErrors;
    // Held answers wait for release().
    bool holdListings = false;
    bool holdRefreshes = false;
    bool holdCaptures = false;
    // Pixels of a captured frame and its scale.
    QSize frameSize{12, 8};
    double frameScale = 2.0;

    void listSources(const platform::CancelToken& token,
                     capture::CaptureCompletion<std::vector<capture::CaptureSource>> done) override;
    // Fresh rows take the places they had: those of the shown list first, in its order, then the new.
    std::vector<capture::CaptureSource> orderSources(const std::vector<capture::CaptureSource>& fresh,
                                                     const std::vector<capture::CaptureSource>& shown) const override;
    // An area comes back unchanged without a listing; anything else is looked up in `sources`.
    void refreshSource(const capture::CaptureSource& source, const platform::CancelToken& token,
                       capture::CaptureCompletion<capture::CaptureSource> done) override;
    void captureSource(const capture::CaptureSource& source, const platform::CancelToken& token,
                       capture::CaptureCompletion<capture::CapturedFrame> done) override;

    // Posts the held answers of that kind (the oldest first, at most `count`); how many were posted.
    int release(Call call, int count = -1);
    int held(Call call) const;

    int listCalls = 0;
    int refreshCalls = 0;
    int captureCalls = 0;
    std::vector<QString> capturedIDs;

    // The frame this fake captures of a source: filled with a colour of its own for each id.
    capture::CapturedFrame frameOf(const capture::CaptureSource& source) const;

private:
    void answer(Call call, std::function<void()> post);

    QObject context_; // answers are posted to it
    std::map<Call, std::deque<std::function<void()>>> held_;
};

// The window system's refusal of the window list to this running copy.
inline const platform::ScreenError userDeclined{platform::ScreenError::Kind::declined, QStringLiteral("declined")};

// Sources for tests: a window of an application and a display.
capture::CaptureSource windowSource(const QString& id, const QString& title, const QString& app);
capture::CaptureSource displaySource(const QString& id, const QString& title);
capture::CaptureSource areaSource(quint32 display, const QRectF& rect);

} // namespace fakes
