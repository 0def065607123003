#pragma once

// Picture files built to hold a decoder: minutes of processor time or gigabytes for a small
// picture. Made at test time, so that none of them is kept in the tree.

#include <QByteArray>
#include <QSize>
#include <QString>

namespace testsupport {

// A progressive JPEG whose last scan comes `repeats` more times: each time the decoder goes over
// every block again, and at the end it has the whole picture.
QByteArray jpegWithRepeatedLastScan(QSize size, int repeats);

// A PNG whose compressed image data goes on past its picture for about `excess` more bytes, each
// megabyte of them a gigabyte inflated; its checksums hold.
QByteArray pngWithExcessImageData(QSize size, qint64 excess);

// A PNG with `count` private ancillary chunks of `payload` zero bytes each after its header, which
// every decoder skips.
QByteArray pngPaddedWithChunks(QSize size, int count, int payload);

// A JPEG with `count` APP1 segments of `payload` zero bytes each after its start.
QByteArray jpegPaddedWithApp1(QSize size, int count, int payload);
// The same written to a file with holes for the segments' bodies, for sizes no test should hold.
bool writeJpegPaddedWithApp1(const QString& path, QSize size, int count, int payload);

} // namespace testsupport
