#pragma once

// FFmpeg's libraries (with the hundred-odd libraries they pull in) are opened on the
// first call into them, not when the program starts: every FFmpeg function the program
// calls is defined in FfmpegLibraries.cpp and forwards to the library's own.
namespace platform::ffmpeg {

// Opens the libraries now (from any thread), so that the first use does not wait.
void preload();

} // namespace platform::ffmpeg
