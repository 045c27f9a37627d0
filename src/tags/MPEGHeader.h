#pragma once
// The first MPEG audio frame and its VBR header (internal to the tag library).
#include <QtGlobal>

namespace tags::detail {

class ReadOnlyFile;

struct MpegFirstFrame {
    quint8 h1 = 0, h2 = 0, h3 = 0;   // the bytes after the sync byte; 0 when none found
    qint64 position = 0;             // 1-based position after the 4-byte header; 0: none
    qint64 audioBytes = 0;
    bool vbr = false;
    qint32 vbrFrames = 0, vbrBytes = 0;
    qint32 vbriEntries = 0, vbriEntrySize = 0;
};

// Scans [start, end) for the first valid frame header, in 20480-byte blocks. Its first
// read covers FirstFrameReach bytes from `start`: a caller that keeps them (see
// ReadOnlyFile::keep) finds a frame right after the tag without another system call.
MpegFirstFrame FindFirstFrame(const ReadOnlyFile &file, qint64 start, qint64 end);
constexpr qint64 FirstFrameReach = 1024;

} // namespace tags::detail
