#pragma once

#include "platform/WebPages.h"

#include <vector>

namespace fakes {

// Records every page it was asked to open.
class FakeWebPages final : public platform::WebPages {
public:
    std::vector<QUrl> opened;

    bool open(const QUrl& page) override
    {
        opened.push_back(page);
        return true;
    }
};

} // namespace fakes
