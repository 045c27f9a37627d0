#include "trackinfo/TrackInfo.h"
#include "core/Globals.h"
#include "core/frmMessage.h"
#include "pictureviewer/PictureViewer.h"
#include "platform/FileWrite.h"
#include "platform/OwnFiles.h"
#include "platform/Paths.h"
#include "platform/WriteAll.h"
#include "queue/ConversionQueue.h"
#include "tagattributes/FieldValues.h"
#include "tagattributes/TagAttributes.h"
#include "tagattributes/TagHolder.h"
#include "tagattributes/TagStore.h"
#include "tags/clsID3.h"
#include "trackinfo/CarriedTags.h"
#include "trackinfo/GenreList.h"
#include "trackinfo/LyricsLook.h"
#include "trackinfo/M4AMetadata.h"
#include "trackinfo/PanelRead.h"
#include "trackinfo/TextClean.h"
#include "widgets/PictureButton.h"

#include <QAction>
#include <QClipboard>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QTextCursor>
#include <QTextEdit>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString PictureName = QStringLiteral("WM/Picture");
const QString CoverDescription = QStringLiteral("Cover Comment.");
const QString JpegMime = QStringLiteral("image/jpeg");

QString appFolder() { return G.AppPath.isEmpty() ? platform::appPath() : G.AppPath; }
QString appFile(const QString &name) { return platform::joinPath(appFolder(), name); }
QString privateFile(const QString &name) { return platform::joinPath(platform::privateFolder(), name); }

// Writes a new file in place of an older one (removed first: rewriting a file in
// place makes some filesystems wait for the disk). Made afresh, so that nothing
// planted at the name meanwhile is followed.
bool writeBytes(const QString &path, const QByteArray &data)
{
    QFile::remove(path);
    QFile f(path);
    // Unbuffered: a full disk shows in the write instead of passing unseen at close.
    if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered) && f.write(data) == data.size())
        return true;
    if (f.isOpen())
        f.remove();
    return false;
}

// Empty, a single blank, or anything that sorts at or below it.
bool blank(const QString &s) { return s.isEmpty() || s == QLatin1String(" "); }
bool sortsAtOrBelowBlank(const QString &s) { return QString::compare(s, QStringLiteral(" "), Qt::CaseSensitive) <= 0; }
} // namespace

QImage TagPicture::image() const
{
    if (!m_decoded) {
        m_image = PictureViewer::decodeData(m_data);
        m_decoded = true;
    }
    return m_image;
}

TrackInfo::TrackInfo(ConversionQueue *queue, QString &wmaLyrics, QObject *parent)
    : QObject(parent), WMALyrics(wmaLyrics), m_queue(queue), m_lyricsTags(new TagAttributes(this))
{
    PicCover = new PictureViewer;
    PicCover->hide();
    // A read that is not in by then: the panel shows nothing rather than the
    // row selected before.
    m_panelWait.setSingleShot(true);
    m_panelWait.setInterval(150);
    connect(&m_panelWait, &QTimer::timeout, this, [this] {
        if (!m_panelRead.busy())
            return;
        if (LyricsOnOff)
            LyricsOnOff(0);
        setLabels({}, {}, {}, {}, {});
        showCover(m_panel.imgCD.toImage());
    });
}

TrackInfo::~TrackInfo() { delete PicCover; }

void TrackInfo::setPanel(const Panel &panel)
{
    m_panel = panel;
    if (QLabel *box = m_panel.imgAlbumCover) {
        box->installEventFilter(this);
        box->setScaledContents(true);   // every picture is stretched over the box
        QWidget *holder = box->parentWidget() ? box->parentWidget() : box;
        // Across the middle of the cover box, 1035 twips down.
        cmdCoverSearch = new PictureButton(tr("Find Cover"), holder);
        cmdCoverSearch->setObjectName(QStringLiteral("cmdCoverSearch"));
        cmdCoverSearch->setToolTip(tr(" Search the web for the album cover "));
        const int width = qMin(box->width() - 8, qMax(88, cmdCoverSearch->sizeHint().width()));
        cmdCoverSearch->setGeometry(box->x() + (box->width() - width) / 2, box->y() + 69, width, 24);
        cmdCoverSearch->hide();
        connect(cmdCoverSearch, &PictureButton::clicked, this, &TrackInfo::cmdCoverSearch_Click);
        showCover(coverPicture());
    }
    if (m_panel.mnuCopy)
        connect(m_panel.mnuCopy, &QAction::triggered, this, &TrackInfo::mnuCopy_Click);
    if (m_panel.mnuPaste)
        connect(m_panel.mnuPaste, &QAction::triggered, this, &TrackInfo::mnuPaste_Click);
}

void TrackInfo::attachTags(TagAttributes *tags)
{
    if (m_tags)
        disconnect(m_tags, nullptr, this, nullptr);
    m_tags = tags;
    if (!tags)
        return;
    // Direct connections: the handlers run inside ReadAttributes / ExtractBinaryAttributes.
    connect(tags, &TagAttributes::ReadTags, this, &TrackInfo::ReadTags, Qt::DirectConnection);
    connect(tags, &TagAttributes::ReadBinaryTags, this, &TrackInfo::ReadBinaryTags, Qt::DirectConnection);
}

bool TrackInfo::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_panel.imgAlbumCover && event->type() == QEvent::MouseButtonRelease)
        imgAlbumCover_MouseUp();
    return QObject::eventFilter(watched, event);
}

// --- the panel ---------------------------------------------------------------------

void TrackInfo::setLabels(const QString &title, const QString &album, const QString &artist, const QString &genre,
                          const QString &comment)
{
    const std::pair<QLabel *, const QString *> labels[] = {
        {m_panel.lblCurrentTitle, &title}, {m_panel.lblCurrentAlbum, &album}, {m_panel.lblCurrentArtist, &artist},
        {m_panel.lblGenre, &genre},        {m_panel.lblComment, &comment},
    };
    // A one-line label shows a few hundred characters at most: laying out a
    // crafted tag's megabytes would hold the window for seconds.
    constexpr qsizetype Shown = 1024;
    for (const auto &[label, text] : labels) {
        if (!label)
            continue;
        qsizetype n = qMin(text->size(), Shown);
        if (n < text->size() && n > 0 && text->at(n - 1).isHighSurrogate())
            --n;
        label->setText(n < text->size() ? text->left(n) : *text);
    }
}

void TrackInfo::showCover(const QImage &picture)
{
    m_cover = picture;
    m_coverData.clear();
    QLabel *box = m_panel.imgAlbumCover;
    if (!box)
        return;
    // An empty box looks like the no-cover picture while it waits for one.
    if (picture.isNull())
        box->setPixmap(m_panel.imgCD);
    else
        box->setPixmap(QPixmap::fromImage(picture.scaled(box->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

void TrackInfo::showCoverPicture(const QImage &shown, const QByteArray &data, const QImage &full)
{
    m_cover = full;
    m_coverData = data;
    if (QLabel *box = m_panel.imgAlbumCover)
        box->setPixmap(QPixmap::fromImage(shown));
}

bool TrackInfo::showCoverData(const QByteArray &data)
{
    QLabel *box = m_panel.imgAlbumCover;
    const QImage shown = PictureViewer::decodeScaled(data, box ? box->size() : QSize(152, 152));
    if (shown.isNull())
        return false;
    m_cover = QImage();
    m_coverData = data;
    if (box)
        box->setPixmap(QPixmap::fromImage(shown));
    return true;
}

QImage TrackInfo::coverPicture() const
{
    if (m_cover.isNull() && !m_coverData.isEmpty())
        m_cover = PictureViewer::decodeData(m_coverData);
    return m_cover;
}

void TrackInfo::setCoverPicture(const QImage &picture) { showCover(picture); }

void TrackInfo::showLyrics()
{
    if (WMALyrics.isEmpty())
        return;
    if (QTextEdit *txt = m_panel.txtLyrics) {
        lyricslook::setLook(txt, G.LyricsSize > 0 ? G.LyricsSize : 8, G.flgLyricsBold == 1);
        txt->setPlainText(WMALyrics);
        txt->moveCursor(QTextCursor::Start);
    }
    if (LyricsOnOff)
        LyricsOnOff(1);
    if (UpdateBigLyrics)
        UpdateBigLyrics();
}

QString TrackInfo::rowToRead()
{
    const int row = m_queue ? m_queue->selectedRow() : -1;
    const QString path = m_queue ? m_queue->fullFileName(row) : QString();
    WMALyrics.clear();
    if (path.isEmpty() || G.flgRipConvert == 1) {
        if (LyricsOnOff)
            LyricsOnOff(0);
        // Nothing selected: the panel stays as it was.
        if (path.isEmpty())
            return {};
        // A ripped track shows the album in hand, whatever the file holds.
        m_panelRead.cancel();
        m_panelWait.stop();
        // The labels name the track, yet nothing of the panel acts on a file being converted.
        m_panelFile.clear();
        setLabels(m_queue->displayName(row), G.CurrentAlbum, G.CurrentArtist, G.CurrentGenre, G.CurrentComment);
        return {};
    }
    G.OutputFolder = G.flgSameFolder == 1 ? platform::folderOf(path) : G.SavedOutputFolder;
    return path;
}

void TrackInfo::UpdateID()
{
    const QString path = rowToRead();
    if (path.isEmpty())
        return;
    startRow();
    const QSize box = coverBox();
    auto read = std::make_shared<std::shared_ptr<PanelRead>>();
    m_panelRead.start(
        this, [read, path, box](const platform::Worker &) { *read = readPanel(path, box); },
        [this, read] { showPanel(**read); });
    m_panelWait.start();
}

TrackInfo::AsideRead TrackInfo::batchRowRead()
{
    const QString path = rowToRead();
    return path.isEmpty() ? AsideRead() : readRow(path);
}

void TrackInfo::startRow()
{
    m_panelRead.cancel();
    m_panelWait.stop();
    flgPlayRead = 0;
    // Until the new file is read the panel stands for no file, so nothing acts
    // on the one shown so far, and no conversion takes its cover for this row;
    // what it shows changes once the read is in (in one go, so the lyrics panel
    // does not close and open again).
    m_panelFile.clear();
    m_panelUnread.clear();
    m_rowCover.clear();
    QFile::remove(appFile(QStringLiteral("TempPic.jpg")));
    QFile::remove(privateFile(QStringLiteral("TempPic.jpg")));
    if (cmdCoverSearch)
        cmdCoverSearch->hide();
}

TrackInfo::AsideRead TrackInfo::readRow(const QString &path)
{
    startRow();
    const QSize box = coverBox();
    QPointer<TrackInfo> self(this);
    return [self, path, box] {
        std::shared_ptr<const PanelRead> read = readPanel(path, box);
        return std::function<void()>([self, read] {
            if (self)
                self->showPanel(*read);
        });
    };
}

QSize TrackInfo::coverBox() const { return m_panel.imgAlbumCover ? m_panel.imgAlbumCover->size() : QSize(152, 152); }

void TrackInfo::showPanel(const PanelRead &r)
{
    m_panelWait.stop();
    if (LyricsOnOff)
        LyricsOnOff(0);
    m_panelFile = r.path;
    const QString &path = r.path;
    const QString &type = r.type;
    showCover(QImage());
    if (cmdCoverSearch)
        cmdCoverSearch->hide();
    WMALyrics.clear();

    TagHolder *holder = TagHolder::instance();
    m_panelUnread = r.unread;
    if (!m_panelUnread.isEmpty()) {
        // Nothing of the file is known: no empty tag, no name for a title, and
        // nothing offered that would write into it (no cover search, no paste).
        nImages = 0;
        Images2.fill(TagPicture());
        flgWMAPicture = false;
        flgM4ACover = false;
        holder->Clear();
        setLabels(tr("Its tags are unknown: %1").arg(m_panelUnread), {}, {}, {}, {});
        showCover(m_panel.imgCD.toImage());
        if (m_queue)
            m_queue->writeHeader();
        emit panelShown(path);
        return;
    }
    auto holderGenre = [holder] {
        return !holder->HolderGenreText.isEmpty() ? holder->HolderGenreText : GenreNameAt(holder->HolderGenreIndex);
    };
    auto clearPictures = [this] {
        nImages = 0;
        Images2.fill(TagPicture());
    };
    // The attributes, then the pictures when there are some.
    auto takePictures = [&] {
        clearPictures();
        flgWMAPicture = false;
        takeAttributes(r.attributes);
        if (!flgWMAPicture)
            return false;
        for (const PanelPicture &p : r.pictures) {
            ++nImages;
            if (!p.data.isEmpty() && nImages <= int(Images2.size()))
                Images2[size_t(nImages - 1)] = TagPicture(p.data, p.mime, p.type);
        }
        if (!r.boxCover.isNull())
            showCoverPicture(r.boxCover, r.coverData, r.coverFull);
        return true;
    };
    auto endPanelRead = [this](bool hasPicture) {
        showLyrics();
        flgPanelRead = 0;
        if (!hasPicture && cmdCoverSearch)
            cmdCoverSearch->show();
    };
    if (type == QLatin1String("MP4") || type == QLatin1String("M4A")) {
        takeM4A(path, r.m4a, &r);
        showLyrics();
    } else if (type == QLatin1String("MP3")) {
        flgPanelRead = 1;
        const bool hasPicture = takePictures();
        clsID3 id3 = *r.id3;
        takeID3(path, id3);
        endPanelRead(hasPicture);
    } else if (type == QLatin1String("WMA")) {
        flgPanelRead = 1;
        putInHolder(r);
        setLabels(holder->HolderTitle, holder->HolderAlbum, holder->HolderArtist, holderGenre(),
                  holder->HolderComment);
        const bool hasPicture = takePictures();
        takeWMALyrics(r.attributes);
        endPanelRead(hasPicture);
    } else {
        // WAV and every other type: what the tag holder reads, or empty labels;
        // the pictures of those that hold them (a WAV's ID3 chunk, MP2, FLAC, Ogg ...).
        putInHolder(r);
        setLabels(holder->HolderTitle, holder->HolderAlbum, holder->HolderArtist, holderGenre(),
                  holder->HolderComment);
        takePictures();
    }

    // The row's cover stays in memory for the conversion, whether or not the
    // program folder has room for TempPic.jpg.
    if ((nImages > 0 || flgM4ACover) && hasCover()) {
        m_rowCover = coverJpeg();
        saveCoverJpeg(m_rowCover, true);
    }
    if (!hasCover())
        showCover(m_panel.imgCD.toImage());
    if (m_queue)
        m_queue->writeHeader();
    emit panelShown(path);
}

void TrackInfo::takeAttributes(const AttributeTake &r)
{
    // As the handlers of cTags' ReadTags took them.
    if (r.hasPicture)
        flgWMAPicture = true;
    for (const QString &number : r.trackNumbers)
        TagHolder::instance()->HolderTrackNumber = int16_t(LeadingNumber(number, 0x7FFF));
}

void TrackInfo::readPlayTags(const QString &path,
                             std::function<void(const QString &, const QString &, const QString &)> done)
{
    auto read = std::make_shared<PlayTagsRead>();
    m_playRead.start(
        this, [read, path](const platform::Worker &) { *read = ::readPlayTags(path); },
        [this, read, done] {
            if (read->m4a && !read->lyrics.isEmpty())
                WMALyrics = read->lyrics;
            PlayTitle = read->title;
            PlayAlbum = read->album;
            PlayArtist = read->artist;
            if (done)
                done(read->title, read->album, read->artist);
        });
}

void TrackInfo::ClearID()
{
    m_panelRead.cancel();
    m_panelWait.stop();
    showCover(m_panel.imgCD.toImage());
    setLabels({}, {}, {}, {}, {});
    // No file is shown, so there is nothing to search a cover for.
    m_panelFile.clear();
    m_panelUnread.clear();
    if (cmdCoverSearch)
        cmdCoverSearch->hide();
}

void TrackInfo::ClearCurrent()
{
    m_panelRead.cancel();
    m_panelWait.stop();
    setLabels({}, {}, {}, {}, {});
    showCover(m_panel.imgCD.toImage());
    m_panelFile.clear();
    m_panelUnread.clear();
    if (cmdCoverSearch)
        cmdCoverSearch->hide();
}

// --- the readers ------------------------------------------------------------------------

void TrackInfo::GetIDV2(const QString &Fname)
{
    clsID3 id3;
    id3.setFileName(Fname);
    takeID3(Fname, id3);
}

void TrackInfo::takeID3(const QString &Fname, clsID3 &id3)
{
    const QString type = Fname.right(3).toUpper();
    const QString title = id3.Title().isEmpty() ? platform::titleOf(Fname) : id3.Title();
    if (flgPlayRead == 1) {
        PlayTitle = title;
        PlayAlbum = id3.Album();
        PlayArtist = id3.Artist();
        return;
    }
    // An MP3's lyrics, whatever its name (an MP3 named .id3); an MP2's do not arrive.
    if (type != QLatin1String("MP2"))
        WMALyrics = id3.Lyrics();
    TagHolder *holder = TagHolder::instance();
    // The values as the file holds them, each whole.
    holder->HolderAlbum.setValues(id3.Values(&clsID3::Album));
    holder->HolderArtist.setValues(id3.Values(&clsID3::Artist));
    if (id3.Title().isEmpty())
        holder->HolderTitle = title;
    else
        holder->HolderTitle.setValues(id3.Values(&clsID3::Title));
    const int id = id3.GenreID();
    if (id3.Genre().isEmpty()) {
        holder->HolderGenreText = GenreNameAt(id);
        id3.setGenre(holder->HolderGenreText);
        holder->HolderGenreIndex = int16_t(id >= 0 && id <= 200 ? id : -1);
    } else {
        holder->HolderGenreText.setValues(id3.Values(&clsID3::Genre));
        const int exact = GetGenreNumber(id3.Genre());
        holder->HolderGenreIndex = int16_t(GenreNameAt(exact) == id3.Genre() ? exact : -1);
    }
    holder->HolderComment = id3.Comments();
    // An empty or unreadable number is 0, never the last file's.
    holder->HolderTrackNumber = int16_t(LeadingNumber(id3.TrackNumber(), 0x7FFF));
    holder->HolderYear = int32_t(LeadingNumber(id3.Year(), 0x7FFFFFFF));
    if (flgPanelRead == 1)
        setLabels(title, id3.Album(), id3.Artist(), id3.Genre(), id3.Comments());
}

void TrackInfo::ReadBinariesTags(const TagSnapshot &read) { takePictures(picturesOf(read)); }

void TrackInfo::takePictures(const QList<PanelPicture> &pictures)
{
    for (const PanelPicture &p : pictures)
        takePicture(p.data, p.mime, p.type);
}

void TrackInfo::ReadTags(int wIndex, const QString &sName, int wStream, int wLangID, const QString &sType,
                         const QString &sValue)
{
    Q_UNUSED(wIndex);
    Q_UNUSED(wStream);
    Q_UNUSED(wLangID);
    if (sName == PictureName && sType == QLatin1String("BINARY"))
        flgWMAPicture = true;
    if (sName == QLatin1String("WM/TrackNumber")) {
        QString number;
        if (sType == QLatin1String("STRING"))
            number = StripOuterChars(sValue);
        else if (sValue.contains(QLatin1Char(',')))
            number = sValue.section(QLatin1Char(','), 0, 0);
        else
            return;
        TagHolder::instance()->HolderTrackNumber = int16_t(LeadingNumber(number, 0x7FFF));
    }
}

void TrackInfo::ReadBinaryTags(int wIndex, int wStreamNum, const QString &pwszAttribName, const QString &pwszBinFile,
                               const QString &pwszBinMIME, const QString &pwszBinDescription, int wLangIndex)
{
    Q_UNUSED(wIndex);
    Q_UNUSED(wStreamNum);
    Q_UNUSED(pwszBinDescription);
    Q_UNUSED(wLangIndex);
    if (pwszAttribName != PictureName)
        return;
    QFile file(pwszBinFile);
    const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.close();
    takePicture(data, pwszBinMIME, 0);
    QFile::remove(pwszBinFile);
}

void TrackInfo::takePicture(const QByteArray &data, const QString &mime, int type)
{
    ++nImages;
    if (data.isEmpty())
        return;
    const TagPicture picture(data, mime, type);
    if (nImages <= int(Images2.size()))
        Images2[size_t(nImages - 1)] = picture;
    // The box shows the front cover, else the first picture it can show.
    if (flgPanelRead != 1)
        return;
    QList<PanelPicture> met;
    for (int i = 0; i < nImages && i < int(Images2.size()); ++i)
        met.append({Images2[size_t(i)].data(), Images2[size_t(i)].mime(), Images2[size_t(i)].type()});
    if (!met.isEmpty() && coverOrder(met).first() == met.size() - 1)
        showCoverData(picture.data());
}

void TrackInfo::takeWMALyrics(const AttributeTake &r)
{
    if (!r.lyricsFound)
        WMALyrics.clear();
    else if (!r.lyrics.isEmpty())
        WMALyrics = r.lyrics;
}

QString M4ATagsIntoHolder(const M4AMetadata &m, const QString &title)
{
    // The genre number of "gnre" names the genre; the genre texts stand for themselves.
    QStringList genres;
    int index = -1;
    if (m.genreNumber >= 0) {
        genres = FieldValues::one(GenreNameAt(m.genreNumber));
        index = m.genreNumber <= 200 ? m.genreNumber : -1;
    } else if (!m.genres.isEmpty()) {
        genres = m.genres;
        const int exact = GetGenreNumber(genres.first());
        index = GenreNameAt(exact) == genres.first() ? exact : -1;
    }
    // Each field as the file holds its values; a title made of the file's name is one value.
    TagHolder *holder = TagHolder::instance();
    holder->HolderTrackNumber = int16_t(m.track <= 0x7FFF ? m.track : 0);
    holder->HolderAlbum.setValues(m.albums);
    holder->HolderArtist.setValues(m.artists);
    holder->HolderGenreIndex = int16_t(index);
    holder->HolderGenreText.setValues(genres);
    holder->HolderComment = m.comment;
    holder->HolderYear = int32_t(LeadingNumber(m.year, 0x7FFFFFFF));
    holder->HolderTitle.setValues(title == m.title ? m.titles : FieldValues::one(title));
    return holder->HolderGenreText;
}

void TrackInfo::GetM4AID3(const QString &path) { takeM4A(path, readM4AMetadata(path), nullptr); }

void TrackInfo::takeM4A(const QString &path, const M4AMetadata &m, const PanelRead *read)
{
    if (flgPlayRead == 0)
        showCover(QImage());
    flgM4ACover = false;
    if (!m.lyrics.isEmpty())
        WMALyrics = m.lyrics;
    const QString title = m.title.isEmpty() ? platform::titleOf(path) : m.title;
    if (flgPlayRead == 1) {
        PlayTitle = title;
        PlayAlbum = m.album;
        PlayArtist = m.artist;
        return;
    }
    const QString genre = M4ATagsIntoHolder(m, title);
    setLabels(title, m.album, m.artist, genre, m.comment);

    if (m.cover.isEmpty())
        return;
    flgM4ACover = true;
    const QString jpeg = appFile(QStringLiteral("AAC.jpg"));
    if (TagStore::pictureMime(m.cover, QString()) == JpegMime) {
        writeBytes(jpeg, m.cover);
        if (!read)
            showCoverData(m.cover);
        else if (!read->boxCover.isNull())
            showCoverPicture(read->boxCover, m.cover, QImage());
    } else {
        // Other pictures (PNG above all) are turned into AAC.jpg first.
        QFile::remove(jpeg);
        const QString png = appFile(QStringLiteral("AAC.png"));
        const bool wrote =
            TagStore::pictureMime(m.cover, QString()) == QLatin1String("image/png") && writeBytes(png, m.cover);
        if (read)
            PicCover->setImage(read->coverFull);
        else if (wrote)
            PicCover->LoadImage(png);
        else
            PicCover->LoadImageData(m.cover);
        PicCover->SaveAsJpg(appFile(QStringLiteral("AAC")));
        if (PicCover->hasImage())
            showCover(PicCover->image());
    }
}

namespace {

bool appendM4ALyrics(const QString &path, const QString &lyrics)
{
    // Appended in place to the converter's new file, which takes the output's name
    // only once it is whole: a block that does not fit is cut off again.
    const QByteArray native = QFile::encodeName(path);
    const int fd = path.isEmpty() ? -1 : ::open(native.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        platform::noteWriteError(fd < 0 ? errno : EINVAL);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    const QByteArray block = m4aLyricsBlock(lyrics);
    int e = 0;
    if (!platform::writeAll(fd, block.constData(), size_t(block.size()), st.st_size))
        e = errno;
    if (e)
        (void)::ftruncate(fd, st.st_size);
    if (::close(fd) != 0 && !e)
        e = errno;
    if (e)
        platform::noteWriteError(e);
    return e == 0;
}

} // namespace

bool TrackInfo::AddLyricsM4A(const QString &path) { return appendM4ALyrics(path, WMALyrics); }

std::function<bool()> TrackInfo::lyricsWriteM4A(const QString &path) const
{
    return [path, lyrics = WMALyrics] { return appendM4ALyrics(path, lyrics); };
}

// --- the cover box ------------------------------------------------------------------------

QByteArray TrackInfo::coverJpeg() const
{
    // A JPEG from the tag goes out as it came, without a second loss of quality.
    if (TagStore::pictureMime(m_coverData, QString()) == JpegMime)
        return m_coverData;
    return PictureViewer::jpegData(coverPicture(), PicCover->JpgQuality);
}

bool TrackInfo::saveCoverJpeg(const QByteArray &jpeg, bool privateCopy)
{
    // Each copy from memory: one that cannot be written does not keep the other from being.
    // An older picture (another song's) or a cut one must not be taken for this one.
    const bool saved = !jpeg.isEmpty() && writeBytes(appFile(QStringLiteral("TempPic.jpg")), jpeg);
    if (privateCopy && !jpeg.isEmpty())
        writeBytes(privateFile(QStringLiteral("TempPic.jpg")), jpeg);
    return saved;
}

QString TrackInfo::writeCoverToFile()
{
    if (!m_panelUnread.isEmpty())
        return tr("Nothing was added to %1: its tags could not be read (%2).")
            .arg(platform::displayName(m_panelFile), m_panelUnread);
    const QByteArray jpeg = coverJpeg();
    if (jpeg.isEmpty())
        return tr("The picture could not be made into a JPEG.");
    // TempPic.jpg follows the picture where the program folder has room; the
    // tag takes the picture from memory either way.
    saveCoverJpeg(jpeg, false);
    // Into the file the panel shows: the queue's click may lie further back.
    TagAttributes *tags = m_tags ? m_tags.data() : m_lyricsTags;
    const int status = tags->AddPictureData(m_panelFile, 0, PictureName, jpeg, JpegMime, CoverDescription, 0);
    if (status != TagStore::Ok)
        return tr("The picture could not be added to %1: %2.")
            .arg(platform::displayName(m_panelFile), TagStore::statusText(status));
    return QString();
}

void TrackInfo::imgAlbumCover_MouseUp()
{
    if (!m_panel.mnuCopyPaste || !m_panel.mnuCopy || !m_panel.mnuPaste || !m_panelUnread.isEmpty())
        return;
    const bool searchShown = cmdCoverSearch && !cmdCoverSearch->isHidden();
    if (searchShown && G.flgPictureCopied == 0)
        return;
    if (searchShown) {
        m_panel.mnuPaste->setEnabled(G.flgPictureCopied == 1);
        m_panel.mnuCopy->setEnabled(false);
    } else {
        m_panel.mnuPaste->setEnabled(false);
        m_panel.mnuCopy->setEnabled(true);
    }
    if (popUp)
        popUp(m_panel.mnuCopyPaste);
}

void TrackInfo::mnuCopy_Click()
{
    imgCopy = coverPicture();
    if (QClipboard *clip = QGuiApplication::clipboard(); clip && !imgCopy.isNull())
        clip->setImage(imgCopy);
    G.flgPictureCopied = 1;
}

void TrackInfo::mnuPaste_Click()
{
    const QImage before = coverPicture();
    showCover(imgCopy);
    if (hasCover()) {
        // A refused write must not look pasted: the box goes back to what the file holds.
        const QString failure = writeCoverToFile();
        if (!failure.isEmpty()) {
            showCover(before);
            Message(tr("Paste"), failure, 0);
            return;
        }
    }
    if (cmdCoverSearch)
        cmdCoverSearch->hide();
}

void TrackInfo::cmdCoverSearch_Click()
{
    // A file whose tags are unknown gets nothing written into it.
    if (!m_panelUnread.isEmpty())
        return;
    const QString title = m_panel.lblCurrentTitle ? m_panel.lblCurrentTitle->text() : QString();
    QLabel *albumLabel = m_panel.lblCurrentAlbum;
    QLabel *artistLabel = m_panel.lblCurrentArtist;
    G.CoverSearchMode = 2;
    G.TrackNames.fill(QString());
    G.TrackNames[1] = title;
    G.CoverSearchTracks = 1;
    G.CurrentAlbum = albumLabel ? albumLabel->text() : QString();
    G.CurrentArtist = artistLabel ? artistLabel->text() : QString();
    if (blank(G.CurrentAlbum) || blank(G.CurrentArtist)) {
        if (showTagInfo)
            showTagInfo();
    }
    if ((blank(G.CurrentAlbum) || blank(G.CurrentArtist)) && blank(G.CurrentArtist)) {
        Message(tr("Tag Search"), tr("Need Artist and Album to search."), 0);
        G.CoverSearchMode = 0;
        return;
    }
    if (sortsAtOrBelowBlank(G.CurrentAlbum) || sortsAtOrBelowBlank(G.CurrentArtist)) {
        if (!sortsAtOrBelowBlank(G.CurrentArtist)) {
            G.SearchText = G.CurrentArtist;
            G.BrowserPage = 12;
            if (showBrowser)
                showBrowser();
        }
    } else {
        if (showAdvancedTagEditor)
            showAdvancedTagEditor();
        if (cmdCoverSearch)
            cmdCoverSearch->hide();
    }
    TagAttributes *tags = m_tags ? m_tags.data() : m_lyricsTags;
    if (G.CoverSearchMode == 3 && hasCover()) {
        if (const QString failure = writeCoverToFile(); !failure.isEmpty())
            Message(tr("Tag Search"), failure, 0);
    }
    if (albumLabel && blank(albumLabel->text())) {
        albumLabel->setText(G.CurrentAlbum);
        tags->SetAttribute(m_panelFile, 0, QStringLiteral("WM/AlbumTitle"), TagAttributes::STRING, albumLabel->text(), 0);
    }
    if (artistLabel && blank(artistLabel->text())) {
        artistLabel->setText(G.CurrentArtist);
        tags->SetAttribute(m_panelFile, 0, QStringLiteral("Author"), TagAttributes::STRING, artistLabel->text(), 0);
    }
    G.CoverSearchMode = 0;
}

// --- launchers ----------------------------------------------------------------------------

bool TrackInfo::refused(const QString &title) const
{
    if (G.flgConverting == 0)
        return false;
    Message(title, tr("Not available during conversion"), 0);
    return true;
}

void TrackInfo::btnCoverEditor_Click()
{
    if (!refused(tr("Cover Editor")) && showImageEditor)
        showImageEditor();
}

void TrackInfo::btnID3_Click(QMenu *mnuPopTools)
{
    if (!refused(tr("ID3")) && popUp && mnuPopTools)
        popUp(mnuPopTools);
}

void TrackInfo::mnuDoID3_Click()
{
    if (!refused(tr("ID3")))
        mnuPopDoID3_Click();
}

void TrackInfo::mnuPopDoID3_Click()
{
    if (showTagEditor)
        showTagEditor();
}

void TrackInfo::mnuID3V2_Click(const QString &extension)
{
    if (!refused(tr("ID3")))
        mnuPopID3V2_Click(extension);
}

void TrackInfo::mnuPopID3V2_Click(const QString &extension)
{
    G.TagEditorExtension = extension;
    G.CoverSearchMode = 0;
    if (showAdvancedTagEditor)
        showAdvancedTagEditor();
}
