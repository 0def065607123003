/*
 * Opens the program's own windows through the shared WindowPresenter and does the bookkeeping when
 * they close. The constructor hooks this object into the presenter and the update service; after
 * that each command passes an identifier and a builder to present(), which runs the builder only
 * when no window has that identifier. Views get callbacks that lead back to this object or to the
 * capture and feedback commands. Closing comes back through windowClosing, which ends a shortcut
 * recording, drops the setup model and stores the setup marks.
 */
#include "shell/WindowCommands.h"

#include "platform/ScreenAccess.h"
#include "platform/StoredKeys.h"
#include "platform/WebPages.h"
#include "prefs/SetupModel.h"
#include "screenaccess/ScreenAccessView.h"
#include "services/CrashReportView.h"
#include "services/CrashReports.h"
#include "services/ServiceEndpoint.h"
#include "services/UpdateServiceDialog.h"
#include "settings/PreferencesView.h"
#include "setup/SetupView.h"
#include "shell/AboutView.h"
#include "shell/CaptureCommands.h"
#include "shell/FeedbackCommands.h"
#include "shell/ShellParts.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScopeGuard>

namespace shell {

namespace stored = platform::stored;

namespace {

const QString updateWindowID = QStringLiteral("update");

} // namespace

// Installs the callbacks that the presenter and the update service call later. Those that need
// this object hold a QPointer and do nothing once it is destroyed, so they need not be taken out
// again.
WindowCommands::WindowCommands(ShellParts& parts, CaptureCommands& captures, FeedbackCommands& feedback, QObject* parent)
    : QObject(parent), parts_(parts), captures_(captures), feedback_(feedback)
{
    // The windows and the update service outlive this.
    const QPointer<WindowCommands> self(this);
    WindowPresenter& windows = parts_.windows;
    // Runs at the start of each present(), also when the window already exists. An open session is
    // closed first, except while showScreenAccessOverList has the flag set.
    windows.beforePresent = [self] {
        if (self && self->parts_.session.isOpen() && !self->presentingOverList_)
            self->parts_.session.close();
    };
    windows.onClosing = [self](const QString& id) {
        if (self)
            self->windowClosing(id);
    };
    windows.quit = [] { QCoreApplication::quit(); };
    windows.showSettings = [self] {
        if (self)
            self->showSettingsWindow();
    };
    // Captures only the web pages service and not this object, so that service must live as long
    // as the callback can be called.
    parts_.updates.openPage = [&pages = parts_.services.webPages](const QUrl& page) { pages.open(page); };
    parts_.updates.present = [self](const services::UpdateService::Prompt& prompt) {
        if (self)
            self->showUpdatePrompt(prompt);
    };
}

WindowCommands::~WindowCommands() = default;

// Closing the old prompt first matters: present() would otherwise raise the existing window and
// never build a dialog for the new prompt. That close also runs windowClosing, and with it
// stopWaiting.
void WindowCommands::showUpdatePrompt(const services::UpdateService::Prompt& prompt)
{
    // A newer answer replaces the one on screen.
    parts_.windows.close(updateWindowID);
    const QPointer<WindowCommands> self(this);
    followContentSize(parts_.windows.present(
        updateWindowID, QStringLiteral("Software Update"),
        [self, prompt] {
            // The offer is copied into the callback, so the choice is recorded against the offer
            // this dialog showed, even if a newer one has come in since.
            return new services::UpdateServiceDialog(
                prompt,
                [self, offer = prompt.offer](services::UpdateService::Choice choice) {
                    if (self)
                        self->parts_.updates.recordChoice(choice, offer);
                },
                [self] {
                    if (self)
                        self->parts_.windows.close(updateWindowID);
                });
        },
        false, WindowPresenter::Placement::overActiveWindow));
}

void WindowCommands::showSettingsWindow()
{
    assertMainThread();
    const QPointer<WindowCommands> self(this);
    // The builder uses self unchecked because present() runs it before returning, while this
    // object is certainly alive. The callbacks set inside it run later and so check self.
    parts_.windows.present(
        WindowPresenter::settings, QStringLiteral("Quillbox Settings"),
        [self] {
            auto* view = new settings::PreferencesView(self->parts_.settingsModel(), self->parts_.screenPermission,
                                                       QCoreApplication::applicationVersion(),
                                                       QGuiApplication::windowIcon());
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
                    self->feedback_.showFeedbackWindow();
            };
            return view;
        },
        true);
}

// Makes a fresh model before the window, since the builder hands the view a plain pointer to it.
// The model is owned by parts_ and lives until windowClosing resets it.
void WindowCommands::showSetup(bool replay)
{
    assertMainThread();
    parts_.setup = std::make_unique<prefs::SetupModel>(parts_.services.defaults, replay);
    const QPointer<WindowCommands> self(this);
    parts_.windows.present(
        WindowPresenter::setup, QStringLiteral("Set Up Quillbox"),
        [self, replay] {
            ShellParts& parts = self->parts_;
            setup::SetupContext context{
                parts.setup.get(),
                parts.hotkeys,
                parts.preferences,
                parts.screenPermission,
                parts.usage,
                parts.services.clock,
                parts.services.pointerWatch,
                [self] {
                    if (self)
                        self->captures_.handleHotKey(prefs::HotKeys::Action::chooser);
                },
                [self] {
                    if (self)
                        self->showScreenAccess();
                },
                [self]() -> std::optional<QString> {
                    if (!self)
                        return std::nullopt;
                    // Only a failure gives the view a text: where the settings are to be found. No
                    // value means that they opened, or that this object is gone.
                    const platform::SettingsOpening opening = self->parts_.services.screenAccess.openSettings();
                    if (opening.opened)
                        return std::nullopt;
                    return opening.where;
                },
                [self] {
                    if (self)
                        self->parts_.windows.close(WindowPresenter::setup);
                }};
            return new setup::SetupView(std::move(context), replay);
        },
        false);
}

// Brings back a setup window that exists and does nothing otherwise; unlike showSetup it makes no
// model and leaves an open session alone.
void WindowCommands::raiseSetupWindow()
{
    assertMainThread();
    if (QWidget* window = parts_.windows.window(WindowPresenter::setup))
        WindowPresenter::raise(window);
}

void WindowCommands::restartSetup()
{
    assertMainThread();
    // Closed before the marks are removed, because windowClosing stores shownIntroduction as true;
    // in the other order that mark would be back at once. The close also drops the window's entry,
    // so showSetup builds a new one.
    parts_.windows.close(WindowPresenter::setup);
    parts_.services.defaults.remove(stored::shownIntroduction);
    parts_.services.defaults.remove(stored::setupStarted);
    showSetup(true);
}

bool WindowCommands::introductionShown() const
{
    return parts_.services.defaults.value(stored::shownIntroduction);
}

// After a first close shownIntroduction alone makes this true. Once restartSetup has removed both
// marks, the answer rests on setupStarted until the walkthrough closes again.
bool WindowCommands::setupSeen() const
{
    return introductionShown() || parts_.services.defaults.value(stored::setupStarted);
}

void WindowCommands::showScreenAccessOverList()
{
    // beforePresent runs inside showScreenAccess, so the flag is needed only for this call. The
    // guard clears it on the way out, also after an exception, and later windows close the session
    // as usual.
    presentingOverList_ = true;
    const auto restore = qScopeGuard([this] { presentingOverList_ = false; });
    showScreenAccess();
}

void WindowCommands::showScreenAccess()
{
    assertMainThread();
    const QPointer<WindowCommands> self(this);
    parts_.windows.present(
        WindowPresenter::access, QStringLiteral("Screen Access"),
        [self] {
            auto* view = new screenaccess::ScreenAccessView(self->parts_.screenPermission,
                                                            QCoreApplication::applicationFilePath(),
                                                            self->parts_.services.fileReveal);
            view->choose = [self] {
                if (self)
                    self->captures_.startSystemPicker();
            };
            view->settings = [self] {
                return self ? self->parts_.services.screenAccess.openSettings() : platform::SettingsOpening{};
            };
            view->openList = [self] {
                if (self)
                    self->openPickerFromAccess();
            };
            return view;
        },
        false);
}

void WindowCommands::openPickerFromAccess()
{
    assertMainThread();
    parts_.windows.close(WindowPresenter::access);
    captures_.openPickerCommand(true);
}

void WindowCommands::showAboutWindow()
{
    assertMainThread();
    parts_.windows.present(
        WindowPresenter::about, QStringLiteral("About Quillbox"),
        [] {
            return new AboutView(QCoreApplication::applicationVersion(), QStringLiteral(QUILLBOX_BUILD),
                                 QGuiApplication::windowIcon());
        },
        false);
}

void WindowCommands::showCrashReport(services::CrashReports& crashes)
{
    // An empty address means there is nowhere to send a report; reportToOffer is told so through
    // its second argument and decides whether there is still something to offer.
    const QUrl endpoint = services::ServiceEndpoint::configured().url(services::crashReportsPath);
    std::optional<services::CrashDetails> report = crashes.reportToOffer(parts_.services.defaults, !endpoint.isEmpty());
    if (!report)
        return;
    const QPointer<WindowCommands> self(this);
    followContentSize(parts_.windows.present(
        WindowPresenter::crash, QStringLiteral("Quillbox Crash Report"),
        [&] {
            // The builder may capture the local report by reference and move it out, because
            // present() calls it at most once and before this function returns.
            return services::CrashReportView::offer(crashes, std::move(*report), endpoint, parts_.services.clock,
                                                    [self] {
                                                        if (self)
                                                            self->parts_.windows.close(WindowPresenter::crash);
                                                    });
        },
        false));
}

// SetFixedSize makes the layout resize the window to its size hint whenever that changes, which
// replaces the fixed size present() gave it. A null window, or one without a layout, is left as it
// is.
void WindowCommands::followContentSize(QWidget* window)
{
    // The first size is the content's at its start.
    if (window && window->layout())
        window->layout()->setSizeConstraint(QLayout::SetFixedSize);
}

// Called while the window is still closing, after the presenter has dropped its entry; window(id)
// already gives null here.
void WindowCommands::windowClosing(const QString& id)
{
    // Closed while it still says "Checking…": the user no longer waits for the answer.
    if (id == updateWindowID)
        parts_.updates.stopWaiting();
    prefs::HotKeys& hotkeys = parts_.hotkeys;
    const std::optional<prefs::HotKeys::Recorder>& recording = hotkeys.recording();
    // Only the recorder that belongs to the closing window is ended. A recording of kind settings
    // goes on when the setup window closes, and the other way round.
    if (recording
        && ((recording->kind == prefs::HotKeys::Recorder::Kind::setup && id == WindowPresenter::setup)
            || (recording->kind == prefs::HotKeys::Recorder::Kind::settings && id == WindowPresenter::settings)))
        hotkeys.endRecording(*recording);
    if (id == WindowPresenter::setup) {
        parts_.setup.reset();
        // A note still waiting for an action in the setup gives way to the usage note, now that
        // the walkthrough is gone.
        if (parts_.notes.pendingSetupAction()) {
            parts_.notes.hide();
            parts_.notes.showUsageNote();
        }
        // Any close counts as having seen the walkthrough, whether or not it was finished.
        // Dropping setupStarted leaves one mark, which still keeps setupSeen true.
        parts_.services.defaults.setValue(stored::shownIntroduction, true);
        parts_.services.defaults.remove(stored::setupStarted);
    }
}

} // namespace shell
