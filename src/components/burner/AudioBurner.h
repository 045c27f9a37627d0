#pragma once
#include "burner/CdBurner.h"

// The audio-CD burner of the main window (AudioBurner1): writes WAV files as
// audio tracks to the chosen drive.
class AudioBurner : public CdBurner {
    Q_OBJECT
public:
    using CdBurner::CdBurner;
};
