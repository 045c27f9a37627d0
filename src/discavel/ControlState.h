#pragma once
#include "discavel/cdaccess/PCMPreparator.h"
#include "discavel/cdaccess/StreamCDA.h"
#include "discavel/encoders/EncoderFactory.h"
#include <memory>

class IDSPCallback;

namespace discavel {

// What the control holds: its working objects (from Init to DeInit) and its settings
// (for the life of the control). The rip job reads and writes it.
struct ControlState {
    // --- working objects
    std::unique_ptr<PCMPreparator> pcm;
    std::unique_ptr<StreamCDA> stream;
    std::unique_ptr<IEncoder> wav, mp3, ogg, ape, wma;
    IEncoder *current = nullptr; // the encoder of the last rip
    IDSPCallback *watcher = nullptr; // the control itself
    bool cancel = false;

    bool Initialised() const { return pcm && stream; }
    IEncoder *EncoderFor(EncoderKind kind) const
    {
        switch (kind) {
        case EncoderKind::WAV: return wav.get();
        case EncoderKind::MP3: return mp3.get();
        case EncoderKind::WMA: return wma.get();
        case EncoderKind::OGG: return ogg.get();
        case EncoderKind::APE: return ape.get();
        }
        return nullptr;
    }

    // --- settings
    qint32 DeviceIndex = 0;
    qint32 TrackNumber = 0;
    QString DestinationFileName;
    QString Tag_Artist, Tag_Album, Tag_Title, Tag_SongYear, Tag_Genre, Tag_Comment, Tag_TrackNumber;
    bool MP3_VBR = false;
    qint32 MP3_Bitrate = 0, MP3_MaxVBR = 0, MP3_VBRQuality = 0;
    qint32 APE_CompressionLevel = 0;
    qint32 WMA_Codec = 0, WMA_Format = 0;
    qint32 WAV_SampleRate = 0;
    qint16 WAV_Cahnnels = 0, WAV_BitsPerSample = 0;
    bool WAV_WrtieHeader = false;
    qint32 OGG_Mode = 0, OGG_BitrateNominal = 0, OGG_Quality = 0;
    qint16 ConvertTo = 0;
};

} // namespace discavel
