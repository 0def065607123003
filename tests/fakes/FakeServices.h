/*
 * Owns one instance of each service and bundles them all for the code under test. The test and
 * that code work on the same objects: what the test scripts on a member shows in the code's next
 * call, and what the code did can be read back from the member. The object therefore has to
 * outlive everything that was given its services().
 */
#pragma once

// The whole platform in memory, for model and widget tests: each fake is a member that the test
// scripts, and services() hands the program's code the same interfaces the real platform gives.

#include "fakes/FakeAppearance.h"
#include "fakes/FakeBeeper.h"
#include "fakes/FakeClipboard.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeContentPicker.h"
#include "fakes/FakeDefaults.h"
#include "fakes/FakeDesktopWatch.h"
#include "fakes/FakeFileReveal.h"
#include "fakes/FakeFileSystem.h"
#include "fakes/FakeGlobalHotKeys.h"
#include "fakes/FakeInstanceSystem.h"
#include "fakes/FakeKeyboardGrab.h"
#include "fakes/FakeKeyboardLayout.h"
#include "fakes/FakeLoginItem.h"
#include "fakes/FakeNetworkWatch.h"
#include "fakes/FakeNoteWindows.h"
#include "fakes/FakePanelWindows.h"
#include "fakes/FakePasteTargetSystem.h"
#include "fakes/FakePointerWatch.h"
#include "fakes/FakeScreen.h"
#include "fakes/FakeScreenAccess.h"
#include "fakes/FakeSessionEvents.h"
#include "fakes/FakeStatusItem.h"
#include "fakes/FakeTextLineFinder.h"
#include "fakes/FakeWebPages.h"
#include "fakes/FakeWorkArea.h"
#include "fakes/RecordingTrace.h"
#include "platform/Services.h"
#include "platform/SpareMemory.h"

namespace fakes {

struct FakeServices {
    FakeScreen screen;
    FakeScreenAccess screenAccess;
    FakeClipboard clipboard;
    FakeClock clock;
    FakeFileSystem fileSystem;
    FakeDefaults defaults;
    FakeGlobalHotKeys hotKeys;
    FakeKeyboardLayout keyboardLayout;
    FakePasteTargetSystem pasteTargets;
    FakePointerWatch pointerWatch;
    FakeAppearance appearance;
    FakeLoginItem loginItem;
    RecordingTrace trace;
    FakeStatusItem statusItem;
    FakeFileReveal fileReveal;
    FakeNoteWindows noteWindows;
    FakeInstanceSystem instances;
    FakeSessionEvents sessionEvents;
    FakeKeyboardGrab keyboardGrab;
    FakeWorkArea workArea;
    FakeTextLineFinder textLines;
    FakeDesktopWatch desktopWatch;
    FakeContentPicker contentPicker;
    FakePanelWindows panelWindows;
    FakeBeeper beeper;
    FakeNetworkWatch networkWatch;
    FakeWebPages webPages;
    // The platform's own class rather than a fake, driven by the fake clock. It has to stay
    // declared after clock: members are built in order of declaration and destroyed in reverse, so
    // clock exists for as long as spareMemory does.
    platform::SpareMemory spareMemory{clock};

    platform::Services services()
    {
        // The list is matched by position, so a new service has to stand here at the place
        // platform::Services expects it. The fakes are passed themselves, not copies; FakeScreen,
        // for one, holds a QMutex and can't be copied.
        return {screen,         screenAccess,  clipboard,    clock,         fileSystem,   defaults, hotKeys,
                keyboardLayout, pasteTargets,  pointerWatch, appearance,    loginItem,    trace,    statusItem,
                fileReveal,     noteWindows,   instances,    sessionEvents, keyboardGrab, workArea, textLines,
                desktopWatch,   contentPicker, panelWindows, beeper,        networkWatch, webPages, spareMemory};
    }
};

} // namespace fakes
