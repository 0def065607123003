#pragma once

#include "platform/WebPages.h"

namespace platform::linuxos {

// The desktop's default browser, through the URL handler Qt finds (xdg-open and the portal).
class DesktopWebPages final : public WebPages {
public:
    bool open(const QUrl& page) override;
};

} // namespace platform::linuxos
