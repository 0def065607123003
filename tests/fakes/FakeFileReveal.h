/*
 * Keeps the file and folder of each reveal() call in order, so that a test can compare them
 * afterwards.
 */
#pragma once

#include "platform/FileReveal.h"

#include <vector>

namespace fakes {

// Records every reveal.
class FakeFileReveal final : public platform::FileReveal {
public:
    struct Call {
        QUrl file;
        QUrl folder;
    };
    std::vector<Call> calls;

    void reveal(const QUrl& file, const QUrl& folder) override { calls.push_back({file, folder}); }
};

} // namespace fakes
