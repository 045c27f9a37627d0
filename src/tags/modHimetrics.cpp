/*
 * Converts lengths between HIMETRIC units and pixels through inches, at 2540 units or 1440 twips
 * each, with one factor for both axes.
 */
#include "tags/modHimetrics.h"
#include "platform/Twips.h"
#include <cmath>

int HimetricToPixelsX(int himetric)
{
    return int(std::trunc(double(himetric) / 2540.0 * 1440.0 / platform::TwipsPerPixel));
}

int HimetricToPixelsY(int himetric)
{
    return int(std::trunc(double(himetric) / 2540.0 * 1440.0 / platform::TwipsPerPixel));
}

int PixelsToHimetric(int pixels)
{
    return int(std::lround(double(pixels) * platform::TwipsPerPixel / 1440.0 * 2540.0));
}
