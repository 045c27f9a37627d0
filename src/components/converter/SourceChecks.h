#pragma once
// The converter's looks at a source before FFmpeg opens it: faults FFmpeg reads past
// without a word (a protected file, a WAV cut short) get their own error codes.
#include "converter/ConvertJob.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace conv {

// An ASF file whose header holds an object that marks DRM-protected content.
bool asfHeaderHasDrm(const std::string &path);
// A WAV file whose data chunk declares more bytes than the file holds before audioEnd,
// by more than a last frame cut short (1152 sample frames).
bool wavDataMissing(const std::string &path, int64_t audioEnd);
// A file that begins as a container the converter reads (Ogg, FLAC, WavPack, WAV,
// AIFF, Monkey's Audio, MP4): when such a file will not open, it is damaged or cut
// short rather than something else.
bool knownContainerStart(const std::string &path);
// An Ogg file whose pages do not follow one another whole and checksum-valid from its
// start to a page that ends its stream or to where its audio ends: cut short, or
// overwritten somewhere (the Ogg reader skips what it cannot read and gives the time
// stamps of what it finds, so what decodes looks whole). A stream recording whose last
// page lacks the end flag is whole; what follows a page that ends the stream (a tag a
// program appended) is let be. False once abort is set.
bool oggDamaged(const std::string &path, int64_t fileSize, int64_t audioEnd, const std::atomic<bool> *abort);
// The wave format a WAV sample file names in its fmt chunk (the audio-CD sample by
// its name alone, whether or not it exists): false, spec untouched, when the file
// is not a WAV of a format the converter writes, or not a regular file.
bool wavSampleFormat(const std::string &path, OutputSpec &spec);

} // namespace conv
