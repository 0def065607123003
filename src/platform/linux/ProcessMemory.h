#pragma once

namespace platform::linuxos {

// Frame-sized blocks go back to the system when they are freed. Once, before the first capture.
void returnLargeBuffersToTheSystem();

} // namespace platform::linuxos
