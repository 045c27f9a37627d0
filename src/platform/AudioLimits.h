#pragma once

namespace platform {

// Sample rates outside these come from a broken or hostile header: resampling
// 2 Hz to a device's or an encoder's rate blows each block up 20,000 times.
constexpr int MinSourceRate = 1000;
constexpr int MaxSourceRate = 768000;

constexpr bool usableSampleRate(int hz) { return hz >= MinSourceRate && hz <= MaxSourceRate; }

} // namespace platform
