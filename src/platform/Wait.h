#pragma once
#include <functional>

namespace platform {

// Runs the event loop until cond() holds: events and timers are handled meanwhile
// (callers rely on that re-entrancy), and the thread sleeps between events instead
// of spinning. cond is checked after every event and at least every pollMs.
// Returns false when timeoutMs (>= 0) ran out first.
bool waitUntil(const std::function<bool()> &cond, int timeoutMs = -1, int pollMs = 50);

// Yields to the event loop for ms milliseconds.
void waitFor(int ms);

} // namespace platform
