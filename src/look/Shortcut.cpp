/*
 * Writes a key combination as compact JSON, reads it back strictly, and supplies the table of
 * fixed key names. Reading either yields a complete Shortcut or nothing, never one with a default
 * filled in for a bad member.
 */
#include "look/Shortcut.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace look {

namespace {

// JSON numbers are read as doubles, so whole value and range are checked before the cast, which is
// undefined for values that do not fit. 4294967295 passes; 4294967296, -1 and 1.5 do not. A
// missing member arrives as an undefined value and fails the first test.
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
    // Widened to qint64 so that values above 2147483647 stay positive and can be read back.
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
    // Other members are ignored, and `flags` may hold bits beyond the four modifier constants.
    if (!code || !flags)
        return std::nullopt;
    return Shortcut{*code, *flags};
}

const QHash<quint32, QString>& Shortcut::namedKeys()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QHash<quint32, QString> table{
        {49, QStringLiteral("space")},     {36, QStringLiteral("return")}, {48, QStringLiteral("tab")},
        {51, QStringLiteral("backspace")}, {123, QStringLiteral("←")},     {124, QStringLiteral("→")},
        {126, QStringLiteral("↑")},        {125, QStringLiteral("↓")},     {122, QStringLiteral("F1")},
        {120, QStringLiteral("F2")},       {99, QStringLiteral("F3")},     {118, QStringLiteral("F4")},
        {96, QStringLiteral("F5")},        {97, QStringLiteral("F6")},     {98, QStringLiteral("F7")},
        {100, QStringLiteral("F8")},       {101, QStringLiteral("F9")},    {109, QStringLiteral("F10")},
        {103, QStringLiteral("F11")},      {111, QStringLiteral("F12")},
    };
    return table;
}

} // namespace look
