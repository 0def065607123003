#pragma once

#include "capture/CaptureError.h"
#include "capture/CaptureSource.h"
#include "platform/Screen.h"
#include "platform/Task.h"

#include <QObject>
#include <QRectF>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace capture {

// Front-to-back positions of the on-screen windows, 0 being the front-most.
using StackingRanks = std::unordered_map<quint32, std::int64_t>;

// What there is to capture: the windows of the other applications and the displays, in the window
// picker's order, each display leaving our own applications out of its picture. Lives on the main
// thread; every asynchronous operation answers queued on it, exactly once.
class CaptureCatalogue : public QObject {
public:
    explicit CaptureCatalogue(platform::Screen& screen, QObject* parent = nullptr);

    // The application that was in front when the user opened the window picker.
    std::optional<qint64> invokingPID() const { return invokingPID_; }
    void setInvokingPID(std::optional<qint64> pid) { invokingPID_ = pid; }

    void listSources(const platform::CancelToken& token, CaptureCompletion<std::vector<CaptureSource>> done);
    std::vector<CaptureSource> orderSources(const std::vector<CaptureSource>& fresh,
                                            const std::vector<CaptureSource>& shown) const;
    void refreshSource(const CaptureSource& source, const platform::CancelToken& token,
                       CaptureCompletion<CaptureSource> done);
    CaptureSource makeAreaSource(quint32 displayID, const QRectF& rect) const;
    CaptureSource makeFileSource(const QUrl& file) const;
    // Read off the main thread; an unreadable window list gives an empty map.
    void windowStackingRanks(std::function<void(StackingRanks)> done);
    // The applications a display or area picture leaves out: ours as the content lists it, through its
    // applications or its windows; our process alone when it lists neither.
    std::vector<platform::ShareableApplication> ownApplications(const platform::ShareableContent& content) const;

private:
    struct Listing;

    void buildSources(const std::shared_ptr<Listing>& listing);

    platform::Screen& screen_;
    std::optional<qint64> invokingPID_;
};

} // namespace capture
