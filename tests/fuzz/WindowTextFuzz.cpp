// libFuzzer target for the other inputs of a window listing that other X clients write: compound text
// titles and WM_HINTS icon pixmaps. Any bytes give a text or an image within bounds, or nothing;
// never a crash, a hang or a read outside the buffer.

#include "platform/x11/TextProperty.h"
#include "platform/x11/X11WindowIcons.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t which = data[0];
    const QByteArray rest = QByteArray::fromRawData(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (!(which & 1)) {
        const QString text = platform::x11::decodeCompoundText(rest);
        // Every input byte gives at most two UTF-16 units (a character of a UTF-8 segment or U+FFFD).
        if (text.size() > 2 * rest.size() + 1)
            std::abort();
        return 0;
    }
    if (rest.size() < 4)
        return 0;
    // A pixmap's layout from the first bytes, its pixels from the rest.
    platform::x11::PixmapBits bits;
    const auto b = [&](int i) { return static_cast<uint8_t>(rest[i]); };
    bits.width = 1 + b(0) % 64;
    bits.height = 1 + b(1) % 64;
    static constexpr int depths[] = {1, 8, 15, 16, 24, 32};
    bits.depth = depths[b(2) % 6];
    bits.bitsPerPixel = bits.depth == 1 ? 1 : 8 * (1 + b(3) % 4);
    bits.scanlinePad = 8 << (b(3) >> 4) % 3;
    bits.msbFirstBytes = which & 2;
    bits.msbFirstBits = which & 4;
    bits.redMask = bits.depth > 8 ? 0xff0000u >> (b(2) >> 6) : 0;
    bits.greenMask = bits.depth > 8 ? 0x00ff00u : 0;
    bits.blueMask = bits.depth > 8 ? 0x0000ffu : 0;
    bits.data = rest.mid(4);
    platform::x11::PixmapBits mask = bits;
    mask.depth = 1;
    mask.bitsPerPixel = 1;
    if (auto icon = platform::x11::iconFromPixmaps(bits, (which & 8) ? &mask : nullptr)) {
        if (icon->size() != QSize(bits.width, bits.height))
            std::abort();
    }
    return 0;
}
