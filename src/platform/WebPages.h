#pragma once

#include <QUrl>

namespace platform {

// Opens a web page in the user's browser. Never blocks the caller.
class WebPages {
public:
    virtual ~WebPages() = default;

    // Only https pages; anything else is refused and false.
    virtual bool open(const QUrl& page) = 0;
};

} // namespace platform
