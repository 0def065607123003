/*
 * Builds the program's long-lived objects over the platform services and wires them together.
 * Members are initialised in the order the struct declares them, so a part may be handed only
 * those declared before it. The window picker is the exception: it is made in the constructor
 * body, after the appearance is installed.
 */
#include "shell/ShellParts.h"

#include "look/DynamicColor.h"
#include "platform/PasteTargetSystem.h"
#include "platform/ScreenAccess.h"
#include "prefs/SetupModel.h"
#include "services/ServiceEndpoint.h"
#include "services/UpdateServiceFeed.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>

namespace shell {

namespace {

QString applicationVersion()
{
    // An application that has set no version reports 0.0.0 to both the update service and the
    // usage reporter.
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("0.0.0") : version;
}

} // namespace

void assertMainThread()
{
    // Q_ASSERT compiles to nothing in release builds, so this checks debug builds only. It needs a
    // living QCoreApplication.
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
}

ShellParts::ShellParts(const platform::Services& services, services::UsageReporter::Deliver deliverUsage,
                       std::function<qint64()> capturesThisRun)
    : services(services), preferences(services.defaults, services.loginItem),
      updates(services.defaults, services.clock, QStringLiteral(QUILLBOX_BUILD), applicationVersion(),
              services::updateFeed(services::ServiceEndpoint::configured(), services.clock)),
      hotkeys(services.defaults, services.hotKeys, services.keyboardLayout), engine(services.screen),
      screenPermission(
          services.defaults, [&access = services.screenAccess] { return access.preflight(); },
          [&access = services.screenAccess] { return access.requestPrompt(); },
          capture::ScreenRecordingPermission::defaultCatalogCheck(services.screen, services.screenAccess)),
      delivery(engine, screenPermission, services.fileSystem, services.clipboard, services.clock, services.trace),
      session(engine, screenPermission, delivery, std::chrono::milliseconds(150), services.clock, services.trace),
      notes(services.clock, services.pointerWatch, services.fileReveal, services.noteWindows),
      paster(services.pasteTargets, services.clipboard, services.clock, &services.keyboardLayout),
      pasteAccess(services.pasteTargets), origin(services.pasteTargets, preferences, paster),
      usage(
          services.defaults, applicationVersion(), services.clock,
          [count = std::move(capturesThisRun)] {
              // Runs when the reporter asks for a snapshot, so the count is the one of that moment
              // and not the one at start-up.
              return services::UsageSnapshot{QStringLiteral("active"), count()};
          },
          std::move(deliverUsage))
{
    // Has to come before the picker is made, and before anything else that looks up the installed
    // appearance in its constructor, as StatusIcon does.
    look::installAppearance(&services.appearance);
    delivery.keepSpareMemoryWith(services.spareMemory);
    picker = std::make_unique<picker::WindowPicker>(
        session, picker::WindowPicker::Platform{services.clock, services.keyboardLayout, services.panelWindows,
                                                services.pasteTargets.ownProcessID(), &services.screen, &engine,
                                                &services.spareMemory});
}

// Defaulted here and not in the header, because the unique_ptr to SetupModel needs the complete
// type to delete it. Members go in reverse order, the windows first and the services last.
ShellParts::~ShellParts() = default;

settings::SettingsModel ShellParts::settingsModel()
{
    return {preferences, pasteAccess, hotkeys, usage, updates, services.clock, services.pointerWatch};
}

void ShellParts::showNote(const QString& title, const QString& detail, bool transient,
                          std::shared_ptr<NoteButton> button)
{
    Note view;
    view.title = title;
    view.detail = detail;
    view.button = std::move(button);
    // The close action comes from the same panel that shows the note, so it has to be fetched
    // before show().
    view.dismiss = notes.dismissAction();
    notes.show(view, transient);
}

} // namespace shell
