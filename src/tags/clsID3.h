#pragma once
#include "tags/MultiFrameData.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

// The tags of one MP3 file: ID3v2.2/2.3/2.4 at the start, Lyrics3 v1/v2 and ID3v1/1.1
// at the end, and the first MPEG audio frame header with its Xing/Info/VBRI data.
//
// Use: create, setFileName() (reads every tag at once), read and set properties, then
// UpdateID3Tags() to write them back or DeleteID3Tags() to strip all tags. Setters only
// store the value; nothing reaches the file before UpdateID3Tags. A new read discards
// unsaved changes. Precedence on reading: ID3v2, then Lyrics3, then ID3v1 (an empty value
// never counts).
//
// Accessor style: every property Name has a getter Name() and, when writable, a setter
// setName(). Text is QString; list entries (URLs, picture bodies) are byte strings.
// The three lists are shared: a caller holding one sees the object's list until the next
// read replaces it with a new one. Before the first read they are null.
class clsID3 {
public:
    clsID3();

    // Genre table (see GenreTable.h).
    static QString GenreName(int genreID);
    static int ToGenreID(const QString &genre);

    // MPEG audio data of the first frame, computed on each call.
    int Layer() const;                 // 3 Layer I, 2 Layer II, 1 Layer III, 0 reserved
    int Padding() const;               // 0; 4 for Layer I, 1 otherwise when padded
    int MPEGVersion() const;           // 2 MPEG-1, 3 MPEG-2, 0 MPEG-2.5, 1 reserved
    int ChannelMode() const;           // 0 stereo, 1 joint, 2 dual, 3 single channel
    int Encoding() const;              // 1 VBR (Xing or VBRI header), else 0
    int SamplingRateFrequency() const; // Hz; -1 when reserved
    double BitRate() const;            // bit/s
    double FrameSize() const;          // bytes
    int FrameSamples() const;
    double Length() const;             // seconds

#define WL_ID3_TEXT_FIELDS(X)                                                                      \
    X(Comments) X(Album) X(BeatsPerMinute) X(Composer) X(Genre) X(Copyright) X(EncodedBy)          \
    X(Lyricist) X(Title) X(InitialKey) X(Languages) X(OriginalAlbum) X(OriginalFileName)           \
    X(OriginalLyricist) X(OriginalArtist) X(OriginalReleaseYear) X(FileOwner) X(Artist) X(Band)    \
    X(Conductor) X(InterpretedBy) X(DiscNumber) X(DiscsTotal) X(Publisher) X(TrackNumber)          \
    X(TracksTotal) X(InternetRadioStationName) X(InternetRadioStationOwner) X(ISRC) X(Year)        \
    X(Lyrics) X(CopyrightInfo) X(AudioURL) X(AudioSourceURL) X(InternetRadioURL) X(PaymentURL)     \
    X(PublisherURL)

#define WL_ID3_ACCESSORS(Name)                                                                     \
    const QString &Name() const { return m_##Name; }                                               \
    void set##Name(const QString &value) { m_##Name = value; }
    WL_ID3_TEXT_FIELDS(WL_ID3_ACCESSORS)
#undef WL_ID3_ACCESSORS

    // A text field's values, each whole (field: its getter, &clsID3::Artist). A
    // frame of several values gives each; they stand for the field while its text
    // still shows them ("; " between them), and a write gives the frame these as
    // they are. A text the read gave is one value; any other is written as a
    // user's typing stands for it (FieldValues::typed).
    QStringList Values(const QString &(clsID3::*field)() const) const;
    // Gives the field these values, its text showing them whole.
    void setValues(const QString &(clsID3::*field)() const, const QStringList &values);

    // 0..147 a genre, 255 none, -1 Remix ("RX"), -2 Cover ("CR").
    int GenreID() const { return m_GenreID; }
    void setGenreID(int id) { m_GenreID = id; }

    std::shared_ptr<MultiFrameData> CommercialInfo() const { return m_CommercialInfo; }
    void setCommercialInfo(std::shared_ptr<MultiFrameData> list) { m_CommercialInfo = std::move(list); }
    std::shared_ptr<MultiFrameData> ArtistURL() const { return m_ArtistURL; }
    void setArtistURL(std::shared_ptr<MultiFrameData> list) { m_ArtistURL = std::move(list); }
    std::shared_ptr<MultiFrameData> AttachedPictures() const { return m_AttachedPictures; }
    void setAttachedPictures(std::shared_ptr<MultiFrameData> list) { m_AttachedPictures = std::move(list); }

    const QString &FileName() const { return m_FileName; }
    void setFileName(const QString &path);   // stores the path and reads every tag

    // The last read of the file failed or came back short (an I/O error), or the
    // frames of its ID3v2 tag could not be found: the fields are what it left, not
    // the file's tags, and UpdateID3Tags refuses to write them.
    bool ReadFailed() const { return m_readFailed || m_tagUnwalked; }
    // Why, in words; empty when the read did not fail.
    QString ReadFailure() const;
    bool ID3v1Exists() const { return m_ID3v1Exists; }
    bool ID3v2Exists() const { return m_ID3v2Exists; }
    bool Lyrics3v1Exists() const { return m_Lyrics3v1Exists; }
    bool Lyrics3v2Exists() const { return m_Lyrics3v2Exists; }
    // Major version of the ID3v2 tag read; 3 without one. UpdateID3Tags writes it.
    quint8 ID3RevisionV2() const { return m_ID3RevisionV2; }

    void RefreshID3Tags();
    // Rewrites the file with the current fields: ID3v2 in ID3RevisionV2 (2.3 for a file
    // without a tag), the audio unchanged, a Lyrics3 v2 block when a title, artist or album
    // exceeds 30 characters, and an ID3v1/1.1 tag. The new file is written beside the old
    // one and renamed over it; on failure the file is untouched and false is returned.
    // The file's access and modification times are kept.
    bool UpdateID3Tags();
    // Empties the fields and strips every tag, keeping only the audio data; false (file
    // untouched) on failure.
    bool DeleteID3Tags();
    // Why the last UpdateID3Tags or DeleteID3Tags refused before it wrote anything,
    // in words (the file could not be read, its tag runs past its end ...); empty
    // after a success or when the write itself failed (platform::lastWriteError
    // tells that one).
    const QString &WriteRefusal() const { return m_writeRefusal; }
    // Why the last UpdateID3Tags or DeleteID3Tags failed, in words: the refusal,
    // else the check of the rewrite that stopped it, else the system's reason the
    // new file was not written. On the thread that wrote.
    QString WriteFailure() const;

private:
    friend class ID3Reader;
    friend class ID3Writer;
    friend struct ID3FieldTable;
    void LoadTagsFromFile();
    void reset();
    void clearFields();

#define WL_ID3_MEMBER(Name) QString m_##Name;
    WL_ID3_TEXT_FIELDS(WL_ID3_MEMBER)
#undef WL_ID3_MEMBER
    int m_GenreID = 0;
    // Values read or given for text fields (see Values), with the field each is of.
    QList<std::pair<QString clsID3::*, QStringList>> m_lists;
    static QString clsID3::*memberOf(const QString &(clsID3::*field)() const);
    // The values of the field the writer gives its frame.
    QStringList valuesOf(QString clsID3::*member) const;
    // The values read or given for the field while its text shows them; none else.
    QStringList listedValues(QString clsID3::*member) const;
    std::shared_ptr<MultiFrameData> m_CommercialInfo, m_ArtistURL, m_AttachedPictures;
    QString m_FileName;
    bool m_ID3v1Exists = false, m_ID3v2Exists = false, m_Lyrics3v1Exists = false, m_Lyrics3v2Exists = false;
    bool m_readFailed = false;
    bool m_tagUnwalked = false;   // an ID3v2 tag whose frames could not be found
    QString m_writeRefusal;
    quint8 m_ID3RevisionV2 = 3;
    bool m_lyricsTimestamps = false;
    bool m_tagUnsync = false;
    // The values as the last read left them: the writer keeps the frames of every field
    // still holding its read value (a multi-value text, a full date, a comment's language
    // stay as the file had them).
    std::shared_ptr<const clsID3> m_read;
    void rememberRead();
    // The values as the ID3v2 tag alone gave them: a value read from the end of the file
    // stays there, and gets no ID3v2 frame unless it is changed.
    std::shared_ptr<const clsID3> m_readV2;

    // First MPEG frame: the three bytes after the sync byte, the 1-based position after
    // its header (0: none found), audio byte count and VBR data.
    quint8 m_h1 = 0, m_h2 = 0, m_h3 = 0;
    qint64 m_firstFramePos = 0;
    qint64 m_audioBytes = 0;
    bool m_vbr = false;
    qint32 m_vbrFrames = 0, m_vbrBytes = 0;
    qint32 m_vbriEntries = 0, m_vbriEntrySize = 0;
};
