#pragma once

#include "capture/CaptureDelivery.h"

#include <QPointer>

#include <optional>

namespace platform {
class PasteTargetSystem;
}

namespace prefs {
class Preferences;
}

namespace shell {

class Paster;

// Where a command was asked from: the application in front as it started, whether that is another
// program than this one, and the paste back into it. Main thread only.
class CommandOrigin {
public:
    CommandOrigin(platform::PasteTargetSystem& targets, prefs::Preferences& preferences, Paster& paster);

    // The application in front now.
    std::optional<qint64> front() const;
    // The application the user came from: the one in front, unless that is this program.
    std::optional<qint64> originOf(std::optional<qint64> front) const;
    // A command starts from `front`: an earlier paste goes, and this one is armed when asked for,
    // when the user came from another program that takes pastes and while the preference stays on.
    capture::CaptureDelivery::ArmPaste begin(std::optional<qint64> front, bool pasteBack);
    // A command that no application asked for (a file handed over, the system's picker).
    void beginFromNowhere();
    bool askedFromOutside() const { return askedFromOutside_; }

private:
    platform::PasteTargetSystem& targets_;
    QPointer<prefs::Preferences> preferences_;
    QPointer<Paster> paster_;
    bool askedFromOutside_ = false;
};

} // namespace shell
