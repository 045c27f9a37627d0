#pragma once

// HIMETRIC lengths (hundredths of a millimetre) to screen pixels, truncated toward zero.
int HimetricToPixelsX(int himetric);
int HimetricToPixelsY(int himetric);
// A pixel length as HIMETRIC units, rounded (the inverse for picture sizes).
int PixelsToHimetric(int pixels);
