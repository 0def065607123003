/*
 * Gathers what goes out with a feedback message: the last capture, encoded here, and files picked
 * by the user. The constructor starts the encoding, and its result arrives through a callback that
 * emits changed(). Picked files are only noted by path and size until read() loads their bytes.
 * The size checks rely on one order, the capture first when it is switched on and then the files,
 * and they identify an attachment by its position in it.
 */
#include "services/FeedbackAttachments.h"

#include "capture/EncodedCapture.h"
#include "platform/Clock.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>

namespace services {

QString lastCaptureFileName(capture::CaptureFormat format)
{
    return QStringLiteral("last-capture.") + capture::fileExtension(format);
}

// Reads at most one byte more than `limit`, so a caller can tell a file that is too long without
// loading all of it. With a limit of 10, a file of 25 bytes returns 11 and one of exactly 10
// returns 10. Too long is not an error here.
platform::Expected<QByteArray, QString> readAttachment(const QString& path, qint64 limit)
{
    // Checked before opening: opening a pipe with no writer waits for one.
    if (!QFileInfo(path).isFile())
        return platform::unexpected(QStringLiteral("not a regular file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return platform::unexpected(file.errorString());
    QByteArray data;
    while (data.size() <= limit) {
        const QByteArray chunk = file.read(std::min<qint64>(limit + 1 - data.size(), 1 << 20));
        // An empty chunk means either the end of the file or a failed read; only the file's error
        // state tells them apart.
        if (chunk.isEmpty()) {
            if (file.error() != QFileDevice::NoError)
                return platform::unexpected(file.errorString());
            break;
        }
        data += chunk;
    }
    return data;
}

FeedbackAttachments::FeedbackAttachments(const std::optional<capture::CapturedFrame>& frame,
                                         std::optional<QDateTime> taken, platform::Clock& clock, Encode encode)
    : encode_(std::move(encode))
{
    // The default encoder keeps a reference to `clock`, which therefore has to outlive this
    // object.
    if (!encode_)
        encode_ = [this, &clock](const QImage& image, double scale, capture::CaptureFormat format,
                                 std::function<void(std::optional<QByteArray>)> done) {
            capture::EncodedCapture::encode(this, image, scale, format, clock, [done = std::move(done)](auto result) {
                done(result ? std::optional(result->data) : std::nullopt);
            });
        };
    if (frame && !frame->image.isNull()) {
        Capture made;
        made.image = frame->image;
        // A scale of zero or less counts as 1. The ratio is set on this copy only; `frame->image`
        // keeps its own.
        made.image.setDevicePixelRatio(frame->scale > 0 ? frame->scale : 1.0);
        made.pixels = frame->image.size();
        // Empty parts are left out, so a title without a detail has no dangling dot.
        QStringList title;
        for (const QString& part : {frame->source.title, frame->source.detail})
            if (!part.isEmpty())
                title.append(part);
        made.title = title.join(QStringLiteral(" \u00B7 "));
        made.taken = taken ? *taken : clock.now();
        // Stored before encoding starts, because the callback keeps its data only if `capture_` is
        // set; an encoder that answers at once would otherwise lose its result.
        capture_ = std::move(made);
        encodeCapture(frame->image, frame->scale, capture::CaptureFormat::png);
    }
}

// Tries PNG first and JPEG only if the PNG failed or is over the limit. An oversized PNG is still
// stored and announced, then replaced when the JPEG arrives; if the JPEG fails, the PNG stays.
void FeedbackAttachments::encodeCapture(const QImage& image, double scale, capture::CaptureFormat format)
{
    encode_(image, scale, format, [guard = QPointer(this), image, scale, format](std::optional<QByteArray> data) {
        if (!guard)
            return;
        if (data && guard->capture_) {
            guard->capture_->file = FeedbackFile{lastCaptureFileName(format), capture::mimeType(format), *data};
            Q_EMIT guard->changed();
        }
        // A PNG of exactly the limit stays; there is never a third attempt.
        if (format == capture::CaptureFormat::png && (!data || data->size() > attachmentLimitBytes))
            guard->encodeCapture(image, scale, capture::CaptureFormat::jpeg);
    });
}

void FeedbackAttachments::setAttachCapture(bool on)
{
    attachCapture_ = on;
    Q_EMIT changed();
}

std::vector<std::pair<QString, qint64>> FeedbackAttachments::attachmentSizes() const
{
    std::vector<std::pair<QString, qint64>> sizes;
    if (attachCapture_) {
        // Until an encoded file exists, an entry of size 0 holds the capture's place, so the files
        // after it keep their positions.
        if (capture_ && capture_->file)
            sizes.emplace_back(capture_->file->name, capture_->file->data.size());
        else
            sizes.emplace_back(QStringLiteral("Last capture"), 0);
    }
    for (const Attached& file : files_)
        sizes.emplace_back(file.name, file.size);
    return sizes;
}

namespace {

std::optional<qsizetype> overLimit(const std::vector<std::pair<QString, qint64>>& attachments)
{
    std::vector<qint64> sizes;
    for (const auto& attachment : attachments)
        sizes.push_back(attachment.second);
    return attachmentOverLimit(sizes);
}

} // namespace

// Position 0 belongs to the capture only while it is switched on; otherwise it is the first file,
// hence the first test.
bool FeedbackAttachments::captureTooLarge() const
{
    return attachCapture_ && overLimit(attachmentSizes()) == 0;
}

bool FeedbackAttachments::fileTooLarge(const QUuid& id) const
{
    const auto index = overLimit(attachmentSizes());
    if (!index)
        return false;
    // With the capture on, the files move up by one: `files_[0]` is at position 1 and `files_[1]`
    // at 2. Only the file at the reported position counts as too large.
    for (size_t i = 0; i < files_.size(); ++i)
        if (files_[i].id == id)
            return qsizetype(i) + (attachCapture_ ? 1 : 0) == *index;
    return false;
}

// Returns the name of the last path that was not a regular file, or nothing if none was refused. A
// refused path does not stop the ones after it.
std::optional<QString> FeedbackAttachments::attach(const QStringList& paths)
{
    std::optional<QString> refused;
    for (const QString& path : paths) {
        if (count() >= countLimit)
            break;
        const QFileInfo info(path);
        if (!info.isFile()) {
            refused = info.fileName();
            continue;
        }
        files_.push_back(
            {QUuid::createUuid(), info.absoluteFilePath(), info.fileName(), std::max<qint64>(info.size(), 0)});
    }
    return refused;
}

void FeedbackAttachments::remove(const QUuid& id)
{
    std::erase_if(files_, [&](const Attached& file) { return file.id == id; });
    Q_EMIT changed();
}

// Stops at the first file that cannot be read and returns its name, not the system's reason, so
// the caller can say which one it was. A capture that is not encoded yet is left out.
platform::Expected<std::vector<FeedbackFile>, QString> FeedbackAttachments::read()
{
    std::vector<FeedbackFile> list;
    if (attachCapture_ && capture_ && capture_->file)
        list.push_back(*capture_->file);
    static const QMimeDatabase mimes;
    for (Attached& entry : files_) {
        auto data = readAttachment(entry.path, attachmentLimitBytes);
        if (!data)
            return platform::unexpected(entry.name);
        // The file may have changed since it was attached: what goes out is what was read now.
        entry.size = data->size();
        // Goes by the name's extension alone and does not look at the contents.
        const QMimeType type = mimes.mimeTypeForFile(entry.name, QMimeDatabase::MatchExtension);
        list.push_back({entry.name, type.isDefault() ? QStringLiteral("application/octet-stream") : type.name(),
                        std::move(*data)});
    }
    return list;
}

} // namespace services
