#pragma once
// One update of the tag editor's files (Update File, Update Title, each row of
// Update All), run on a worker with copies of its own: the New frame as the
// window gathered it, the fields to skip, its own attribute object and its own
// reads of the file. It never touches the window; the window takes what it
// left (the track number for the holder) once the wait is over.
#include "tagattributes/FieldValues.h"
#include "tageditor/PictureSlot.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class TagAttributes;

namespace id3update {

// What a read found, field by field in the order of the current frame's fields
// (title, artist, album, year, track, comment, orig artist, encoded by,
// copyright, composer, genre): the values (what readers show, and the field
// whole), the text shown, and the attribute index as the field's Tag holds it.
struct ReadFields {
    std::array<FieldValues, 11> values;
    std::array<QString, 11> texts, tags;
    int pictures = 0;        // pictures the attribute read reported
    int lastPicture = -1;    // the attribute index of the last of them

    // One attribute as the attribute object reports it; true for a picture.
    bool take(int index, const QString &name, const QString &type, const QString &value);
    // The texts and tags, once every attribute is in.
    void finish();
};

// The New frame as an update takes it.
struct NewFrame {
    QString title, track, album, year, artist, comment, origArtist, encodedBy, copyright, composer, genre;
    std::array<QByteArray, 7> pictures;   // slots 1 to 6; empty: none
    std::array<PictureSlot::Details, 7> details;
    // The shown file's values a copy button put in, field by field as ReadFields
    // numbers them: a text that still shows them writes them as they are.
    std::array<FieldValues, 11> copied;
    // The fields the user gave a value, numbered the same way: a box that holds
    // a text, or one marked to be cleared. Update File writes these alone.
    std::array<bool, 11> given{};
};

// Which New fields Update All leaves alone (the field picker's choices); the
// pictures are skipped as a whole.
struct Skips {
    int16_t track = 0, year = 0, album = 0, artist = 0, comment = 0, genre = 0, origArtist = 0, encodedBy = 0,
            copyright = 0, composer = 0, covers = 0;
};

// The New frame's picture file of slot n (1 to 6) in the window's folder.
QString newPictureFile(const QString &folder, int n);

// A status in words, with the system's reason where a new file could not be
// written ("No space left on device").
QString reasonText(int status, int error);
QString reasonText(int status);

class TagUpdate {
public:
    // read: what the window's last read of the file found.
    TagUpdate(NewFrame fresh, Skips skips, QString folder, ReadFields read);
    ~TagUpdate();
    TagUpdate(const TagUpdate &) = delete;
    TagUpdate &operator=(const TagUpdate &) = delete;

    // Which New fields a step writes: Update File those the user gave a value,
    // Update All those its picker chose (as the New frame shows them, empty or not).
    enum class Fields { Given, Picked };
    // One Update File step: empty when it completed, else the reason (the file
    // is then as it was).
    QString updateFile(const QString &path, Fields which);
    // Update Title: a TagStore status.
    int updateTitle(const QString &path, const QString &title);
    // Add Image (a JPEG file) and Delete Image (the attribute at index): a TagStore status.
    int addPicture(const QString &path, const QString &picture);
    int deletePicture(const QString &path, int index);
    // Reads the file's fields and attribute indexes afresh, as the steps do
    // between their calls.
    void readIndexes(const QString &path);

    // A step wrote a track number; the number (none: outside 0..32767).
    bool trackWritten = false;
    std::optional<int16_t> heldTrack;

private:
    TagAttributes &tags();
    int writeField(const QString &path, size_t field, const QString &name, const QString &text);
    QString updatePictures(const QString &path);

    NewFrame m_new;
    Skips m_skips;
    QString m_folder;
    ReadFields m_read;
    std::unique_ptr<TagAttributes> m_tags;   // made on the worker, on first use
};

} // namespace id3update
