#pragma once
#include <QString>
#include <memory>

// Tempo and pitch changes of interleaved float audio through SoundTouch, which lives in
// a module of its own (libwl_timestretch.so) opened on the first use: the program does
// not map SoundTouch and the OpenMP runtime it brings at every start. Calls go through
// virtual functions, so the module needs no symbol of the program.
namespace platform {

struct TimeStretcher {
    virtual ~TimeStretcher() = default;
    virtual void setChannels(unsigned channels) = 0;
    virtual void setSampleRate(unsigned rate) = 0;
    // 1.0: unchanged; 2.0: twice as fast / an octave up.
    virtual void setTempo(double factor) = 0;
    virtual void setPitch(double factor) = 0;
    virtual void putSamples(const float *frames, unsigned count) = 0;
    // Up to max frames out into frames; how many came.
    virtual unsigned receiveSamples(float *frames, unsigned max) = 0;
    // Frames ready to be received.
    virtual unsigned numSamples() const = 0;
    virtual void clear() = 0;
    // Pushes what is held through (padded with silence).
    virtual void flush() = 0;
};

// The module's one entry.
using NewTimeStretcher = TimeStretcher *(*)();
inline constexpr const char *NewTimeStretcherSymbol = "wl_timestretch_new";

// A new stretcher, or null with why in *fault when the module cannot be opened.
std::unique_ptr<TimeStretcher> newTimeStretcher(QString *fault = nullptr);

} // namespace platform
