#pragma once

namespace platform {

// The start-up touches some megabytes of heap in small steps, and each first touch of a
// page costs a fault: on virtual machines tens of microseconds each, more than the whole
// rest of building the main window. The heap the start-up needs is reserved in one step
// and, where the kernel allows huge pages on request, backed by them.
void reserveStartupHeap();

} // namespace platform
