#pragma once
#include "discavel/cdaccess/ISoundInfo.h"
#include "discavel/cdaccess/modMultimediaAPI.h"
#include <QString>

namespace discavel {

// Statuses of Read besides 0.
enum SoundStatus : qint32 {
    Sound_OK = 0,
    Sound_BadName = 1,     // OpenSource: not a track name, or no such track
    Sound_NotFound = 4,    // OpenSource: no back end, or no drive holds the track
    Sound_End = 5,         // Read: the track has no more bytes
    Sound_Unreadable = 6,  // Read: a sector could not be read
};

// A source of PCM bytes.
class ISoundStream {
public:
    virtual ~ISoundStream() = default;
    virtual ISoundInfo &Info() = 0;
    virtual bool EndOfStream() const = 0;
    virtual const WAVEFORMATEX &WFXPointer() const = 0;
    virtual qint32 OpenSource(const QString &name) = 0;
    virtual qint32 CloseSource() = 0;
    // Adds the bytes copied to destination to delivered (the caller starts it at 0);
    // 0 when all wanted bytes came, else Sound_End or Sound_Unreadable.
    virtual qint32 Read(void *destination, qint32 wanted, qint32 &delivered) = 0;
};

} // namespace discavel
