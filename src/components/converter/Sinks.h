#pragma once
// Writers of the converter pipeline: each takes decoded, resampled audio in the
// sample format it asks for and produces one output file.
#include "converter/ConvertJob.h"

#include <memory>
#include <string>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

namespace conv {

struct Status {
    int code = NoError;
    std::string message;
    bool ok() const { return code == NoError; }
};

class Sink {
public:
    Sink() = default;
    Sink(AVSampleFormat takes, int outRate, int outChannels)
        : format(takes), rate(outRate), channels(outChannels), layoutMask(defaultLayoutMask(outChannels))
    {
    }
    virtual ~Sink() = default;
    // Creates the file at path (the pipeline's temporary name).
    virtual Status open(const std::string &path) = 0;
    // samples per channel; data holds one plane per channel for planar formats.
    virtual Status write(const uint8_t *const *data, int samples) = 0;
    virtual Status finish() = 0;

    // What write() takes: the channels in FFmpeg's order of the layout mask's bits.
    AVSampleFormat format = AV_SAMPLE_FMT_S16;
    int rate = 44100;
    int channels = 2;
    uint64_t layoutMask = 0x3;

    // FFmpeg's usual layout for a channel count (mono, stereo, ..., 7.1).
    static uint64_t defaultLayoutMask(int channels);
};

// Picks and configures the writer of spec. srcRate/srcLayout resolve the "follow the
// source" values (0); an output with the source's channel count keeps the source's
// layout where the format can say so. Returns null with status set when the choice
// cannot be written at all.
std::unique_ptr<Sink> makeSink(const OutputSpec &spec, const Tags &tags, int srcRate,
                               const AVChannelLayout &srcLayout, Status &status);

// ID3v2.3 tag (UTF-16 text frames) for the MPEG audio outputs; empty when tags are empty.
std::string id3v2Tag(const Tags &tags);


} // namespace conv
