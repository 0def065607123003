#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QString>

namespace services {

// Creates the folder and every missing parent owner-only (0700); folders that exist stay as they are.
// The reason on failure.
platform::Expected<platform::Done, QString> makePrivateFolder(const QString& path);

// Replaces the file at path with data, owner-only (0600), through a temporary file in the same folder,
// so that a reader sees the old content or the new one and never a part.
platform::Expected<platform::Done, QString> writeFileAtomically(const QString& path, const QByteArray& data);

} // namespace services
