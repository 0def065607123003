/*
 * Keeps the newest successful capture's source, ignoring picture files and lower capture numbers.
 */
#include "capture/DeliveryRecord.h"

namespace capture {

void DeliveryRecord::rememberSuccess(int number, const CaptureSource& source)
{
    if (source.kind == CaptureSource::Kind::file || number < lastSuccess_)
        return;
    lastSuccess_ = number;
    lastSource_ = source;
}

} // namespace capture
