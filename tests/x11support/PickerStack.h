#pragma once

// The window list put together as the program puts it together, on the X server in DISPLAY: the
// capture session over the real platform, the picker over it with the real level and activation,
// and the list's global shortcut, which opens the session with the picker as its present callback.
// The picker's own animations and Space timing run on a clock of the caller's. For the X11 tests and
// the picker benchmark.

#include "look/DynamicColor.h"
#include "picker/WindowPicker.h"
#include "platform/PasteTargetSystem.h"
#include "prefs/HotKeys.h"
#include "x11support/CaptureStack.h"

#include <QString>

namespace testsupport {

struct PickerStack {
    PickerStack(const QString& settingsFile, platform::Clock& pickerClock)
        : capture(settingsFile), platform(capture.platform),
          picker(capture.session,
                 picker::WindowPicker::Platform{pickerClock, platform.keyboardLayout, platform.panelWindows,
                                                platform.pasteTargets.ownProcessID(), &platform.screen,
                                                &capture.engine}),
          hotKeys(platform.defaults, platform.hotKeys, platform.keyboardLayout)
    {
        look::installAppearance(&platform.appearance);
        capture.session.onChange = [this] { picker.refresh(); };
        capture.session.onDismiss = [this] { picker.dismiss(); };
        hotKeys.onPress = [this](prefs::HotKeys::Action action, quint32 time) {
            if (action == prefs::HotKeys::Action::chooser)
                open(time);
        };
    }
    ~PickerStack()
    {
        hotKeys.stop();
        look::installAppearance(nullptr);
    }

    // The list's command: the program in front is the one to hand activation back to.
    void open(quint32 time)
    {
        const std::optional<qint64> front = platform.pasteTargets.frontProcessID();
        capture.session.open([this, front, time] { picker.show(front, time); });
    }

    CaptureStack capture;
    const platform::Services& platform;
    picker::WindowPicker picker;
    prefs::HotKeys hotKeys;
};

} // namespace testsupport
