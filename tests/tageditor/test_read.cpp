// Reading the selected file into the "Current ID3 Info" frame.
#include "TagEditorFixture.h"
#include "common/SlowFiles.h"
#include "tagattributes/TagAttributes.h"

namespace {

const QColor Colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta, Qt::white, Qt::black};

QList<QByteArray> pictures(int count)
{
    QList<QByteArray> out;
    for (int i = 0; i < count; ++i)
        out << media::picture(i % 2 ? "PNG" : "JPG", Colours[i], 40);
    return out;
}

// The four fields sample() leaves out, set through the attribute object.
void addCredits(const QString &path)
{
    TagAttributes tags;
    tags.SetAttribute(path, 0, "WM/OriginalArtist", 1, "First Singer", 0);
    tags.SetAttribute(path, 0, "WM/EncodedBy", 1, "Studio", 0);
    tags.SetAttribute(path, 0, "Copyright", 1, "(c) Boats", 0);
    tags.SetAttribute(path, 0, "WM/Composer", 1, "Writer", 0);
}

} // namespace

TEST_F(TagEditor, ShowsEveryFieldAndUpToSixPicturesOfEachType)
{
    const struct {
        const char *name;
        int revision;   // 0: WMA; for MP2 the MPEG frames come from the fixture as well
        int pictures;
    } cases[] = {
        {"v22.mp3", 2, 1}, {"v23.mp3", 3, 8}, {"v24.mp3", 4, 0}, {"a.mp2", 3, 1}, {"a.wma", 0, 8}, {"b.wma", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        media::Tags t = media::sample();
        t.year = "1999";
        t.track = "7";
        t.genre = "Harbour Pop";   // not a name of the list: shown as it stands
        t.pictures = pictures(c.pictures);
        const QString path = c.revision ? writeMp3(c.name, c.revision, t) : writeWma(c.name, t);
        addCredits(path);
        const QByteArray before = fx::readFile(path);
        setNew({"keep"});
        selectFile(path);

        EXPECT_EQ(current(), (QStringList{"Morning Light", "7", "Harbour Songs", "1999", "The Paper Boats", "Live take",
                                          "First Singer", "Studio", "(c) Boats", "Writer", "Harbour Pop"}));
        for (QWidget *f : std::initializer_list<QWidget *>{w->txtTitle[0], w->txtTrack[0], w->txtAlbum[0],
                                                            w->txtYear[0], w->txtArtist[0], w->txtComment[0],
                                                            w->txtOrigArtist[0], w->txtEncodedBy[0],
                                                            w->txtCopyright[0], w->txtComposer[0], w->cboGenre[0]}) {
            bool number = false;
            frmID3::tagOf(f).toInt(&number);
            EXPECT_TRUE(number) << f->objectName().toStdString();
        }
        const int shown = std::min(c.pictures, 6);
        EXPECT_EQ(w->nImageCount, c.pictures);
        EXPECT_EQ(w->lblImageCount->text(), QString::number(c.pictures));
        EXPECT_EQ(thumbs(), QString(shown, '1') + QString(6 - shown, '0'));
        EXPECT_EQ(w->nSelectedImage, c.pictures ? 1 : 0);
        EXPECT_EQ(w->imgCover[0]->filled(), c.pictures > 0);
        for (int n = 1; n <= 6; ++n)
            EXPECT_EQ(w->ImageAttrIndex[size_t(n)] >= 0, n <= shown) << n;
        if (c.pictures) {
            // A WMA file keeps its pictures in two header objects; only an MP3 file's
            // order is the one they were written in.
            if (c.revision) {
                EXPECT_TRUE(near(colourOf(w->imgCover[0]), Colours[0]));
                for (int n = 1; n <= shown; ++n)
                    EXPECT_TRUE(near(colourOf(w->images[size_t(n)]), Colours[n - 1])) << n;
            }
            // The cover's index is the last picture's; the positions hold the first six.
            QList<int> reported;
            TagAttributes tags;
            QObject::connect(&tags, &TagAttributes::ReadTags,
                             [&](int i, const QString &name, int, int, const QString &, const QString &) {
                                 if (name == "WM/Picture")
                                     reported << i;
                             });
            tags.ReadAttributes(path, 0);
            ASSERT_EQ(reported.size(), c.pictures);
            EXPECT_EQ(frmID3::tagOf(w->imgCover[0]), QString::number(reported.last()));
            for (int n = 1; n <= shown; ++n)
                EXPECT_EQ(w->ImageAttrIndex[size_t(n)], reported[n - 1]);
        } else {
            EXPECT_TRUE(frmID3::tagOf(w->imgCover[0]).isEmpty());
        }
        // A read changes neither the file nor the New frame, and leaves no file behind.
        EXPECT_EQ(fx::readFile(path), before);
        EXPECT_EQ(w->txtTitle[1]->text(), "keep");
        EXPECT_EQ(QDir(w->workFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
        EXPECT_EQ(QDir(app.path()).entryList(QDir::Files), QStringList());
    }
}

TEST_F(TagEditor, ShortValuesRepeatedNamesAndMissingFields)
{
    // Two titles in one frame: shown whole, the Tag naming the first, the one
    // readers show. A short value keeps its own letters (only the ends the
    // library adds go). No track: its index is a single blank.
    QByteArray frames = fx::frame(4, "TIT2", QByteArray("\0first\0second", 13)) + fx::text(4, "TPE1", "ab") +
                        fx::text(4, "TALB", "Al");
    const QString path = file("a.mp3");
    ASSERT_TRUE(fx::writeFile(path, fx::tag(4, frames, 32) + fx::mpegFrames(10)));
    selectFile(path);
    EXPECT_EQ(w->txtTitle[0]->text(), "first; second");
    {
        TagAttributes tags;
        QString first;
        QObject::connect(&tags, &TagAttributes::ReadTags,
                         [&](int i, const QString &name, int, int, const QString &, const QString &value) {
                             if (name == "Title" && value == "\"first\"")
                                 first = QString::number(i);
                         });
        tags.ReadAttributes(path, 0);
        EXPECT_EQ(frmID3::tagOf(w->txtTitle[0]), first);
    }
    EXPECT_EQ(w->txtArtist[0]->text(), "ab");
    EXPECT_EQ(w->txtAlbum[0]->text(), "Al");
    EXPECT_EQ(frmID3::tagOf(w->txtTrack[0]), " ");
    EXPECT_EQ(frmID3::tagOf(w->txtYear[0]), "");
    EXPECT_EQ(frmID3::tagOf(w->txtComposer[0]), "");

    // A WMA track number is a number: the text before its comma.
    media::Tags t;
    t.track = "12";
    selectFile(writeWma("b.wma", t));
    EXPECT_EQ(w->txtTrack[0]->text(), "12");
}

TEST_F(TagEditor, DamagedFilesAndPicturesShowWhatTheyCan)
{
    media::Tags t;
    t.title = "Song";
    QByteArray huge = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(30 << 20, '\x42');
    t.pictures = {QByteArray("\xFF\xD8\xFF\xE0 not a picture"), media::picture("JPG", Qt::red, 40), huge};
    const QString pics = writeMp3("pics.mp3", 3, t);
    huge.clear();
    selectFile(pics);
    EXPECT_EQ(w->txtTitle[0]->text(), "Song");
    EXPECT_EQ(w->nImageCount, 3);
    EXPECT_EQ(thumbs(), "010000");   // counted, but only the good one shows
    EXPECT_FALSE(w->imgCover[0]->filled());   // the large cover shows the first one: empty

    const QByteArray good = media::mp3(3, media::sample());
    const struct {
        const char *name;
        QByteArray bytes;
    } damaged[] = {
        {"truncated.mp3", good.left(8)},
        {"garbage.mp3", QByteArray(4000, '\x5A')},
        {"empty.wma", QByteArray()},
        {"garbage.wma", QByteArray(4000, '\x11')},
    };
    for (const auto &d : damaged) {
        SCOPED_TRACE(d.name);
        ASSERT_TRUE(fx::writeFile(file(d.name), d.bytes));
        selectFile(pics);
        selectFile(file(d.name));
        EXPECT_EQ(current(), QStringList(11, QString()));
        EXPECT_EQ(w->nImageCount, 0);
        EXPECT_EQ(thumbs(), "000000");
    }
    // A file gone since it was queued reads as nothing.
    QFile::remove(pics);
    selectFile(pics);
    EXPECT_EQ(w->txtTitle[0]->text(), "");
}

TEST_F(TagEditor, ClickingAThumbnailShowsItLargeAndSelectsItsNumber)
{
    media::Tags t;
    t.pictures = pictures(2);
    selectFile(writeMp3("a.mp3", 3, t));
    emit w->images[2]->clicked();
    EXPECT_TRUE(near(colourOf(w->imgCover[0]), Colours[1]));
    EXPECT_EQ(w->nSelectedImage, 2);
    emit w->images[5]->clicked();   // empty: an empty cover, number 5
    EXPECT_FALSE(w->imgCover[0]->filled());
    EXPECT_EQ(w->nSelectedImage, 5);
    w->cmdCopyCover->click();
    emit w->Images2[2]->clicked();
    EXPECT_TRUE(near(colourOf(w->imgCover[1]), Colours[1]));
}

TEST_F(TagEditor, AWholeDateAndATrackPairFitTheirBoxes)
{
    w->show();
    for (int i = 0; i < 2; ++i) {
        for (auto [box, text] : {std::pair{w->txtYear[size_t(i)], QStringLiteral("2001-05-03")},
                                 std::pair{w->txtTrack[size_t(i)], QStringLiteral("12/12")}}) {
            box->setText(text);
            SCOPED_TRACE(box->objectName().toStdString());
            EXPECT_LE(box->fontMetrics().horizontalAdvance(text) + 6, box->contentsRect().width());
        }
    }
}

// The selected row's file is read on a worker. A named pipe is passed over at
// once with its reason (the tag reader opens regular files only), and the
// buttons that change a file refuse it. A read that never ends (the workers
// held) leaves the window answering, the buttons refuse meanwhile, another row
// drops it, and the window's end gives it up.
TEST_F(TagEditor, ARowWhoseReadNeverEndsLeavesTheWindowAnswering)
{
    media::Tags t = media::sample();
    const QString first = writeMp3("first.mp3", 3, t);
    t.title = "Low Tide";
    const QString second = writeMp3("second.mp3", 3, t);
    const QString pipe = file("pipe.mp3");
    ASSERT_TRUE(slowfiles::makePipe(pipe));
    queue({first, second, pipe});
    select(0);
    select(2);
    EXPECT_EQ(current(), QStringList(11, QString()));
    EXPECT_EQ(messages, QStringList{"Read File|Could not read the tags of " + pipe + ": it is not a file."});
    setNew({"New Title", "9"});
    const auto refusals = [&](const QString &path, const QString &why) {
        messages.clear();
        w->cmdUpdate_Click();
        w->cmdUpdateTitle_Click();
        const QString text = "|Could not update " + path + ": " + why + ".\nThe file is left as it was.";
        EXPECT_EQ(messages, (QStringList{"Update File" + text, "Update Title" + text}));
    };
    refusals(pipe, "its tags could not be read (it is not a file)");

    select(0);
    EXPECT_EQ(w->txtTitle[0]->text(), "Morning Light");
    const slowfiles::HeldWork held;
    platform::Worker::holdWork(true);
    w->List1->setCurrentRow(1);
    EXPECT_TRUE(w->reading());
    ASSERT_TRUE(slowfiles::loopGoesOn(w.get()));
    EXPECT_TRUE(w->reading());
    EXPECT_EQ(w->txtTitle[0]->text(), "Morning Light");
    const QByteArray before = fx::readFile(second);
    refusals(second, "its tags are still being read");
    EXPECT_EQ(fx::readFile(second), before);
    // Another row: the older read goes, the new one shows once it is in.
    w->List1->setCurrentRow(0);
    platform::Worker::holdWork(false);
    ASSERT_TRUE(platform::waitUntil([&] { return !w->reading(); }, kHangMs));
    ASSERT_TRUE(slowfiles::workersEnded());
    EXPECT_EQ(w->txtTitle[0]->text(), "Morning Light");

    platform::Worker::holdWork(true);
    w->List1->setCurrentRow(1);
    EXPECT_TRUE(w->reading());
    w.reset();
    platform::Worker::holdWork(false);
    ASSERT_TRUE(slowfiles::workersEnded());
}
