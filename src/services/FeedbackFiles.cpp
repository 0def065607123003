#include "services/FeedbackFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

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
        if (info.exists() || info.isSymLink())
            return unexpected(current + QStringLiteral(" is not a folder"));
        if (!QDir().mkdir(current, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
            && !QFileInfo(current).isDir())
            return unexpected(QStringLiteral("cannot create the folder ") + current);
    }
    return Done{};
}

platform::Expected<Done, QString> writeFileAtomically(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return unexpected(file.errorString());
    // The temporary file is made with the umask's permissions; narrow them before any byte goes in.
    if (!file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) {
        file.cancelWriting();
        return unexpected(file.errorString());
    }
    if (file.write(data) != data.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return unexpected(reason);
    }
    if (!file.commit())
        return unexpected(file.errorString());
    return Done{};
}

} // namespace services
