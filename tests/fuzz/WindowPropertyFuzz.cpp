// libFuzzer target for what other X clients and other packages hand us as data: a window's icon
// property and an application's desktop entry. Any bytes give a value or nothing, never a crash, a
// hang, an image above the size cap, or a read outside the buffer.

#include "platform/x11/X11WindowsApplications.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t which = data[0];
    ++data;
    --size;
    if (which & 1) {
        std::vector<uint32_t> items(size / 4);
        if (!items.empty())
            std::memcpy(items.data(), data, items.size() * 4);
        const int wanted = 1 + (which >> 1);
        if (auto icon = platform::x11::pickIcon(items, wanted, 512)) {
            if (icon->isNull() || icon->width() > 512 || icon->height() > 512)
                std::abort();
        }
    } else {
        const QByteArray content = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
        if (auto entry = platform::x11::parseDesktopEntry(content, QStringLiteral("fuzzed"), QStringLiteral("de_DE"))) {
            if (entry->id != QStringLiteral("fuzzed"))
                std::abort();
        }
    }
    return 0;
}
