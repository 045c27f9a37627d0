#pragma once

namespace TagLib {
class IOStream;
}

// Bounded looks at a file's structure before TagLib parses it. TagLib reads MP4
// boxes by recursion (a file of deeply nested boxes overflows the stack) and keeps
// every RIFF chunk in a list (millions of empty chunks cost seconds), so a file
// either check refuses is treated as one without a readable tag.
namespace containerchecks {

// Real files nest fewer than ten levels.
constexpr int MaxBoxDepth = 32;

// False when the MP4 boxes TagLib descends into nest deeper than MaxBoxDepth, or
// a chunk-offset table claims more entries than its box holds (TagMp4.cpp).
bool mp4BoxesFit(TagLib::IOStream &s);
// False when the RIFF/AIFF file holds more chunks at its top than any real one
// (platform::MaxRiffChunks), walked as TagLib walks it whatever its header says (TagRiff.cpp).
bool chunksFit(TagLib::IOStream &s, bool bigEndian);

} // namespace containerchecks
