#include "platform/linux/JsonFileDefaults.h"

#include "platform/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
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
    QFile file(path_);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcLaunch) << "Cannot read the settings file" << path_ << file.errorString();
        return;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    if (error.error == QJsonParseError::NoError && doc.isObject()) {
        load(doc.object());
        return;
    }
    // Keep a damaged file for the user instead of writing over it with the next change.
    const QString aside = path_ + QStringLiteral(".damaged-")
        + QString::number(QDateTime::currentMSecsSinceEpoch());
    if (QFile::rename(path_, aside))
        qCWarning(lcLaunch) << "The settings file was damaged and was kept as" << aside;
    else
        qCWarning(lcLaunch) << "The settings file is damaged and could not be moved aside:" << path_;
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
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) {
        lastWriteOk_ = false;
        qCWarning(lcLaunch) << "Cannot write the settings file" << path_ << file.errorString();
        return;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(values).toJson(QJsonDocument::Indented));
    lastWriteOk_ = file.commit();
    if (!lastWriteOk_)
        qCWarning(lcLaunch) << "Cannot write the settings file" << path_ << file.errorString();
}

} // namespace platform::linuxos
