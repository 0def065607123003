#pragma once

#include <QString>

namespace capture {

// Failures of encoding, the clipboard, saving and moving to the Trash.
struct CaptureOutputError {
    enum class Kind { restoreConflict, encoding, clipboard, fileChanged };

    Kind kind;
    QString leftBehindPath; // restoreConflict only: the file left in a staging folder

    static CaptureOutputError restoreConflict(QString path) { return {Kind::restoreConflict, std::move(path)}; }
    static CaptureOutputError encoding() { return {Kind::encoding, {}}; }
    static CaptureOutputError clipboard() { return {Kind::clipboard, {}}; }
    static CaptureOutputError fileChanged() { return {Kind::fileChanged, {}}; }

    QString description() const;
    bool operator==(const CaptureOutputError&) const = default;
};

} // namespace capture
