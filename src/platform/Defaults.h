#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <optional>
#include <type_traits>

namespace platform {

// One key of the settings file with the JSON type of its value and what it reads as when it is
// missing or holds another type. The program's keys are listed in platform/StoredKeys.h.
template <class T>
struct StoredKey {
    static_assert(
        std::is_same_v<
            T,
            bool> || std::is_same_v<T, double> || std::is_same_v<T, QString> || std::is_same_v<T, QJsonObject> || std::is_same_v<T, QJsonArray>,
        "a stored value is a JSON boolean, number, string, object or array");
    QString name;
    T fallback{};
};

// The typed user-defaults store. Reads fall back to registered defaults; a stored value of another
// type than the one asked for reads as missing. Every write emits changed(key). Main thread only.
class Defaults : public QObject {
    Q_OBJECT
public:
    explicit Defaults(QObject* parent = nullptr) : QObject(parent) {}

    // Values consulted when a key is not stored; never written out.
    void registerDefaults(const QJsonObject& values);

    std::optional<bool> boolValue(const QString& key) const;
    std::optional<qint64> integerValue(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QJsonObject> objectValue(const QString& key) const;
    std::optional<QJsonArray> arrayValue(const QString& key) const;

    // Whether a value is stored (registered defaults do not count).
    bool contains(const QString& key) const { return values_.contains(key); }

    void setValue(const QString& key, const QJsonValue& value);
    void remove(const QString& key);

    // The value of the key's type that is stored or registered; none otherwise.
    template <class T>
    std::optional<T> stored(const StoredKey<T>& key) const;
    // That value, else the key's fallback.
    template <class T>
    T value(const StoredKey<T>& key) const
    {
        return stored(key).value_or(key.fallback);
    }
    template <class T>
    void setValue(const StoredKey<T>& key, const std::type_identity_t<T>& value)
    {
        setValue(key.name, QJsonValue(value));
    }
    template <class T>
    void remove(const StoredKey<T>& key)
    {
        remove(key.name);
    }
    template <class T>
    bool contains(const StoredKey<T>& key) const
    {
        return contains(key.name);
    }
    // Registers the key's fallback (see registerDefaults).
    template <class T>
    void registerDefault(const StoredKey<T>& key)
    {
        registerDefaults(QJsonObject{{key.name, QJsonValue(key.fallback)}});
    }

    // The stored values, without the registered defaults.
    const QJsonObject& storedValues() const { return values_; }

Q_SIGNALS:
    void changed(const QString& key);

protected:
    // Replaces the stored values without writing them out; for loading.
    void load(const QJsonObject& values) { values_ = values; }
    // Called after every change with all stored values. The in-memory values stay as set even when
    // writing fails.
    virtual void persist(const QJsonObject& values) = 0;

private:
    QJsonValue lookUp(const QString& key) const;

    QJsonObject values_;
    QJsonObject registered_;
};

template <class T>
std::optional<T> Defaults::stored(const StoredKey<T>& key) const
{
    if constexpr (std::is_same_v<T, bool>)
        return boolValue(key.name);
    else if constexpr (std::is_same_v<T, double>)
        return doubleValue(key.name);
    else if constexpr (std::is_same_v<T, QString>)
        return stringValue(key.name);
    else if constexpr (std::is_same_v<T, QJsonObject>)
        return objectValue(key.name);
    else
        return arrayValue(key.name);
}

} // namespace platform
