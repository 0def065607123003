#pragma once

#include "capture/SavedCaptureFile.h"

#include <memory>
#include <optional>

namespace capture {

// The newest saved file of one capture and of every later delivery of it (a marked-up copy joins the
// tracker of the capture it was made from). Main thread only.
class CaptureFiles {
public:
    struct Latest {
        int number = 0;
        SavedCaptureFile file;
    };

    // Takes a newly saved file of this capture; the file it supersedes, which belongs in the Trash:
    // the earlier newest file, or the new file itself when an older delivery finished last.
    std::optional<SavedCaptureFile> adopt(const SavedCaptureFile& file, int number);

    const std::optional<Latest>& latest() const { return latest_; }

private:
    std::optional<Latest> latest_;
};

// One delivery of a capture: its number and the tracker that all deliveries of the capture share.
struct CaptureRevision {
    int number = 0;
    std::shared_ptr<CaptureFiles> files;
};

} // namespace capture
