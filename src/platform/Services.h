#pragma once

// Everything the program needs of the system, as interfaces. One owner builds the real ones (the
// program, through SystemServices) or the in-memory ones (tests, through fakes::FakeServices) and
// hands this out; nothing reaches a real implementation any other way.

namespace platform {

class Appearance;
class Beeper;
class NetworkWatch;
class Clipboard;
class Clock;
class ContentPicker;
class Defaults;
class DesktopWatch;
class FileReveal;
class FileSystem;
class GlobalHotKeys;
class InstanceSystem;
class KeyboardGrab;
class KeyboardLayout;
class LoginItem;
class NoteWindows;
class PanelWindows;
class PasteTargetSystem;
class PointerWatch;
class Screen;
class SessionEvents;
class ScreenAccess;
class SpareMemory;
class StatusItem;
class TextLineFinder;
class Trace;
class WorkArea;
class WebPages;

struct Services {
    Screen& screen;
    ScreenAccess& screenAccess;
    Clipboard& clipboard;
    Clock& clock;
    FileSystem& fileSystem;
    Defaults& defaults;
    GlobalHotKeys& hotKeys;
    KeyboardLayout& keyboardLayout;
    PasteTargetSystem& pasteTargets;
    PointerWatch& pointerWatch;
    Appearance& appearance;
    LoginItem& loginItem;
    Trace& trace;
    StatusItem& statusItem;
    FileReveal& fileReveal;
    NoteWindows& noteWindows;
    InstanceSystem& instances;
    SessionEvents& sessionEvents;
    KeyboardGrab& keyboardGrab;
    WorkArea& workArea;
    TextLineFinder& textLines;
    DesktopWatch& desktopWatch;
    ContentPicker& contentPicker;
    PanelWindows& panelWindows;
    Beeper& beeper;
    NetworkWatch& networkWatch;
    WebPages& webPages;
    SpareMemory& spareMemory;
};

} // namespace platform
