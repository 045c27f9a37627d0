#pragma once
// The tags, pictures and lyrics a finished step gives its output: from the
// album in hand for ripped CD tracks, from the row's own source for decoded
// sources and for every other source. The main window's batch host runs it
// after each step with what the batch knows of the step.
#include "convert/BatchHost.h"
#include "trackinfo/M4AMetadata.h"
#include "trackinfo/PanelRead.h"

#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class TagAttributes;
class TrackInfo;
class clsID3;
struct TagSnapshot;

// What readSourceTags takes from a source, read on any thread.
struct SourceTags {
    QString path;
    QString type;                              // tagTypeOf
    M4AMetadata m4a;                           // MP4 / M4A
    std::shared_ptr<const TagSnapshot> tags;   // every other type
    std::shared_ptr<clsID3> id3;               // MP3
    // Every picture of the source, in its order, whatever holds them.
    QList<PanelPicture> pictures;
    // The cover of outputs that take one picture (the encoder's of M4A and
    // MP4): the picture the panel shows, as JPEG (coverJpegOf).
    QByteArray coverJpeg;
    // Why its tags could not be read (a read of the file failed): the row goes
    // without them. Empty when they were read, or it has none.
    QString unread;
};

class TagCarryOver {
public:
    // trackInfo: the readers and tag writers (and WMALyrics); tags: the main
    // window's attribute object of the moment (cTags), which the readers answer.
    TagCarryOver(TrackInfo *trackInfo, std::function<TagAttributes *()> tags);

    // One finished step, into the step's new file (step.targetFile) before it
    // takes the output's name. A failed or repeated step gets nothing (the repeat
    // writes the file again), nor does a step whose output is not there. Returns
    // why a tag, picture or lyric could not be written (the system's reason),
    // empty when all went in or there was nothing to write.
    QString run(const StepTagInfo &step);

    // Outputs that hold bare sound: a tag would be played as noise.
    static bool headerless(const QString &path);
    // The output (or source) type: the last three characters in capitals.
    static QString typeOf(const QString &path);
    // The holder (and WMALyrics) from a source of any type, every field set:
    // a source without tags gives empty fields, never those of the file read
    // before. In two halves: the read touches nothing of the program's.
    static std::shared_ptr<SourceTags> readSourceTags(const QString &src);
    void takeSource(SourceTags &read);
    // The count of tracks of the source taken last ("9" of "2/9"), empty without one.
    const QString &trackTotal() const { return m_trackTotal; }
    // Why the tags of the source the last step or take had could not be read
    // (SourceTags::unread), empty when they were.
    const QString &unreadTags() const { return m_unread; }
    // The cover of the source read last (SourceTags::coverJpeg).
    const QByteArray &sourceCover() const { return m_sourceCover; }
    // Every picture of the source read last into an M4A or MP4 file whose
    // encoder took its cover alone, in the source's order, as work for a worker;
    // empty where the cover was all there is.
    std::function<bool()> picturesWriteM4A(const QString &path) const;
    // For tests: runs on the worker just before the step's writes.
    void setBeforeWrites(std::function<void()> f) { m_beforeWrites = std::move(f); }

private:
    void sourcePath(const QString &out, SourceTags &read);
    void decodedPath(const StepTagInfo &step, const QString &out, SourceTags &read);
    void rippedPath(const StepTagInfo &step, const QString &out);
    void writeOutput(const QString &out);
    void dropConverterTitle(const QString &wma);
    void fillGenreText();
    void writeHolder(const QString &target);
    void setText(const QString &target, const QString &name, const QString &value);
    // Every picture of the source into an output that holds several.
    void addPictures(const QString &target, const SourceTags &read);
    void addPictureFile(const QString &target, const QString &picture);
    static bool writePicture(const QString &target, const QByteArray &jpeg);
    // The ID3 tag of an MP3 or MP2 output: title, artist, album, genre, track,
    // year, comment, lyrics (and the rip's extra fields).
    void saveID3(const QString &out, const std::array<QString, 8> &values, bool withMoreInfo);
    // The writes into the step's file wait here, made of copies, and run
    // together on a worker (writeAside): a large tag is never parsed or written
    // on the window's thread.
    void later(std::function<bool()> write);
    void writeAside(const QString &out);

    // The source's count of tracks ("9" of "2/9"), empty without one.
    static QString trackTotalOf(const SourceTags &read);

    TrackInfo *m_info;
    QString m_trackTotal;   // of the source read last
    QString m_unread;       // of the source read last: why its tags could not be read
    QByteArray m_sourceCover;
    QList<PanelPicture> m_sourcePictures;   // of the source read last
    std::function<TagAttributes *()> m_tags;
    std::vector<std::function<bool()>> m_writes;
    std::function<void()> m_beforeWrites;
    bool m_failed = false;   // a write of this step answered that it could not write
    QString m_reason;        // why, where no write left the system's reason
};
