#include "shell/AppController.h"

#include "capture/CaptureSession.h"
#include "capture/SavedCaptureFile.h"
#include "platform/Appearance.h"
#include "platform/Defaults.h"
#include "platform/DesktopWatch.h"
#include "platform/InstanceSystem.h"
#include "platform/Log.h"
#include "platform/PasteTargetSystem.h"
#include "platform/PointerWatch.h"
#include "platform/ScreenAccess.h"
#include "platform/SessionEvents.h"
#include "platform/StatusItem.h"
#include "access/ScreenAccessView.h"
#include "access/SystemCapturePicker.h"
#include "area/AreaSelector.h"
#include "picker/WindowPicker.h"
#include "platform/WebPages.h"
#include "services/UpdateServiceDialog.h"
#include "services/UsageReporterDelivery.h"
#include "shell/AboutView.h"
#include "markup/window/MarkupWindow.h"
#include "services/CrashReportView.h"
#include "services/CrashReports.h"
#include "settings/PreferencesView.h"
#include "shell/SetupModel.h"
#include "shell/ShellSetupContext.h"
#include "setup/SetupView.h"
#include "look/DynamicColor.h"
#include "services/FeedbackDraft.h"
#include "services/FeedbackMail.h"
#include "services/FeedbackOutbox.h"
#include "services/FeedbackUpload.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QThread>

#include <chrono>

namespace shell {

namespace {

const QString shownIntroductionKey = QStringLiteral("shownIntroduction");
const QString setupStartedKey = QStringLiteral("setupStarted");
const QString updateWindowID = QStringLiteral("update");
// The ids of crash reports offered while there was no service to send them to.
const QString keptCrashReportsKey = QStringLiteral("crashReportsKept");

QString applicationVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("0.0.0") : version;
}

} // namespace

AppController::AppController(const platform::Services& services, QObject* parent)
    : QObject(parent),
      services_(services),
      preferences_(services.defaults, services.loginItem),
      updates_(services.defaults, services.clock, QStringLiteral(QUILLBOX_BUILD), applicationVersion(),
               services::updateFeed(services::ServiceEndpoint::configured(), services.clock)),
      hotkeys_(services.defaults, services.hotKeys, services.keyboardLayout),
      engine_(services.screen),
      screenPermission_(services.defaults, [&access = services.screenAccess] { return access.preflight(); },
                        [&access = services.screenAccess] { return access.requestPrompt(); },
                        capture::ScreenRecordingPermission::defaultCatalogCheck(services.screen, services.screenAccess)),
      notices_(services.clock, services.pointerWatch, services.fileReveal, services.noteWindows),
      paster_(services.pasteTargets, services.clipboard, services.clock, &services.keyboardLayout),
      pasteAccess_(services.pasteTargets),
      settingsModel_(std::make_unique<ShellSettingsModel>(preferences_, pasteAccess_, hotkeys_, services.pasteTargets,
                                                          services.clock, services.pointerWatch,
                                                          [this]() -> UsageReporter& { return usage(); }, updates_)),
      statusIcon_(services.statusItem),
      menu_(std::make_unique<QMenu>())
{
    look::installAppearance(&services.appearance);
    // Only a Wayland session declines the window list; on X11 a stored decline is another session's.
    if (services.screenAccess.listsAllWindows())
        screenPermission_.recheckStoredDenial();
    windows_.beforePresent = [this] {
        if (session_ && session_->isOpen() && !presentingOverList_)
            session_->close();
    };
    windows_.onClosing = [this](const QString& id) { windowClosing(id); };
    windows_.quit = [] { QCoreApplication::quit(); };
    windows_.showSettings = [this] { showSettingsWindow(); };
    deliverUsage = services::usageDelivery(services::ServiceEndpoint::configured(), services.clock);
    updates_.openPage = [&pages = services.webPages](const QUrl& page) { pages.open(page); };
    updates_.present = [this](const services::UpdateService::Prompt& prompt) {
        // A newer answer replaces the one on screen.
        windows_.close(updateWindowID);
        const QPointer<AppController> self(this);
        followContentSize(windows_.present(updateWindowID, QStringLiteral("Software Update"), [self, prompt] {
            return new services::UpdateServiceDialog(
                prompt,
                [self, offer = prompt.offer](services::UpdateService::Choice choice) {
                    if (self)
                        self->updates_.recordChoice(choice, offer);
                },
                [self] {
                    if (self)
                        self->closeWindow(updateWindowID);
                });
        }, false, WindowPresenter::Placement::overActiveWindow));
    };
}

AppController::~AppController() = default;

void AppController::assertMain()
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
}

capture::CaptureSession& AppController::session()
{
    if (!session_)
        session_ = std::make_unique<capture::CaptureSession>(engine_, screenPermission_, std::chrono::milliseconds(150),
                                                              services_.fileSystem, services_.clipboard,
                                                              services_.clock, services_.trace);
    return *session_;
}

picker::WindowPicker& AppController::picker()
{
    if (!picker_) {
        picker::WindowPicker::Platform platform{services_.clock, services_.keyboardLayout, services_.panelWindows,
                                                services_.pasteTargets.ownProcessID(), &services_.screen, &engine_};
        picker_ = std::make_unique<picker::WindowPicker>(session(), platform);
    }
    return *picker_;
}

UsageReporter& AppController::usage()
{
    if (!usage_)
        usage_ = std::make_unique<UsageReporter>(
            services_.defaults, applicationVersion(), services_.clock,
            [this] { return services::UsageSnapshot{QStringLiteral("active"), capturesThisRun_}; },
            deliverUsage);
    return *usage_;
}

void AppController::finishLaunching()
{
    assertMain();
    const QPointer<AppController> self(this);
    // 1. Nothing may show a note before its position and gate are ours.
    notices_.position = [self] { return self ? self->preferences_.notePosition() : NotePosition::right; };
    notices_.canShowUsageNote = [self] { return self && self->canShowUsageNote(); };
    notices_.pointer = [] { return QCursor::pos(); };
    // 2.
    picker();
    // 3. The menu is filled each time it opens, from the state of that moment.
    statusIcon_.update(false);
    connect(menu_.get(), &QMenu::aboutToShow, this, &AppController::rebuildStatusMenu);
    rebuildStatusMenu();
    services_.statusItem.setMenu(menu_.get());
    services_.statusItem.show();
    // 4. The current value first.
    statusIcon_.update(updates_.hasUpdate());
    connect(&updates_, &services::UpdateService::hasUpdateChanged, this, [this](bool has) { statusIcon_.update(has); });
    // 5.
    session_->options = [self] {
        if (!self)
            return std::pair{capture::CaptureFormat::png, capture::CaptureFolder{}};
        return std::pair{self->preferences_.format(), self->preferences_.folder()};
    };
    // What saves of an earlier run that was killed in the middle of them left in the folder.
    capture::SavedCaptureFile::removeLeftovers(this, preferences_.folder(), services_.fileSystem);
    // 6.
    picker_->onScreenAccess = [self] {
        if (self)
            self->showScreenAccessOverList();
    };
    picker_->onCapturePanel = [self] {
        if (self)
            self->capturePickerPanel();
    };
    // 8.
    session_->onChange = [picker = QPointer<picker::WindowPicker>(picker_.get())] {
        if (picker)
            picker->refresh();
    };
    session_->onDismiss = [self] {
        if (self)
            self->sessionDismissed();
    };
    // 9. Only later changes: the value at launch is what the user already has.
    connect(&preferences_, &Preferences::pasteIntoOriginChanged, this, &AppController::pasteIntoOriginChanged);
    // 10.
    session_->onDelivered = [self](const capture::CaptureSession::Delivery& delivery) {
        if (self)
            self->showDeliveryNote(delivery);
    };
    session_->onMarkup = [self](const capture::CapturedFrame& frame, const capture::CaptureSession::ArmPaste& arm) {
        if (self)
            self->markupFromPicker(frame, arm);
    };
    // 11. Everything a press can reach is wired before the first one.
    hotkeys_.onPress = [self](HotKeys::Action action, quint32 eventTime) {
        if (self)
            self->handleHotKey(action, eventTime);
    };
    const bool allRegistered = hotkeys_.start();
    rebuildStatusMenu();
    connect(&hotkeys_, &HotKeys::changed, this, &AppController::rebuildStatusMenu);
    // 12.
    platform::SessionEvents& events = services_.sessionEvents;
    connect(&services_.desktopWatch, &platform::DesktopWatch::currentDesktopChanged, this,
            &AppController::refreshSources);
    connect(&events, &platform::SessionEvents::didWake, this, &AppController::resumeSession);
    connect(&events, &platform::SessionEvents::sessionActiveChanged, this, [this](bool active) {
        if (active)
            resumeSession();
        else
            suspend();
    });
    connect(&events, &platform::SessionEvents::clockChanged, this, &AppController::clockChanged);
    connect(&events, &platform::SessionEvents::willSleep, this, &AppController::suspend);
    events.start();
    watchScreens();
    // Later starts hand their files over from here on; until `launched` they wait like ours.
    const auto listening = services_.instances.listen([self](const platform::HandOverMessage& message) {
        if (!self)
            return;
        if (message.reopen)
            self->reopen();
        else
            self->openURLs(message.files);
    });
    if (!listening)
        qCWarning(lcLaunch) << "Later starts cannot reach this one:" << listening.error();
    // 14. A launch that opens a picture file skips the walkthrough.
    platform::Defaults& defaults = services_.defaults;
    if (defaults.boolValue(shownIntroductionKey) != true && waitingFiles_.isEmpty())
        showSetup(false);
    // 15.
    usage().start();
    // 16.
    if (!allRegistered) {
        NoticeView view;
        view.title = QStringLiteral("A shortcut is unavailable");
        view.detail = QStringLiteral("Choose another combination in Settings.");
        view.button = std::make_shared<NoticeButton>(QStringLiteral("Settings…"), [self] {
            if (self)
                self->showSettingsWindow();
        });
        view.dismiss = [self] {
            if (self)
                self->notices_.hide();
        };
        notices_.show(view, false);
    }
    // 17. On the very first launch the walkthrough explains the statistics instead.
    if (usage().enabled() && !usage().explained()
        && (defaults.boolValue(shownIntroductionKey) == true || defaults.boolValue(setupStartedKey) == true)) {
        notices_.usageWaiting = usage_.get();
        notices_.showUsageNote();
    }
    // 18.
    if (crashes)
        showCrashReport(*crashes);
    // 19.
    launched_ = true;
    const QStringList waiting = std::exchange(waitingFiles_, {});
    openWaitingFiles(waiting);
}

void AppController::startFeedbackOutbox()
{
    using services::FeedbackOutbox;
    feedbackOutbox_ = std::make_unique<FeedbackOutbox>(
        FeedbackOutbox::defaultFolder(), std::chrono::seconds(600),
        services::deliverFeedback(services::ServiceEndpoint::configured(), services_.clock, this), services_.clock);
    feedbackOutbox_->onFinished = [this](const services::FeedbackMessage& message, services::FeedbackOutcome outcome) {
        feedbackFinished(message, outcome);
    };
    feedbackOutbox_->start(&services_.networkWatch);
    services::FeedbackMailer::removeOldAttachments();
}

void AppController::watchScreens()
{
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

void AppController::openURLs(const QStringList& files)
{
    assertMain();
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
    openInMarkup(QUrl::fromLocalFile(files.first()), int(files.size()) - 1, originOf(frontApplication()), {});
}

void AppController::reopen()
{
    assertMain();
    if (!windows_.anyVisible())
        showSettingsWindow();
}

void AppController::refreshSources()
{
    assertMain();
    if (areaShot_)
        areaShot_->cancel();
    concludeArea();
    if (session_ && session_->isOpen() && !session_->loading())
        session_->refreshCatalogue(capture::CatalogueReason::sourcesChanged);
}

void AppController::suspend()
{
    assertMain();
    suspended_ = true;
    cancelCaptureJobs();
    screenPermission_.resetForSuspension();
    if (session_)
        session_->close();
    notices_.hide();
}

void AppController::resumeSession()
{
    assertMain();
    suspended_ = false;
    usage().checkIn();
    notices_.showUsageNote();
}

void AppController::clockChanged()
{
    assertMain();
    usage().checkIn();
}

void AppController::prepareToQuit()
{
    assertMain();
    cancelCaptureJobs();
    hotkeys_.stop();
    if (session_)
        session_->close();
}

bool AppController::canShowUsageNote() const
{
    if (suspended_ || frontShot_ || areaShot_ || area_ || systemPickerRunning() || markup_)
        return false;
    return !session_ || (!session_->isOpen() && !session_->commit() && !session_->openingImage() && !session_->repeating());
}

void AppController::rebuildStatusMenu()
{
    assertMain();
    capture::CaptureSession& s = session();
    const bool idle = !s.commit() && !s.openingImage();
    StatusMenuState state;
    state.hasLastSource = s.lastSource().has_value();
    state.canMarkUpLast = lastCapture_.has_value() && !markup_ && idle && !s.repeating();
    state.canMarkUpImage = idle && !markup_;
    state.hasUpdate = updates_.hasUpdate();
    state.updateImage = updateMenuImage(services_.appearance.scheme());
    state.bindings = hotkeys_.bindings();
    state.layout = &services_.keyboardLayout;
    const QPointer<AppController> self(this);
    const auto run = [self](void (AppController::*method)()) {
        return [self, method] {
            if (self)
                (self.data()->*method)();
        };
    };
    StatusMenuActions actions;
    actions.showPicker = [self] {
        if (self)
            self->openPickerCommand(true);
    };
    actions.captureArea = run(&AppController::captureAreaCommand);
    actions.repeatCapture = run(&AppController::repeatCaptureCommand);
    actions.captureFront = run(&AppController::captureFrontCommand);
    actions.markUpLast = [self] {
        if (self && self->lastCapture_)
            self->markUpLastCapture(*self->lastCapture_);
    };
    actions.markUpImage = run(&AppController::markUpImageCommand);
    actions.showSettings = run(&AppController::showSettingsWindow);
    actions.showPermission = run(&AppController::showScreenAccess);
    actions.restartSetup = run(&AppController::restartSetup);
    actions.showAbout = run(&AppController::showAboutWindow);
    actions.showFeedback = run(&AppController::showFeedbackWindow);
    actions.checkUpdates = [self] {
        if (self)
            self->updates_.checkForUpdates();
    };
    actions.quit = [] { QCoreApplication::quit(); };
    shell::rebuildStatusMenu(*menu_, state, actions);
}

void AppController::showSettingsWindow()
{
    assertMain();
    const QPointer<AppController> self(this);
    windows_.present(WindowPresenter::settings, QStringLiteral("Quillbox Settings"), [self] {
        auto* view = new settings::PreferencesView(*self->settingsModel_, self->screenPermission_,
                                                   QCoreApplication::applicationVersion(), QGuiApplication::windowIcon());
        view->restartSetup = [self] {
            if (self)
                self->restartSetup();
        };
        view->screenAccess = [self] {
            if (self)
                self->showScreenAccess();
        };
        view->writeToOzry = [self] {
            if (self)
                self->showFeedbackWindow();
        };
        return view;
    }, true);
}

void AppController::showSetup(bool replay)
{
    assertMain();
    setup_ = std::make_unique<SetupModel>(replay);
    const QPointer<AppController> self(this);
    usage();
    windows_.present(WindowPresenter::setup, QStringLiteral("Set Up Quillbox"), [self, replay] {
        ShellSetupContext::Actions actions{
            [self] {
                if (self)
                    self->handleHotKey(HotKeys::Action::chooser);
            },
            [self] {
                if (self)
                    self->showScreenAccess();
            },
            [self]() -> std::optional<QString> {
                if (!self)
                    return std::nullopt;
                const platform::SettingsOpening opening = self->services_.screenAccess.openSettings();
                if (opening.opened)
                    return std::nullopt;
                return opening.where;
            },
            [self] {
                if (self)
                    self->closeWindow(WindowPresenter::setup);
            }};
        auto* context = new ShellSetupContext(*self->setup_, self->hotkeys_, self->preferences_, *self->settingsModel_,
                                              self->screenPermission_, self->usage(), self->services_.defaults,
                                              self->services_.clock, self->services_.pointerWatch, std::move(actions));
        auto* view = new setup::SetupView(*context, replay);
        context->setParent(view);
        return view;
    }, false);
}

void AppController::raiseSetupWindow()
{
    assertMain();
    if (QWidget* window = windows_.window(WindowPresenter::setup))
        WindowPresenter::raise(window);
}

void AppController::restartSetup()
{
    assertMain();
    closeWindow(WindowPresenter::setup);
    services_.defaults.remove(shownIntroductionKey);
    services_.defaults.remove(setupStartedKey);
    showSetup(true);
}

void AppController::showScreenAccessOverList()
{
    presentingOverList_ = true;
    const auto restore = qScopeGuard([this] { presentingOverList_ = false; });
    showScreenAccess();
}

void AppController::showScreenAccess()
{
    assertMain();
    const QPointer<AppController> self(this);
    windows_.present(WindowPresenter::access, QStringLiteral("Screen Access"), [self] {
        auto* view = new screenaccess::ScreenAccessView(self->screenPermission_, QCoreApplication::applicationFilePath(),
                                                        self->services_.fileReveal);
        view->choose = [self] {
            if (self)
                self->startSystemPicker();
        };
        view->settings = [self] { return self ? self->services_.screenAccess.openSettings() : platform::SettingsOpening{}; };
        view->openList = [self] {
            if (self)
                self->openPickerFromAccess();
        };
        return view;
    }, false);
}

void AppController::openPickerFromAccess()
{
    assertMain();
    closeWindow(WindowPresenter::access);
    openPickerCommand(true);
}

void AppController::showAboutWindow()
{
    assertMain();
    windows_.present(WindowPresenter::about, QStringLiteral("About Quillbox"), [] {
        return new AboutView(QCoreApplication::applicationVersion(), QStringLiteral(QUILLBOX_BUILD),
                             QGuiApplication::windowIcon());
    }, false);
}

void AppController::showCrashReport(services::CrashReports& crashes)
{
    // Without a service a report can only be kept or discarded: one kept is not offered again.
    const QUrl endpoint = services::ServiceEndpoint::configured().url(services::crashReportsPath);
    QStringList kept;
    for (const QJsonValue& id : services_.defaults.arrayValue(keptCrashReportsKey).value_or(QJsonArray()))
        kept.append(id.toString());
    std::optional<services::CrashDetails> report = crashes.firstPendingReport(endpoint.isEmpty() ? kept : QStringList());
    if (!report)
        return;
    if (endpoint.isEmpty()) {
        kept.append(report->id);
        // Enough to remember every report a run of crashes leaves.
        while (kept.size() > 64)
            kept.removeFirst();
        services_.defaults.setValue(keptCrashReportsKey, QJsonArray::fromStringList(kept));
    }
    const QPointer<AppController> self(this);
    followContentSize(windows_.present(WindowPresenter::crash, QStringLiteral("Quillbox Crash Report"), [&] {
        return services::CrashReportView::offer(crashes, std::move(*report), endpoint, services_.clock, [self] {
            if (self)
                self->closeWindow(WindowPresenter::crash);
        });
    }, false));
}

void AppController::followContentSize(QWidget* window)
{
    // The first size is the content's at its start: an error line or a banner that comes later
    // must make the window grow, not push its buttons out.
    if (window && window->layout())
        window->layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void AppController::closeWindow(const QString& id)
{
    windows_.close(id);
}

void AppController::windowClosing(const QString& id)
{
    const std::optional<HotKeys::Recorder>& recording = hotkeys_.recording();
    if (recording
        && ((recording->kind == HotKeys::Recorder::Kind::setup && id == WindowPresenter::setup)
            || (recording->kind == HotKeys::Recorder::Kind::settings && id == WindowPresenter::settings)))
        hotkeys_.endRecording(*recording);
    if (id == WindowPresenter::setup) {
        setup_.reset();
        if (notices_.pendingSetupAction) {
            notices_.hide();
            notices_.showUsageNote();
        }
        services_.defaults.setValue(shownIntroductionKey, true);
        services_.defaults.remove(setupStartedKey);
    }
}

} // namespace shell
