#include "look/Shortcut.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace look {

namespace {

std::optional<quint32> unsigned32(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::trunc(d) != d || d < 0 || d > 4294967295.0)
        return std::nullopt;
    return static_cast<quint32>(d);
}

} // namespace

QByteArray Shortcut::jsonData() const
{
    const QJsonObject object{{QStringLiteral("code"), qint64(code)}, {QStringLiteral("flags"), qint64(flags)}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<Shortcut> Shortcut::fromJsonData(const QByteArray& data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const auto code = unsigned32(object.value(QStringLiteral("code")));
    const auto flags = unsigned32(object.value(QStringLiteral("flags")));
    if (!code || !flags)
        return std::nullopt;
    return Shortcut{*code, *flags};
}

} // namespace look
