#include "convert/TagCarryOver.h"
#include "core/Globals.h"
#include "platform/FileRead.h"
#include "platform/OwnFiles.h"
#include "platform/Paths.h"
#include "platform/Worker.h"
#include "tagattributes/FieldValues.h"
#include "tagattributes/TagAttributes.h"
#include "tagattributes/TagHolder.h"
#include "tagattributes/TagStore.h"
#include "tags/clsID3.h"
#include "trackinfo/CarriedTags.h"
#include "trackinfo/GenreList.h"
#include "trackinfo/M4AMetadata.h"
#include "trackinfo/PanelRead.h"
#include "trackinfo/TrackInfo.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <limits>

#include <array>
#include <optional>

#include <cerrno>

namespace {

QString appFile(const QString &name)
{
    return platform::joinPath(G.AppPath.isEmpty() ? platform::appPath() : G.AppPath, name);
}

// A write the file refused, whatever the reason; not one its type cannot hold.
bool refused(int status)
{
    return status != TagStore::Ok && status != TagStore::Unsupported;
}

// A number written as text; nothing for 0, which a tag would show as a real value.
QString numberText(int n)
{
    return n != 0 ? QString::number(n) : QString();
}
} // namespace

TagCarryOver::TagCarryOver(TrackInfo *trackInfo, std::function<TagAttributes *()> tags)
    : m_info(trackInfo), m_tags(std::move(tags))
{
}

QString TagCarryOver::typeOf(const QString &path)
{
    return path.right(3).toUpper();
}

bool TagCarryOver::headerless(const QString &path)
{
    const QString ext = platform::extension(path).toUpper();
    return ext == QLatin1String("RAW") || ext == QLatin1String("PCM") || ext == QLatin1String("VOX") ||
           ext == QLatin1String("G721") || ext == QLatin1String("G723") || ext == QLatin1String("G726");
}

QString TagCarryOver::run(const StepTagInfo &step)
{
    const QString out = step.targetFile;
    m_unread.clear();
    if (step.stepFailed == 1 || out.isEmpty())
        return {};
    const bool ripped = step.ripConvert == 1;
    if (!ripped && step.sourceFile.isEmpty())
        return {};
    // The step's file and the source are looked at on a worker while the window goes
    // on: a folder on a share may not answer.
    const bool decoded = !step.decodedRowTitle.isEmpty();
    const QString src = decoded ? step.decodedSourceFile : step.sourceFile;
    auto there = std::make_shared<bool>(false);
    auto read = std::make_shared<std::shared_ptr<SourceTags>>();
    if (!platform::runAside(
            [there, read, out, src, ripped](const platform::Worker &) {
                *there = QFileInfo(out).isFile();
                if (*there && !ripped)
                    *read = readSourceTags(src);
            },
            step.giveUp))
        return QStringLiteral("the conversion was stopped before the source's tags were read");
    if (!*there)
        return {};
    // The writers answer yes or no; a write that failed leaves its reason here.
    platform::clearWriteError();
    m_failed = false;
    m_reason.clear();
    if (ripped)
        rippedPath(step, out);
    else if (decoded)
        decodedPath(step, out, **read);
    else
        sourcePath(out, **read);
    writeAside(out);
    if (const int e = platform::lastWriteError())
        return QString::fromLocal8Bit(platform::errorText(e).c_str());
    if (!m_failed)
        return {};
    return m_reason.isEmpty() ? QStringLiteral("the tags could not be written") : m_reason;
}

void TagCarryOver::fillGenreText()
{
    TagHolder *h = TagHolder::instance();
    if (h->HolderGenreText.isEmpty())
        h->HolderGenreText = GenreNameAt(h->HolderGenreIndex);
}

void TagCarryOver::later(std::function<bool()> write) { m_writes.push_back(std::move(write)); }

void TagCarryOver::writeAside(const QString &out)
{
    struct Result {
        bool failed = false;
        int error = 0;
    };
    auto writes = std::make_shared<std::vector<std::function<bool()>>>(std::move(m_writes));
    m_writes.clear();
    if (writes->empty())
        return;
    auto result = std::make_shared<Result>();
    auto seam = m_beforeWrites;
    // Not given up on Stop: a write broken off would leave the step's file half
    // written under the batch's feet. The window answers meanwhile.
    platform::runAside([writes, result, out, seam](const platform::Worker &) {
        if (seam)
            seam();
        // The step's file is ours alone until it takes its name (see ScratchInPlace).
        const platform::ScratchInPlace scratch(QFile::encodeName(out).toStdString());
        platform::clearWriteError();
        for (const auto &write : *writes)
            result->failed |= !write();
        result->error = platform::lastWriteError();
    });
    m_failed |= result->failed;
    if (result->error)
        platform::noteWriteError(result->error);
}

void TagCarryOver::writeHolder(const QString &target)
{
    if (headerless(target))
        return;
    const TagBasics b = TagHolder::instance()->takeMarked();
    // Its failure tells through the system's reason alone, as the holder's write does.
    later([target, b] {
        TagStore::writeBasics(target, b);
        return true;
    });
}

void TagCarryOver::setText(const QString &target, const QString &name, const QString &value)
{
    if (m_tags && m_tags())
        later([target, name, value] {
            return !refused(TagStore::setAttribute(target, 0, name, TagAttribute::String, value, 0));
        });
}

void TagCarryOver::addPictures(const QString &target, const SourceTags &read)
{
    // Made ready as JPEG in the picture slots, as SavePics gives them; the slots
    // hold this source's pictures alone and are empty again after.
    m_info->nImages = 0;
    m_info->Images2.fill(TagPicture());
    m_info->takePictures(read.pictures);
    m_info->SavePics();
    const QList<PanelPicture> pictures = m_info->takePics();
    if (!pictures.isEmpty())
        later([target, pictures] { return TrackInfo::AddPictures(target, pictures); });
}

std::function<bool()> TagCarryOver::picturesWriteM4A(const QString &path) const
{
    if (m_sourcePictures.size() < 2)
        return {};
    return [path, pictures = m_sourcePictures] {
        QList<PanelPicture> jpegs;
        for (const PanelPicture &p : pictures)
            if (QByteArray jpeg = carriedJpeg(p.data); !jpeg.isEmpty())
                jpegs.append({jpeg, QStringLiteral("image/jpeg"), p.type});
        return jpegs.size() < 2 || TrackInfo::PutPictures(path, jpegs);
    };
}

bool TagCarryOver::writePicture(const QString &target, const QByteArray &jpeg)
{
    return !refused(TagStore::addPicture(target, 0, jpeg, QStringLiteral("image\\jpg"),
                                         QStringLiteral("Cover Comment."), 0));
}

void TagCarryOver::addPictureFile(const QString &target, const QString &picture)
{
    if (!(m_tags && m_tags()))
        return;
    later([target, picture] {
        if (!QFileInfo(picture).isFile())
            return true;
        // A cover that is there but cannot be read is a cover the file would lack.
        QByteArray jpeg;
        errno = 0;
        if (!platform::readRegularFile(picture, std::numeric_limits<int>::max(), &jpeg)) {
            platform::noteWriteError(errno ? errno : EIO);
            return false;
        }
        return jpeg.isEmpty() || writePicture(target, jpeg);
    });
}

// --- the source's own tags ------------------------------------------------------------

std::shared_ptr<SourceTags> TagCarryOver::readSourceTags(const QString &src)
{
    auto r = std::make_shared<SourceTags>();
    r->path = src;
    // By its content where its name gives no type (an MP3 named .id3).
    r->type = tagTypeOf(src);
    const QString &type = r->type;
    if (type == QLatin1String("MP4") || type == QLatin1String("M4A")) {
        r->m4a = readM4AMetadata(src);
        if (r->m4a.readFailed) {
            r->unread = TagStore::statusText(TagStore::ReadFailed);
            r->m4a = M4AMetadata();
            return r;
        }
        // Its covers have no type: the first is the one players show, the front
        // cover; the others are just pictures.
        for (const QByteArray &cover : r->m4a.covers)
            r->pictures.append({cover, TagStore::pictureMime(cover, QString()), r->pictures.isEmpty() ? 3 : 0});
        r->coverJpeg = coverJpegOf(r->pictures);
        return r;
    }
    int status = TagStore::Ok;
    r->tags = TagStore::readWhole(src, &status);
    if (r->tags) {
        r->pictures = picturesOf(*r->tags);
        r->coverJpeg = coverJpegOf(r->pictures);
    }
    if (status == TagStore::ReadFailed)
        r->unread = TagStore::statusText(status);
    if (type == QLatin1String("MP3")) {
        r->id3 = std::make_shared<clsID3>();
        r->id3->setFileName(src);
        if (r->id3->ReadFailed())
            r->unread = r->id3->ReadFailure();
    }
    // What a failed read gave is not the file's: nothing of it is carried.
    if (!r->unread.isEmpty()) {
        r->tags.reset();
        r->id3.reset();
        r->pictures.clear();
        r->coverJpeg.clear();
    }
    return r;
}

QString TagCarryOver::trackTotalOf(const SourceTags &read)
{
    if (read.id3 && !read.id3->TracksTotal().isEmpty())
        return read.id3->TracksTotal();
    if (!read.tags)
        return {};
    for (const TagAttribute &a : read.tags->attributes) {
        if (a.type != TagAttribute::String)
            continue;
        // "2/9" in one field (ID3, WMA), or a field of its own (Vorbis comments).
        if (a.name == QLatin1String("WM/TrackNumber") && a.text.contains(QLatin1Char('/')))
            return a.text.section(QLatin1Char('/'), 1).trimmed();
        if (a.name.compare(QLatin1String("TRACKTOTAL"), Qt::CaseInsensitive) == 0 ||
            a.name.compare(QLatin1String("TOTALTRACKS"), Qt::CaseInsensitive) == 0)
            return a.text.trimmed();
    }
    return {};
}

void TagCarryOver::takeSource(SourceTags &read)
{
    TagHolder *h = TagHolder::instance();
    const QString &src = read.path;
    const QString &type = read.type;
    m_sourceCover = read.coverJpeg;
    m_sourcePictures = read.pictures;
    m_unread = read.unread;
    if (type == QLatin1String("MP4") || type == QLatin1String("M4A")) {
        const M4AMetadata &m = read.m4a;
        m_info->WMALyrics = m.lyrics;
        m_trackTotal = m.trackTotal > 0 ? QString::number(m.trackTotal) : QString();
        // A file without a title is named by its file; one whose read failed is not.
        M4ATagsIntoHolder(m, m.title.isEmpty() && read.unread.isEmpty() ? platform::titleOf(src) : m.title);
        return;
    }
    m_trackTotal = trackTotalOf(read);
    if (!h->takeRead(read.tags.get())) {
        // Nothing to read is an empty tag, not the last file's: every field is set,
        // so the write also clears what the converter put in.
        h->HolderTitle = QString();
        h->HolderArtist = QString();
        h->HolderAlbum = QString();
        h->HolderComment = QString();
        h->HolderGenreText = QString();
        h->HolderGenreIndex = int16_t(-1);
        h->HolderYear = 0;
        h->HolderTrackNumber = int16_t(0);
    }
    if (read.id3)
        m_info->takeID3(src, *read.id3);
    else if (!read.unread.isEmpty())
        m_info->WMALyrics.clear();   // no earlier file's lyrics either
}

// The holder's fields into the output, for each type with what it holds.
void TagCarryOver::writeOutput(const QString &out)
{
    TagHolder *h = TagHolder::instance();
    const QString outType = typeOf(out);
    fillGenreText();
    writeHolder(out);
    // The number with the source's total where the output holds one: "2/9" in an
    // ID3 tag, TRACKTOTAL beside the number in Vorbis comments.
    const QString track = numberText(h->HolderTrackNumber);
    const bool total = !track.isEmpty() && !m_trackTotal.isEmpty();
    if (outType == QLatin1String("MP3") || outType == QLatin1String("MP2")) {
        saveID3(out, {h->HolderTitle, h->HolderArtist, h->HolderAlbum, h->HolderGenreText,
                      total ? track + QLatin1Char('/') + m_trackTotal : track, numberText(h->HolderYear),
                      h->HolderComment, m_info->WMALyrics},
                false);
    } else if (total && (outType == QLatin1String("WAV") || outType == QLatin1String("AIF"))) {
        setText(out, QStringLiteral("WM/TrackNumber"), track + QLatin1Char('/') + m_trackTotal);
    } else if (total && (outType == QLatin1String("OGG") || outType == QLatin1String("LAC"))) {
        setText(out, QStringLiteral("TRACKTOTAL"), m_trackTotal);
    } else if (outType == QLatin1String("WMA")) {
        dropConverterTitle(out);
        if (h->HolderYear != 0)
            setText(out, QStringLiteral("WM/Year"), QString::number(h->HolderYear));
        if (h->HolderTrackNumber != 0)
            setText(out, QStringLiteral("WM/TrackNumber"), QString::number(h->HolderTrackNumber));
        if (!m_info->WMALyrics.isEmpty())
            setText(out, QStringLiteral("WM/Lyrics"), m_info->WMALyrics);
    }
}

void TagCarryOver::dropConverterTitle(const QString &wma)
{
    // FFmpeg's ASF writer repeats the converter's title as an attribute named
    // "title", which FFmpeg-based players show instead of the real Title.
    later([wma] {
        RemoveNamedAttribute(wma, QStringLiteral("title"));
        return true;
    });
}

void TagCarryOver::saveID3(const QString &out, const std::array<QString, 8> &v, bool withMoreInfo)
{
    std::optional<std::array<QString, 25>> more;
    if (withMoreInfo)
        more = G.MoreInfo;
    // The source's pictures go in through takePics; none is left to add as a file.
    m_info->flgWMAPicture = false;
    later([out, v, more] {
        return TrackInfo::WriteID3V2(out, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], more ? &*more : nullptr);
    });
}

// --- an ordinary source ------------------------------------------------------------------

void TagCarryOver::sourcePath(const QString &out, SourceTags &read)
{
    TagHolder *h = TagHolder::instance();
    const QString &srcType = read.type;
    const QString outType = typeOf(out);
    TagAttributes *tags = m_tags ? m_tags() : nullptr;

    takeSource(read);
    if (srcType == QLatin1String("WMA") || srcType == QLatin1String("MP3")) {
        m_info->flgWMAPicture = false;
        // What cTags' handlers would take, without building every value's event text
        // on this thread (a comment may be many megabytes).
        const AttributeTake attributes = read.tags ? takeAttributes(*read.tags) : AttributeTake();
        if (tags && read.tags)
            m_info->takeAttributes(attributes);
        if (srcType == QLatin1String("WMA"))
            m_info->takeWMALyrics(attributes);
    }

    if (!h->HolderGenreText.isEmpty()) {
        G.CurrentGenreID = int16_t(GetGenreNumber(h->HolderGenreText));
        h->HolderGenreIndex = G.CurrentGenreID;
    } else {
        h->HolderGenreText = GenreNameAt(h->HolderGenreIndex);
    }
    writeOutput(out);
    // Every source's pictures, whatever holds them (ID3 frames of an MP2, an Ogg's
    // picture fields ...), in its order.
    if (outType == QLatin1String("MP3") || outType == QLatin1String("MP2") || outType == QLatin1String("WMA"))
        addPictures(out, read);
}

// --- a source decoded to WAV first -------------------------------------------------------

void TagCarryOver::decodedPath(const StepTagInfo &step, const QString &out, SourceTags &read)
{
    TagHolder *h = TagHolder::instance();
    const QString outType = typeOf(out);
    // The holder starts from the row's own source, read now: whatever ran between
    // the decode and here (a failed row, the panel) has no say in it.
    takeSource(read);
    // A row whose tags could not be read goes without tags, none made up either.
    if (h->HolderTitle.isEmpty() && m_unread.isEmpty()) {
        h->HolderTitle = step.decodedRowTitle;
        // The track number of this row's own name ("03 Song.flac"), never an earlier row's.
        bool isNumber = false;
        const int n = step.decodedRowTitle.left(2).trimmed().toInt(&isNumber);
        h->HolderTrackNumber = int16_t(isNumber && n > 0 ? n : 0);
        h->HolderYear = QDate::currentDate().year();
    }
    if (outType == QLatin1String("MP3") || outType == QLatin1String("MP2")) {
        G.CurrentArtist = h->HolderArtist;
        G.CurrentAlbum = h->HolderAlbum;
        G.CurrentYear = numberText(h->HolderYear);
        G.CurrentComment = h->HolderComment;
    }
    writeOutput(out);
    // The source's pictures, from its read, into every output that holds them.
    if (outType == QLatin1String("MP3") || outType == QLatin1String("MP2") || outType == QLatin1String("WMA"))
        addPictures(out, read);
}

// --- a track ripped from a CD --------------------------------------------------------------

void TagCarryOver::rippedPath(const StepTagInfo &step, const QString &out)
{
    TagHolder *h = TagHolder::instance();
    const QString outType = typeOf(out);
    const int n = step.trackNumber;
    const bool listed = n >= 0 && n <= 100;
    if ((outType == QLatin1String("MP3") || outType == QLatin1String("WMA")) && G.flgAddPhoto == 1) {
        const QString cover = appFile(QStringLiteral("CoverPhoto.jpg"));
        if (QFileInfo(cover).isFile()) {
            addPictureFile(out, cover);
        } else if (G.flgCoverReady == 1) {
            // The album has a cover, but its file could not be saved: the track
            // would go without the cover asked for.
            m_failed = true;
            m_reason = QStringLiteral("the album cover could not be saved in ") + platform::folderOf(cover);
        }
    }

    // The album's names are one value each, as the CD database gave them.
    h->HolderAlbum.setValues(FieldValues::one(G.CurrentAlbum));
    // A track's own artist goes into its tags; the album's artist stays for the rest.
    const QString trackArtist = listed ? G.TrackArtists[size_t(n)] : QString();
    const QString artist = trackArtist.isEmpty() ? G.CurrentArtist : trackArtist;
    h->HolderArtist.setValues(FieldValues::one(artist));
    h->HolderComment = G.CurrentComment;
    if (!h->HolderGenreText.isEmpty())
        G.CurrentGenreID = int16_t(GetGenreNumber(h->HolderGenreText));
    else
        h->HolderGenreText = GenreNameAt(G.CurrentGenreID);
    h->HolderGenreIndex = G.CurrentGenreID;
    const QString trackName = listed ? G.TrackNames[size_t(n)] : QString();
    const QString title = trackName.isEmpty() ? step.converterTitle : trackName;
    h->HolderTitle.setValues(FieldValues::one(title));
    h->HolderTrackNumber = int16_t(listed ? n : 0);
    h->HolderYear = G.CurrentYear.trimmed().toInt();

    if (outType == QLatin1String("WAV"))
        fillGenreText();
    writeHolder(out);
    if (outType == QLatin1String("WMA"))
        dropConverterTitle(out);
    if (outType == QLatin1String("WMA") && h->HolderYear != 0)
        setText(out, QStringLiteral("WM/Year"), QString::number(h->HolderYear));
    if (outType == QLatin1String("MP3")) {
        fillGenreText();
        saveID3(out, {title, artist, G.CurrentAlbum, h->HolderGenreText, numberText(n), G.CurrentYear,
                      G.CurrentComment, QString()},
                true);
    }
}
