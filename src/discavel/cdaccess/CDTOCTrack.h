#pragma once
#include <QtGlobal>
#include <array>

namespace discavel {

// One entry of a disc's table of contents: the 8-byte descriptor of READ TOC
// (byte 1 ADR/CONTROL, byte 2 track number or 0xAA for the lead-out, bytes 4-7 the
// start address, most significant byte first).
class CDTOCTrack {
public:
    std::array<quint8, 8> Descriptor {};

    qint32 StartLBA() const
    {
        return qint32(quint32(Descriptor[4]) << 24 | quint32(Descriptor[5]) << 16 |
                      quint32(Descriptor[6]) << 8 | Descriptor[7]);
    }
    int TrackNumber() const { return Descriptor[2]; }
    int Control() const { return Descriptor[1] & 0x0F; }
    // Data exactly when CONTROL reads 01x0 or 01x1 (bit 3 clear, bit 2 set).
    bool IsAudio() const { return (Control() & 0x0C) != 0x04; }
};

} // namespace discavel
