// The time-stretch module (libwl_timestretch.so): SoundTouch behind platform::TimeStretcher.
#include "platform/TimeStretch.h"
#include <SoundTouch.h>

namespace {

// Forwards each call to one SoundTouch object held by value, which is made and destroyed with the
// stretcher. Counts are in frames, not floats: with two channels, a count of 512 stands for 1024
// floats. SoundTouch needs the channels and the rate set before the first putSamples.
struct Stretcher : platform::TimeStretcher {
    soundtouch::SoundTouch st;
    void setChannels(unsigned channels) override { st.setChannels(channels); }
    void setSampleRate(unsigned rate) override { st.setSampleRate(rate); }
    void setTempo(double factor) override { st.setTempo(factor); }
    void setPitch(double factor) override { st.setPitch(factor); }
    void putSamples(const float *frames, unsigned count) override { st.putSamples(frames, count); }
    unsigned receiveSamples(float *frames, unsigned max) override { return st.receiveSamples(frames, max); }
    unsigned numSamples() const override { return st.numSamples(); }
    void clear() override { st.clear(); }
    void flush() override { st.flush(); }
};

} // namespace

// C linkage keeps the symbol spelled just as NewTimeStretcherSymbol has it.
extern "C" __attribute__((visibility("default"))) platform::TimeStretcher *wl_timestretch_new()
{
    return new Stretcher;
}
