#pragma once
#include "discavel/DiscavelExport.h"
#include <QtGlobal>
#include <span>

// Receives each pass of 16-bit samples the PCM preparation produces during a rip,
// before they are encoded; a receiver may change them in place.
class DISCAVEL_EXPORT IDSPCallback {
public:
    virtual ~IDSPCallback();
    // intSamples: the whole pass buffer; datalength: bytes valid in it; channels: interleaved count.
    virtual void Samples(std::span<qint16> intSamples, qint32 datalength, qint16 channels) = 0;
};
