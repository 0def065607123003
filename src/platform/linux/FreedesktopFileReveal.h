#pragma once

#include "platform/FileReveal.h"

#include <QDBusConnection>
#include <QObject>

#include <chrono>

namespace platform::linuxos {

// Reveals files through the freedesktop file-manager interface (org.freedesktop.FileManager1
// ShowItems) on the session bus, asked asynchronously. When no file manager answers (no bus, no such
// service, an error or no reply in time), the folder is opened with the desktop's default handler.
class FreedesktopFileReveal final : public QObject, public FileReveal {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds replyTimeout{8000};

    explicit FreedesktopFileReveal(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    void reveal(const QUrl& file, const QUrl& folder) override;

private:
    QDBusConnection bus_;
};

} // namespace platform::linuxos
