#pragma once

#include <chrono>

namespace platform {

// The first text a program draws waits while the system's font configuration is read
// (most of what a bare window's first text costs). It is read on a thread of its own
// while the application object comes up and the window is built.
void startReadingFontConfig();

// Waits at most `limit` for that read; false when it has not ended (a font folder that
// does not answer): the first text then reads the configuration itself.
bool fontConfigRead(std::chrono::milliseconds limit);

} // namespace platform
