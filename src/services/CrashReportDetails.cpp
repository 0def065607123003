/*
 * Turns a raw protobuf crash report into a small record, writes and reads that record as JSON, and
 * renders it as text for people. Parsing checks limits and required fields, finds the program's
 * own image, and then passes the crashed thread's addresses through a filter that turns each into
 * an image name, build-id and offset. Frames are cut until the JSON fits the record limit, so
 * toJson also decides how many survive. Reading back is strict: one missing or wrongly typed field
 * rejects the whole record.
 */
#include "services/CrashReportDetails.h"

#include "services/OrderedJson.h"

#include "CrashReport.pb-c.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <limits>
#include <memory>

namespace services {

namespace {

// Bounds on what a raw report may hold; the catcher itself writes far less.
constexpr size_t maxImages = 4096;
constexpr size_t maxThreads = 4096;
// Checked for the crashed thread only, since no other thread's frames are read.
constexpr size_t maxThreadFrames = 4096;

// The range from low to high decides which image an address belongs to; base is what gets
// subtracted to form the offset. The two are separate fields and need not start at the same
// address.
struct RawImage {
    std::optional<QString> path;
    std::optional<QString> uuid;
    quint64 base = 0;
    quint64 low = 0;
    quint64 high = 0;
};

std::optional<QString> text(const char* value)
{
    if (!value)
        return std::nullopt;
    return QString::fromUtf8(value);
}

// Absent numbers become 0. An image without a range is then empty, from 0 up to but not including
// 0, and never contains an address. An empty build-id counts as none, and such an image yields no
// frames.
RawImage rawImage(const Quillbox__Crash__Image& image)
{
    RawImage raw;
    raw.path = text(image.path);
    if (image.has_build_id && image.build_id.len > 0)
        raw.uuid = QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(image.build_id.data), static_cast<qsizetype>(image.build_id.len))
                .toHex());
    raw.base = image.has_load_address ? image.load_address : 0;
    raw.low = image.has_low ? image.low : 0;
    raw.high = image.has_high ? image.high : 0;
    return raw;
}

// The upper end is exclusive: with low 0x1000 and high 0x3000, 0x2fff is inside and 0x3000 is not.
// If ranges overlap, the first image listed wins. The result points into the vector, which must
// not change while it is in use.
const RawImage* imageContaining(const std::vector<RawImage>& images, quint64 address)
{
    for (const RawImage& image : images)
        if (address >= image.low && address < image.high)
            return &image;
    return nullptr;
}

// The frame filter: a frame is kept only in our own executable or in a system library with a build-id.
std::optional<CrashDetails::Frame> makeFrames(quint64 address, const std::vector<RawImage>& images, const RawImage& main)
{
    // An address below the base is refused because the unsigned subtraction further down would
    // wrap round to a huge offset.
    const RawImage* image = imageContaining(images, address);
    if (!image || !image->uuid || address < image->base)
        return std::nullopt;
    // JSON readers take whole numbers exactly only up to this; no real image is that large.
    if (address - image->base > static_cast<quint64>(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    // Only a bare name goes into the record, never a path: the main image gets a fixed name, and
    // /usr/lib/libc.so.6 becomes libc.so.6. Images from other places are dropped, since their
    // names could tell something about the user's files.
    QString name;
    if (image->base == main.base)
        name = QStringLiteral("Quillbox");
    else if (image->path && isSystemImagePath(*image->path))
        name = image->path->section(QLatin1Char('/'), -1);
    else
        return std::nullopt;
    // For example, address 0x7f0000003abc in an image with base 0x7f0000001000 gives offset
    // 0x2abc, which stays the same wherever the image is loaded.
    return CrashDetails::Frame{name, image->uuid->toLower(), address - image->base};
}

// Memory from protobuf-c must go back through the generated free function with the allocator used
// for unpacking; null stands for the default one in both places.
struct ReportDeleter {
    void operator()(Quillbox__Crash__Report* report) const { quillbox__crash__report__free_unpacked(report, nullptr); }
};

} // namespace

// The closing slash in each folder matters: /usr/lib/ does not match /usr/libexec/tool or
// /usr/lib64/libm.so.6, which is why the 64-bit folders have entries of their own. /usr/local/lib/
// does not count as a system folder.
bool isSystemImagePath(const QString& path)
{
    static const QString folders[] = {QStringLiteral("/usr/lib/"), QStringLiteral("/lib/"), QStringLiteral("/lib64/"),
                                      QStringLiteral("/usr/lib64/")};
    for (const QString& folder : folders)
        if (path.startsWith(folder))
            return true;
    return false;
}

platform::Expected<CrashDetails, QString> CrashDetails::parse(const QByteArray& raw)
{
    using platform::unexpected;
    // Comes before decoding, so that an oversized report costs no unpacking.
    if (raw.size() > maxRawBytes)
        return unexpected(QStringLiteral("the raw report is too large"));
    const std::unique_ptr<Quillbox__Crash__Report, ReportDeleter> report(quillbox__crash__report__unpack(
        nullptr, static_cast<size_t>(raw.size()), reinterpret_cast<const uint8_t*>(raw.constData())));
    if (!report)
        return unexpected(QStringLiteral("the raw report does not decode"));
    if (report->n_images > maxImages || report->n_threads > maxThreads)
        return unexpected(QStringLiteral("the raw report lists too many images or threads"));
    // protobuf-c leaves absent strings null, and these are converted without a further check
    // below. The version may be missing; it then reads "unknown".
    if (!report->build || !report->os || !report->signal || report->n_threads == 0)
        return unexpected(QStringLiteral("the raw report lacks its build, system, signal or threads"));

    // Pointers into this vector are handed out below, so it is filled completely first and not
    // changed again.
    std::vector<RawImage> images;
    images.reserve(report->n_images);
    for (size_t i = 0; i < report->n_images; ++i)
        images.push_back(rawImage(*report->images[i]));

    // The image whose path equals the process path is preferred. Only if none matches does the
    // second loop take the first image whose file name is quillbox.
    const std::optional<QString> processPath = text(report->process_path);
    const RawImage* main = nullptr;
    for (const RawImage& image : images) {
        if (image.path == processPath) {
            main = &image;
            break;
        }
    }
    if (!main) {
        for (const RawImage& image : images) {
            if (image.path && image.path->endsWith(QStringLiteral("/quillbox"))) {
                main = &image;
                break;
            }
        }
    }
    // The build-id becomes the record's binary field, so a main image without one makes the report
    // unusable.
    if (!main || !main->uuid)
        return unexpected(QStringLiteral("the raw report has no main image with a build-id"));

    CrashDetails details;
    // The first 16 bytes of the hash give 32 hex digits. The id depends on the raw bytes alone, so
    // parsing the same report again gives the same id.
    details.id = QString::fromLatin1(QCryptographicHash::hash(raw, QCryptographicHash::Sha256).left(16).toHex());
    details.version = text(report->version).value_or(QStringLiteral("unknown"));
    details.build = QString::fromUtf8(report->build);
    details.os = QString::fromUtf8(report->os);
    details.signal = QString::fromUtf8(report->signal);
    details.binary = main->uuid->toLower();

    // The first thread marked as crashed is used. If none is marked, the record is still made,
    // with an empty list of frames.
    const Quillbox__Crash__Thread* crashed = nullptr;
    for (size_t i = 0; i < report->n_threads; ++i) {
        if (report->threads[i]->has_crashed && report->threads[i]->crashed) {
            crashed = report->threads[i];
            break;
        }
    }
    if (crashed) {
        if (crashed->n_frames > maxThreadFrames)
            return unexpected(QStringLiteral("the crashed thread lists too many frames"));
        // The limit counts kept frames, so those the filter drops use up no places, and the loop
        // goes on to later addresses.
        for (size_t i = 0; i < crashed->n_frames && details.frames.size() < maxFrames; ++i)
            if (auto frame = makeFrames(crashed->frames[i], images, *main))
                details.frames.push_back(*frame);
    }
    // A record the store would not read back could never be offered, nor removed by the dialog.
    for (qsizetype size = details.toJson().size(); size > maxRecordBytes && !details.frames.empty();
         size = details.toJson().size()) {
        // At least the share of frames by which the record is over, at least one.
        const auto over = qsizetype(details.frames.size()) * (size - maxRecordBytes) / size;
        // With 40 frames and a record of 1000 bytes against a limit of 900, 40 * 100 / 1000 = 4
        // frames go, from the end of the list. At 910 bytes the share comes to 0 and the minimum
        // of one keeps the loop moving. The size is then measured again, because the fixed texts
        // count in it too.
        details.frames.resize(details.frames.size() - std::max<size_t>(1, size_t(over)));
    }
    // The loop also stops when no frames are left; a record still too large then is so because of
    // its texts alone.
    if (details.toJson().size() > maxRecordBytes)
        return unexpected(QStringLiteral("the raw report's texts are too long for a record"));
    return details;
}

// Keys and types here must match what fromJson demands. The cast of the offset loses nothing,
// because makeFrames and fromJson both keep offsets within the signed range.
QByteArray CrashDetails::toJson() const
{
    OrderedJson list = OrderedJson::array();
    for (const Frame& frame : frames)
        list.append(OrderedJson::object()
                        .add(QStringLiteral("image"), frame.image)
                        .add(QStringLiteral("uuid"), frame.uuid)
                        .add(QStringLiteral("offset"), QJsonValue(static_cast<qint64>(frame.offset))));
    return OrderedJson::object()
        .add(QStringLiteral("id"), id)
        .add(QStringLiteral("version"), version)
        .add(QStringLiteral("build"), build)
        .add(QStringLiteral("os"), os)
        .add(QStringLiteral("signal"), signal)
        .add(QStringLiteral("binary"), binary)
        .add(QStringLiteral("frames"), list)
        .toJson();
}

namespace {

// Valid JSON that is not an object, such as an array, is refused just like text that does not
// parse.
std::optional<QJsonObject> jsonObject(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// A missing key gives an undefined value, which is not a string, so absent and wrongly typed
// fields fail alike. An empty string passes, and on failure the target keeps its old value.
bool readText(const QJsonObject& object, const char* key, QString& into)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return false;
    into = value.toString();
    return true;
}

} // namespace

// Returns a complete record or nothing. Extra keys are ignored, and the limits that parse applies
// are not checked again here.
std::optional<CrashDetails> CrashDetails::fromJson(const QByteArray& json)
{
    const std::optional<QJsonObject> object = jsonObject(json);
    if (!object)
        return std::nullopt;
    CrashDetails details;
    if (!readText(*object, "id", details.id) || !readText(*object, "version", details.version)
        || !readText(*object, "build", details.build) || !readText(*object, "os", details.os)
        || !readText(*object, "signal", details.signal) || !readText(*object, "binary", details.binary))
        return std::nullopt;
    const QJsonValue frames = object->value(QLatin1String("frames"));
    // The list has to be there, but it may be empty, as it is for a report with no usable frames.
    if (!frames.isArray())
        return std::nullopt;
    for (const QJsonValue& entry : frames.toArray()) {
        if (!entry.isObject())
            return std::nullopt;
        const QJsonObject frame = entry.toObject();
        Frame read;
        if (!readText(frame, "image", read.image) || !readText(frame, "uuid", read.uuid))
            return std::nullopt;
        const QJsonValue offset = frame.value(QLatin1String("offset"));
        // A whole number that is not negative; a fraction or a text is another type.
        const qint64 whole = offset.isDouble() ? offset.toInteger(-1) : -1;
        // A missing offset, a text and a fraction such as 2.5 all arrive here as -1, together with
        // numbers that really are negative.
        if (whole < 0)
            return std::nullopt;
        read.offset = static_cast<quint64>(whole);
        details.frames.push_back(read);
    }
    return details;
}

// Only the id is required; whatever else the receipt holds is ignored.
std::optional<CrashDetails::Receipt> CrashDetails::Receipt::fromJson(const QByteArray& json)
{
    const std::optional<QJsonObject> object = jsonObject(json);
    Receipt receipt;
    if (!object || !readText(*object, "id", receipt.id))
        return std::nullopt;
    return receipt;
}

// The architecture comes from the caller, since the record does not hold it.
QString CrashDetails::summaryText(const QString& architecture) const
{
    // Version and build go into a single arg call, so a version that happens to contain %2 is not
    // mistaken for the place of the build.
    QStringList lines{
        QStringLiteral("Quillbox %1 (build %2)").arg(version, build),
        os + QStringLiteral(" \u00b7 ") + architecture,
        signal,
        QStringLiteral("App binary: ") + binary,
        QStringLiteral("Report ID: ") + id,
    };
    // Offsets are shown in hex here but stored as plain numbers in the JSON: 10940 there reads
    // +0x2abc here.
    for (const Frame& frame : frames)
        lines.append(frame.image + QStringLiteral(" +0x") + QString::number(frame.offset, 16) + QStringLiteral(" [")
                     + frame.uuid + QLatin1Char(']'));
    return lines.join(QLatin1Char('\n'));
}

} // namespace services
