#pragma once
#include <functional>

class QObject;

namespace platform {

// SIGTERM, SIGINT and SIGHUP reach handler on the user-interface thread, from the event
// loop (the signal itself only writes a byte to a pipe), with the signal's number. Calls
// again replace the handler; it goes with context.
void onEndSignals(QObject *context, std::function<void(int signal)> handler);

// A write to a closed pipe or socket fails with EPIPE instead of ending the process.
void ignoreBrokenPipes();

} // namespace platform
