#pragma once

namespace platform::linuxos {

// Frame-sized blocks go back to the system when they are freed, and the worker threads share one
// heap. Once, before any other thread starts.
void returnLargeBuffersToTheSystem();

// The free pages of every heap (the main one and each worker thread's arena) go back to the system.
// Once the program rests: what the workers freed stays resident in their arenas otherwise.
void giveBackFreeHeap();

} // namespace platform::linuxos
