#pragma once

namespace platform {

// Keeps OpenSSL's state until the process ends, instead of OpenSSL freeing
// it from its own exit handler. Qt's threads (the network managers' threads
// that speak TLS, the shared pool's workers) may still be ending while that
// handler runs: OpenSSL frees a thread's state (its error queue, its random
// generators) as the thread ends, but no longer once its exit handler has
// run, and that state would be lost. Call first thing in main, before
// anything else uses OpenSSL; later calls change nothing.
void keepOpenSslUntilExit();

} // namespace platform
