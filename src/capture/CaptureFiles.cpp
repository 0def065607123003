/*
 * Decides by delivery number, not by order of arrival, which saved file stays the newest and which
 * is handed back.
 */
#include "capture/CaptureFiles.h"

namespace capture {

std::optional<SavedCaptureFile> CaptureFiles::adopt(const SavedCaptureFile& file, int number)
{
    if (!latest_) {
        latest_ = Latest{number, file};
        return std::nullopt;
    }
    if (latest_->file.url == file.url && latest_->file.identity == file.identity)
        return std::nullopt;
    if (number < latest_->number)
        return file;
    // With number 2 held, an arriving 3 is stored and the file of 2 returned; an equal number also
    // replaces.
    return std::exchange(latest_, Latest{number, file})->file;
}

} // namespace capture
