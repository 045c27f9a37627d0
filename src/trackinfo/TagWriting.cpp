// The tags of files the program makes: ID3 through clsID3, pictures through
// the tag store (WriteID3V2, SavePics, takePics, AddPictures).
#include "pictureviewer/PictureViewer.h"
#include "tagattributes/TagAttributes.h"
#include "tagattributes/TagStore.h"
#include "tags/TagUrl.h"
#include "tags/clsID3.h"
#include "trackinfo/CarriedTags.h"
#include "trackinfo/PanelRead.h"
#include "trackinfo/TrackInfo.h"

#include <algorithm>


namespace {
const QString CoverDescription = QStringLiteral("Cover Comment.");
const QString JpegText = QStringLiteral("image\\jpg");
} // namespace

bool RemoveNamedAttribute(const QString &path, const QString &name)
{
    const auto snap = TagStore::read(path);
    if (!snap)
        return true;
    // The index is valid for this read only, so the loop ends with the first match. Finding
    // nothing to delete counts as success.
    for (qsizetype i = 0; i < snap->attributes.size(); ++i)
        if (snap->attributes[i].name == name)
            return TagStore::deleteAttribute(path, int(i)) == TagStore::Ok;
    return true;
}

bool RemoveGenre(const QString &mp3)
{
    // Sets the genre to an empty text by name, so no read is needed to find its index.
    return TagStore::setAttribute(mp3, 0, QStringLiteral("WM/Genre"), TagAttribute::String, QString(), 0) ==
           TagStore::Ok;
}

bool TrackInfo::WriteID3V2(const QString &VFileName, const QString &VTitle, const QString &VArtist,
                           const QString &VAlbum, const QString &VGenre, const QString &VTrack, const QString &VYear,
                           const QString &VComment, const QString &VLyrics, const std::array<QString, 25> *more)
{
    bool written = false;
    {
        clsID3 id3;
        id3.setFileName(VFileName);
        id3.setTitle(VTitle);
        id3.setArtist(VArtist);
        id3.setAlbum(VAlbum);
        id3.setGenre(VGenre);
        // Taken from the genre as the object now holds it, not from VGenre, so setGenre has to
        // come first.
        id3.setGenreID(clsID3::ToGenreID(id3.Genre()));
        id3.setTrackNumber(VTrack);
        id3.setYear(VYear);
        id3.setComments(VComment);
        id3.setLyrics(VLyrics);
        if (more) {
            // The position is the only link between a value and its field, from 0 for the track
            // total to 24 for the encoder. Callers must fill the array in exactly this order; a
            // null pointer leaves all these fields unset here.
            const auto &m = *more;
            id3.setTracksTotal(m[0]);
            id3.setComposer(m[1]);
            id3.setBand(m[2]);
            id3.setConductor(m[3]);
            id3.setInterpretedBy(m[4]);
            id3.setLyricist(m[5]);
            id3.setOriginalArtist(m[6]);
            id3.setOriginalAlbum(m[7]);
            id3.setOriginalFileName(m[8]);
            id3.setOriginalLyricist(m[9]);
            id3.setOriginalReleaseYear(m[10]);
            id3.setCopyright(m[11]);
            id3.setPublisher(m[12]);
            id3.setInternetRadioStationName(m[13]);
            id3.setInternetRadioStationOwner(m[14]);
            id3.setISRC(m[15]);
            id3.setLanguages(m[16]);
            // Emptied first so the new address replaces what the list held; an empty value leaves
            // the list empty. The artist address below is handled the same way.
            id3.CommercialInfo()->Clear();
            if (!m[17].isEmpty())
                id3.CommercialInfo()->Add(EncodeTagUrl(m[17]), false);
            id3.setCopyrightInfo(m[18]);
            id3.setAudioURL(m[19]);
            id3.ArtistURL()->Clear();
            if (!m[20].isEmpty())
                id3.ArtistURL()->Add(EncodeTagUrl(m[20]), false);
            id3.setAudioSourceURL(m[21]);
            id3.setInternetRadioURL(m[22]);
            id3.setPublisherURL(m[23]);
            id3.setEncodedBy(m[24]);
        }
        // RemoveGenre works on the file and not on id3, so it must follow this update. If it
        // fails, the method returns false although the tag has been written.
        written = id3.UpdateID3Tags();
        // The class writes a tag without a genre as genre 255, which readers show as "Unknown".
        if (written && VGenre.trimmed().isEmpty())
            written = RemoveGenre(VFileName);
    }
    return written;
}

void TrackInfo::SavePics()
{
    // In memory: the pictures reach the new file whether or not the program
    // folder has room for a scratch copy.
    for (int slot = 0; slot < int(Images2.size()); ++slot) {
        QByteArray &jpeg = m_slotJpeg[size_t(slot)];
        // Cleared before any test, so a slot that is now empty, or whose picture is not converted,
        // cannot pass on the bytes of an earlier call.
        jpeg.clear();
        const TagPicture &pic = Images2[size_t(slot)];
        if (pic.isEmpty())
            continue;
        // A JPEG goes out as it came, without a second loss of quality.
        if (TagStore::pictureMime(pic.data(), QString()) == QLatin1String("image/jpeg"))
            jpeg = pic.data();
        else if (PicCover)
            jpeg = PictureViewer::jpegData(pic.image(), PicCover->JpgQuality);
    }
}

// Hands over what SavePics prepared, so SavePics has to run first. Every slot is emptied on the
// way, used or not, and a second call returns an empty list.
QList<PanelPicture> TrackInfo::takePics()
{
    QList<PanelPicture> jpegs;
    for (int slot = 0; slot < int(Images2.size()); ++slot) {
        const QByteArray &jpeg = m_slotJpeg[size_t(slot)];
        // The bytes come from the prepared slot but the picture type from Images2, so both must be
        // filled.
        if (!jpeg.isEmpty() && !Images2[size_t(slot)].isEmpty())
            jpegs.append({jpeg, JpegText, Images2[size_t(slot)].type()});
        Images2[size_t(slot)] = TagPicture();
        m_slotJpeg[size_t(slot)].clear();
    }
    return jpegs;
}

bool TrackInfo::PutPictures(const QString &Fname, const QList<PanelPicture> &jpegs)
{
    auto snap = TagStore::read(Fname);
    if (!snap)
        return false;
    const auto isPicture = [](const TagAttribute &a) { return a.picture; };
    // One at a time, each by its place in a read of the file as it is now.
    for (auto n = std::count_if(snap->attributes.begin(), snap->attributes.end(), isPicture); n > 0; --n) {
        // Searched anew each round because a delete can shift the places: with pictures at 2 and
        // 5, removing 2 may move the other to 4. The count taken at the start bounds the rounds,
        // and a failure returns before any new picture is added.
        const auto first = std::find_if(snap->attributes.begin(), snap->attributes.end(), isPicture);
        if (first == snap->attributes.end() ||
            TagStore::deleteAttribute(Fname, int(first - snap->attributes.begin())) != TagStore::Ok ||
            !(snap = TagStore::read(Fname)))
            return false;
    }
    return AddPictures(Fname, jpegs);
}

QString TrackInfo::pictureDescription(int place)
{
    // Place 0 gives "Cover Comment.", place 1 "Cover Comment. 2" and place 2 "Cover Comment. 3".
    // The texts must differ because ID3 tells picture frames apart by their description.
    return place == 0 ? CoverDescription : CoverDescription + QLatin1Char(' ') + QString::number(place + 1);
}

bool TrackInfo::AddPictures(const QString &Fname, const QList<PanelPicture> &jpegs)
{
    // One failure does not stop the loop: the remaining pictures are still added and the result is
    // false. An empty list gives true.
    bool all = true;
    // Each keeps its type (front and back cover stay apart).
    for (qsizetype i = 0; i < jpegs.size(); ++i)
        all &= TagStore::addPicture(Fname, 0, jpegs[i].data, JpegText, pictureDescription(int(i)), jpegs[i].type) ==
               TagStore::Ok;
    return all;
}
