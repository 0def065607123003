/*
 * Answers typed reads from two JSON objects, the stored values first and the registered ones
 * behind them. Each getter goes through lookUp and then checks the JSON type, so a missing key and
 * a wrong type both come out as no value. Writes change the stored object in memory, hand all of
 * it to persist and then emit changed, in that order.
 */
#include "platform/Defaults.h"

#include <cmath>

namespace platform {

namespace {

// A value of the wrong type reads as missing.
template <class Convert>
auto typed(const QJsonValue& v, bool (QJsonValue::*is)() const, Convert convert) -> std::optional<decltype(convert(v))>
{
    if (!(v.*is)())
        return std::nullopt;
    return convert(v);
}

} // namespace

void Defaults::registerDefaults(const QJsonObject& values)
{
    // Registering a key again replaces its earlier default; keys not named in this call keep
    // theirs.
    for (auto it = values.begin(); it != values.end(); ++it)
        registered_.insert(it.key(), it.value());
}

QJsonValue Defaults::lookUp(const QString& key) const
{
    auto it = values_.constFind(key);
    // A stored value wins whatever its type: with the string "yes" stored and true registered,
    // boolValue gives none, not true.
    if (it != values_.constEnd())
        return it.value();
    // A key found in neither object gives an undefined value, which fails every type test in the
    // getters.
    return registered_.value(key);
}

std::optional<bool> Defaults::boolValue(const QString& key) const
{
    return typed(lookUp(key), &QJsonValue::isBool, [](const QJsonValue& v) { return v.toBool(); });
}

std::optional<qint64> Defaults::integerValue(const QString& key) const
{
    const QJsonValue v = lookUp(key);
    // A fraction reads as missing instead of being rounded: 3.0 gives 3, 2.5 gives none.
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // Only whole numbers that a 64-bit integer holds exactly.
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9007199254740992.0)
        return std::nullopt;
    return static_cast<qint64>(d);
}

std::optional<double> Defaults::doubleValue(const QString& key) const
{
    return typed(lookUp(key), &QJsonValue::isDouble, [](const QJsonValue& v) { return v.toDouble(); });
}

std::optional<QString> Defaults::stringValue(const QString& key) const
{
    return typed(lookUp(key), &QJsonValue::isString, [](const QJsonValue& v) { return v.toString(); });
}

std::optional<QJsonObject> Defaults::objectValue(const QString& key) const
{
    return typed(lookUp(key), &QJsonValue::isObject, [](const QJsonValue& v) { return v.toObject(); });
}

std::optional<QJsonArray> Defaults::arrayValue(const QString& key) const
{
    return typed(lookUp(key), &QJsonValue::isArray, [](const QJsonValue& v) { return v.toArray(); });
}

void Defaults::setValue(const QString& key, const QJsonValue& value)
{
    // A null kept in values_ would make contains() true and hide the registered default, so it
    // removes the key instead.
    if (value.isUndefined() || value.isNull()) {
        remove(key);
        return;
    }
    values_.insert(key, value);
    persist(values_);
    Q_EMIT changed(key);
}

void Defaults::remove(const QString& key)
{
    values_.remove(key);
    persist(values_);
    // Emitted even when the key was not stored; a listener that reads it now gets the registered
    // default, if there is one.
    Q_EMIT changed(key);
}

} // namespace platform
