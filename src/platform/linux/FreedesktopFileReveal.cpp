/*
 * Asks a file manager over D-Bus to show a file, and opens the folder instead when the bus is not
 * connected or the call fails. reveal() does not wait for the reply, which arrives through the
 * event loop, so this object must live until then for the fallback to happen.
 */
#include "platform/linux/FreedesktopFileReveal.h"

#include "platform/Task.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QPointer>

namespace platform::linuxos {

FreedesktopFileReveal::FreedesktopFileReveal(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus))
{
}

void FreedesktopFileReveal::reveal(const QUrl& file, const QUrl& folder)
{
    // The handler starts a program of its own (xdg-open); it is not waited for.
    const auto openFolder = [folder] { QDesktopServices::openUrl(folder); };
    if (!bus_.isConnected()) {
        postQueued(this, openFolder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{file.toString(QUrl::FullyEncoded)} << QString();
    // As a child of this object, the watcher goes with it if no reply has come.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, int(replyTimeout.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [openFolder](QDBusPendingCallWatcher* w) {
        // Deleted later, because the watcher is still emitting this signal.
        w->deleteLater();
        if (w->isError())
            openFolder();
    });
}

} // namespace platform::linuxos
