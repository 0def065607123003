#pragma once

#include <QImage>
#include <QList>
#include <QRect>

#include <chrono>
#include <optional>

namespace platform::ocr {

// What the program and its text-lines helper (quillbox-textlines) say over the helper's standard
// input and output, one picture each way in: the picture with its scale, then the lines found. Every
// call reads or writes whole messages within `deadline` and fails on anything short, late or out of
// bounds; writing never raises SIGPIPE.
using Deadline = std::chrono::steady_clock::time_point;

bool writePicture(int fd, const QImage& picture, double scale, Deadline deadline);
struct ScaledPicture {
    QImage picture;
    double scale = 1;
};
std::optional<ScaledPicture> readPicture(int fd, Deadline deadline);

bool writeLines(int fd, const QList<QRect>& lines, Deadline deadline);
std::optional<QList<QRect>> readLines(int fd, Deadline deadline);

} // namespace platform::ocr
