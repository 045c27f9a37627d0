/*
 * Converts whole lengths between twips and pixels at a fixed ratio.
 */
#pragma once

namespace platform {

constexpr int TwipsPerPixel = 15;

// Rounds toward zero: 29 gives 1, -29 gives -1.
constexpr int twipsToPixels(int twips) { return twips / TwipsPerPixel; }
constexpr int pixelsToTwips(int pixels) { return pixels * TwipsPerPixel; }

} // namespace platform
