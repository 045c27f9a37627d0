// The encoders' input formats and the WMA rates and qualities offered for each.
#include "recorder/SoundRecorder.h"

#include <array>

namespace {

// Numbers the input formats from 0 to 43 and derives from such a number what WMA encoding offers
// for it. The queries turn the number back into rate, channels and bits through
// EncoderInputFormat, then look up bit rates in the converter's profiles or qualities in a fixed
// table. Nothing is stored between calls, and the encoder argument does not change any result.
constexpr std::array<int, 11> kRates = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000};
constexpr int kPerRate = 4;   // mono 8, mono 16, stereo 8, stereo 16
constexpr std::array<int, 6> kQualities = {10, 25, 50, 75, 90, 98};

// The profiles' bit rates (bit/s) for a format, in table order.
QList<int> wmaRates(const SoundRecorder::InputFormat &f)
{
    // The sample size plays no part in the match, so the 8-bit and 16-bit formats of one rate and
    // channel count get the same list.
    QList<int> out;
    for (const conv::WmaProfile &p : conv::wmaProfiles())
        if (p.rate == f.rate && p.channels == f.channels)
            out << p.kbps * 1000;
    return out;
}

} // namespace

int SoundRecorder::EncoderInputFormatCount(int) const { return int(kRates.size()) * kPerRate; }

SoundRecorder::InputFormat SoundRecorder::EncoderInputFormat(int, int index) const
{
    if (index < 0 || index >= EncoderInputFormatCount(0))
        return {};
    const int k = index % kPerRate;
    // Index 31 gives 31 / 4 = 7, so 44100 Hz, and 31 % 4 = 3, so stereo with 16 bits.
    return {kRates[size_t(index / kPerRate)], k < 2 ? 1 : 2, k % 2 ? 16 : 8};
}

QString SoundRecorder::EncoderInputFormatName(int encoder, int index) const
{
    const InputFormat f = EncoderInputFormat(encoder, index);
    if (f.rate == 0)
        return {};
    return QStringLiteral("%1 Hz, %2, %3 bits")
        .arg(f.rate)
        .arg(f.channels == 2 ? QStringLiteral("Stereo") : QStringLiteral("Mono"))
        .arg(f.bits);
}

int SoundRecorder::WMABitrateCount(int encoder, int format) const
{
    return int(wmaRates(EncoderInputFormat(encoder, format)).size());
}

int SoundRecorder::WMABitrate(int encoder, int format, int index) const
{
    return wmaRates(EncoderInputFormat(encoder, format)).value(index, 0);
}

int SoundRecorder::WMAQualityCount(int encoder, int format) const
{
    const InputFormat f = EncoderInputFormat(encoder, format);
    return f.rate >= 32000 && f.rate <= 48000 ? int(kQualities.size()) : 0;
}

int SoundRecorder::WMAQuality(int encoder, int format, int index) const
{
    if (index < 0 || index >= WMAQualityCount(encoder, format))
        return 0;
    return kQualities[size_t(index)];
}

int SoundRecorder::wmaQualityKbps(int quality)
{
    // The limits are inclusive and a value between two steps takes the higher one: 60 gives 128.
    if (quality <= 10) return 48;
    if (quality <= 25) return 64;
    if (quality <= 50) return 96;
    if (quality <= 75) return 128;
    if (quality <= 90) return 160;
    return 192;
}
