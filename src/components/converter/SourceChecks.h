#pragma once
// The converter's looks at a source before FFmpeg opens it: faults FFmpeg reads past
// without a word (a protected file, a WAV cut short) get their own error codes.
#include <cstdint>
#include <string>

namespace conv {

// An ASF file whose header holds an object that marks DRM-protected content.
bool asfHeaderHasDrm(const std::string &path);
// A WAV file whose data chunk declares more bytes than the file holds.
bool wavDataMissing(const std::string &path, int64_t fileSize);

} // namespace conv
