#pragma once
#include <QtGlobal>

namespace discavel {

// Facts about a sound source.
class ISoundInfo {
public:
    virtual ~ISoundInfo() = default;
    virtual bool Force16Bit() const = 0; // the PCM preparation shall give 16 bits
    virtual qint32 position() const = 0; // milliseconds read so far
    virtual qint32 Duration() const = 0; // length in milliseconds
};

} // namespace discavel
