#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace services {

// One crash, privacy-filtered: frames in our own executable ("Quillbox") and in system libraries by
// file name, offsets from their image's load address, nothing else. Stored and sent as the same JSON.
struct CrashDetails {
    struct Frame {
        QString image;
        QString uuid;
        quint64 offset = 0;
        bool operator==(const Frame&) const = default;
    };

    // The service's answer to an upload.
    struct Receipt {
        QString id;
        static std::optional<Receipt> fromJson(const QByteArray& json);
    };

    static constexpr int maxFrames = 32;
    // The largest record the store reads back; parse() drops frames from the end to stay within it.
    static constexpr qsizetype maxRecordBytes = 1 << 20;
    // A raw report larger than this is not one of ours.
    static constexpr qsizetype maxRawBytes = 2 << 20;

    QString id;
    QString version;
    QString build;
    QString os;
    QString signal;
    QString binary;
    std::vector<Frame> frames;

    bool operator==(const CrashDetails&) const = default;

    // The record of a raw report from the crash catcher; a reason when the bytes are not a usable report.
    static platform::Expected<CrashDetails, QString> parse(const QByteArray& raw);

    // Compact, keys in the record's order; the pending file and the upload body alike.
    QByteArray toJson() const;
    // Every key required with its type; other keys ignored.
    static std::optional<CrashDetails> fromJson(const QByteArray& json);

    // The lines the crash dialog shows, the system line ending in `architecture`.
    QString summaryText(const QString& architecture) const;
};

// Whether a frame's image is one of the system's own libraries, whose file name may be sent.
bool isSystemImagePath(const QString& path);

} // namespace services
