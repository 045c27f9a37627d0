#pragma once
// IEncoder: the one face through which a rip drives an output format. For one track:
// the seven texts, Init, Encode once per block, then DeInit, which finishes the file;
// a rip that ends in an error calls Abort instead, and then no file of that name may
// be left behind (an earlier file of that name stays untouched: write a new file and
// put it in place when it is complete).
#include "discavel/encoders/EncoderSettings.h"
#include <QString>
#include <QStringList>

namespace discavel {

// Statuses of Init, Encode and DeInit besides 0.
enum EncoderStatus : qint32 {
    Enc_OK = 0,
    Enc_NotCreated = 1,   // the output file cannot be created
    Enc_TooLong = 3,      // a block longer than the block size (also 6)
    Enc_Refused = 4,      // an argument refused, the library unavailable or failing
    Enc_NotWritten = 5,   // the block could not be written
    Enc_BlockTooLong = 6,
    Enc_NoBuffer = 7,
    Enc_ConversionFailed = 8,
};

class IEncoder {
public:
    virtual ~IEncoder() = default;

    // Tag texts, stored as set; each format writes the ones it carries.
    void setTitle(const QString &v) { m_title = v; }
    void setAlbum(const QString &v) { m_album = v; }
    void setArtist(const QString &v) { m_artist = v; }
    void setSongYear(const QString &v) { m_songYear = v; }
    void setGenre(const QString &v) { m_genre = v; }
    void setComment(const QString &v) { m_comment = v; }
    void setTrackNr(const QString &v) { m_trackNr = v; }
    const QString &Title() const { return m_title; }
    const QString &Album() const { return m_album; }
    const QString &Artist() const { return m_artist; }
    const QString &SongYear() const { return m_songYear; }
    const QString &Genre() const { return m_genre; }
    const QString &Comment() const { return m_comment; }
    const QString &TrackNr() const { return m_trackNr; }

    // Starts a file for PCM of this format (signed 16-bit little-endian, interleaved);
    // cbPCMData receives the largest block, in bytes, that Encode takes.
    virtual qint32 Init(const QString &dstFilename, qint32 srcSampleRate, qint16 srcChannels,
                        qint16 srcBitsPerSample, qint32 &cbPCMData) = 0;
    virtual qint32 Encode(const void *pcm, qint32 length) = 0;
    // The system's reason when the last block could not be written (a full disk);
    // empty when it has none to give.
    virtual QString WriteError() const { return {}; }
    // Finishes the file (last frames, headers, tags). Non-zero: it could not be finished.
    virtual qint32 DeInit() = 0;
    // Drops the unfinished file; harmless when nothing is open.
    virtual void Abort() = 0;

    // The control's settings for this format; false when refused (a WMA codec or
    // format that is not offered).
    virtual bool ApplySettings(const EncoderSettings &settings) { return true; }
    // The encoder's current values in the same terms (the control reads the Ogg ones back).
    virtual EncoderSettings CurrentSettings() const { return {}; }
    // WMA: the codecs offered and the formats of one codec.
    virtual QStringList Codecs() const { return {}; }
    virtual QStringList CodecFormats(qint32 codec) const { return {}; }

private:
    QString m_title, m_album, m_artist, m_songYear, m_genre, m_comment, m_trackNr;
};

} // namespace discavel
