/*
 * Runs the program from launch to quit by joining the parts to the command objects. The
 * constructor only builds; finishLaunching() then wires notes, tray, callbacks, shortcuts, session
 * events and later starts in that order, so that each source of events finds its receivers ready.
 * From then on, events arrive through Qt signals or stored callbacks and are passed to the command
 * object they concern. The flags `launched_` and `suspended_` are the shared state: the first
 * decides whether handed-over files wait, the second keeps the usage note back. The status menu is
 * rebuilt from current state instead of being kept in step.
 */
#include "shell/AppController.h"

#include "capture/SavedCaptureFile.h"
#include "look/Shortcut.h"
#include "platform/Appearance.h"
#include "platform/DesktopWatch.h"
#include "platform/InstanceSystem.h"
#include "platform/Log.h"
#include "platform/ScreenAccess.h"
#include "platform/SessionEvents.h"
#include "platform/StatusItem.h"
#include "services/ServiceEndpoint.h"
#include "services/UsageReporterDelivery.h"
#include "shell/StatusMenu.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QScreen>

namespace shell {

namespace {

// A delivery handed in through the options wins; an empty one is replaced by delivery to the
// configured endpoint.
services::UsageReporter::Deliver usageDelivery(services::UsageReporter::Deliver given, platform::Clock& clock)
{
    if (given)
        return given;
    return services::usageDelivery(services::ServiceEndpoint::configured(), clock);
}

} // namespace

// Members are built in the order of their declaration: `options_` comes first because `parts_`
// reads it, and the commands receive references to siblings that do not exist yet. The lambda
// given to `parts_` reads `deliveries_`, which is made later, so it may be called only once
// construction is over.
AppController::AppController(const platform::Services& services, Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)),
      parts_(services, usageDelivery(options_.deliverUsage, services.clock),
             [this] { return deliveries_.capturesThisRun(); }),
      statusIcon_(services.statusItem), menu_(std::make_unique<QMenu>()), windowCommands_(parts_, captures_, feedback_),
      captures_(parts_, markups_, windowCommands_), markups_(parts_, captures_, options_.chooseImageToMarkUp),
      deliveries_(parts_, captures_, markups_, windowCommands_, options_.chooseFolder), feedback_(parts_, deliveries_)
{
    // Only a Wayland session declines the window list; on X11 a stored decline is another session's.
    if (services.screenAccess.listsAllWindows())
        parts_.screenPermission.recheckStoredDenial();
}

AppController::~AppController() = default;

// The order matters at both ends. Notes are gated before anything can show one, and greet() runs
// while `waitingFiles_` is still filled, because it skips the walkthrough when a picture is
// waiting.
void AppController::finishLaunching()
{
    assertMainThread();
    gateNotes();
    showStatusItem();
    wireCommands();
    const bool allShortcutsRegistered = startHotKeys();
    followSession();
    listenForLaterStarts();
    greet(allShortcutsRegistered);
    launched_ = true;
    // The queue is emptied before its files are opened, so no file stays in it to be opened twice.
    openWaitingFiles(std::exchange(waitingFiles_, {}));
}

void AppController::gateNotes()
{
    // Nothing may show a note before its position and gate are ours.
    const QPointer<AppController> self(this);
    NotePanel& notes = parts_.notes;
    // The preference is read each time a note asks for its position, so a changed setting applies
    // to the next one.
    notes.position = [self] { return self ? self->parts_.preferences.notePosition() : prefs::NotePosition::right; };
    notes.canShowUsageNote = [self] { return self && self->canShowUsageNote(); };
    notes.pointer = [] { return QCursor::pos(); };
}

void AppController::showStatusItem()
{
    // The menu is filled each time it opens, from the state of that moment.
    statusIcon_.update(false);
    connect(menu_.get(), &QMenu::aboutToShow, this, &AppController::rebuildStatusMenu);
    // Filled once by hand, since aboutToShow has not fired yet and the tray would otherwise
    // receive an empty menu.
    rebuildStatusMenu();
    parts_.services.statusItem.setMenu(menu_.get());
    parts_.services.statusItem.show();
    // The update mark: its current value first.
    statusIcon_.update(parts_.updates.hasUpdate());
    connect(&parts_.updates, &services::UpdateService::hasUpdateChanged, this,
            [this](bool has) { statusIcon_.update(has); });
}

void AppController::wireCommands()
{
    const QPointer<AppController> self(this);
    capture::CaptureSession& session = parts_.session;
    // Format and folder are asked for again at each delivery, not fixed here, so a change in the
    // settings reaches the next capture. The fallback pair only serves a call that comes after the
    // controller is gone.
    parts_.delivery.options = [self] {
        if (!self)
            return std::pair{capture::CaptureFormat::png, capture::CaptureFolder{}};
        return std::pair{self->parts_.preferences.format(), self->parts_.preferences.folder()};
    };
    // What saves of an earlier run that was killed in the middle of them left in the folder.
    capture::SavedCaptureFile::removeLeftovers(this, parts_.preferences.folder(), parts_.services.fileSystem);
    // The callbacks below are stored in `parts_`, which is declared before the commands and
    // therefore outlives them. Each one checks its QPointer, so a late call during shutdown does
    // nothing.
    const QPointer<WindowCommands> windows(&windowCommands_);
    const QPointer<CaptureCommands> captures(&captures_);
    const QPointer<MarkupCommands> markups(&markups_);
    const QPointer<DeliveryFollowUps> deliveries(&deliveries_);
    picker::WindowPicker& picker = *parts_.picker;
    picker.onScreenAccess = [windows] {
        if (windows)
            windows->showScreenAccessOverList();
    };
    picker.onCapturePanel = [captures] {
        if (captures)
            captures->capturePickerPanel();
    };
    session.onChange = [picker = QPointer<picker::WindowPicker>(&picker)] {
        if (picker)
            picker->refresh();
    };
    session.onDismiss = [captures] {
        if (captures)
            captures->sessionDismissed();
    };
    // Only later changes: the value at launch is what the user already has.
    connect(&parts_.preferences, &prefs::Preferences::pasteIntoOriginChanged, this, [this](bool on) {
        assertMainThread();
        // Turning the setting off also drops a paste that is already armed; turning it on arms
        // nothing by itself.
        if (!on)
            parts_.paster.cancel();
    });
    parts_.delivery.onDelivered = [deliveries](const capture::CaptureDelivery::Report& delivery) {
        if (deliveries)
            deliveries->showDeliveryNote(delivery);
    };
    session.onMarkup = [markups](const capture::CapturedFrame& frame, const capture::CaptureDelivery::ArmPaste& arm) {
        if (markups)
            markups->markupFromPicker(frame, arm);
    };
}

// Returns false when at least one shortcut could not be registered, which greet() turns into a
// note.
bool AppController::startHotKeys()
{
    // Everything a press can reach is wired before the first one.
    prefs::HotKeys& hotkeys = parts_.hotkeys;
    hotkeys.onPress = [captures = QPointer<CaptureCommands>(&captures_)](prefs::HotKeys::Action action,
                                                                         quint32 eventTime) {
        if (captures)
            captures->handleHotKey(action, eventTime);
    };
    const bool allRegistered = hotkeys.start();
    // The menu built in showStatusItem() was filled before the shortcuts were started, so it is
    // filled again with the bindings as they are now.
    rebuildStatusMenu();
    connect(&hotkeys, &prefs::HotKeys::changed, this, &AppController::rebuildStatusMenu);
    return allRegistered;
}

void AppController::followSession()
{
    platform::SessionEvents& events = parts_.services.sessionEvents;
    connect(&parts_.services.desktopWatch, &platform::DesktopWatch::currentDesktopChanged, this,
            &AppController::refreshSources);
    connect(&events, &platform::SessionEvents::didWake, this, &AppController::resumeSession);
    connect(&events, &platform::SessionEvents::sessionActiveChanged, this, [this](bool active) {
        if (active)
            resumeSession();
        else
            suspend();
    });
    connect(&events, &platform::SessionEvents::clockChanged, this, [this] {
        assertMainThread();
        parts_.usage.checkIn();
    });
    connect(&events, &platform::SessionEvents::willSleep, this, &AppController::suspend);
    // Started after its signals are connected, so that nothing it reports at the start is lost.
    events.start();
    // Used for the screens present now and for each one added later. Qt drops the connection by
    // itself when the screen object is destroyed.
    const auto follow = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, &AppController::refreshSources);
    };
    for (QScreen* screen : QGuiApplication::screens())
        follow(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this, follow](QScreen* screen) {
        follow(screen);
        refreshSources();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, &AppController::refreshSources);
}

void AppController::listenForLaterStarts()
{
    // Later starts hand their files over from here on; until `launched` they wait like ours.
    const QPointer<AppController> self(this);
    // A failure to listen is logged and the launch goes on: this run works, but later starts
    // cannot hand anything to it.
    const auto listening = parts_.services.instances.listen([self](const platform::HandOverMessage& message) {
        if (!self)
            return;
        if (!message.reopen)
            self->openURLs(message.files);
        // A later start without files shows the settings unless a window of ours is visible.
        else if (!self->parts_.windows.anyVisible())
            self->windowCommands_.showSettingsWindow();
    });
    if (!listening)
        qCWarning(lcLaunch) << "Later starts cannot reach this one:" << listening.error();
}

// Shows at most one of two start notes: a shortcut that failed comes before a missing tray icon,
// because the second text may name a shortcut as the way in.
void AppController::greet(bool allShortcutsRegistered)
{
    // A launch that opens a picture file skips the walkthrough.
    if (!windowCommands_.introductionShown() && waitingFiles_.isEmpty())
        windowCommands_.showSetup(false);
    services::UsageReporter& usage = parts_.usage;
    usage.start();
    NotePanel& notes = parts_.notes;
    if (!allShortcutsRegistered) {
        const QPointer<AppController> self(this);
        Note view;
        view.title = QStringLiteral("A shortcut is unavailable");
        view.detail = QStringLiteral("Choose another combination in Settings.");
        view.button = std::make_shared<NoteButton>(QStringLiteral("Settings…"), [self] {
            if (self)
                self->windowCommands_.showSettingsWindow();
        });
        view.dismiss = notes.dismissAction();
        notes.show(view, false);
    } else if (!parts_.services.statusItem.isAvailable()) {
        // Nothing else on the screen would tell that the program runs, nor how to reach it.
        const auto& bindings = parts_.hotkeys.bindings();
        // Without a binding for the window list the first sentence is left out, and the note only
        // tells how to reach the settings.
        const auto chooser = bindings.find(prefs::HotKeys::Action::chooser);
        Note view;
        view.title = QStringLiteral("Quillbox runs without a tray icon");
        view.detail = (chooser == bindings.end()
                           ? QString()
                           : look::Shortcut::readableName(chooser->second, &parts_.services.keyboardLayout)
                                 + QStringLiteral(" opens the window list. "))
                      + QStringLiteral("Start Quillbox again for its settings.");
        view.dismiss = notes.dismissAction();
        notes.show(view, true);
    }
    // On the very first launch the walkthrough explains the statistics instead.
    if (usage.enabled() && !usage.explained() && windowCommands_.setupSeen()) {
        // Set before the note is asked for. If canShowUsageNote() refuses now, for instance behind
        // an open window list, resumeSession() asks again later.
        notes.usageWaiting = &usage;
        notes.showUsageNote();
    }
    if (options_.crashes)
        windowCommands_.showCrashReport(*options_.crashes);
}

// Waiting files are appended, so across several calls before the launch ends the first file of the
// first call is the one that gets opened.
void AppController::openURLs(const QStringList& files)
{
    assertMainThread();
    if (launched_)
        openWaitingFiles(files);
    else
        waitingFiles_.append(files);
}

void AppController::openWaitingFiles(const QStringList& files)
{
    if (files.isEmpty())
        return;
    qCInfo(lcLaunch).noquote() << "Picture file handed over:" << files.first() << "with" << files.size() - 1 << "more";
    // Handed over from outside: never pasted back.
    markups_.openInMarkup(QUrl::fromLocalFile(files.first()), int(files.size()) - 1,
                          parts_.origin.originOf(parts_.origin.front()), {});
}

// An area selection works on a picture of the screens as they were, so it ends when they change.
// The window list is read again only when it is open and not already loading.
void AppController::refreshSources()
{
    assertMainThread();
    captures_.endAreaSelection();
    if (parts_.session.isOpen() && !parts_.session.loading())
        parts_.session.refreshCatalogue(capture::CatalogueReason::sourcesChanged);
}

// The flag is set first, so that the gate refuses a usage note asked for while the captures are
// cancelled and the session closes.
void AppController::suspend()
{
    assertMainThread();
    suspended_ = true;
    captures_.cancelAll();
    parts_.screenPermission.resetForSuspension();
    parts_.session.close();
    parts_.notes.hide();
}

// Serves both a wake and a session that becomes active again. The flag is cleared before the note
// is asked for, because the gate refuses while it is set.
void AppController::resumeSession()
{
    assertMainThread();
    suspended_ = false;
    parts_.usage.checkIn();
    parts_.notes.showUsageNote();
}

// Running captures are cancelled first, then the shortcuts stop, so no new press can start a
// capture while the session closes.
void AppController::prepareToQuit()
{
    assertMainThread();
    captures_.cancelAll();
    parts_.hotkeys.stop();
    parts_.session.close();
}

// A usage note must not end up in a picture or cover work in progress, so one running capture,
// open window list, mark-up window or unfinished delivery is enough to refuse it.
bool AppController::canShowUsageNote() const
{
    if (suspended_ || captures_.screenCaptureRunning() || markups_.window())
        return false;
    return !parts_.session.isOpen() && !parts_.delivery.busy() && !parts_.delivery.repeating();
}

// Takes a snapshot of what is possible now and hands it over with the actions. It runs before each
// opening, so an entry's state is as old as the opening, and the commands have to check again when
// chosen.
void AppController::rebuildStatusMenu()
{
    assertMainThread();
    const capture::CaptureDelivery& d = parts_.delivery;
    const bool idle = !d.busy();
    StatusMenuState state;
    state.hasLastSource = d.record().lastSource().has_value();
    state.canMarkUpLast = deliveries_.hasLastCapture() && !markups_.window() && idle && !d.repeating();
    state.canMarkUpImage = idle && !markups_.window();
    state.hasUpdate = parts_.updates.hasUpdate();
    state.updateImage = updateMenuImage(parts_.services.appearance.scheme());
    state.bindings = parts_.hotkeys.bindings();
    state.layout = &parts_.services.keyboardLayout;
    // Turns a command object and one of its methods into a menu action that does nothing once the
    // object is gone. It fits methods callable without arguments; showPicker passes one and is
    // written out.
    const auto run = [](auto* commands, auto method) {
        return [commands = QPointer(commands), method] {
            if (commands)
                (commands.data()->*method)();
        };
    };
    StatusMenuActions actions;
    actions.showPicker = [captures = QPointer(&captures_)] {
        if (captures)
            captures->openPickerCommand(true);
    };
    actions.captureArea = run(&captures_, &CaptureCommands::captureAreaCommand);
    actions.repeatCapture = run(&captures_, &CaptureCommands::repeatCaptureCommand);
    actions.captureFront = run(&captures_, &CaptureCommands::captureFrontCommand);
    // The last capture is looked up when the entry is chosen, since it may have been replaced or
    // dropped after the menu was filled.
    actions.markUpLast = [self = QPointer(this)] {
        if (!self)
            return;
        if (const std::optional<LastCapture>& last = self->deliveries_.lastCapture())
            self->markups_.markUpLastCapture(*last);
    };
    actions.markUpImage = run(&markups_, &MarkupCommands::markUpImageCommand);
    actions.showSettings = run(&windowCommands_, &WindowCommands::showSettingsWindow);
    actions.showPermission = run(&windowCommands_, &WindowCommands::showScreenAccess);
    actions.restartSetup = run(&windowCommands_, &WindowCommands::restartSetup);
    actions.showAbout = run(&windowCommands_, &WindowCommands::showAboutWindow);
    actions.showFeedback = run(&feedback_, &FeedbackCommands::showFeedbackWindow);
    actions.checkUpdates = run(&parts_.updates, &services::UpdateService::checkForUpdates);
    actions.quit = [] { QCoreApplication::quit(); };
    // The qualification is needed: inside the class the plain name finds this method, which takes
    // no arguments and hides the free function.
    shell::rebuildStatusMenu(*menu_, state, actions);
}

} // namespace shell
