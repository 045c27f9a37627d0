// New pictures from files and the clipboard, the art box's menu, and the whole-tag
// Copy and Paste; what "Update File" then writes is read back by Python's mutagen.
#include "AdvTagsFixture.h"
#include "common/MediaFixtures.h"
#include "common/SlowFiles.h"
#include "tags/GDIPlusCandy.h"
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <sys/stat.h>
#include <zlib.h>

namespace {

// Drives the picture side of the tag window through its buttons, menu and mouse releases, then
// checks the bytes and type words it holds and, after Command2_Click, what the song file contains.
// The helpers build small, damaged or oversized images in memory; Sources writes them to a scratch
// folder and answers the open dialog with their path. Files are read on a worker, so a load is
// followed by settle() before its result is checked, except where a test holds the worker on
// purpose. Tests that cover several ID3 revisions rebuild the song folder and the window on each
// pass. TagCopy builds on Sources and clears the static copy that outlives a window.
const QByteArray kGif = fx::bytes({0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF,
                                   0xFF, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, 0x3B});

// Encoding into memory lets the tests compare whole files byte for byte. BMP and PNG keep the
// RGB32 pixels exactly, JPG does not. A format Qt cannot write gives an empty array.
QByteArray encoded(const QImage &img, const char *format)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes;
}

// Red grows by 12 per column and green by 20 per row, so a flipped or shifted picture does not
// compare equal. At 20 x 12 the peaks are 228 and 220; in a wider image qRgb keeps the low eight
// bits, so column 22 has red 264 - 256 = 8.
QImage sample(int w = 20, int h = 12)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 12, y * 20, 90));
    return img;
}

// A JPEG whose first segment is an Exif block instead of JFIF.
QByteArray exifJpeg()
{
    const QByteArray jfif = encoded(sample(), "JPG");
    // Offset of the segment after JFIF: two bytes of start marker, two of segment marker, then the
    // big-endian length, which counts its own two bytes. With the usual length of 16 this is 20.
    const qsizetype app0 = 2 + 2 + ((uchar(jfif[4]) << 8) | uchar(jfif[5]));
    // The explicit length is needed because the block contains zero bytes; without it QByteArray
    // would stop after "Exif".
    const QByteArray exif = QByteArray("Exif\0\0MM\0\x2A\0\0\0\x08\0\0", 16);
    // The segment length includes its own two bytes, so 16 bytes of data are declared as 18. The
    // high byte is fixed at 0, which holds while the block stays below 254 bytes.
    QByteArray app1 = fx::bytes({0xFF, 0xE1, 0, int(exif.size() + 2)}) + exif;
    return jfif.left(2) + app1 + jfif.mid(app0);
}

// A PNG whose header claims 30000 x 30000 pixels.
QByteArray hugePng()
{
    QByteArray png = encoded(sample(), "PNG");
    // Width and height are the first eight bytes of the header chunk's data, which starts at 16,
    // after the 8-byte signature, the chunk length and the chunk type.
    png.replace(16, 8, fx::be32(30000) + fx::be32(30000));
    // A PNG checksum covers the chunk type and data but not the length: 4 + 13 bytes from offset
    // 12. It is computed after the size is changed and stored at 12 + 17 = 29, so that a decoder
    // meets a valid header and has only the claimed size to object to.
    const QByteArray ihdr = png.mid(12, 17);
    png.replace(29, 4, fx::be32(quint32(crc32(0, reinterpret_cast<const Bytef *>(ihdr.constData()), uInt(ihdr.size())))));
    return png;
}

// The pictures of a file as mutagen reads them, untranslated: mime, type, bytes.
struct Read {
    QString mime;
    // Starts at -1 because 0 is a real picture type, the one the first test expects.
    int type = -1;
    QByteArray data;
};
QList<Read> mutagenPictures(const QString &path)
{
    // The picture bytes travel as hex because JSON cannot carry raw binary. Without translation a
    // v2.2 file keeps its own frame name and its three-letter type word, which is why PIC is
    // accepted beside APIC.
    static const char *script = R"PY(
import sys, json
from mutagen.id3 import ID3
t = ID3(sys.argv[1], translate=False)
out = []
for f in t.values():
    if f.FrameID in ('APIC', 'PIC'):
        out.append({'mime': f.mime, 'type': int(f.type), 'data': f.data.hex()})
print(json.dumps(out))
)PY";
    bool ok = false;
    const QJsonArray a = QJsonDocument::fromJson(media::runPython(QString::fromUtf8(script), {path}, &ok)).array();
    // A fatal assertion cannot be used in a function that returns a value. If the script fails,
    // its output gives no JSON array, the list stays empty and the callers' size check stops the
    // test.
    EXPECT_TRUE(ok);
    QList<Read> out;
    for (const QJsonValue &v : a)
        out.push_back({v["mime"].toString(), v["type"].toInt(), QByteArray::fromHex(v["data"].toString().toLatin1())});
    return out;
}

// Sends only the release, without a press before it. The event is delivered before the call
// returns, and the point is in the target's own coordinates, so it may lie outside the widget on
// purpose.
void mouseUp(QWidget *target, Qt::MouseButton button, QPoint at)
{
    QMouseEvent e(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

} // namespace

// The fixture for picture sources: it stands in for the file dialog, so a click on the load button
// returns at once with the path in chosen, and an empty chosen acts as a cancelled dialog.
struct Sources : AdvTags {
    QStringList dialogs;     // "title|filter" of each open dialog
    QString chosen;          // what the dialog answers

    void SetUp() override
    {
        AdvTags::SetUp();
        // The clipboard belongs to the application, not to the window, so a picture left by an
        // earlier test would change what Copy, Paste and the menu do here.
        QGuiApplication::clipboard()->clear();
        platform::setFileDialogHandler([this](platform::FileDialogKind, const QString &title, const QString &,
                                              const QString &filter) {
            dialogs << title + '|' + filter;
            return chosen.isEmpty() ? QStringList() : QStringList{chosen};
        });
    }

    // A picture file offered by the dialog.
    QString offer(const QString &name, const QByteArray &bytes)
    {
        TestDir *dir = &pictures;
        // The path stays in chosen until it is replaced, so later clicks on the load button get
        // the same file again.
        chosen = dir->file(name);
        EXPECT_TRUE(fx::writeFile(chosen, bytes));
        return chosen;
    }
    TestDir pictures;
};

TEST_F(Sources, PictureFilesAreTypedByRevisionAndContentAndSavedAsRead)
{
    if (fx::mutagenPython().isEmpty())
        GTEST_FAIL() << "python3-mutagen is needed (scripts/install-deps.sh installs it)";
    const QByteArray bmp = encoded(sample(), "BMP"), jpeg = encoded(sample(), "JPG"), png = encoded(sample(), "PNG");
    const QByteArray exif = exifJpeg();
    struct Case {
        int revision;
        const char *name;
        QByteArray bytes;
        const char *word;     // the type word listed and written
        int entry;            // the image-type list's entry
        bool sameBytes;       // written as read, else converted to PNG
    };
    // The list's entries depend on the revision: v2.3 and v2.4 have bmp, gif, jpeg and png as 0 to
    // 3, while v2.2 has only JPG as 0 and PNG as 1. A v2.2 BMP or GIF is therefore converted and
    // lands on entry 1. The content decides the type, so png-named.jpg is listed as PNG and a JPEG
    // without an extension is still found.
    const Case cases[] = {
        {3, "a.bmp", bmp, "image/bmp", 0, true},
        {3, "a.gif", kGif, "image/gif", 1, true},
        {3, "a.jpg", jpeg, "image/jpeg", 2, true},
        {3, "a.png", png, "image/png", 3, true},
        {3, "png-named.jpg", png, "image/png", 3, true},
        {3, "exif.jpg", exif, "image/jpeg", 2, true},
        {3, "no-extension", jpeg, "image/jpeg", 2, true},
        {4, "a.dib", bmp, "image/bmp", 0, true},
        {2, "a.bmp", bmp, "PNG", 1, false},
        {2, "a.gif", kGif, "PNG", 1, false},
        {2, "a.jpeg", jpeg, "JPG", 0, true},
        {2, "a.png", png, "PNG", 1, true},
        {2, "png-named.jpg", png, "PNG", 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("v2.%1 %2").arg(c.revision).arg(c.name).toStdString());
        // Cases share the name song.mp3 but not the revision, so the folder is emptied to leave
        // exactly one row, written for this case.
        QDir(music.path()).removeRecursively();
        QDir().mkpath(music.path());
        const QString song = file("song.mp3", adv::mp3(c.revision, fx::text(c.revision, c.revision == 2 ? "TT2" : "TIT2", "T")));
        open(music.path());
        offer(c.name, c.bytes);
        dialogs.clear();
        w->cmdLoadImage->click();
        settle();
        ASSERT_EQ(dialogs.size(), 1);
        EXPECT_EQ(dialogs.first(),
                  "Select Image|All Supported Formats (*.bmp *.dib *.gif *.jpeg *.jpg *.jpe *.jfif *.jfi *.jif *.png);;"
                  "Windows Bitmap (*.bmp *.dib);;Graphics Interchange Format (*.gif);;"
                  "JPEG File Interchange Format (*.jpeg *.jpg *.jpe *.jfif *.jfi *.jif);;"
                  "Portable Network Graphics (*.png)");
        ASSERT_EQ(w->ArtMimeTypes, QStringList{c.word});
        EXPECT_EQ(w->cmbImageType->currentIndex(), c.entry);
        EXPECT_TRUE(w->cmbImageType->isEnabled());
        EXPECT_EQ(w->countArt->text(), "1/1");
        EXPECT_FALSE(w->imgArt->isHidden());
        // Kept aside so that the file can be compared with what the window held before saving,
        // whether the bytes were converted or not.
        const QByteArray held = w->ArtData.first();
        if (c.sameBytes) {
            EXPECT_EQ(held, c.bytes);
        } else {
            EXPECT_TRUE(held.startsWith("\x89PNG"));
            // Converted bytes cannot be compared with the source file, so the pixels are. Both
            // sides go to RGB32 first because the two decoders may deliver different image
            // formats, and QImage counts those as different.
            EXPECT_EQ(GDIPlusCandy().DataToImage(held).convertToFormat(QImage::Format_RGB32),
                      GDIPlusCandy().DataToImage(c.bytes).convertToFormat(QImage::Format_RGB32));
        }

        w->Command2_Click();

        settle();
        ASSERT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
        const QList<Read> read = mutagenPictures(song);
        ASSERT_EQ(read.size(), 1);
        EXPECT_EQ(read.first().mime, QString::fromLatin1(c.word));
        EXPECT_EQ(read.first().type, 0);   // the add slot's picture type
        EXPECT_EQ(read.first().data, held);
        // The window goes before the next pass deletes its folder.
        w.reset();
    }
}

TEST_F(Sources, FilesThatGiveNoPictureChangeNothing)
{
    const QByteArray png = encoded(sample(), "PNG");
    const QByteArray jpeg = media::picture("JPG", Qt::red, 24);
    file("song.mp3", adv::mp3(3, adv::picFrame(3, "image/jpeg", 3, jpeg)));
    open(music.path());
    struct Case {
        const char *what, *name;
        QByteArray bytes;
    };
    // The cut PNG keeps its signature and header, 8 + 25 = 33 bytes, plus seven bytes of the next
    // chunk, so it is recognisable but has no pixels. The huge one has a matching checksum and
    // fails on its claimed size instead.
    const Case cases[] = {
        {"empty", "e.png", {}},
        {"garbage", "g.bmp", QByteArray(500, 'x')},
        {"cut PNG", "c.png", png.left(40)},
        {"cut JPEG header", "c.jpg", encoded(sample(), "JPG").left(20)},
        {"PNG of 30000 x 30000", "huge.png", hugePng()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        offer(c.name, c.bytes);
        w->cmdLoadImage->click();
        settle();
        // The song's own JPEG must still be there byte for byte, since a failed load may neither
        // replace it nor add an entry.
        EXPECT_EQ(w->ArtData, QList<QByteArray>{jpeg});
        EXPECT_EQ(w->ArtMimeTypes, QStringList{"image/jpeg"});
        EXPECT_EQ(w->cmbImageType->currentIndex(), 2);   // the list is not turned by a file that failed
    }
    // A cancelled dialog, a folder and a pipe.
    chosen.clear();
    w->cmdLoadImage->click();
    settle();
    chosen = pictures.path();
    w->cmdLoadImage->click();
    settle();
    const QString fifo = pictures.file("pipe.png");
    // Nothing ever writes to this pipe, so a plain blocking open for reading would wait for ever.
    // That settle() comes back shows the load does not hang on it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    chosen = fifo;
    w->cmdLoadImage->click();
    settle();
    EXPECT_EQ(w->ArtData, QList<QByteArray>{jpeg});

    // A good file replaces the shown JPEG, as PNG.
    offer("new.png", png);
    w->cmdLoadImage->click();
    settle();
    // The song is v2.3, which takes PNG as it is, so the held bytes equal the file. The count
    // stays 1/1 because a picture was shown; only the add slot would have added a second one.
    EXPECT_EQ(w->ArtData, QList<QByteArray>{png});
    EXPECT_EQ(w->ArtMimeTypes, QStringList{"image/png"});
    EXPECT_EQ(w->countArt->text(), "1/1");

    // With no rows the dialog is not even opened.
    QFile::remove(music.file("song.mp3"));
    open(music.path());
    dialogs.clear();
    w->cmdLoadImage->click();
    settle();
    EXPECT_TRUE(dialogs.isEmpty());
}

TEST_F(Sources, APictureFileIsReadAsideAndJoinsOnlyItsOwnRow)
{
    const QByteArray jpeg = media::picture("JPG", Qt::red, 24);
    const QByteArray bytesA = adv::mp3(3, adv::picFrame(3, "image/jpeg", 3, jpeg));
    file("a.mp3", bytesA);
    file("b.mp3", adv::mp3(3, fx::text(3, "TIT2", "B")));
    open(music.path());
    click("a.mp3");
    const QByteArray png = encoded(sample(), "PNG");
    offer("new.png", png);

    // A picture whose read never ends: the window answers, Update File waits for
    // it, and selecting another row drops it.
    slowfiles::HeldWork held;
    // The hold must be on before the click, or the read could finish before the checks that need
    // it pending.
    platform::Worker::holdWork(true);
    w->cmdLoadImage->click();
    EXPECT_TRUE(w->reading());
    EXPECT_TRUE(slowfiles::loopGoesOn(w.get()));
    // While the read is pending the save is refused with a message, and the bytes on disk must be
    // unchanged.
    w->Command2_Click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("the picture loaded for it is still being read")) << messages[0].toStdString();
    QFile f(music.file("a.mp3"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytesA);
    // The handler is called directly after the row is selected, as a click would do. From here the
    // pending picture has lost the row it was meant for.
    w->ListView1->selectRow(rowOf("b.mp3"));
    w->ListView1_ItemClick();
    // Only now can the held read finish. Letting it settle before the check proves that a late
    // result is dropped, not merely delayed.
    platform::Worker::holdWork(false);
    settle();
    EXPECT_TRUE(w->ArtData.isEmpty());   // b's own pictures: none
    EXPECT_TRUE(slowfiles::workersEnded());

    // Let go, the same file joins the row shown.
    w->cmdLoadImage->click();
    settle();
    EXPECT_EQ(w->ArtData, QList<QByteArray>{png});

    // Closing ends a picture read under way.
    platform::Worker::holdWork(true);
    w->cmdLoadImage->click();
    EXPECT_TRUE(w->reading());
    // The hold is still on, so the worker has to end through the close itself and not because its
    // work was finished.
    w->close();
    EXPECT_TRUE(slowfiles::workersEnded());
}

TEST_F(Sources, ClipboardCopyAndPaste)
{
    const QByteArray jpeg = encoded(sample(30, 20), "JPG");
    for (int revision : {3, 2}) {
        SCOPED_TRACE(revision);
        QDir(music.path()).removeRecursively();
        QDir().mkpath(music.path());
        const QString song = file("song.mp3", adv::mp3(revision, adv::picFrame(revision, revision == 2 ? "JPG" : "image/jpeg", 3, jpeg)));
        open(music.path());
        QClipboard *clip = QGuiApplication::clipboard();

        // Copy puts the shown picture there; in the add slot it leaves the clipboard empty.
        w->cmdCopy->click();
        EXPECT_EQ(clip->image().convertToFormat(QImage::Format_RGB32),
                  GDIPlusCandy().DataToImage(jpeg).convertToFormat(QImage::Format_RGB32));
        // The song has one picture, so one step forward reaches the add slot, where a paste
        // appends instead of replacing.
        w->ShowNextValue(w->Art);
        ASSERT_TRUE(w->Art.add);
        w->cmdCopy->click();
        EXPECT_TRUE(clip->image().isNull());

        // Paste with nothing there does nothing; a pasted picture is always PNG.
        w->cmdPaste->click();
        EXPECT_EQ(w->ArtData.size(), 1);
        const QImage pasted = sample(8, 6);
        clip->setImage(pasted);
        w->cmdPaste->click();
        ASSERT_EQ(w->ArtData.size(), 2);
        // The pasted picture is held as image/png even in the v2.2 pass. The short word PNG is
        // looked for only in the saved file, further down.
        EXPECT_EQ(w->ArtMimeTypes.last(), "image/png");
        EXPECT_TRUE(w->ArtData.last().startsWith("\x89PNG"));
        // PNG is lossless and the sample is already RGB32, so the pixels must match exactly.
        EXPECT_EQ(GDIPlusCandy().DataToImage(w->ArtData.last()).convertToFormat(QImage::Format_RGB32), pasted);
        EXPECT_EQ(w->cmbImageType->currentText(), "PNG");
        EXPECT_EQ(w->countArt->text(), "2/2");

        // Pasting over the shown picture replaces it.
        w->ShowPreviousValue(w->Art, false);
        w->mnuArtItem_Click(1);
        EXPECT_EQ(w->ArtData.size(), 2);
        EXPECT_EQ(w->ArtMimeTypes.first(), "image/png");

        w->Command2_Click();

        settle();
        ASSERT_TRUE(messages.isEmpty());
        // Only the check of the saved file needs mutagen; without it the rest of the test still
        // counts.
        if (!fx::mutagenPython().isEmpty()) {
            const QList<Read> read = mutagenPictures(song);
            ASSERT_EQ(read.size(), 2);
            for (const Read &r : read)
                EXPECT_EQ(r.mime, revision == 2 ? "PNG" : "image/png");
        }
        w.reset();
    }
}

TEST_F(Sources, TheArtBoxMenuAndClicks)
{
    file("song.mp3", adv::mp3(3, adv::picFrame(3, "image/jpeg", 3, media::picture("JPG", Qt::red, 24))));
    QGuiApplication::clipboard()->clear();
    open(music.path());
    QAction *copy = w->mnuArtItem[0], *paste = w->mnuArtItem[1];
    struct Case {
        const char *what;
        bool picture, clipboard;
        bool result, copyVisible, pasteVisible;
        const char *pasteCaption;
    };
    // With neither source UpdateArtMenu returns false and both entries stay visible, so the return
    // value, not the entries, says whether there is a menu to show. The longer caption appears
    // only when a paste would replace a picture.
    const Case cases[] = {
        {"picture and clipboard", true, true, true, true, true, "&Paste (this will change the current image)"},
        {"picture only", true, false, true, true, false, "&Paste"},
        {"clipboard only", false, true, true, false, true, "&Paste"},
        {"neither", false, false, false, true, true, "&Paste"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Moves only when the window is not yet in the wanted state, since the table does not
        // always change it from one case to the next.
        if (c.picture && w->Art.add)
            w->ShowPreviousValue(w->Art, false);
        else if (!c.picture && !w->Art.add)
            w->ShowNextValue(w->Art);
        if (c.clipboard)
            QGuiApplication::clipboard()->setImage(sample());
        else
            QGuiApplication::clipboard()->clear();
        EXPECT_EQ(w->UpdateArtMenu(), c.result);
        EXPECT_EQ(copy->isVisible(), c.copyVisible);
        EXPECT_EQ(paste->isVisible(), c.pasteVisible);
        EXPECT_EQ(paste->text(), c.pasteCaption);
    }

    // The Pictures tab holds the art box; a right click pops the menu, a left click browses,
    // a release outside the box does nothing.
    w->TabStrip1->setCurrentIndex(2);
    EXPECT_EQ(w->picArt->parentWidget(), w->Frame2[2]);
    QGuiApplication::clipboard()->setImage(sample());
    mouseUp(w->lblBrowse, Qt::RightButton, {5, 5});
    EXPECT_TRUE(w->mnuArt->isVisible());
    w->mnuArt->hide();
    dialogs.clear();
    // chosen is empty, so this dialog counts as cancelled and no picture is loaded. The window
    // thus stays in the add slot, which the last check relies on.
    mouseUp(w->lblBrowse, Qt::LeftButton, {5, 5});
    EXPECT_EQ(dialogs.size(), 1);
    mouseUp(w->picArt, Qt::LeftButton, {w->picArt->width() + 5, 5});
    EXPECT_EQ(dialogs.size(), 1);
    QGuiApplication::clipboard()->clear();
    mouseUp(w->picArt, Qt::RightButton, {5, 5});
    EXPECT_FALSE(w->mnuArt->isVisible());   // neither a picture nor a bitmap: no menu
}

// --- Copy and Paste of a whole tag -------------------------------------------------------

struct TagCopy : Sources {
    void SetUp() override
    {
        Sources::SetUp();
        // Both members are static and outlive the window and the test, so without this reset a
        // paste before any copy could find fields from an earlier test.
        frmMain::CopiedTagFields = {};
        frmMain::TagFieldsCopied = false;
    }
    QStringList fields() const
    {
        QStringList out;
        // Fields are numbered from 1, the list from 0, so field 28 is found at index 27.
        for (int i = 1; i <= 37; ++i)
            out << w->tagFieldText(i);
        return out;
    }
};

TEST_F(TagCopy, PasteCarriesTheFieldsAndPictureToAnotherFile)
{
    const QByteArray jpeg = media::picture("JPG", Qt::blue, 20);
    const QByteArray second = adv::mp3(3, fx::text(3, "TIT2", "Second") + fx::text(3, "TPE1", "Other")
                                              + fx::text(3, "TCOM", "Keep me?") + adv::urlFrame(3, "WOAR", "http://b-one/"));
    file("a.mp3", adv::mp3(3, fx::text(3, "TIT2", "First") + adv::picFrame(3, "image/jpeg", 3, jpeg)
                                  + adv::urlFrame(3, "WOAR", "http://one/") + adv::urlFrame(3, "WOAR", "http://two/")
                                  + adv::urlFrame(3, "WOAR", "http://three/")));
    const QString b = file("b.mp3", second);
    open(music.path());

    // Paste before any Copy leaves the fields.
    click("b.mp3");
    const QStringList before = fields();
    w->cmdPasteID3->click();
    EXPECT_EQ(fields(), before);

    click("a.mp3");
    // Field 28 is left out because it is the artist URL, whose values are stepped through below.
    // The other fields get distinct texts, so a paste into the wrong field would show.
    for (int i = 1; i <= 37; ++i)
        if (i != 25 && i != 28)
            w->setTagFieldText(i, QStringLiteral("value %1").arg(i));
    w->setTagFieldText(7, "two\nlines");
    w->ShowNextValue(w->ArtistURL);   // the second of three URLs is shown
    w->txtLyrics->setPlainText("First's lyrics");
    const QStringList copied = fields();
    EXPECT_EQ(copied[27], "http://two/");
    w->cmdCopyID3->click();
    EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull());

    // Closed and opened again: the copy is still there.
    w.reset();
    open(music.path());
    click("b.mp3");
    w->cmdPasteID3->click();
    // The copy is taken from the boxes, not from the file: the typed values were never saved to
    // a.mp3 and still arrive. Title and lyrics are not among the 37 fields, so b keeps its own.
    EXPECT_EQ(fields(), copied);
    EXPECT_EQ(w->txtTitle->text(), "Second");
    EXPECT_EQ(w->txtLyrics->toPlainText(), "");
    EXPECT_EQ(w->ArtistURL.urls, QStringList{"http://two/"});   // the pasted text edits the value shown
    EXPECT_EQ(w->ArtData.size(), 1);                              // the copied picture, as PNG
    EXPECT_EQ(w->ArtMimeTypes, QStringList{"image/png"});
    EXPECT_EQ(fx::readFile(b), second);                           // nothing written until "Update File"
}

// Copy and Paste carry each field's values as the copied file holds them: an
// artist that holds "; " stays one value, two composers stay two; a typed
// title is one value whatever it holds, a typed album artist splits.
TEST_F(TagCopy, PastedFieldsKeepTheCopiedFilesValues)
{
    // The length of 8 keeps the zero byte that separates the two composers: 4 + 1 + 3.
    file("a.mp3", adv::mp3(3, fx::text(3, "TPE1", "Simon; Garfunkel") + fx::text(3, "TCOM", QByteArray("Paul\0Art", 8))));
    const QString b = file("b.mp3", adv::mp3(3, fx::text(3, "TIT2", "Second") + fx::text(3, "TPE1", "Other")));
    open(music.path());
    click("a.mp3");
    // Two values are shown joined by "; ", exactly as the single artist looks, so the text alone
    // cannot tell one value from two.
    EXPECT_EQ(w->txtComposer->text(), "Paul; Art");
    w->cmdCopyID3->click();
    click("b.mp3");
    w->cmdPasteID3->click();
    w->txtTitle->setText("Here; There");
    w->txtBand->setText("Duo; Band");
    w->Command2_Click();
    const media::Values got = media::readValues({b}).value(0);
    EXPECT_EQ(got.title, QStringList{"Here; There"});
    EXPECT_EQ(got.artist, QStringList{"Simon; Garfunkel"});
    const QJsonObject tags = media::mutagenView(b)["tags"].toObject();
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(tags["TCOM"].toArray(), (QJsonArray{"Paul", "Art"}));
    EXPECT_EQ(tags["TPE2"].toArray(), (QJsonArray{"Duo", "Band"}));
}
