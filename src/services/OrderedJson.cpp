/*
 * Builds JSON by appending text to one buffer, which is what keeps members in the order of the
 * calls. A nested OrderedJson is copied in as finished text, so changes made to it later do not
 * show.
 */
#include "services/OrderedJson.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace services {

QByteArray jsonText(const QJsonValue& value)
{
    // Qt writes documents only: wrap the value in an array and take the brackets off.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // The text hi is written as ["hi"], and dropping the first and last byte leaves "hi".
    return text.mid(1, text.size() - 2);
}

void OrderedJson::separate()
{
    if (!body_.isEmpty())
        body_ += ',';
}

void OrderedJson::key(const QString& key)
{
    separate();
    body_ += jsonText(key);
    body_ += ':';
}

OrderedJson& OrderedJson::add(const QString& name, const QJsonValue& value)
{
    key(name);
    body_ += jsonText(value);
    return *this;
}

OrderedJson& OrderedJson::add(const QString& name, const OrderedJson& value)
{
    key(name);
    body_ += value.toJson();
    return *this;
}

OrderedJson& OrderedJson::append(const QJsonValue& value)
{
    separate();
    body_ += jsonText(value);
    return *this;
}

OrderedJson& OrderedJson::append(const OrderedJson& value)
{
    separate();
    body_ += value.toJson();
    return *this;
}

} // namespace services
