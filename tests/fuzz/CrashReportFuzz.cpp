// The raw crash report reader: the catcher's file from an earlier run is read at every start, so no
// input may crash, hang or exhaust it; whatever it accepts must survive its own JSON unchanged.
#include "services/CrashReportDetails.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray raw(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto details = services::CrashDetails::parse(raw);
    if (!details)
        return 0;
    if (details->id.size() != 32 || details->frames.size() > services::CrashDetails::maxFrames)
        std::abort();
    const auto read = services::CrashDetails::fromJson(details->toJson());
    if (!read || *read != details.value())
        std::abort();
    return 0;
}
