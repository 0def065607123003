#include "platform/linux/JsonFileDefaults.h"

#include "platform/FileSystem.h"
#include "platform/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>

#include <sys/stat.h>

namespace platform::linuxos {

QString JsonFileDefaults::standardPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/com.quillbox.mac/defaults.json");
}

JsonFileDefaults::JsonFileDefaults(QString path, QObject* parent) : Defaults(parent), path_(std::move(path))
{
    const auto bytes = readRegularFile(path_, maxFileBytes, Links::refuse);
    if (!bytes && bytes.error().kind == FileReadError::Kind::missing)
        return;
    if (bytes) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &error);
        if (error.error == QJsonParseError::NoError && doc.isObject()) {
            load(doc.object());
            return;
        }
    }
    // Keep what is there for the user instead of writing over it (or through it) with the next
    // change; that change then writes a regular file in its place.
    const QString why = bytes ? QStringLiteral("damaged") : bytes.error().description();
    const QString aside = path_ + QStringLiteral(".damaged-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    if (QFile::rename(path_, aside))
        qCWarning(lcLaunch).noquote() << QStringLiteral("The settings file could not be used (") + why
                                             + QStringLiteral("); it was kept as")
                                      << aside << "and the defaults are used.";
    else
        qCWarning(lcLaunch).noquote() << QStringLiteral("The settings file could not be used (") + why
                                             + QStringLiteral(") nor moved aside; the defaults are used:")
                                      << path_;
}

void JsonFileDefaults::persist(const QJsonObject& values)
{
    const QString dir = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(dir)) {
        lastWriteOk_ = false;
        qCWarning(lcLaunch) << "Cannot create the settings folder" << dir;
        return;
    }
    ::chmod(QFile::encodeName(dir).constData(), 0700);
    // On a failure the old file stays whole and the values stay in memory: the next change tries again.
    const auto written = replaceFile(path_, QJsonDocument(values).toJson(QJsonDocument::Indented),
                                     FileAccess::ownerOnly);
    lastWriteOk_ = written.hasValue();
    if (!written)
        qCWarning(lcLaunch).noquote() << "Cannot write the settings file:" << written.error().description();
}

} // namespace platform::linuxos
