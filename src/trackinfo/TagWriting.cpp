// The tags of files the program makes: ID3 through clsID3, pictures through
// cTags (SaveID3V2, SavePics, AddPics).
#include "core/Globals.h"
#include "pictureviewer/PictureViewer.h"
#include "platform/Paths.h"
#include "tagattributes/TagAttributes.h"
#include "tagattributes/TagStore.h"
#include "tags/TagUrl.h"
#include "tags/clsID3.h"
#include "trackinfo/CarriedTags.h"
#include "trackinfo/TrackInfo.h"

#include <QFile>
#include <QFileInfo>

namespace {
const QString PictureName = QStringLiteral("WM/Picture");
const QString CoverDescription = QStringLiteral("Cover Comment.");
const QString JpegText = QStringLiteral("image\\jpg");

QString appFile(const QString &name)
{
    return platform::joinPath(G.AppPath.isEmpty() ? platform::appPath() : G.AppPath, name);
}
} // namespace

bool RemoveNamedAttribute(const QString &path, const QString &name)
{
    const auto snap = TagStore::read(path);
    if (!snap)
        return true;
    for (qsizetype i = 0; i < snap->attributes.size(); ++i)
        if (snap->attributes[i].name == name)
            return TagStore::deleteAttribute(path, int(i)) == TagStore::Ok;
    return true;
}

bool RemoveGenre(const QString &mp3)
{
    return TagStore::setAttribute(mp3, 0, QStringLiteral("WM/Genre"), TagAttribute::String, QString(), 0) ==
           TagStore::Ok;
}

QString TrackInfo::temPicFile(int slot)
{
    return appFile(QStringLiteral("TemPic%1.jpg").arg(slot, 2, 10, QLatin1Char('0')));
}

void TrackInfo::SaveID3V2(const QString &VFileName, const QString &VTitle, const QString &VArtist,
                          const QString &VAlbum, const QString &VGenre, const QString &VTrack, const QString &VYear,
                          const QString &VComment, const QString &VLyrics, bool withMoreInfo)
{
    {
        clsID3 id3;
        id3.setFileName(VFileName);
        id3.setTitle(VTitle);
        id3.setArtist(VArtist);
        id3.setAlbum(VAlbum);
        id3.setGenre(VGenre);
        id3.setGenreID(clsID3::ToGenreID(id3.Genre()));
        id3.setTrackNumber(VTrack);
        id3.setYear(VYear);
        id3.setComments(VComment);
        id3.setLyrics(VLyrics);
        if (withMoreInfo) {
            const auto &m = G.MoreInfo;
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
        // The class writes a tag without a genre as genre 255, which readers show as "Unknown".
        if (id3.UpdateID3Tags() && VGenre.trimmed().isEmpty())
            RemoveGenre(VFileName);
    }
    if (flgWMAPicture) {
        // Only a picture file the last extraction wrote, never whatever else
        // stands under such a name in the program folder.
        TagAttributes *tags = m_tags ? m_tags.data() : m_lyricsTags;
        for (const QString &extracted : std::as_const(m_extractedPictures)) {
            const QFileInfo file(extracted);
            if (file.isFile() && !file.isSymLink()) {
                tags->AddPictureAttribute(VFileName, 0, PictureName, extracted, JpegText, CoverDescription, 0);
                break;
            }
        }
        m_extractedPictures.clear();
        flgWMAPicture = false;
    }
}

void TrackInfo::SavePics()
{
    for (int slot = 0; slot < int(Images2.size()); ++slot) {
        m_savedPics[size_t(slot)] = false;
        const TagPicture &pic = Images2[size_t(slot)];
        if (pic.isEmpty())
            continue;
        const QString jpeg = temPicFile(slot);
        QFile::remove(jpeg);
        bool saved = false;
        if (TagStore::pictureMime(pic.data(), QString()) == QLatin1String("image/jpeg")) {
            // A JPEG goes out as it came, without a second loss of quality.
            QFile f(jpeg);
            saved = f.open(QIODevice::WriteOnly) && f.write(pic.data()) == pic.data().size();
        } else if (PicCover && !pic.image().isNull()) {
            PicCover->setImage(pic.image());
            saved = PicCover->SaveAsJpg(jpeg.left(jpeg.size() - 4));
        }
        m_savedPics[size_t(slot)] = saved;
    }
}

void TrackInfo::AddPics(const QString &Fname)
{
    TagAttributes *tags = m_tags ? m_tags.data() : m_lyricsTags;
    for (int slot = 0; slot < int(Images2.size()); ++slot) {
        if (!Fname.isEmpty() && m_savedPics[size_t(slot)] && !Images2[size_t(slot)].isEmpty())
            tags->AddPictureAttribute(Fname, 0, PictureName, temPicFile(slot), JpegText, CoverDescription, 0);
        Images2[size_t(slot)] = TagPicture();
        m_savedPics[size_t(slot)] = false;
    }
}
