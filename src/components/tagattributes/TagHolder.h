#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>

// The program-wide tag holder (TagHolder): a file's common tag fields, carried
// between the windows that read a file and those that write one. One instance
// serves the whole program (instance()).
class TagHolder : public QObject {
    Q_OBJECT
public:
    static TagHolder *instance();

    bool HolderOption = false;   // set at start-up; reading always replaces every field
    QString HolderTitle, HolderArtist, HolderAlbum, HolderComment, HolderGenreText;
    int16_t HolderGenreIndex = -1;   // a position in the genre list; outside 0..200 means none
    int16_t HolderTrackNumber = 0;
    int32_t HolderYear = 0;

    // The genre names the index stands for (the main window's list). Empty: the
    // ID3v1 names.
    static void setGenreList(const QStringList &names);
    // The name at index in that list; empty outside it.
    static QString genreName(int index);

    // Reads the file's tag into the fields. A file without a readable tag
    // empties them all and gives false. The genre index is the genre text's
    // position in the genre list, -1 when it has none.
    bool ReadTagFile(const QString &path);
    // Writes every field into the file's tag: an empty text or a zero number
    // removes its field; an empty genre text writes the name at the genre index.
    // An empty path does nothing. False when the file cannot be written (it is
    // then unchanged).
    bool WriteTagFile(const QString &path);
    void Clear();

private:
    explicit TagHolder(QObject *parent = nullptr) : QObject(parent) {}
};
