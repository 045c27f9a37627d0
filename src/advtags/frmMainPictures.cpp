// The attached pictures of the file in hand: the picture lists kept in step with the
// tag's frame list, the art box, the two type lists, and the loader that fills any of
// the three multi-value fields.
#include "advtags/frmMain.h"
#include "core/Globals.h"
#include "tags/APicDecoder.h"
#include "tags/GDIPlusCandy.h"
#include "tags/MultiFrameData.h"
#include "tags/modCollection.h"
#include "tags/modImageType.h"
#include <QBuffer>
#include <QComboBox>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>

namespace {

// The position in this table is the picture type number kept in ArtPictureTypes and written into
// the tag, 0 to 20, so entries can't be moved or dropped. cmbPictureType_Click tests 1, the 32 x
// 32 icon, by number and falls back to 2.
const char *const kPictureTypes[] = {
    "Other", "32 x 32 File Icon", "Other File Icon", "Front Cover", "Back Cover", "Leaflet Page", "Media",
    "Lead Artist", "Artist", "Conductor", "Band", "Composer", "Lyricist", "Recording Location",
    "During Recording", "During Performance", "Video Screen Capture", "A Bright Colored Fish", "Illustration",
    "Band Logotype", "Publisher Logotype"};

// The small pictures of the previous, next and delete images, drawn for their key.
QPixmap buttonPicture(const QString &key)
{
    const int w = 14, h = 19;
    QPixmap pm(w, h);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A trailing "i" marks the inactive look of a key: "nexti" is drawn as "next" but in grey. A
    // base key must therefore not end in "i" itself.
    const bool active = !key.endsWith(QLatin1Char('i'));
    const QColor c = active ? QColor(30, 70, 160) : QColor(160, 160, 160);
    p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(c);
    const QString base = active ? key : key.chopped(1);
    if (base == QLatin1String("prev") || base == QLatin1String("next")) {
        QPainterPath tri;
        const bool left = base == QLatin1String("prev");
        tri.moveTo(left ? 10 : 4, 5);
        tri.lineTo(left ? 4 : 10, 9.5);
        tri.lineTo(left ? 10 : 4, 14);
        tri.closeSubpath();
        p.drawPath(tri);
    } else if (base == QLatin1String("add")) {
        p.drawLine(QPointF(3, 9.5), QPointF(11, 9.5));
        p.drawLine(QPointF(7, 5.5), QPointF(7, 13.5));
    } else if (base == QLatin1String("del")) {
        p.drawLine(QPointF(3.5, 6), QPointF(10.5, 13));
        p.drawLine(QPointF(10.5, 6), QPointF(3.5, 13));
    }
    return pm;
}

QColor appWorkspace() { return QColor(171, 171, 171); }

// The MIME type of a type word of either revision ("JPG" and "PNG" included).
QString mimeOf(const QString &word)
{
    const QString asMime = PictureFormatAsMime(word, 2);
    return asMime.isEmpty() ? word : asMime;
}

// The MIME type of encoded image bytes by their content; empty when unknown.
QString contentMime(const QByteArray &bytes)
{
    // The reader only probes the data for its format here; the picture is not decoded.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer);
    for (const char *known : {"jpeg", "png", "bmp", "gif"})
        if (format == known)
            return QLatin1String("image/") + QLatin1String(known);
    return {};
}

// The answer depends on the image plugins present at run time. Being able to read a format does
// not mean it can be written: Qt reads GIF but has no writer for it.
bool qtWrites(const QString &mime)
{
    return QImageWriter::supportedMimeTypes().contains(mime.toLatin1());
}

} // namespace

QStringList frmMain::PictureTypeNames()
{
    QStringList names;
    for (const char *n : kPictureTypes)
        names << tr(n);
    return names;
}

// The key set by showKey is the button's state as well as its picture, so it can be read back from
// the label. A null label gives an empty key.
QString frmMain::buttonKey(const QLabel *image)
{
    return image ? image->property("key").toString() : QString();
}

void frmMain::showKey(QLabel *image, const QString &key, const QString &captionWord)
{
    if (!image)
        return;
    image->setProperty("key", key);
    image->setPixmap(buttonPicture(key));
    // The inactive keys ("previ", "nexti", "addi", "deli") match none of these tests, so their
    // tooltip is cleared.
    QString tip;
    if (key == QLatin1String("prev"))
        tip = tr("Previous ") + captionWord;
    else if (key == QLatin1String("next"))
        tip = tr("Next ") + captionWord;
    else if (key == QLatin1String("add"))
        tip = tr("Add ") + captionWord;
    else if (key == QLatin1String("del"))
        tip = tr("Delete ") + captionWord;
    image->setToolTip(tip);
}

void frmMain::showCount(MultiValueField &f)
{
    if (f.countLabel)
        f.countLabel->setText(QStringLiteral("%1/%2").arg(f.index).arg(f.count));
}

// The list has either four entries (BMP, GIF, JPEG, PNG) or two (JPG, PNG). Integer division gives
// (4 / 4) * 2 = 2 or (2 / 4) * 2 = 0, and PNG follows directly, at 3 or 1.
int frmMain::jpegEntry() const { return (cmbImageType->count() / 4) * 2; }
int frmMain::pngEntry() const { return jpegEntry() + 1; }

// Signals are blocked while the index changes, so the handler runs once at most, and only when
// asked for. With runHandler it runs even if the index was already the wanted one.
void frmMain::selectImageType(int index, bool runHandler)
{
    {
        const QSignalBlocker block(cmbImageType);
        cmbImageType->setCurrentIndex(index);
    }
    if (runHandler)
        cmbImageType_Click();
}

void frmMain::selectPictureType(int index, bool runHandler)
{
    {
        const QSignalBlocker block(cmbPictureType);
        cmbPictureType->setCurrentIndex(index);
    }
    if (runHandler)
        cmbPictureType_Click();
}

// BMP and GIF go in front, which moves JPG and PNG from 0 and 1 to 2 and 3. Blocking signals keeps
// that shift of the current index from being taken for a user's choice.
void frmMain::fitImageTypeList()
{
    const QSignalBlocker block(cmbImageType);
    if (cmbImageType->count() == 2 && G.ID3Revision > 2) {
        cmbImageType->insertItem(0, tr("BMP"));
        cmbImageType->insertItem(1, tr("GIF"));
    } else if (cmbImageType->count() == 4 && G.ID3Revision < 3) {
        // After the first removal GIF has moved up to 0, so the same index is removed twice.
        cmbImageType->removeItem(0);
        cmbImageType->removeItem(0);
    }
}

// Fills a URL field or the picture field from a 1-based frame list, then shows the first value or
// the empty state. For pictures, ArtData, ArtMimeTypes, ArtPictureTypes and ArtFrameIndexes run in
// parallel: the same position in each describes one picture.
void frmMain::LoadArtPictures(MultiValueField &f, const std::shared_ptr<MultiFrameData> &frames)
{
    const bool pictures = isPictureField(f);
    f.urls.clear();
    if (pictures) {
        ArtData.clear();
        // The caller's list is shared, not copied, so later additions and removals change that
        // same list. Without one, a new list is made for AddPicture to write into.
        ArtFrames = frames ? frames : std::make_shared<MultiFrameData>();
        ArtMimeTypes.clear();
        ArtPictureTypes.clear();
        ArtFrameIndexes.clear();
        fitImageTypeList();
    }
    const MultiFrameData empty;
    const MultiFrameData &list = frames ? *frames : empty;
    APicDecoder codec;
    for (int i = 1; i <= list.Count(); ++i) {
        // Items that are empty or hold only zero bytes are skipped. The zeros are stripped from a
        // copy, so the frame itself stays as it is.
        const QByteArray item = list.Item(i);
        if (QByteArray(item).replace('\0', QByteArray()).isEmpty())
            continue;
        if (!pictures) {
            f.urls << QString::fromLatin1(item);
            continue;
        }
        QString word;
        int type = 0;
        QImage picture;
        QByteArray bytes;
        if (codec.DecodeImage(list, i, word, type, picture, G.ID3Revision, bytes)) {
            ArtData << bytes;
            ArtMimeTypes << word;
            ArtPictureTypes << type;
            // A frame that can't be decoded stays in ArtFrames but is not shown, so picture and
            // frame numbers can differ. With frames 1 to 3 and frame 2 unreadable the indexes are
            // {1, 3}: picture 2 is frame 3.
            ArtFrameIndexes << i;
        }
    }
    const int n = pictures ? int(ArtData.size()) : int(f.urls.size());
    if (n > 0) {
        f.index = 1;
        f.count = n;
        f.add = false;
        if (pictures)
            showPicture(1);
        else
            setUrlText(f, f.urls.first());
        // On the last value the next button offers to add one; with a single value, the first is
        // also the last.
        showKey(f.next, n == 1 ? QStringLiteral("add") : QStringLiteral("next"), f.caption);
        showKey(f.del, QStringLiteral("del"), f.caption);
    } else {
        // Index and count both 0 with add set is the state in which SetCurrentPicture appends its
        // picture instead of replacing one.
        f.index = 0;
        f.count = 0;
        f.add = true;
        if (pictures)
            showEmptyArtBox();
        else
            setUrlText(f, QString());
        showKey(f.next, QStringLiteral("addi"), f.caption);
        showKey(f.del, QStringLiteral("deli"), f.caption);
    }
    showCount(f);
    showKey(f.prev, QStringLiteral("previ"), f.caption);
}

void frmMain::showPicture(int n)
{
    // Pictures are numbered from 1. A number out of range leaves the art box as it was.
    if (n < 1 || n > ArtData.size())
        return;
    cmbImageType->setEnabled(true);
    cmbPictureType->setEnabled(true);
    lblBrowse->hide();
    imgArt->show();
    const QImage picture = GDIPlusCandy().DataToImage(ArtData[n - 1]);
    imgArt->clear();
    FitArtPicture(picture);
    m_artPicture = picture;
    imgArt->setPixmap(QPixmap::fromImage(picture));
    SetArtBackground(true);
    // Showing a picture changes none of its entries, so the lists' own handling stays out.
    selectImageType(PictureTypeIndex(ArtMimeTypes[n - 1], G.ID3Revision), false);
    selectPictureType(ArtPictureTypes[n - 1], false);
    const QString browse = tr("Click here to browse... (this will change the current image)");
    picArt->setToolTip(browse);
    imgArt->setToolTip(browse);
}

void frmMain::showEmptyArtBox()
{
    // While the lists are disabled their click handlers return at once, so nothing is written to
    // an entry that does not exist.
    cmbImageType->setEnabled(false);
    cmbPictureType->setEnabled(false);
    SetArtBackground(false);
    imgArt->clear();
    // The null picture is also what CopyPicture and UpdateArtMenu test to tell that there is
    // nothing to copy.
    m_artPicture = QImage();
    FitArtPicture(QImage());
    imgArt->hide();
    lblBrowse->show();
    selectImageType(jpegEntry(), false);
    selectPictureType(0, false);
    picArt->setToolTip(QString());
    imgArt->setToolTip(QString());
}

void frmMain::FitArtPicture(const QImage &picture)
{
    const QRect box = picArt->contentsRect();
    const int w = picture.width(), h = picture.height();
    if (picture.isNull() || w <= 0 || h <= 0) {
        imgArt->setGeometry(box);
        return;
    }
    // The longer side fills the box and the other follows in proportion, then the result is
    // centred. A 100 x 50 picture in a 200 x 200 box becomes 200 x 100, placed 50 below the top.
    // This relies on the box being about square, as placeArtBox makes it; smaller pictures are
    // enlarged.
    QSize size = w < h ? QSize(int(box.width() * (double(w) / h)), box.height())
                       : QSize(box.width(), int(box.height() * (double(h) / w)));
    imgArt->setGeometry(box.left() + (box.width() - size.width()) / 2, box.top() + (box.height() - size.height()) / 2,
                        size.width(), size.height());
}

void frmMain::SetArtBackground(bool hasPicture)
{
    const QColor wanted = hasPicture ? QColor(Qt::black) : appWorkspace();
    // The palette is set only when the colour really changes, which spares needless repaints.
    if (picArt->palette().color(QPalette::Window) == wanted)
        return;
    QPalette pal = picArt->palette();
    pal.setColor(QPalette::Window, wanted);
    picArt->setPalette(pal);
}

void frmMain::SetCurrentPicture(const QString &typeWord, const QImage &picture, const QByteArray &bytes)
{
    const QString browse = tr("Click here to browse... (this will change the current image)");
    picArt->setToolTip(browse);
    imgArt->setToolTip(browse);
    imgArt->show();
    imgArt->clear();
    FitArtPicture(picture);
    m_artPicture = picture;
    imgArt->setPixmap(QPixmap::fromImage(picture));
    SetArtBackground(true);
    lblBrowse->hide();
    // In the add state the picture is appended and becomes the last one, so 2/2 turns into 3/3.
    // Otherwise the current entry is replaced.
    if (Art.index == Art.count && Art.add) {
        Art.add = false;
        AddPicture(typeWord, cmbPictureType->currentIndex(), bytes);
        ++Art.index;
        ++Art.count;
        showKey(Art.next, QStringLiteral("add"), Art.caption);
        showKey(Art.del, QStringLiteral("del"), Art.caption);
    } else if (Art.index > 0) {
        // Only the panel's lists change here. The frame in ArtFrames keeps its old content until
        // ReencodePicture runs at saving.
        CollectionReplaceAt(ArtData, Art.index, bytes);
        CollectionReplaceAt(ArtMimeTypes, Art.index, typeWord);
        ArtPictureTypes[Art.index - 1] = cmbPictureType->currentIndex();
    }
    showCount(Art);
}

void frmMain::AddPicture(const QString &typeWord, int pictureType, const QByteArray &bytes)
{
    // Empty bytes still add an entry, with no type word and type 0, so the four lists keep equal
    // lengths.
    const bool empty = bytes.isEmpty();
    ArtMimeTypes << (empty ? QString() : typeWord);
    ArtPictureTypes << (empty ? 0 : pictureType);
    ArtData << bytes;
    if (!ArtFrames)
        ArtFrames = std::make_shared<MultiFrameData>();
    // Appended without a key: two new frames must never collapse into one.
    ArtFrames->setItem(ArtFrames->Count() + 1, QByteArray());
    if (!empty)
        APicDecoder().InsertImageData(*ArtFrames, ArtFrames->Count(), typeWord, pictureType, bytes, G.ID3Revision);
    ArtFrameIndexes << ArtFrames->Count();
}

void frmMain::RemovePicture(int n)
{
    if (n < 1 || n > ArtData.size())
        return;
    ArtMimeTypes.removeAt(n - 1);
    ArtPictureTypes.removeAt(n - 1);
    ArtData.removeAt(n - 1);
    // The frame number must be read before its own entry is removed below.
    if (ArtFrames)
        ArtFrames->Remove(ArtFrameIndexes[n - 1]);
    ArtFrameIndexes.removeAt(n - 1);
    // The frame numbers are ascending, so just the entries after the removed one move down. From
    // {1, 3, 4}, removing picture 2 takes out frame 3 and leaves {1, 3}.
    for (int i = n - 1; i < ArtFrameIndexes.size(); ++i)
        --ArtFrameIndexes[i];
}

// Command2_Click calls this for each picture before the write, to bring its frame in line with the
// bytes, type word and picture type held by the panel.
void frmMain::ReencodePicture(int n)
{
    if (n < 1 || n > ArtData.size() || !ArtFrames)
        return;
    const int frame = ArtFrameIndexes[n - 1];
    QString word = ArtMimeTypes[n - 1];
    const QByteArray &held = ArtData[n - 1];
    // A picture the user left as it was keeps its frame byte for byte.
    {
        QString frameWord;
        int frameType = 0;
        QImage unused;
        QByteArray frameBytes;
        if (APicDecoder().DecodeImage(*ArtFrames, frame, frameWord, frameType, unused, G.ID3Revision, frameBytes)
            && frameWord == word && frameType == ArtPictureTypes[n - 1] && frameBytes == held)
            return;
    }
    QByteArray bytes = held;
    // Bytes already of the chosen type go in unchanged; others are encoded to it, or
    // to PNG where no encoder writes the chosen type (GIF).
    if (contentMime(held) != mimeOf(word)) {
        const QImage picture = GDIPlusCandy().DataToImage(held);
        if (!qtWrites(mimeOf(word)))
            word = PictureTypeName(3, G.ID3Revision);
        // The type is worked out anew because the word may just have become PNG. JPEG bytes with
        // GIF chosen end up as PNG in the frame, while ArtMimeTypes still holds the GIF word.
        bytes = GDIPlusCandy().ImageToData(picture, mimeOf(word));
    }
    // A changed picture keeps its frame's description.
    APicDecoder().InsertImageData(*ArtFrames, frame, word, ArtPictureTypes[n - 1], bytes, G.ID3Revision,
                                  APicDecoder::Description(ArtFrames->Item(frame), G.ID3Revision));
}

// The coordinates are relative to the control, so ArtBox_MouseUp first shifts those of lblBrowse.
// A button may be released outside the widget where it was pressed, and this rejects such a
// release. The right and bottom edges count as inside.
bool frmMain::IsInsidePicture(const QWidget *control, double x, double y)
{
    if (!control)
        return false;
    const QRect r = control->rect();
    return x >= 0 && x <= r.width() && y >= 0 && y <= r.height();
}

void frmMain::cmbImageType_Click()
{
    // With the list disabled, an addition pending or no current picture, there is no entry to
    // change and the choice just stays in the list.
    if (!cmbImageType->isEnabled() || Art.add || Art.index == 0 || Art.index > ArtMimeTypes.size())
        return;
    const int selected = cmbImageType->currentIndex();
    QString word;
    if (selected >= 0) {
        static const char *const four[] = {"image/bmp", "image/gif", "image/jpeg", "image/png"};
        static const char *const two[] = {"JPG", "PNG"};
        if (cmbImageType->count() == 4 && selected < 4)
            word = QLatin1String(four[selected]);
        else if (cmbImageType->count() == 2 && selected < 2)
            word = QLatin1String(two[selected]);
    }
    // The bytes are not converted yet: a new choice changes only the type word, and
    // ReencodePicture encodes to it at saving.
    CollectionReplaceAt(ArtMimeTypes, Art.index, word);
    // An icon must be a PNG, so another format turns type 1 into 2, "Other File Icon". The handler
    // is left out, so the entry is set here directly.
    if (cmbPictureType->currentIndex() == 1 && selected != pngEntry()) {
        selectPictureType(2, false);
        ArtPictureTypes[Art.index - 1] = 2;
    }
}

void frmMain::cmbPictureType_Click()
{
    if (!cmbPictureType->isEnabled() || Art.add || Art.index == 0 || Art.index > ArtPictureTypes.size())
        return;
    // A 32 x 32 file icon must be a PNG of that size.
    if (cmbPictureType->currentIndex() == 1
        && !(cmbImageType->currentIndex() == pngEntry() && m_artPicture.width() == 32 && m_artPicture.height() == 32)) {
        // This runs the handler again with index 2, which passes the icon test and stores the
        // type. The outer call therefore has nothing left to store.
        selectPictureType(2, true);
        return;
    }
    ArtPictureTypes[Art.index - 1] = cmbPictureType->currentIndex();
}
