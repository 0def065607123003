#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <optional>

namespace platform {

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

} // namespace platform
