#pragma once
// The converter's looks at a source before FFmpeg opens it: faults FFmpeg reads past
// without a word (a protected file, a WAV cut short) get their own error codes.
#include "converter/ConvertJob.h"

#include <cstdint>
#include <string>

namespace conv {

// An ASF file whose header holds an object that marks DRM-protected content.
bool asfHeaderHasDrm(const std::string &path);
// A WAV file whose data chunk declares more bytes than the file holds.
bool wavDataMissing(const std::string &path, int64_t fileSize);
// The wave format a WAV sample file names in its fmt chunk (the audio-CD sample by
// its name alone, whether or not it exists): false, spec untouched, when the file
// is not a WAV of a format the converter writes, or not a regular file.
bool wavSampleFormat(const std::string &path, OutputSpec &spec);

} // namespace conv
