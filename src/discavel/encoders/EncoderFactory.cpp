/*
 * Makes a new encoder for the requested format, unless a replacement function is set; then that
 * function decides alone, even when it returns null.
 */
#include "discavel/encoders/EncoderFactory.h"
#include "discavel/encoders/EncoderAPE.h"
#include "discavel/encoders/EncoderMP3.h"
#include "discavel/encoders/EncoderOGG.h"
#include "discavel/encoders/EncoderWAV.h"
#include "discavel/encoders/EncoderWMA.h"

namespace discavel {
namespace {

// A function-local static is built at first use, so it is ready even for callers running during
// static initialisation.
EncoderMaker &maker()
{
    static EncoderMaker m;
    return m;
}

} // namespace

std::unique_ptr<IEncoder> CreateEncoder(EncoderKind kind)
{
    if (maker())
        return maker()(kind);
    switch (kind) {
    case EncoderKind::WAV: return std::make_unique<EncoderWAV>();
    case EncoderKind::MP3: return std::make_unique<EncoderMP3>();
    case EncoderKind::WMA: return std::make_unique<EncoderWMA>();
    case EncoderKind::OGG: return std::make_unique<EncoderOGG>();
    case EncoderKind::APE: return std::make_unique<EncoderAPE>();
    }
    // Reached only by a number outside the enum.
    return nullptr;
}

void SetEncoderMaker(EncoderMaker m) { maker() = std::move(m); }

} // namespace discavel
