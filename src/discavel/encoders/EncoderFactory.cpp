#include "discavel/encoders/EncoderFactory.h"

namespace discavel {
namespace {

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
    case EncoderKind::WAV:
    case EncoderKind::MP3:
    case EncoderKind::WMA:
    case EncoderKind::OGG:
    case EncoderKind::APE:
        break; // the format encoders join here
    }
    return nullptr;
}

void SetEncoderMaker(EncoderMaker m) { maker() = std::move(m); }

} // namespace discavel
