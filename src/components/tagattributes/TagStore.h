#pragma once
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// One attribute of a file's tag, in the Windows Media names the callers use.
struct TagAttribute {
    // The attribute types, numbered as the callers pass them (1 = text).
    enum Type : int { DWord = 0, String = 1, Binary = 2, Bool = 3, QWord = 4, Word = 5, Guid = 6 };
    QString name;
    int stream = 0;
    int language = 0;
    Type type = String;
    QString text;              // String: the value; numbers: the decimal text
    QByteArray bytes;          // Binary and Guid: the raw value (a picture's data)
    QString mime, description; // pictures only
    int pictureType = 0;
    bool picture = false;
};

// The common fields of a tag, as TagLib's generic view gives them.
struct TagBasics {
    enum Field : unsigned { Title = 1, Artist = 2, Album = 4, Comment = 8, Genre = 16, Year = 32, Track = 64, All = 127 };
    QString title, artist, album, comment, genre;   // as windows show them
    unsigned year = 0, track = 0;
    unsigned fields = All;   // the fields a write sets (Field bits)
    // The values of the text fields that came from a read, by Field bit: a write
    // gives a file these as they are, never their text split again.
    QMap<unsigned, QStringList> lists;

    // The values a write gives a text field: the read's, else its text as a
    // user's typing stands for (FieldValues::typed).
    QStringList values(Field f) const;
    // Gives a text field a read's values, its text showing them whole.
    void setValues(Field f, const QStringList &values);
};

// The texts of the common fields as windows show them (FieldValues): a field of
// several values whole, where TagLib joins them with spaces or takes the first.
void takeWholeTexts(TagBasics &basics, const QList<TagAttribute> &attributes);

struct TagSnapshot {
    QList<TagAttribute> attributes;   // in index order

    // The common fields. Worked out on first use where the snapshot was made
    // without them (a read between the calls of a batch lists the attributes
    // only).
    const TagBasics &basics() const
    {
        std::call_once(m_once, [this] {
            bool failed = false;
            if (m_make)
                m_basics = m_make(failed);
            m_failed.store(failed);
            takeWholeTexts(m_basics, attributes);
            m_made.store(true);
        });
        return m_basics;
    }
    // Whether the common fields are worked out already (a snapshot handed to
    // the window has them: working them out may parse the file).
    bool basicsMade() const { return m_made.load(); }
    // A read of the file failed while they were worked out: they are not the file's.
    bool basicsFailed() const { return m_failed.load(); }
    void setBasics(const TagBasics &b) { m_basics = b; }
    // make sets its argument when a read of the file failed.
    void setBasicsMaker(std::function<TagBasics(bool &failed)> make) { m_make = std::move(make); }

private:
    mutable std::once_flag m_once;
    mutable std::atomic<bool> m_made{false}, m_failed{false};
    mutable TagBasics m_basics;
    std::function<TagBasics(bool &)> m_make;
};

// Reading and writing files' tags through TagLib, for TagAttributes and TagHolder.
//
// A read parses the file once and keeps the result for the file as it stands
// (path, inode, size and times): the panel, the player and the conversion read
// the same file several times in a row. A write changes only the frame or
// attribute it names. MP3, WAV and AIFF files are read and written by their
// tags alone: a tag that fits where it stood is rewritten in place (the room a
// longer file needs is taken before a byte changes), else the audio is copied
// in blocks into a new file beside it that replaces the file in one rename.
// Other types go through a copy in memory and the same rename. Either way a
// failed write leaves the file as it was, with its mode and times; a write
// keeps the mode and owner and takes the time of the edit. The ID3v2 revision
// of an MP3 file is kept (2.3 for a new tag). While a TagWriteGroup lives, the
// new files wait in it (see there).
// Inside a TagBatch the calls on its file stay in memory until it commits.
class TagStore {
public:
    // Status values of the calls: 0 for success, one code for each failure.
    enum Status : int {
        Ok = 0,
        CannotOpen = 1,    // no tag of this type could be read from the file
        CannotWrite = 2,   // the new file could not be written (disk full, folder closed ...)
        NoSuchIndex = 3,   // no attribute at that index
        BadArgument = 4,
        Unsupported = 5,   // this file type cannot hold it
        NotFound = 6,      // no such file
        NotAFile = 7,      // a folder, a pipe, a device
        ReadOnly = 8,      // the user may not write the file
        Changed = 9,       // another program changed the file during a batch
        UnsafeLayout = 10, // a rewrite would damage the file (an MP4 chunk-offset box with a 64-bit size ...)
        ReadFailed = 11,   // a read of the file failed or came back short (an I/O error): its tag is unknown, not empty
        NoAudio = 12,      // an MP3 file without an ID3v2 tag holds no MPEG audio: it is no MP3 file
        TagPastEnd = 13,   // the ID3v2 tag's stated size runs past the end of the file
        FramesUnwalked = 14, // bytes in the ID3v2 tag are neither a frame nor padding: a write would lose them
    };
    // A few words on a status, for messages ("the file is read-only").
    static QString statusText(int status);
    // The same, with the system's reason (an errno) where a new file could not be
    // written ("No space left on device").
    static QString statusText(int status, int error);
    // Why a file did not open (error its errno, why the system's words): one that
    // is there but does not open could not be read, whatever the system calls it.
    static QString openFailureText(int error, const QString &why);

    // A file whose name gives no type with a tag reader but whose content is MPEG audio
    // (frames that chain, after any ID3v2 tag: an MP3 named .id3), which is decoded as
    // such and read as an MP3. Reads the file, where its name gives no type: for a worker.
    static bool mpegByContent(const QString &path);
    // Null when the file cannot be opened, its type has no tag reader or a read
    // of it failed; status, when given, says which (ReadFailed for the last).
    static std::shared_ptr<const TagSnapshot> read(const QString &path, int *status = nullptr);
    // The same with the common fields worked out now: for a read on a worker
    // whose snapshot the window takes (the window never parses a file).
    static std::shared_ptr<const TagSnapshot> readWhole(const QString &path, int *status = nullptr);
    // Why read() gives nothing for a path (Ok when it gives a snapshot).
    static int readStatus(const QString &path);
    // Drops the kept result of the last read (for a file rewritten within the
    // same clock tick at the same size, which its stamp cannot tell apart).
    static void forget();

    // Gives the attribute exactly this value: other values of that name in the
    // same stream go. Numeric types take the value's number.
    static int setAttribute(const QString &path, int stream, const QString &name, int type, const QString &value,
                            int language);
    // Gives the attribute these values, in this order (none removes it); a WMA
    // file's content field (Title, Author ...) takes the first.
    static int setValues(const QString &path, int stream, const QString &name, int type, const QStringList &values,
                         int language);
    // Changes the attribute at index (as the last read numbered it).
    static int modifyAttribute(const QString &path, int index, int type, const QString &value, int language);
    static int deleteAttribute(const QString &path, int index);
    static int addPicture(const QString &path, int stream, const QByteArray &data, const QString &mime,
                          const QString &description, int pictureType);
    // The same, the picture put in the place of the picture attribute at index
    // (replace) or in front of it.
    static int putPicture(const QString &path, int stream, int index, bool replace, const QByteArray &data,
                          const QString &mime, const QString &description, int pictureType);
    // Writes the common fields named in basics.fields; empty texts and zero
    // numbers remove theirs. A file that already holds every value is not
    // touched.
    static int writeBasics(const QString &path, const TagBasics &basics);

    // The picture's MIME type from its first bytes; fallback when unknown.
    static QString pictureMime(const QByteArray &data, const QString &fallback);
    // A file name extension for a picture's MIME type (".jpg", ".png" ...).
    static QString pictureExtension(const QString &mime);

    // Attribute names and the TagLib property keys they stand for.
    static QString propertyKeyOf(const QString &wmName);
    static QString wmNameOf(const QString &propertyKey);
};

// Holds every call on one file in memory and writes the file once, at commit():
// reads and events in between see the file as if each call had been written,
// indexes included. Destroyed without a commit, the file stays as it was. One
// batch is open at a time (the user-interface thread's); a second one made
// while another is open leaves the work to the first.
class TagBatch {
public:
    explicit TagBatch(const QString &path);
    ~TagBatch();
    TagBatch(const TagBatch &) = delete;
    TagBatch &operator=(const TagBatch &) = delete;

    // Writes the file when a call changed it; a status of TagStore. The batch
    // ends either way.
    int commit();
    // Ends the batch; nothing is written.
    void abandon();
    // True while it holds changes not yet written.
    bool changed() const;

private:
    bool m_owner = false;
};
