/*
 * Builds the platform's implementations over two shared X connections and keeps them alive behind
 * one table of services. Opening fills a heap-allocated Parts from the connections upwards, gives
 * up with a message when the display cannot be reached, and only then constructs the object whose
 * table is drawn from those parts. Later parts hold on to earlier ones, so the order of
 * construction and the order of declaration both matter. The static functions stand apart from
 * this and can be called without an open instance.
 */
#include "platform/system/SystemServices.h"
#include "platform/linux/CrashCatcher.h"
#include "platform/linux/ProcessMemory.h"
#include "platform/linux/TerminationSignals.h"

#include "platform/LoggingTrace.h"
#include "platform/SpareMemory.h"
#include "platform/linux/DesktopWebPages.h"
#include "platform/linux/FreedesktopFileReveal.h"
#include "platform/linux/JsonFileDefaults.h"
#include "platform/linux/LinuxFileSystem.h"
#include "platform/linux/LinuxInstanceSystem.h"
#include "platform/linux/LinuxScreenAccess.h"
#include "platform/linux/LogindSessionEvents.h"
#include "platform/linux/QtBeeper.h"
#include "platform/linux/QtNetworkWatch.h"
#include "platform/linux/SystemClock.h"
#include "platform/linux/SystemTrayStatusItem.h"
#include "platform/linux/XdgAutostart.h"
#include "platform/ocr/ProcessTextLineFinder.h"
#include "platform/x11/DesktopAppearance.h"
#include "platform/x11/X11Clipboard.h"
#include "platform/x11/X11ContentPicker.h"
#include "platform/x11/X11DesktopWatch.h"
#include "platform/x11/X11GlobalHotKeys.h"
#include "platform/x11/X11KeyboardGrab.h"
#include "platform/x11/X11NoteWindows.h"
#include "platform/x11/X11PanelWindows.h"
#include "platform/x11/X11PasteTargetSystem.h"
#include "platform/x11/X11Screen.h"
#include "platform/x11/X11WorkArea.h"
#include "platform/x11/XConnection.h"
#include "platform/x11/XInputPointerWatch.h"
#include "platform/x11/XkbKeyboardLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace platform {

namespace {

// The text-lines helper: beside the program in the build, in libexec once installed.
QString textLinesHelper()
{
    // Qt knows this directory only once the application object exists, so the services are opened
    // after it.
    const QString here = QCoreApplication::applicationDirPath();
    const QString beside = here + QStringLiteral("/quillbox-textlines");
    const QString installed = here + QStringLiteral("/../libexec/quillbox/quillbox-textlines");
    // The neighbour wins when it is executable, and also when neither is, so the path returned may
    // name no program. From /usr/bin, with only the installed one present, the result is
    // /usr/libexec/quillbox/quillbox-textlines.
    return QFileInfo(beside).isExecutable() || !QFileInfo(installed).isExecutable() ? beside
                                                                                    : QDir::cleanPath(installed);
}

} // namespace

// Members in the order they depend on each other: the connections first, gone last.
struct SystemServices::Parts {
    // The pointers here and below stay null until open fills them; the members held by value need
    // neither the options nor a connection.
    std::unique_ptr<x11::EventConnection> events;
    std::unique_ptr<x11::Connection> requests;
    linuxos::SystemClock clock;
    // Built from the clock, so it has to be declared after it: members are initialised in the
    // order of declaration, whatever their initialisers say.
    SpareMemory spareMemory{clock};
    // What the workers freed during the captures, given back with everything else kept for them.
    std::shared_ptr<SpareMemory::Keeper> freeHeap = spareMemory.keeper(linuxos::giveBackFreeHeap);
    linuxos::LinuxFileSystem fileSystem;
    linuxos::LinuxScreenAccess screenAccess;
    std::unique_ptr<linuxos::JsonFileDefaults> defaults;
    std::unique_ptr<LoggingTrace> trace;
    linuxos::XdgAutostart loginItem;
    std::unique_ptr<x11::X11Screen> screen;
    std::unique_ptr<x11::X11Clipboard> clipboard;
    // Declared before the hot keys, the paste targets and the content picker, which are built on
    // it, so that it is destroyed after them.
    std::unique_ptr<x11::XkbKeyboardLayout> keyboardLayout;
    std::unique_ptr<x11::X11GlobalHotKeys> hotKeys;
    std::unique_ptr<x11::X11PasteTargetSystem> pasteTargets;
    std::unique_ptr<x11::XInputPointerWatch> pointerWatch;
    std::unique_ptr<x11::DesktopAppearance> appearance;
    std::unique_ptr<linuxos::SystemTrayStatusItem> statusItem;
    std::unique_ptr<linuxos::FreedesktopFileReveal> fileReveal;
    std::unique_ptr<x11::X11NoteWindows> noteWindows;
    std::unique_ptr<InstanceSystem> instances;
    LogindSessionEvents sessionEvents;
    std::unique_ptr<x11::X11KeyboardGrab> keyboardGrab;
    std::unique_ptr<x11::X11WorkArea> workArea;
    std::unique_ptr<ocr::ProcessTextLineFinder> textLines;
    std::unique_ptr<x11::X11DesktopWatch> desktopWatch;
    std::unique_ptr<x11::X11ContentPicker> contentPicker;
    std::unique_ptr<x11::X11PanelWindows> panelWindows;
    linuxos::QtBeeper beeper;
    linuxos::QtNetworkWatch networkWatch;
    linuxos::DesktopWebPages webPages;
};

std::unique_ptr<CrashReporter> SystemServices::openCrashReporter(const CrashReporterSetup& setup)
{
    return std::make_unique<linuxos::CrashCatcher>(setup);
}

// The namespace in the call is needed: without it the name would find this very method, which
// would call itself without end. The same holds for the buffers' function below.
void SystemServices::quitOnTerminationSignals()
{
    linuxos::quitOnTerminationSignals();
}

void SystemServices::returnLargeBuffersToTheSystem()
{
    linuxos::returnLargeBuffersToTheSystem();
}

// Each call makes a new object. The one used for the single-instance check can be handed to open,
// which otherwise makes its own here.
std::unique_ptr<InstanceSystem> SystemServices::openInstances()
{
    return std::make_unique<LinuxInstanceSystem>();
}

Expected<std::unique_ptr<SystemServices>, QString> SystemServices::open(const SystemOptions& options,
                                                                        std::unique_ptr<InstanceSystem> instances)
{
    // The parts are given references and pointers to one another, so Parts must stay at one
    // address. On the heap it does: moving the unique_ptr into the finished object leaves it where
    // it is. An early return destroys whatever was built so far.
    auto p = std::make_unique<Parts>();
    p->events = x11::EventConnection::open(options.display);
    p->requests = x11::Connection::open(options.display);
    if (!p->events || !p->requests)
        return unexpected(QStringLiteral("cannot connect to the X server"));
    // An empty name selects the default constructor rather than being passed on as a path.
    p->defaults = options.defaultsFile.isEmpty() ? std::make_unique<linuxos::JsonFileDefaults>()
                                                 : std::make_unique<linuxos::JsonFileDefaults>(options.defaultsFile);
    p->trace = std::make_unique<LoggingTrace>(options.traceFile);
    // Takes the clock and the spare memory from the same Parts, both declared above it and
    // therefore outliving it.
    p->screen = std::make_unique<x11::X11Screen>(*p->events, *p->requests, p->clock, !p->screenAccess.listsAllWindows(),
                                                 x11::X11Screen::RedirectStart::fromEventLoop, &p->spareMemory);
    // Opened from the display's name, not from the two connections above, so it can fail by itself
    // even after they succeeded.
    p->clipboard = x11::X11Clipboard::open(options.display);
    if (!p->clipboard)
        return unexpected(QStringLiteral("cannot connect to the X server"));
    // From here on the order follows the arguments: the layout must exist before the hot keys, the
    // paste targets and the content picker dereference it, and the paste targets before the panel
    // windows do.
    p->keyboardLayout = std::make_unique<x11::XkbKeyboardLayout>(*p->events, p->clock);
    p->hotKeys = std::make_unique<x11::X11GlobalHotKeys>(*p->events, *p->keyboardLayout);
    p->pasteTargets = std::make_unique<x11::X11PasteTargetSystem>(*p->events, *p->requests, *p->keyboardLayout);
    p->pointerWatch = std::make_unique<x11::XInputPointerWatch>(*p->events);
    p->appearance = std::make_unique<x11::DesktopAppearance>(*p->events);
    p->statusItem = std::make_unique<linuxos::SystemTrayStatusItem>();
    p->fileReveal = std::make_unique<linuxos::FreedesktopFileReveal>();
    p->noteWindows = std::make_unique<x11::X11NoteWindows>(*p->requests);
    // An object handed in is moved into Parts and from then on lives as long as the services.
    p->instances = instances ? std::move(instances) : openInstances();
    p->keyboardGrab = std::make_unique<x11::X11KeyboardGrab>();
    p->workArea = std::make_unique<x11::X11WorkArea>(*p->requests);
    // The helper's path is settled once, here; a helper installed later in the other place is not
    // picked up until the next start.
    p->textLines = std::make_unique<ocr::ProcessTextLineFinder>(textLinesHelper());
    p->desktopWatch = std::make_unique<x11::X11DesktopWatch>(*p->events);
    p->contentPicker = std::make_unique<x11::X11ContentPicker>(*p->events, *p->keyboardLayout);
    p->panelWindows = std::make_unique<x11::X11PanelWindows>(*p->requests, *p->pasteTargets);
    // What the start itself allocates and frees (settings read, the tray's pictures drawn, the
    // shortcuts' tables) goes back too, once the program first rests.
    p->freeHeap->used();
    // The constructor is private, which std::make_unique could not call.
    return std::unique_ptr<SystemServices>(new SystemServices(std::move(p)));
}

// The table is filled by position, so this order has to follow the members of Services. Every
// pointer is dereferenced, so open must have set them all. The header declares parts_ before
// services_: the parts are in place when the table is built, and the table goes before them.
SystemServices::SystemServices(std::unique_ptr<Parts> parts)
    : parts_(std::move(parts)), services_{*parts_->screen,       parts_->screenAccess,    *parts_->clipboard,
                                          parts_->clock,         parts_->fileSystem,      *parts_->defaults,
                                          *parts_->hotKeys,      *parts_->keyboardLayout, *parts_->pasteTargets,
                                          *parts_->pointerWatch, *parts_->appearance,     parts_->loginItem,
                                          *parts_->trace,        *parts_->statusItem,     *parts_->fileReveal,
                                          *parts_->noteWindows,  *parts_->instances,      parts_->sessionEvents,
                                          *parts_->keyboardGrab, *parts_->workArea,       *parts_->textLines,
                                          *parts_->desktopWatch, *parts_->contentPicker,  *parts_->panelWindows,
                                          parts_->beeper,        parts_->networkWatch,    parts_->webPages,
                                          parts_->spareMemory}
{
}

// The body runs before any member is destroyed, which is what lets the callbacks still reach the
// parts. Only calls queued for the application object itself are dropped; those posted to other
// objects stay. Should the application object be gone already, the null receiver makes Qt drop
// such events for all objects.
SystemServices::~SystemServices()
{
    // Results that worker and event threads handed to the main thread after its event loop ended
    // wait, unrun, in the application object's queue, which Qt clears only when that object goes.
    // Their callbacks hold pieces of these services (a trace interval ends into the trace as it is
    // destroyed), so they go now, while everything here still exists.
    QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
}

// Asks the event connection alone; the state of the request connection does not enter the answer.
bool SystemServices::isConnected() const
{
    return parts_->events->isConnected();
}

} // namespace platform
