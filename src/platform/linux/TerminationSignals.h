#pragma once

namespace platform::linuxos {

// SIGTERM, SIGINT and SIGHUP end the event loop the ordinary way, so that quitting runs its steps
// (the hot keys are given back, running captures are cancelled). Main thread, once, after the
// application object exists.
void quitOnTerminationSignals();

} // namespace platform::linuxos
