#pragma once
#include <QObject>
#include <QString>

// The program-wide tag holder (TagHolder): reads a file's common tag fields
// into its Holder* properties and writes them back to a file. One instance
// serves the whole program (instance()).
class TagHolder : public QObject {
    Q_OBJECT
public:
    static TagHolder *instance();

    bool HolderOption = false;  // set by start-up; keeps fields across reads when true
    QString HolderTitle, HolderArtist, HolderAlbum, HolderComment, HolderGenre, HolderYear;
    int HolderTrack = 0;
    int HolderGenreIndex = -1;  // index in the ID3v1 genre list, -1 for none

    // Reads the file's tag into the properties. False when the file has no
    // readable tag (the properties are then emptied).
    bool ReadTagFile(const QString &path);
    // Writes the properties into the file's tag. False when it cannot be written.
    bool WriteTagFile(const QString &path);
    void Clear();

private:
    explicit TagHolder(QObject *parent = nullptr) : QObject(parent) {}
};
