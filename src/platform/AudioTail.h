#pragma once
// Where a file's audio ends and how long an MPEG audio frame is: plain POSIX, for the
// converter server as much as for the windows.
#include <cstdint>

namespace platform {

// The offset at which the tags programs append after the audio begin (ID3v1, Lyrics3
// v1 and v2, APEv2 with or without its header, an ID3v2 tag with a footer, in any
// order and any number), or size when none ends the file. Bytes before from are never
// taken for a tag. A read that fails ends the search where it stands: the reader of
// the audio meets the error and names it.
int64_t audioEnd(int fd, int64_t size, int64_t from = 0);

namespace mpeg {
// The bytes of the MPEG audio frame (Layer I, II or III; MPEG-1, 2 or 2.5) whose
// header h (4 bytes) starts with, padding included; 0 when h is no header or its
// frame has a free bit rate.
int frameBytes(const unsigned char *h);
// A layer's bit rate in kbit/s from its header's index (version and layer as the
// header's two-bit fields); 0 for a free or unknown one.
int kbps(int versionBits, int layerBits, int index);
// The sampling rate of a header's version and rate index; 0 when reserved.
int sampleRate(int versionBits, int index);
} // namespace mpeg

} // namespace platform
