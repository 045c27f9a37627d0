#pragma once
// A packet FFmpeg read, kept to the audio: a reader of a raw stream (MPEG audio, FLAC,
// WAV whose size was never filled in) takes the tags programs append after the audio
// for one more frame, or for the end of the last one.
extern "C" {
#include <libavcodec/packet.h>
}

#include <cstdint>

namespace platform {

// False when the packet lies in the tags after the audio (audioEnd, platform/AudioTail.h);
// one that runs into them is cut where the audio ends.
inline bool keepToAudio(AVPacket *pkt, int64_t audioEnd)
{
    if (pkt->pos < 0 || pkt->pos + pkt->size <= audioEnd) return true;
    if (pkt->pos >= audioEnd) return false;
    av_shrink_packet(pkt, int(audioEnd - pkt->pos));
    return true;
}

} // namespace platform
