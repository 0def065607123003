#pragma once

#include <QString>

#include <optional>

namespace capture {

// Where capture files go. On this system the chosen folder is kept as its absolute path;
// no path means the default folder, "Quillbox" in the user's Pictures folder.
struct CaptureFolder {
    std::optional<QString> bookmark;

    bool isDefault() const { return !bookmark.has_value(); }
    bool operator==(const CaptureFolder&) const = default;
};

} // namespace capture
