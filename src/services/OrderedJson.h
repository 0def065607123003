#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

namespace services {

// Compact JSON whose object keys stay in the order they were added (QJsonObject sorts them).
// Scalars are escaped exactly as QJsonDocument escapes them; text is UTF-8.
class OrderedJson {
public:
    static OrderedJson object() { return OrderedJson('{', '}'); }
    static OrderedJson array() { return OrderedJson('[', ']'); }

    // On an object: one member. A key is never checked for repeats; the caller adds each once.
    OrderedJson& add(const QString& key, const QJsonValue& value);
    OrderedJson& add(const QString& key, const OrderedJson& value);
    // On an array: one element.
    OrderedJson& append(const QJsonValue& value);
    OrderedJson& append(const OrderedJson& value);

    QByteArray toJson() const { return open_ + body_ + close_; }

private:
    OrderedJson(char open, char close) : open_(1, open), close_(1, close) {}
    void separate();
    void key(const QString& key);

    QByteArray open_;
    QByteArray close_;
    QByteArray body_;
};

// One scalar (or a QJsonObject/QJsonArray, sorted as Qt writes them) as compact JSON text.
QByteArray jsonText(const QJsonValue& value);

} // namespace services
