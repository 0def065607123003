#pragma once

#include <QUrl>

namespace platform {

// Shows a file in the desktop's file manager. Never blocks the caller.
class FileReveal {
public:
    virtual ~FileReveal() = default;

    // Selects `file` in a file-manager window; when no file manager answers, opens `folder` with the
    // desktop's default handler instead.
    virtual void reveal(const QUrl& file, const QUrl& folder) = 0;
};

} // namespace platform
