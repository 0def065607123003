#pragma once

#include "fakes/FakeServices.h"

#include <QThreadPool>

namespace markup::fixtures {

// Text lines are looked for off the main thread in the finder of these services: it must outlive the search.
struct Platform : fakes::FakeServices {
    ~Platform() { QThreadPool::globalInstance()->waitForDone(); }
};

} // namespace markup::fixtures
