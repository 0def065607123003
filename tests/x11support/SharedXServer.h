#pragma once

#include "x11support/XServer.h"

namespace testsupport {
// The private X server that X11TestMain started for this process.
extern XServer* sharedXServer;
} // namespace testsupport
