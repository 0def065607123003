#include "support/DecodeBombs.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <zlib.h>

namespace testsupport {

namespace {

// Tiles of 16 x 16 pixels, each of one colour: every block of 8 x 8, the colour blocks halved
// too, holds its mean alone, so that a scan that refines the rest carries nothing but its end
// and may come again and again, taken the same way each time.
QImage tiledPicture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x / 16 * 37) & 0xFF, (y / 16 * 53) & 0xFF, ((x / 16 + y / 16) * 29) & 0xFF));
    return image;
}

QByteArray jpegOf(const QImage& image, bool progressive)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

void appendBigEndian(QByteArray& out, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char(value >> shift & 0xFF);
}

void appendChunk(QByteArray& png, const char* type, const QByteArray& data)
{
    appendBigEndian(png, quint32(data.size()));
    QByteArray body(type, 4);
    body += data;
    png += body;
    appendBigEndian(png, quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
}

// Compresses `input` into the stream with a sync flush: byte-aligned, so that the bytes may be
// repeated as blocks of their own.
QByteArray deflateFlushed(z_stream& stream, const QByteArray& input)
{
    QByteArray out;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
    stream.avail_in = uInt(input.size());
    char chunk[65536];
    do {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        deflate(&stream, Z_SYNC_FLUSH);
        out.append(chunk, qsizetype(sizeof chunk - stream.avail_out));
    } while (stream.avail_out == 0);
    return out;
}

} // namespace

QByteArray jpegWithRepeatedLastScan(QSize size, int repeats)
{
    const QByteArray jpeg = jpegOf(tiledPicture(size), true);
    const qsizetype end = jpeg.lastIndexOf("\xFF\xD9");
    const qsizetype lastScan = jpeg.lastIndexOf("\xFF\xDA");
    if (end < 0 || lastScan < 0 || lastScan > end)
        return {};
    return jpeg.left(end) + jpeg.mid(lastScan, end - lastScan).repeated(repeats) + jpeg.mid(end);
}

QByteArray pngWithExcessImageData(QSize size, qint64 excess)
{
    QByteArray rows;
    const QImage image = tiledPicture(size);
    for (int y = 0; y < size.height(); ++y) {
        rows += '\0';
        for (int x = 0; x < size.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            rows += char(qRed(p)), rows += char(qGreen(p)), rows += char(qBlue(p));
        }
    }
    z_stream stream{};
    deflateInit(&stream, 9);
    QByteArray data = deflateFlushed(stream, rows);
    const QByteArray zeros(1 << 20, '\0');
    // A megabyte of zeros after anything is a literal and matches at distance 1: the same bytes
    // stand for it wherever they are repeated.
    const QByteArray zeroBlock = deflateFlushed(stream, zeros);
    deflateEnd(&stream);
    uLong adler = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(rows.constData()), uInt(rows.size()));
    const uLong zerosAdler = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(zeros.constData()),
                                     uInt(zeros.size()));
    for (qint64 added = 0; added < excess; added += zeroBlock.size()) {
        data += zeroBlock;
        adler = adler32_combine(adler, zerosAdler, z_off_t(zeros.size()));
    }
    data += QByteArray("\x03\x00", 2); // the last block: fixed codes, empty
    appendBigEndian(data, quint32(adler));

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    appendBigEndian(header, quint32(size.width()));
    appendBigEndian(header, quint32(size.height()));
    header += QByteArray("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB
    appendChunk(png, "IHDR", header);
    for (qsizetype at = 0; at < data.size(); at += 1 << 20)
        appendChunk(png, "IDAT", data.mid(at, 1 << 20));
    appendChunk(png, "IEND", {});
    return png;
}

QByteArray pngPaddedWithChunks(QSize size, int count, int payload)
{
    const QByteArray png = pngWithExcessImageData(size, 0);
    QByteArray chunk;
    appendChunk(chunk, "prVt", QByteArray(payload, '\0'));
    // The signature and the header chunk (13 bytes of data) come first.
    const qsizetype afterHeader = 8 + 12 + 13;
    return png.left(afterHeader) + chunk.repeated(count) + png.mid(afterHeader);
}

QByteArray jpegPaddedWithApp1(QSize size, int count, int payload)
{
    const QByteArray jpeg = jpegOf(tiledPicture(size), false);
    QByteArray segment("\xFF\xE1", 2);
    segment += char((payload + 2) >> 8), segment += char((payload + 2) & 0xFF);
    segment += QByteArray(payload, '\0');
    return jpeg.left(2) + segment.repeated(count) + jpeg.mid(2);
}

bool writeJpegPaddedWithApp1(const QString& path, QSize size, int count, int payload)
{
    const QByteArray jpeg = jpegOf(tiledPicture(size), false);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg.left(2)) != 2)
        return false;
    const QByteArray header = QByteArray("\xFF\xE1", 2) + char((payload + 2) >> 8) + char((payload + 2) & 0xFF);
    qint64 at = 2;
    for (int i = 0; i < count; ++i, at += 4 + payload)
        if (!file.seek(at) || file.write(header) != header.size())
            return false;
    return file.seek(at) && file.write(jpeg.mid(2)) == jpeg.size() - 2;
}

} // namespace testsupport
