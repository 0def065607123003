#pragma once

#include "capture/CaptureSource.h"
#include "capture/NumberTrail.h"

#include <QDateTime>

#include <optional>

namespace capture {

// What the deliveries so far leave behind: the last capture number handed out, the newest capture that
// reached the clipboard or the folder with its source (what a repeat captures again), and the step-number
// trail of the last marked-up picture copied.
class DeliveryRecord {
public:
    int takeNumber() { return ++nextNumber_; }
    // A capture finishing late does not replace a newer one; a picture file is never repeated.
    void rememberSuccess(int number, const CaptureSource& source);
    void startTrail(int lastNumber, const QDateTime& now) { numberTrail_ = NumberTrail{lastNumber, now}; }

    int nextNumber() const { return nextNumber_; }
    int lastSuccess() const { return lastSuccess_; }
    const std::optional<CaptureSource>& lastSource() const { return lastSource_; }
    const std::optional<NumberTrail>& numberTrail() const { return numberTrail_; }

private:
    int nextNumber_ = 0;
    int lastSuccess_ = 0;
    std::optional<CaptureSource> lastSource_;
    std::optional<NumberTrail> numberTrail_;
};

} // namespace capture
