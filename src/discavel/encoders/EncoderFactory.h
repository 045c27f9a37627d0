#pragma once
#include "discavel/encoders/IEncoder.h"
#include <functional>
#include <memory>

namespace discavel {

// Output formats by their ConvertTo number.
enum class EncoderKind : qint16 { WAV = 1, MP3 = 2, WMA = 3, OGG = 4, APE = 5 };

// The control makes its five encoders here, at every Init.
std::unique_ptr<IEncoder> CreateEncoder(EncoderKind kind);

// Test and bench hook: replaces the makers (an empty function restores them).
using EncoderMaker = std::function<std::unique_ptr<IEncoder>(EncoderKind)>;
void SetEncoderMaker(EncoderMaker maker);

} // namespace discavel
