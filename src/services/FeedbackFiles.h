#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QString>

namespace services {

// Creates the folder and every missing parent owner-only (0700); folders that exist stay as they are.
// The reason on failure.
platform::Expected<platform::Done, QString> makePrivateFolder(const QString& path);

} // namespace services
