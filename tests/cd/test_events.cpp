// The main window's handlers of the recorder's CD events (RipEvents) with a scripted
// recorder and the CD window: the CD database's answers and their repeats, the album
// values, and the album picture with the cover files it leaves.
#include "common/Deadlines.h"
#include "CdWindowFixture.h"
#include "common/SlowFiles.h"
#include "cd/RipEvents.h"
#include "pictureviewer/PictureViewer.h"
#include "platform/Wait.h"
#include "tagattributes/TagHolder.h"
#include "widgets/PictureButton.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTest>

namespace {

// A picture with detail all over it, so a JPEG of it has real scan data.
QImage noise(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    // The fixed seed gives the same pixels on every run, so the encoded sizes, and with them the
    // places where the tests below cut files short, stay repeatable.
    QRandomGenerator gen(7);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, gen.generate() | 0xff000000u);
    return img;
}

QByteArray encoded(const QImage &img, const char *format)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    img.save(&b, format);
    return b.data();
}

// The CRC-32 that ends a PNG chunk, worked out bit by bit without a table: the register starts as
// all ones and is complemented at the end.
quint32 crc32(const QByteArray &data)
{
    quint32 c = 0xffffffffu;
    for (const char ch : data) {
        c ^= quint8(ch);
        // 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is mixed in just for a set bit, without a branch.
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// A valid PNG whose header claims a picture of w x h (gigabytes once decoded).
QByteArray hugePng(quint32 w, quint32 h)
{
    QByteArray png = encoded(QImage(1, 1, QImage::Format_RGB32), "PNG");
    // The 8-byte signature and the 4-byte length come before offset 12. The 17 bytes taken here
    // are what the chunk's CRC covers; the length is not part of it.
    QByteArray ihdr = png.mid(12, 17);   // "IHDR" and its 13 bytes
    for (int i = 0; i < 4; ++i) {
        // PNG stores numbers with the high byte first: 60000 is 0x0000EA60, so the shifts 24, 16,
        // 8 and 0 write 00 00 EA 60. The width sits right behind the four letters of the type, the
        // height behind the width.
        ihdr[4 + i] = char(w >> (24 - 8 * i));
        ihdr[8 + i] = char(h >> (24 - 8 * i));
    }
    const quint32 crc = crc32(ihdr);
    QByteArray crcBytes(4, 0);
    for (int i = 0; i < 4; ++i)
        crcBytes[i] = char(crc >> (24 - 8 * i));
    // The old CRC at offsets 29 to 32 is left out and the new one put in its place. Without a
    // matching CRC a decoder could turn the file down for its checksum, and the claimed size would
    // not be tested.
    return png.left(12) + ihdr + crcBytes + png.mid(33);
}

// A missing file or another format gives the invalid QSize(), which is what an empty QSize in the
// case tables stands for. A JPEG that fails to decode gives 0 x 0 instead, so it matches neither
// "no file" nor a real size.
QSize jpegSize(const QString &path)
{
    QImageReader r(path);
    return r.format() == "jpeg" ? r.read().size() : QSize();
}

} // namespace

// Opens a CD window over a disc with three titled tracks before each test, so the handlers have a
// window to update. The tests call the handlers directly instead of waiting for a recorder to emit
// signals.
struct CdEvents : CdWindows {
    std::unique_ptr<frmRipCD> cd;
    void SetUp() override
    {
        CdWindows::SetUp();
        // One millisecond as the unit makes the doubling pauses 1, 2, 4 and 8 ms, so four repeats
        // take next to no time.
        events.retryUnitMs = 1;
        rec.discs[0] = audioDisc(3);
        rec.discs[0].titles = QStringList{"One", "Two", "Three"};
        cd = openCd();
        TagHolder::instance()->HolderGenreText.clear();
    }
    void TearDown() override
    {
        // The window has to go first: as a member it would otherwise live until the fixture object
        // is destroyed, which is after the base class has torn down.
        cd.reset();
        CdWindows::TearDown();
    }
    // Writes into the media folder, not the program or private folder, so the tests can list those
    // two and find just what the handler left. The QFile closes, and so flushes, on return.
    QString picture(const QString &name, const QByteArray &bytes)
    {
        const QString path = media.file(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // The picture is read on a worker, so its effects can be checked only once pictureReading() is
    // false again. The path must be registered before the event, which carries just the drive and
    // the type.
    void offer(const QString &path, int type = 2)
    {
        rec.pictures[qMakePair(0, type)] = path;
        events.CDPictureAvailable(0, type);
        EXPECT_TRUE(platform::waitUntil([this] { return !events.pictureReading(); }, kHangMs));
    }
};

TEST_F(CdEvents, ConnectResultsMarkTheDatabaseReady)
{
    // The low 16 bits decide: 0x10000 is not zero as an int, but its low half is, so it counts as
    // not connected, while -1 has all those bits set and counts as ready.
    const struct { int result; bool ready; } cases[] = {{0, false}, {1, true}, {-1, true}, {0x10000, false}};
    for (const auto &c : cases) {
        G.flgCDReady = false;
        events.CDDBConnectDone(c.result);
        EXPECT_EQ(G.flgCDReady, c.ready) << c.result;
    }
}

TEST_F(CdEvents, AlbumValuesAreCleanedForFileNamesGenreLosesOnlyControlCharacters)
{
    struct Case {
        const char *what;
        QString artist, album, year, genre;
        QString wantArtist, wantAlbum, wantGenre = {};
    };
    // 300 of these take 600 bytes. The cleaned name may have 250, which is 125 characters, hence
    // left(125) in the table.
    const QString longName = QString(300, QChar(0xe9));   // two UTF-8 bytes each
    // Slashes become dashes, dots go, and backslashes, colons and brackets become spaces before
    // the ends are trimmed. "Live (1999)." keeps two spaces inside, one its own and one from the
    // bracket, and loses what the closing bracket left.
    const Case cases[] = {
        {"separators and brackets", "AC/DC", "Live (1999).", "1999.", "Hard Rock (Live)", "AC-DC", "Live  1999"},
        {"a path", "../../x", "a\\b:c", "", "", "--x", "a b c"},
        {"control characters", QStringLiteral("Line\nBreak"), QString("Nul") + QChar(0) + "Byte", "", "", "LineBreak",
         "NulByte"},
        {"markup", "<b>Bold</b>", "<img src=x>", "", "", "b Bold -b", "img src=x"},
        {"300 characters", longName, "x", "", "", longName.left(125), "x"},
        {"control characters in the genre", "a", "b", "", QStringLiteral("Rock\x1b[2J\x07\n"), "a", "b", "Rock[2J"},
    };
    for (const Case &c : cases) {
        // The recorder's answer lists the album before the artist, the other way round from the
        // case table.
        rec.discs[0].info = QStringList{c.album, c.artist, c.year, c.genre};
        events.CDDBQueryDone(0, 1);
        EXPECT_EQ(G.CurrentArtist, c.wantArtist) << c.what;
        EXPECT_EQ(G.CurrentAlbum, c.wantAlbum) << c.what;
        EXPECT_EQ(G.CurrentYear, c.year) << c.what;
        // A null wantGenre means the genre must come through unchanged, brackets included. Just
        // the last case sets one: the control characters go, but the printable "[2J" after the
        // escape stays.
        const QString genre = c.wantGenre.isNull() ? c.genre : c.wantGenre;
        EXPECT_EQ(G.CurrentGenre, genre) << c.what;
        EXPECT_EQ(TagHolder::instance()->HolderGenreText, genre) << c.what;
        EXPECT_EQ(G.CurrentComment, "");
        EXPECT_LE(G.CurrentArtist.toUtf8().size(), 250) << c.what;
        // The labels show the texts as they stand.
        EXPECT_EQ(cd->lblArtist->text(), c.wantArtist) << c.what;
        // With QLabel's default format, text that looks like markup would be rendered as rich
        // text.
        EXPECT_EQ(cd->lblArtist->textFormat(), Qt::PlainText);
        EXPECT_EQ(cd->lblAlbumName->textFormat(), Qt::PlainText);
    }
    // The rest of the answer: print button, titles, the folder panel.
    EXPECT_TRUE(cd->cmdPrintCover->isEnabled());
    EXPECT_EQ(G.TrackNames[2], "Two");
    EXPECT_EQ(cd->rowText(2, 1), "02 Two");
    EXPECT_TRUE(cd->PanelFolder->isVisibleTo(cd.get()));
    EXPECT_FALSE(events.retryPending());
    EXPECT_TRUE(rec.queries.isEmpty());
}

TEST_F(CdEvents, EmptyAnswersAreAskedAgainLaterAndGiveUpWithOneMessageAtTheFifth)
{
    G.CDDBRetries = 0;
    for (int n = 1; n <= 4; ++n) {
        // A second argument of 0 is an empty answer. The handler merely starts a timer, which
        // cannot fire before waitUntil() below lets events run, so the query count is still n - 1
        // right after the call.
        events.CDDBQueryDone(0, 0);
        // Not at once: after a pause that doubles.
        EXPECT_EQ(rec.queries.size(), n - 1) << n;
        ASSERT_TRUE(events.retryPending()) << n;
        EXPECT_EQ(events.retryIntervalMs(), 1 << (n - 1)) << n;
        ASSERT_TRUE(platform::waitUntil([&] { return rec.queries.size() == n; }, kHangMs)) << n;
        EXPECT_EQ(rec.queries.last(), 0);
        // The rest of the handler ran all the same.
        EXPECT_TRUE(cd->cmdPrintCover->isEnabled());
        EXPECT_TRUE(messages.isEmpty());
    }
    // Disabled by hand so that a handler running on past the message would show up by enabling it
    // again.
    cd->cmdPrintCover->setEnabled(false);
    events.CDDBQueryDone(0, 0);
    EXPECT_EQ(messages, QStringList{"Wavelorn|Cannot retrieve CDDB info for this CD"});
    EXPECT_FALSE(events.retryPending());
    EXPECT_FALSE(cd->cmdPrintCover->isEnabled());   // nothing more after the message
    EXPECT_EQ(G.CDDBRetries, 0);
    // Giving up set the count back to 0, so the next empty answer starts a new round at 1 with no
    // second message.
    events.CDDBQueryDone(0, 0);
    EXPECT_EQ(G.CDDBRetries, 1);
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(CdEvents, EmptyAnswersCountOverTwoDiscsAndARepeatDiesWithItsWindow)
{
    G.CDDBRetries = 0;
    // Three empty answers give pauses of 20, 40 and 80 ms: long enough to close the window first,
    // and well within the 200 ms waited afterwards.
    events.retryUnitMs = 20;
    for (int n = 0; n < 3; ++n)
        events.CDDBQueryDone(0, 0);
    ASSERT_TRUE(events.retryPending());
    cd.reset();   // the CD window closes with a repeat pending
    QTest::qWait(200);
    EXPECT_TRUE(rec.queries.isEmpty());

    cd = openCd();
    // The count lives in G and not in the window, so these are the fourth and fifth empty answers
    // although the new window has seen none before.
    events.CDDBQueryDone(0, 0);
    EXPECT_TRUE(messages.isEmpty());
    events.CDDBQueryDone(0, 0);
    EXPECT_EQ(messages, QStringList{"Wavelorn|Cannot retrieve CDDB info for this CD"});
}

TEST_F(CdEvents, AnAlbumPictureBecomesTheCoverAndTwoJpegFiles)
{
    const QString png = picture("cover.png", encoded(noise(300, 200), "PNG"));
    struct Case {
        int type, size;
        bool taken;
        QSize files;
    };
    // Only type 2 is taken. A size of 150 makes the 300 x 200 picture a 150 x 150 file, without
    // keeping its proportions; 0 keeps the picture's own size.
    const Case cases[] = {
        {0, 150, false, {}}, {1, 150, false, {}}, {3, 150, false, {}},
        {2, 150, true, {150, 150}}, {2, 0, true, {300, 200}},
    };
    for (const Case &c : cases) {
        for (const QString &f : {app.file("CoverPhoto.jpg"), priv.file("CoverPhoto.jpg")})
            QFile::remove(f);
        // Everything the handler can set is put back first, so a type that is ignored must leave
        // it all blank and no case can pass on what an earlier one left.
        cd->setAlbumPicture(QImage());
        cd->cmdSaveCover->setEnabled(false);
        cd->cmdFullSize->setEnabled(false);
        G.flgCoverReady = 0;
        host.cover = QImage();
        G.CoverPicSize = c.size;
        offer(png, c.type);
        const QString what = QStringLiteral("type %1 size %2").arg(c.type).arg(c.size);
        EXPECT_EQ(G.flgCoverReady, c.taken ? 1 : 0) << what.toStdString();
        EXPECT_EQ(cd->albumPicture().size(), c.taken ? QSize(300, 200) : QSize(0, 0)) << what.toStdString();
        EXPECT_EQ(cd->cmdFullSize->isEnabled(), c.taken) << what.toStdString();
        EXPECT_EQ(cd->cmdSaveCover->isEnabled(), c.taken) << what.toStdString();
        // Both files scaled; the main window's cover at the picture's own size.
        EXPECT_EQ(jpegSize(app.file("CoverPhoto.jpg")), c.files) << what.toStdString();
        EXPECT_EQ(jpegSize(priv.file("CoverPhoto.jpg")), c.files) << what.toStdString();
        EXPECT_EQ(host.cover.size(), c.taken ? QSize(300, 200) : QSize(0, 0)) << what.toStdString();
    }
    // Nothing is left beside the cover files, and no bitmap on the way.
    EXPECT_EQ(QDir(app.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"CoverPhoto.jpg"});
    EXPECT_EQ(QDir(priv.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"CoverPhoto.jpg"});
}

TEST_F(CdEvents, WhatIsNoWholePictureTakesTheNoCoverPath)
{
    const QByteArray jpeg = encoded(noise(300, 200), "JPEG");
    const QByteArray png = encoded(noise(300, 200), "PNG");
    // The cut files keep a whole header, so their size can still be read and the damage shows only
    // when the picture data is decoded. The 300 x 1 picture is a valid PNG and is still treated as
    // none.
    const struct { const char *what; QString path; } cases[] = {
        {"an empty picture", picture("thin.png", encoded(noise(300, 1), "PNG"))},
        {"text", picture("text.jpg", QByteArray("not a picture at all\n").repeated(20))},
        {"a JPEG cut short", picture("cut.jpg", jpeg.left(jpeg.size() * 6 / 10))},
        {"a PNG cut short", picture("cut.png", png.left(png.size() * 6 / 10))},
        {"gigabytes once decoded", picture("huge.png", hugePng(60000, 60000))},
        {"an empty file", picture("empty.jpg", QByteArray())},
        {"no file", media.file("missing.jpg")},
        {"no path", QString()},
    };
    const QString good = picture("good.jpg", jpeg);
    for (const auto &c : cases) {
        // A good cover goes in before each bad one, so the cleared flag, picture and files must be
        // the work of the bad one.
        offer(good);
        ASSERT_EQ(G.flgCoverReady, 1) << c.what;
        ASSERT_TRUE(QFile::exists(app.file("CoverPhoto.jpg")));
        offer(c.path);
        EXPECT_EQ(G.flgCoverReady, 0) << c.what;
        EXPECT_TRUE(cd->albumPicture().isNull()) << c.what;
        // The expected image takes the same trip through a QPixmap, so a change of pixel format on
        // the way cannot make equal pictures differ.
        EXPECT_EQ(cd->PicAlbum->pixmap().toImage(), QPixmap::fromImage(cd->imgNothing).toImage()) << c.what;
        // The buttons stay as the last picture left them.
        EXPECT_TRUE(cd->cmdFullSize->isEnabled()) << c.what;
        // The earlier album's cover goes too: it must not reach this disc's tracks.
        EXPECT_FALSE(QFile::exists(app.file("CoverPhoto.jpg"))) << c.what;
        EXPECT_FALSE(QFile::exists(priv.file("CoverPhoto.jpg"))) << c.what;
    }
}

TEST_F(CdEvents, AnAlbumPictureIsReadAsideAndANewerOneReplacesAReadThatNeverEnds)
{
    // A held read stands for a picture file whose read never ends: the window
    // answers meanwhile, no earlier cover stands in, and the next picture offered
    // gives the held read up and is the one shown.
    const QString first = picture("first.png", encoded(noise(300, 200), "PNG"));
    const QString second = picture("second.png", encoded(noise(120, 90), "PNG"));
    G.CoverPicSize = 0;
    offer(first);
    ASSERT_EQ(G.flgCoverReady, 1);
    slowfiles::HeldWork held;
    // Held only after the first offer has finished; offer() waits for the read to end and would
    // run into its deadline here. For the same reason the next events are sent without it.
    platform::Worker::holdWork(true);
    rec.pictures[qMakePair(0, 2)] = first;
    events.CDPictureAvailable(0, 2);
    EXPECT_TRUE(slowfiles::loopGoesOn(cd.get()));
    EXPECT_TRUE(events.pictureReading());
    EXPECT_EQ(G.flgCoverReady, 0);
    EXPECT_TRUE(cd->albumPicture().isNull());
    EXPECT_FALSE(QFile::exists(app.file("CoverPhoto.jpg")));
    rec.pictures[qMakePair(0, 2)] = second;
    events.CDPictureAvailable(0, 2);
    // Both reads may now run to their end. The 120 x 90 size below shows that the result of the
    // abandoned 300 x 200 one was not used.
    platform::Worker::holdWork(false);
    EXPECT_TRUE(platform::waitUntil([this] { return !events.pictureReading(); }, kHangMs));
    EXPECT_TRUE(slowfiles::workersEnded());
    EXPECT_EQ(G.flgCoverReady, 1);
    EXPECT_EQ(cd->albumPicture().size(), QSize(120, 90));
    EXPECT_EQ(jpegSize(app.file("CoverPhoto.jpg")), QSize(120, 90));
}

TEST_F(CdEvents, CoverFilesReplaceALinkAndSkipAFolderThatCannotBeWritten)
{
    const QString jpeg = picture("good.jpg", encoded(noise(64, 64), "JPEG"));
    const QByteArray victim = "someone else's file";
    const QString target = picture("victim.jpg", victim);
    // Writing through the link would overwrite its target. The cover must take the place of the
    // link itself, and the target must keep its bytes.
    ASSERT_TRUE(QFile::link(target, app.file("CoverPhoto.jpg")));
    G.CoverPicSize = 0;
    offer(jpeg);
    EXPECT_FALSE(QFileInfo(app.file("CoverPhoto.jpg")).isSymLink());
    EXPECT_EQ(jpegSize(app.file("CoverPhoto.jpg")), QSize(64, 64));
    QFile t(target);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_EQ(t.readAll(), victim);

    // A program folder below a regular file: no copy there, the rest goes on.
    QFile(app.file("plain")).open(QIODevice::WriteOnly);
    G.AppPath = app.file("plain/folder");
    // Removed so that finding it again proves the second offer wrote it although the program
    // folder could not be used.
    QFile::remove(priv.file("CoverPhoto.jpg"));
    offer(jpeg);
    EXPECT_EQ(G.flgCoverReady, 1);
    EXPECT_EQ(jpegSize(priv.file("CoverPhoto.jpg")), QSize(64, 64));
    EXPECT_FALSE(cd->albumPicture().isNull());
}
