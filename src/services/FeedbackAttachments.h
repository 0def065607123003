#pragma once

#include "capture/CaptureFormat.h"
#include "capture/CapturedFrame.h"
#include "platform/Expected.h"
#include "services/FeedbackMessage.h"

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace platform {
class Clock;
}

namespace services {

// What goes with a feedback message: the last capture, offered and encoded in the background, and
// the files the user attached, with their sizes measured against the attachment limit. It says
// nothing about whether the form may change them; its draft decides. Main thread only.
class FeedbackAttachments final : public QObject {
    Q_OBJECT
public:
    static constexpr int countLimit = 4;

    struct Attached {
        QUuid id;
        QString path;
        QString name;
        qint64 size = 0; // when attached, and again when last read
    };

    struct Capture {
        QImage image; // its device pixel ratio is the capture's scale
        QSize pixels;
        QString title;
        QDateTime taken;
        std::optional<FeedbackFile> file; // none until encoded
    };

    // Encodes a picture off the main thread and answers later on it; none when encoding failed.
    using Encode = std::function<void(const QImage& image, double scale, capture::CaptureFormat format,
                                      std::function<void(std::optional<QByteArray>)> done)>;

    // taken: when the frame was captured; none: now. encode none: the program's own encoder.
    FeedbackAttachments(const std::optional<capture::CapturedFrame>& frame, std::optional<QDateTime> taken,
                        platform::Clock& clock, Encode encode);

    bool attachCapture() const { return attachCapture_; }
    void setAttachCapture(bool on);
    const std::optional<Capture>& capture() const { return capture_; }
    const std::vector<Attached>& files() const { return files_; }

    // One (name, size) per attachment, the capture first.
    std::vector<std::pair<QString, qint64>> attachmentSizes() const;
    bool captureTooLarge() const;
    bool fileTooLarge(const QUuid& id) const;
    int count() const { return int(files_.size()) + (attachCapture_ ? 1 : 0); }
    // The capture is off, or its encoded file is there to send.
    bool captureReady() const { return !attachCapture_ || (capture_ && capture_->file); }

    // Appends the regular files among paths while there is room, without announcing it: the draft
    // announces the batch with its note. The name of the last path refused for not being a file.
    std::optional<QString> attach(const QStringList& paths);
    void remove(const QUuid& id);
    // The files to send, read now, the capture first; the name of the first file that cannot be
    // read. A file read records its size again.
    platform::Expected<std::vector<FeedbackFile>, QString> read();

Q_SIGNALS:
    void changed();

private:
    void encodeCapture(const QImage& image, double scale, capture::CaptureFormat format);

    bool attachCapture_ = false;
    std::optional<Capture> capture_;
    std::vector<Attached> files_;
    Encode encode_;
};

// The name and MIME type of the encoded last capture.
QString lastCaptureFileName(capture::CaptureFormat format);

// Reads a regular file whole, but never more than limit + 1 bytes, so that a file that grew past
// the limit shows it without being read to its end. The reason when it cannot be read.
platform::Expected<QByteArray, QString> readAttachment(const QString& path, qint64 limit);

} // namespace services
