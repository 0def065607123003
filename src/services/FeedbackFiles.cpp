/*
 * Creates a folder path level by level from the root, stopping at the first level that cannot be
 * made a folder.
 */
#include "services/FeedbackFiles.h"

#include <QDir>
#include <QFileInfo>

namespace services {

using platform::Done;
using platform::unexpected;

platform::Expected<Done, QString> makePrivateFolder(const QString& path)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QStringList names = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString& name : names) {
        current += QLatin1Char('/') + name;
        const QFileInfo info(current);
        if (info.isDir())
            continue;
        // exists() follows links and is false for a dangling one, so isSymLink() has to catch that
        // case.
        if (info.exists() || info.isSymLink())
            return unexpected(current + QStringLiteral(" is not a folder"));
        // mkdir also fails when another process has just made the folder; the second look accepts
        // that.
        if (!QDir().mkdir(current, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
            && !QFileInfo(current).isDir())
            return unexpected(QStringLiteral("cannot create the folder ") + current);
    }
    return Done{};
}

} // namespace services
