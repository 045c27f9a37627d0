#pragma once
#include "burner/CdBurner.h"

// The data-CD burner of the main window (DataBurner1): writes files as a data
// disc to the chosen drive.
class DataBurner : public CdBurner {
    Q_OBJECT
public:
    using CdBurner::CdBurner;
};
