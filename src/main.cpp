#include "platform/InstanceSystem.h"
#include "platform/system/SystemServices.h"
#include "services/CrashReports.h"
#include "shell/AppController.h"
#include "shell/InstanceGuard.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QSysInfo>
#include <QTextStream>
#include <QThreadPool>

namespace {

// The files named on the command line, absolute against where we were started.
QStringList argumentFiles(const QStringList& arguments)
{
    QStringList files;
    for (const QString& argument : arguments.mid(1)) {
        if (argument.startsWith(QLatin1Char('-')))
            continue;
        files.append(QFileInfo(argument).absoluteFilePath());
    }
    return files;
}

} // namespace

int main(int argc, char** argv)
{
    platform::SystemServices::returnLargeBuffersToTheSystem();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillbox"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLBOX_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("com.quillbox.mac"));
    // A tray program: it runs on with no window open.
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList files = argumentFiles(QApplication::arguments());

    std::unique_ptr<platform::InstanceSystem> instances = platform::SystemServices::openInstances();
    const auto claimed = shell::InstanceGuard::claim(*instances);
    if (!claimed) {
        QTextStream(stderr) << "Quillbox: could not take the instance lock (" << claimed.error() << ").\n";
        return 1;
    }
    if (!*claimed) {
        // The copy that runs takes the files, or shows itself; this one ends once it has been told.
        const auto handed = instances->handOver({files.isEmpty(), files});
        if (handed)
            return 0;
        QTextStream(stderr) << "Quillbox: another copy runs, but " << (files.isEmpty() ? "it" : "the files")
                            << " could not be handed to it: " << handed.error() << ".\n";
        return 1;
    }
    auto system = platform::SystemServices::open({}, std::move(instances));
    if (!system) {
        QTextStream(stderr) << "Quillbox: " << system.error() << ".\n";
        return 1;
    }
    platform::SystemServices::quitOnTerminationSignals();
    // The report of an earlier crash becomes a pending file, then this run's crashes are caught.
    const std::unique_ptr<platform::CrashReporter> reporter = platform::SystemServices::openCrashReporter(
        {services::CrashReports::rawReportFolder(), QStringLiteral(QUILLBOX_VERSION), QStringLiteral(QUILLBOX_BUILD),
         QSysInfo::prettyProductName() + QStringLiteral(", kernel ") + QSysInfo::kernelVersion()});
    services::CrashReports crashes(reporter.get(), services::CrashReports::defaultDirectory(),
                                   system.value()->services().fileSystem);
    crashes.start();
    shell::AppController controller(system.value()->services(), {.crashes = &crashes});
    // The same filter as a later start's hand-over: a pipe or a device named here is never read.
    controller.openURLs(platform::acceptedFiles(files));
    controller.finishLaunching();
    // Once the tray icon and the shortcuts are up: the icon loads the SVG icon engine. Windows the
    // launch has just shown take it at once.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/com.quillbox.mac.svg")));
    controller.feedback().startOutbox();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &controller, &shell::AppController::prepareToQuit);
    const int code = QApplication::exec();
    // Work still running off the main thread (a capture being encoded or saved when a termination
    // signal came) uses the platform and the controller: it ends before they go.
    QThreadPool::globalInstance()->waitForDone();
    return code;
}
