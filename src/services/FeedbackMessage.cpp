/*
 * Defines how a feedback message is stored and shown: its JSON form, the attachment size limit,
 * the reply address check and the short texts around them. Encoding and decoding share one set of
 * key constants and one ordered list of detail fields, so both sides change together. Decoding is
 * all or nothing: one wrong field rejects the whole message. The functions keep no state between
 * calls apart from constant tables and a compiled pattern.
 */
#include "services/FeedbackMessage.h"

#include "services/OrderedJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace services {

// The outbox and the service use this spelling, so other code should not format ids by itself.
QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseUuidText(const QString& text)
{
    // The length test turns away the form with braces, which has 38 characters and which QUuid
    // itself would accept.
    if (text.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    // fromString reports failure as the null id, so the null id counts as read only when the text
    // really spells it.
    if (id.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

namespace {

const QString kId = QStringLiteral("id");
const QString kText = QStringLiteral("text");
const QString kReplyTo = QStringLiteral("replyTo");
const QString kDetails = QStringLiteral("details");
const QString kFiles = QStringLiteral("files");
const QString kName = QStringLiteral("name");
const QString kType = QStringLiteral("type");
const QString kData = QStringLiteral("data");
// Same order as the fields in detailField: the index is all that ties a key to its member. A new
// detail needs an entry in both and a higher loop bound in the encoder and the decoder.
const QString kDetailKeys[] = {QStringLiteral("version"), QStringLiteral("build"),  QStringLiteral("os"),
                               QStringLiteral("status"),  QStringLiteral("format"), QStringLiteral("shortcut")};

// Returns a pointer into d, valid as long as d is, for reading or writing. The index is not
// checked and must be 0 to 5.
QString* detailField(FeedbackDetails& d, int index)
{
    QString* fields[] = {&d.version, &d.build, &d.os, &d.status, &d.format, &d.shortcut};
    return fields[index];
}

// Tells a missing key or a value of another type from an empty string, which is a valid value
// here.
std::optional<QString> stringAt(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace

QByteArray encodeFeedbackMessage(const FeedbackMessage& message)
{
    OrderedJson json = OrderedJson::object();
    json.add(kId, uuidText(message.id)).add(kText, message.text).add(kReplyTo, message.replyTo);
    if (message.details) {
        // A copy, because detailField needs an object it may change and the message is const.
        FeedbackDetails details = *message.details;
        OrderedJson object = OrderedJson::object();
        for (int i = 0; i < 6; ++i)
            object.add(kDetailKeys[i], *detailField(details, i));
        json.add(kDetails, object);
    }
    OrderedJson files = OrderedJson::array();
    for (const FeedbackFile& file : message.files)
        files.append(OrderedJson::object()
                         .add(kName, file.name)
                         .add(kType, file.type)
                         .add(kData, QString::fromLatin1(file.data.toBase64())));
    // Written even when there are no files, since the decoder insists on an array. The details
    // key, by contrast, is left out when there are none.
    json.add(kFiles, files);
    return json.toJson();
}

std::optional<FeedbackMessage> decodeFeedbackMessage(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const auto id = stringAt(object, kId);
    const auto text = stringAt(object, kText);
    const auto replyTo = stringAt(object, kReplyTo);
    if (!id || !text || !replyTo || !object.value(kFiles).isArray())
        return std::nullopt;
    FeedbackMessage message;
    const auto uuid = parseUuidText(*id);
    if (!uuid)
        return std::nullopt;
    message.id = *uuid;
    message.text = *text;
    message.replyTo = *replyTo;

    const QJsonValue details = object.value(kDetails);
    // Details that are present must be complete: one missing or non-string field rejects the
    // message. A value that is neither an object nor null does so too.
    if (details.isObject()) {
        FeedbackDetails read;
        for (int i = 0; i < 6; ++i) {
            const auto value = stringAt(details.toObject(), kDetailKeys[i]);
            if (!value)
                return std::nullopt;
            *detailField(read, i) = *value;
        }
        message.details = read;
    } else if (!details.isUndefined() && !details.isNull()) {
        return std::nullopt;
    }

    for (const QJsonValue entry : object.value(kFiles).toArray()) {
        // toObject gives an empty object for any other type, so the lookups can run first and the
        // isObject test below still rejects the entry.
        const QJsonObject file = entry.toObject();
        const auto name = stringAt(file, kName);
        const auto type = stringAt(file, kType);
        const auto data = stringAt(file, kData);
        if (!entry.isObject() || !name || !type || !data)
            return std::nullopt;
        // Stops at the first invalid character; the lenient default would skip it and return
        // damaged file data.
        auto bytes = QByteArray::fromBase64Encoding(data->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!bytes)
            return std::nullopt;
        message.files.push_back({*name, *type, *bytes});
    }
    return message;
}

// A letter followed by a combining accent counts once, although it takes two QChars. The finder
// returns -1 at the end, so empty text gives 0.
qsizetype graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString formatByteCount(qint64 bytes)
{
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    if (bytes == 1)
        return QStringLiteral("1 byte");
    if (bytes < 1000)
        return QStringLiteral("%1 bytes").arg(bytes);
    // KB without a fraction, MB with one, larger units with two, trailing zeros dropped; a value that
    // rounds up to 1,000 moves on to the next unit.
    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = double(bytes) / 1000.0;
    // 999,999 bytes are 999.999 KB, which rounds to 1000, so the next round makes it "1 MB".
    // 1,940,000 bytes become 1.94 and show as "1.9 MB". The stop at unit 5 keeps the index inside
    // the table.
    for (int unit = 0;; ++unit, value /= 1000.0) {
        const int digits = std::min(unit, 2);
        const double scale = std::pow(10.0, digits);
        const double rounded = std::round(value * scale) / scale;
        if (rounded < 1000.0 || unit == 5) {
            QString number = QString::number(rounded, 'f', digits);
            // Only digits after a decimal point may be dropped; without this test "500" would
            // shrink to "5".
            if (number.contains(QLatin1Char('.'))) {
                while (number.endsWith(QLatin1Char('0')))
                    number.chop(1);
                if (number.endsWith(QLatin1Char('.')))
                    number.chop(1);
            }
            return number + QLatin1Char(' ') + QLatin1String(units[unit]);
        }
    }
}

QString feedbackStatusLabel(const QString& status)
{
    // The program's status words are readable as they stand.
    return status;
}

// The first two parts hold fixed words and so are never empty; only status, format and shortcut
// can drop out, each without leaving a doubled separator.
QString macDetailsLine(const FeedbackDetails& details)
{
    const QString parts[] = {
        QStringLiteral("Linux ") + details.os,
        QStringLiteral("Quillbox ") + details.version + QStringLiteral(" (") + details.build + QLatin1Char(')'),
        feedbackStatusLabel(details.status),
        details.format,
        details.shortcut,
    };
    QStringList kept;
    for (const QString& part : parts)
        if (!part.isEmpty())
            kept.append(part);
    return kept.join(QStringLiteral(" \u00B7 "));
}

// A total of exactly 15,000,000 still fits. Beyond that, the first file too large by itself is
// named: 1 MB and 16 MB give index 1. If none is, the largest is: 9 MB and 8 MB give index 0. An
// empty list returns early, so max_element has an element to find.
std::optional<qsizetype> attachmentOverLimit(const std::vector<qint64>& sizes)
{
    const qint64 total = std::accumulate(sizes.begin(), sizes.end(), qint64(0));
    if (total <= attachmentLimitBytes)
        return std::nullopt;
    const auto alone = std::find_if(sizes.begin(), sizes.end(), [](qint64 s) { return s > attachmentLimitBytes; });
    if (alone != sizes.end())
        return alone - sizes.begin();
    return std::max_element(sizes.begin(), sizes.end()) - sizes.begin();
}

std::optional<QString> attachmentLimitMessage(const std::vector<std::pair<QString, qint64>>& attachments)
{
    // Keeps the order of the attachments, so the index that comes back fits both lists.
    std::vector<qint64> sizes;
    for (const auto& attachment : attachments)
        sizes.push_back(attachment.second);
    const auto index = attachmentOverLimit(sizes);
    if (!index)
        return std::nullopt;
    const auto& [name, size] = attachments[size_t(*index)];
    // Separates the two cases: one file of 16 MB is named with its own size, while 9 MB and 8 MB
    // are reported as 17 MB together.
    if (size > attachmentLimitBytes)
        return name + QStringLiteral(" is ") + formatByteCount(size)
               + QStringLiteral(". Everything you attach has to fit in 15 MB, so remove it or attach a smaller file.");
    return QStringLiteral("Together your files come to ")
           + formatByteCount(std::accumulate(sizes.begin(), sizes.end(), qint64(0)))
           + QStringLiteral(". Everything you attach has to fit in 15 MB, so remove one of them.");
}

bool isValidReplyAddress(const QString& address)
{
    if (graphemeCount(address) > 254)
        return false;
    // Anchored at the very end: "$" alone would let a trailing line break through, and the address
    // goes into a message header.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]{1,64}@[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
                       "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)+")));
    return pattern.match(address).hasMatch();
}

// Major and minor are both shown even when the minor is zero: 15, 0, 0 gives "15.0".
QString osVersionText(int major, int minor, int patch)
{
    QString text = QStringLiteral("%1.%2").arg(major).arg(minor);
    if (patch >= 1)
        text += QStringLiteral(".%1").arg(patch);
    return text;
}

} // namespace services
