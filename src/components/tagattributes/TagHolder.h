#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

class TagHolder;
struct TagSnapshot;
struct TagBasics;

// A text field of the holder. It reads as a QString; assigning it (or clear(),
// +=) marks it for the next WriteTagFile. Change it only by assignment: other
// QString edits in place would not mark it.
//
// A text that a read gave (setValues) stands for the read's values: a write
// gives a file those values as they are, never the text split again. Any other
// text is one the user typed (FieldValues::typed): assigning a text drops the
// values the field held, so no earlier file's values outlive its text.
class HolderText : public QString {
public:
    HolderText() = default;
    HolderText(const HolderText &other) : QString(other), m_values(other.m_values) {}
    HolderText &operator=(const HolderText &other)
    {
        *this = static_cast<const QString &>(other);
        m_values = other.m_values;
        return *this;
    }
    // Another field, however it is passed, brings its values along (the copy above).
    template <class U>
        requires(!std::is_same_v<std::remove_cvref_t<U>, HolderText>)
    HolderText &operator=(U &&value)
    {
        QString::operator=(std::forward<U>(value));
        m_values.clear();
        m_marked = true;
        return *this;
    }
    template <class U> HolderText &operator+=(U &&value)
    {
        QString::operator+=(std::forward<U>(value));
        m_values.clear();
        m_marked = true;
        return *this;
    }
    void clear()
    {
        QString::clear();
        m_values.clear();
        m_marked = true;
    }
    // Gives the field a read's values, the text showing them whole; marks it.
    void setValues(const QStringList &values);
    // The read's values while the text shows them; none for a typed text.
    QStringList values() const;
    // Gives the field the text of a box that showed it: the same text keeps
    // the values it stands for, any other is typed. Marks it.
    void setShown(const QString &text);

private:
    friend class TagHolder;
    bool m_marked = false;
    QStringList m_values;
};

// A number field of the holder; assigning it marks it.
template <class T> class HolderNumber {
public:
    explicit HolderNumber(T value = 0) : m_value(value) {}
    HolderNumber(const HolderNumber &other) : m_value(other.m_value) {}
    HolderNumber &operator=(const HolderNumber &other) { return *this = other.m_value; }
    HolderNumber &operator=(T value)
    {
        m_value = value;
        m_marked = true;
        return *this;
    }
    operator T() const { return m_value; }

private:
    friend class TagHolder;
    T m_value;
    bool m_marked = false;
};

// The program-wide tag holder (TagHolder): a file's common tag fields, carried
// between the windows that read a file and those that write one. One instance
// serves the whole program (instance()).
//
// Write rule: setting a field marks it, and ReadTagFile marks every field it
// fills, so reading one file and writing another copies the tag. WriteTagFile
// writes the marked fields only and then clears the marks. A caller that means
// to write just what it sets itself starts with WriteTagFile(""), which writes
// nothing and clears the marks; otherwise whatever the panel or the player read
// last rides along into the file it writes.
class TagHolder : public QObject {
    Q_OBJECT
public:
    static TagHolder *instance();
    // A holder of its own for work on a worker: empty, nothing marked, and apart
    // from the windows' holder, which a worker never touches.
    static std::unique_ptr<TagHolder> apart();

    bool HolderOption = false;   // set at start-up; reading always replaces every field
    HolderText HolderTitle, HolderArtist, HolderAlbum, HolderComment, HolderGenreText;
    // A position in the genre list; outside 0..200 means none. Setting it or
    // HolderGenreText marks the genre.
    HolderNumber<int16_t> HolderGenreIndex{-1};
    HolderNumber<int16_t> HolderTrackNumber{0};
    HolderNumber<int32_t> HolderYear{0};

    // The genre names the index stands for (the main window's list). Empty: the
    // ID3v1 names.
    static void setGenreList(const QStringList &names);
    // The name at index in that list; empty outside it.
    static QString genreName(int index);

    // Reads the file's tag into the fields and marks them all. A file without a
    // readable tag empties them, marks none and gives false. The genre index is
    // the genre text's position in the genre list, -1 when it has none.
    bool ReadTagFile(const QString &path);
    // The same from a read made already (TagStore::read on a worker); null is a
    // file without a readable tag.
    bool takeRead(const TagSnapshot *read);
    // Writes the marked fields into the file's tag, then clears the marks: an
    // empty text or a zero number removes its field; the genre is its text, or
    // the name at the genre index when the text is empty. When every marked
    // field already holds its value the file is not touched. An empty path
    // writes nothing and gives false. False when the file cannot be written (it
    // is then unchanged).
    bool WriteTagFile(const QString &path);
    // What WriteTagFile writes (the marked fields), the marks cleared: for a
    // write that runs elsewhere (TagStore::writeBasics on a worker).
    TagBasics takeMarked();
    // Whether a field is marked (for callers that show what a write will do).
    bool anyMarked() const;
    // Empties every field and clears the marks.
    void Clear();

private:
    explicit TagHolder(QObject *parent = nullptr) : QObject(parent) {}
    void clearMarks();
};
