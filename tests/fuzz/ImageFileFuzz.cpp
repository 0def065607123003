// libFuzzer target for the picture-file reader: any bytes give a picture or a failure, never a
// crash, a hang or a read outside the buffer.

#include "capture/ImageFile.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Image plugins are found through the application's library paths.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    auto picture = capture::ImageFile::open(bytes);
    if (picture) {
        const QImage& image = picture->image;
        if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied
            || qint64(image.width()) * image.height() > capture::ImageFile::maxPixels || picture->scale < 1
            || picture->scale > 3)
            std::abort();
    } else if (picture.error().description().isEmpty()) {
        std::abort();
    }
    return 0;
}
