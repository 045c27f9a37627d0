#pragma once
#include <QObject>
#include <QString>

struct TagSnapshot;

// An attribute tag object (cTags): a file's tag seen as a numbered list of
// attributes in the Windows Media names ("Title", "Author", "WM/AlbumTitle",
// "WM/Year", "WM/TrackNumber", "WM/Genre", "Description", "WM/OriginalArtist",
// "WM/EncodedBy", "Copyright", "WM/Composer", "WM/Lyrics", "WM/Picture" ...).
// WMA/ASF files keep these names natively; MP3, MP2 and the other types are
// mapped onto their own tag (ID3v2, MP4 atoms, Vorbis comments ...) through
// TagLib. Any number of objects may exist; they share nothing but the files.
//
// Every method acts on the file at once and returns a status: 0 for success,
// else one of TagStore::Status (1 cannot open, 2 cannot write, 3 no such index,
// 4 bad argument, 5 not possible for this file type, 6 no such file, 7 not a
// file, 8 read-only, 9 changed meanwhile, 10 a layout a rewrite would damage);
// TagStore::statusText words them. A failed call leaves the file as it was (see
// TagStore), with its mode and times; an MP3 (or MP2) file keeps the revision
// of its ID3v2 tag (2.3 when it had none). A call changes its own frame or
// attribute and nothing else. Inside
// a TagBatch on the file the calls are held in memory and written once.
//
// Indexes. ReadAttributes numbers the file's attributes from 0 in a fixed order
// (for WMA: the content fields Title, Author, Copyright, Description and Rating,
// then the other attributes by name; for other types: the text fields by name,
// then the pictures). An index is only good for the file as it was read: every
// change may renumber, so read the file again before using an index again.
//
// Event values. ReadTags gives each value as text with one extra character at
// each end, which readers drop: a text attribute (type "STRING") comes in double
// quotes; a number (types "DWORD", "QWORD", "WORD", "BOOL") comes as the number,
// a comma and the type name ("7, DWORD"), so the number stands before the first
// comma; a binary value comes as "[n bytes]" and a GUID in curly brackets.
//
// Pictures are written with the MIME type their bytes show ("image/jpeg" for a
// JPEG, whatever text the caller gave, "image\jpg" included); reading reports
// the MIME text the file holds.
class TagAttributes : public QObject {
    Q_OBJECT
public:
    explicit TagAttributes(QObject *parent = nullptr);

    // Attribute types as the callers pass them: 1 is text.
    enum Type : int { DWORD = 0, STRING = 1, BINARY = 2, BOOL = 3, QWORD = 4, WORD = 5, GUID = 6 };

    // Raises ReadTags once per attribute of that stream, all before returning.
    int ReadAttributes(const QString &file, int stream);
    // Writes the bytes of each binary attribute of the stream (pictures among
    // them) to a new file only the user may read, named basePath, a counter from
    // 1 and an extension for what the bytes are (".jpg", ".png" ... ".bin"), and
    // raises ReadBinaryTags for each, all before returning. The handler may load
    // the file and delete it. A file that could not be written is reported with
    // an empty file name.
    int ExtractBinaryAttributes(const QString &file, int stream, const QString &basePath);
    // Both on a read made already (TagStore::read, on a worker thread): the same
    // events, and no audio file is opened.
    void ReadAttributes(const TagSnapshot &read, int stream);
    int ExtractBinaryAttributes(const TagSnapshot &read, int stream, const QString &basePath);
    // Gives the file an attribute of that name with this one value (an existing
    // value of the name in that stream is replaced). Numeric types take the
    // value's number; BINARY and GUID cannot be set from text.
    int SetAttribute(const QString &file, int stream, const QString &name, int type, const QString &value,
                     int language);
    // Gives the file an attribute of that name with these values, in this order
    // (none removes it): what a field of several values becomes.
    int SetAttributeValues(const QString &file, int stream, const QString &name, int type, const QStringList &values,
                           int language);
    // Gives the attribute at index a new value.
    int ModifyAttribute(const QString &file, int stream, int index, int type, const QString &value, int language);
    // Removes the attribute at index (a picture too).
    int DeleteAttribute(const QString &file, int stream, int index);
    // Adds the picture in pictureFile as a "WM/Picture" attribute; pictureType
    // is the picture kind of ID3v2 and WMA (0 other, 3 front cover ...).
    int AddPictureAttribute(const QString &file, int stream, const QString &name, const QString &pictureFile,
                            const QString &mime, const QString &description, int pictureType);
    // The same, the picture put in the place of the picture attribute at index
    // (replace) or in front of it.
    int PutPictureAttribute(const QString &file, int stream, int index, bool replace, const QString &pictureFile,
                            const QString &mime, const QString &description, int pictureType);
    // The same with the picture's bytes in hand: no file between.
    int AddPictureData(const QString &file, int stream, const QString &name, const QByteArray &data,
                       const QString &mime, const QString &description, int pictureType);

    // The type's name as the events report it ("STRING", "DWORD" ...).
    static QString typeName(int type);

signals:
    void ReadTags(int wIndex, const QString &sName, int wStream, int wLangID, const QString &sType,
                  const QString &sValue);
    void ReadBinaryTags(int wIndex, int wStreamNum, const QString &pwszAttribName, const QString &pwszBinFile,
                        const QString &pwszBinMIME, const QString &pwszBinDescription, int wLangIndex);
};
