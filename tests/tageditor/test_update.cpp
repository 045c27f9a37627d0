// Update File, Update Title and Update All, read back by mutagen.
#include "TagEditorFixture.h"
#include "tageditor/frmUpdateAll.h"
#include "platform/OwnFiles.h"
#include <QCheckBox>
#include <QJsonDocument>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Each test here writes real audio files, shows one in the window, fills the New boxes, presses an
// update button, and then compares the window, the messages and the bytes on disk. The file is
// read back through mutagen, so a mistake shared by the editor's own reader and writer still
// shows. The skip flags in G and the list of messages outlive a single click, so cases running in
// a loop reset them. The UpdateAll fixture adds a queue of five files and answers the picker by
// pressing its real buttons. Its later tests compare complete tag views with only the edited keys
// taken out.
QByteArray sha(const QByteArray &b) { return fx::sha1(b); }

// The text of a tag field in mutagen's view (ID3 frame or ASF attribute); "<none>" when absent.
QString tagText(const QJsonObject &view, const QString &key)
{
    const QJsonObject tags = view["tags"].toObject();
    return tags.contains(key) ? tags[key].toArray().first().toString() : QStringLiteral("<none>");
}

// This takes a view already read, so one mutagen run can serve several checks. The hashes come in
// mutagen's order, which need not be the order of writing; compare sorted lists when there is more
// than one picture.
QStringList pictureHashes(const QJsonObject &view)
{
    QStringList out;
    for (const QJsonValue &p : view["pictures"].toArray())
        out << p.toObject()["sha1"].toString();
    return out;
}

// A file's modification time in nanoseconds; and the same put back to 2020.
qint64 mtimeOf(const QString &path)
{
    // A failed stat gives -1, which is below Aged, so the "newer than Aged" checks also fail when
    // the file is missing. The cast to qint64 comes before the multiplication so that the product,
    // about 1.6e18, is computed in 64 bits.
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0
               ? qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec
               : -1;
}
void ageFile(const QString &path)
{
    // The first entry is the access time, the second the modification time. Putting the file years
    // back lets a test see a later write at once, with no sleep and no dependence on how fine the
    // file system's clock is.
    const struct timespec t[2] = {{1600000000, 0}, {1600000000, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), t, 0);
}
// This is exactly what mtimeOf() returns after ageFile(): whole seconds and no nanoseconds. The
// tests ask for strictly more, so a file that was not written, or whose old time was put back,
// fails.
constexpr qint64 Aged = qint64(1600000000) * 1000000000;

// The text is compared whole, so a change to the window's wording has to be made here too.
const QString NothingToUpdate = "Nothing to update: type a New value, or copy one with \">\", first. A New box you "
                                "did not fill leaves the file's value as it is.";

const QStringList NewValues{"Never Written", "4",           "New Album", "2011",     "New Artist", "New note",
                            "Orig",          "Encoder Co.", "(c) New",   "Composer", "Jazz"};

} // namespace

// The New frame is filled once, before the loop, and has to survive the selection of every file
// after it. Each case then checks three things apart: the window, mutagen's view of the tag, and
// the audio bytes.
TEST_F(TagEditor, UpdateFileWritesEveryFieldButTheTitleAndTheChosenPicturesInEachType)
{
    // The New frame's pictures: slots 1 and 4 of a file with four pictures.
    media::Tags source;
    for (QColor c : {Qt::red, Qt::green, Qt::blue, Qt::yellow})
        source.pictures << media::picture("JPG", c, 64);
    selectFile(writeMp3("source.mp3", 3, source));
    w->cmdCopyCover->click();
    // Emptying the middle slots leaves a gap, so an update that took the first two slots, or
    // stopped at the first empty one, would miss the yellow picture in slot 4.
    for (int n : {2, 3})
        w->Images2[size_t(n)]->clearPicture();
    // The hashes come from the scratch files behind slots 1 and 4, because those are the bytes the
    // update is expected to store.
    const QStringList expectedPictures{sha(fx::readFile(w->newPictureFile(1))), sha(fx::readFile(w->newPictureFile(4)))};
    ASSERT_EQ(thumbs(true), "100100");

    const struct {
        const char *name;
        int revision;   // 0: WMA
        const char *version;
    } cases[] = {{"v23.mp3", 3, "2.3"}, {"v24.mp3", 4, "2.4"}, {"v22.mp3", 2, "2.2"}, {"a.mp2", 3, "2.3"},
                 {"a.wma", 0, ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        media::Tags t = media::sample();
        t.track = "9";
        t.pictures = {media::picture("PNG", Qt::white, 30), media::picture("JPG", Qt::black, 30),
                      media::picture("PNG", Qt::gray, 30)};
        const QString path = c.revision ? writeMp3(c.name, c.revision, t) : writeWma(c.name, t);
        // The audio is kept from before the update; the tag may change its size, but what follows
        // or surrounds it must come out byte for byte the same.
        const QByteArray audio = media::audioPart(fx::readFile(path));
        selectFile(path);
        setNew(NewValues);
        w->cmdUpdate->click();
        EXPECT_EQ(messages, QStringList());

        // What the window shows is what the file now holds.
        EXPECT_EQ(current(), (QStringList{"Morning Light", "4", "New Album", "2011", "New Artist", "New note", "Orig",
                                          "Encoder Co.", "(c) New", "Composer", "Jazz"}));
        // The New frame's two covers take the places of two of the file's three of
        // the same kind and description; the third stays.
        EXPECT_EQ(w->nImageCount, 3);
        const QJsonObject view = media::mutagenView(path);
        // Traced through: the file holds white, black and gray, and the New frame holds red and
        // yellow. Red and yellow replace white and black, so gray, red and yellow remain, which is
        // three pictures and not five.
        QStringList wanted{sha(t.pictures[2])};
        QStringList got = pictureHashes(view);
        wanted += expectedPictures;
        std::sort(got.begin(), got.end());   // mutagen lists them by key
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(got, wanted);
        // White was a PNG and a JPEG takes its place, so the MIME type has to change along with
        // the bytes. Revision 2 is left out because an ID3v2.2 picture frame holds a three-letter
        // image format instead of a MIME type.
        for (const QJsonValue &p : view["pictures"].toArray())
            if (c.revision != 2 && expectedPictures.contains(p.toObject()["sha1"].toString()))
                EXPECT_EQ(p.toObject()["mime"].toString(), "image/jpeg");
        EXPECT_EQ(media::audioPart(fx::readFile(path)), audio);
        if (c.revision) {
            // The version must be the one the file had: an update may not turn a 2.2 or 2.3 tag
            // into another revision.
            EXPECT_EQ(view["version"].toString(), c.version);
            EXPECT_EQ(tagText(view, "TIT2"), "Morning Light");
            EXPECT_EQ(tagText(view, "TALB"), "New Album");
            EXPECT_EQ(tagText(view, "TPE1"), "New Artist");
            EXPECT_EQ(tagText(view, "TRCK"), "4");
            EXPECT_EQ(tagText(view, "TCON"), "Jazz");
            EXPECT_EQ(tagText(view, "TOPE"), "Orig");
            EXPECT_EQ(tagText(view, "TENC"), "Encoder Co.");
            EXPECT_EQ(tagText(view, "TCOP"), "(c) New");
            EXPECT_EQ(tagText(view, "TCOM"), "Composer");
            EXPECT_EQ(tagText(view, "COMM"), "New note");
            // The 2.4 frame names serve for all revisions because mutagen translates older frames
            // when it loads them; the year of a 2.2 or 2.3 tag therefore appears under TDRC as
            // well.
            EXPECT_EQ(tagText(view, "TDRC"), "2011");
        } else {
            EXPECT_EQ(tagText(view, "Title"), "Morning Light");
            EXPECT_EQ(tagText(view, "WM/AlbumTitle"), "New Album");
            EXPECT_EQ(tagText(view, "Author"), "New Artist");
            EXPECT_EQ(tagText(view, "WM/TrackNumber"), "4");
            EXPECT_EQ(tagText(view, "WM/Genre"), "Jazz");
            EXPECT_EQ(tagText(view, "WM/OriginalArtist"), "Orig");
            EXPECT_EQ(tagText(view, "WM/EncodedBy"), "Encoder Co.");
            EXPECT_EQ(tagText(view, "Copyright"), "(c) New");
            EXPECT_EQ(tagText(view, "WM/Composer"), "Composer");
            EXPECT_EQ(tagText(view, "Description"), "New note");
            EXPECT_EQ(tagText(view, "WM/Year"), "2011");
        }
    }
}

// Each row gives the file's track and year, what is typed, and the frame and messages expected
// afterwards. The frame is checked twice, right after the update and after selecting the file
// again, so a window that only echoes the typed text would fail.
TEST_F(TagEditor, UpdateFileCases)
{
    // The sample's fields as the frame shows them, with this track and year.
    auto sample = [](const QString &track, const QString &year) {
        return QStringList{"Morning Light", track, "Harbour Songs", year, "The Paper Boats", "Live take", "", "", "",
                           "", "Rock"};
    };
    const struct {
        const char *name;
        QString track, year;   // in the file before
        QStringList newValues;
        // Most rows leave this empty. Calling an empty std::function throws, so the loop tests it
        // first.
        std::function<void()> before;
        QStringList shown;   // the current frame afterwards
        QStringList said;    // the messages
    } cases[] = {
        // A New frame nobody filled writes nothing, and says why.
        {"empty frame", "", "", {}, {}, sample("", ""), {"Update File|" + NothingToUpdate}},
        // No track attribute: the holder writes the number 7/12 starts with.
        {"no track", "", "", {"", "7/12"}, {}, sample("7", ""), {}},
        // The file holds 3: the typed "7/12" replaces it.
        {"track kept", "3", "", {"", "7/12"}, {}, sample("7/12", ""), {}},
        // A number past 32767 writes no track number through the holder.
        {"track too large", "", "", {"", "40000"}, {}, sample("", ""), {}},
        // Skipped fields and pictures stay as they were.
        {"skips", "", "1990", NewValues,
         [] {
             // The file's year is 1990 and its genre Rock, while NewValues offers 2011 and Jazz;
             // the expected frame keeps the first pair and takes the other new values.
             G.flgSkipCovers = 1;
             G.flgSkipYear = 1;
             G.flgSkipGenre = 1;
         },
         {"Morning Light", "4", "New Album", "1990", "New Artist", "New note", "Orig", "Encoder Co.", "(c) New",
          "Composer", "Rock"},
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        media::Tags t = media::sample();
        t.track = c.track;
        t.year = c.year;
        t.pictures = {media::picture("JPG", Qt::red, 20), media::picture("JPG", Qt::green, 20)};
        const QString path = writeMp3(QString::fromLatin1(c.name) + ".mp3", 3, t);
        selectFile(path);
        // The New frame outlives a change of file, so it is emptied here; otherwise the values of
        // the case before could be written into this one.
        w->cmdClear->click();
        setNew(c.newValues);
        if (c.before)
            c.before();
        w->cmdUpdate->click();
        // G is shared by the whole program, so flags left at 1 would make later cases skip the
        // same fields.
        G.flgSkipCovers = G.flgSkipYear = G.flgSkipGenre = 0;
        EXPECT_EQ(messages, c.said);
        EXPECT_EQ(current(), c.shown);
        // No case puts pictures in the New frame, so the file's own two must stay, whether covers
        // are skipped or not.
        EXPECT_EQ(w->nImageCount, 2);
        // The file says the same as the window.
        selectFile(path);
        EXPECT_EQ(current(), c.shown);
    }
}

// The file starts without a year, so the first update has to add the attribute. The second must
// find that same attribute through the index the window took up after the first write.
TEST_F(TagEditor, ASecondUpdateChangesTheAttributeTheFirstOneAdded)
{
    media::Tags t;
    t.title = "Song";
    const QString path = writeMp3("a.mp3", 3, t);
    ageFile(path);
    selectFile(path);
    setNew({"", "", "", "2001"});
    w->cmdUpdate->click();
    // The tag property of a box holds the attribute's index. It was empty before the update; were
    // it still empty afterwards, the second update would have nothing to change and would add
    // another year.
    EXPECT_FALSE(frmID3::tagOf(w->txtYear[0]).isEmpty());
    // Each write takes the time of the edit (the tag grew, then kept its size).
    EXPECT_GT(mtimeOf(path), Aged);
    ageFile(path);
    const qint64 size = QFileInfo(path).size();
    type(w->txtYear[1], "2002");
    w->cmdUpdate->click();
    const QJsonObject view = media::mutagenView(path);
    // The whole array is compared, so a second year left beside the first would fail here even if
    // the window showed only 2002.
    EXPECT_EQ(view["tags"].toObject()["TDRC"].toArray(), QJsonArray{"2002"});
    EXPECT_EQ(w->txtYear[0]->text(), "2002");
    // "2001" and "2002" are equally long, so the tag fits where it stands and the file keeps its
    // size. The time check below thus covers a write that size alone would not reveal.
    EXPECT_EQ(QFileInfo(path).size(), size);
    EXPECT_GT(mtimeOf(path), Aged);
}

TEST_F(TagEditor, UpdateTitleWritesTheTitleAlone)
{
    media::Tags t = media::sample();
    // Without a title in the file, the first click has to add the frame and the second, with
    // "Again", has to change it. It also means that TIT2 need only be removed from the later view
    // to make the two comparable.
    t.title.clear();
    t.pictures = {media::picture("JPG", Qt::red, 20)};
    const QString path = writeMp3("a.mp3", 4, t);
    QJsonObject before = media::mutagenView(path);
    selectFile(path);
    setNew(NewValues);
    w->cmdUpdateTitle->click();
    EXPECT_EQ(w->txtTitle[0]->text(), "Never Written");
    QJsonObject after = media::mutagenView(path);
    EXPECT_EQ(tagText(after, "TIT2"), "Never Written");
    QJsonObject tags = after["tags"].toObject();
    tags.remove("TIT2");
    // Comparing the whole remaining object catches any other value of NewValues that slipped into
    // the file.
    EXPECT_EQ(tags, before["tags"].toObject());
    EXPECT_EQ(after["pictures"], before["pictures"]);
    type(w->txtTitle[1], "Again");
    w->cmdUpdateTitle->click();
    EXPECT_EQ(media::mutagenView(path)["tags"].toObject()["TIT2"].toArray(), QJsonArray{"Again"});
}

// The failures run in sequence on one file: no row, a lost picture file, a full disk, and a lost
// audio file. Messages are cleared before each step, and the removal comes last because nothing
// can be updated after it.
TEST_F(TagEditor, AnUpdateThatCannotCompleteLeavesTheFileAndSaysWhy)
{
    media::Tags t = media::sample();
    t.pictures = {media::picture("JPG", Qt::red, 20)};
    const QString path = writeMp3("a.mp3", 3, t);
    auto unchanged = [&](const QByteArray &before) { return fx::readFile(path) == before; };

    // No row: nothing to update.
    queue({path});
    w->cmdUpdate->click();
    w->cmdUpdateTitle->click();
    EXPECT_EQ(messages, (QStringList{"Update File|No file selected", "Update Title|No file selected"}));

    // A New picture whose file has gone: nothing is deleted.
    messages.clear();
    select(0);
    w->cmdCopyCover->click();
    // The slot still counts as filled while its scratch file is gone. The update has to notice
    // this before it changes the audio file, or the old pictures could be lost with nothing to put
    // in their place.
    QFile::remove(w->newPictureFile(1));
    setNew(NewValues);
    QByteArray before = fx::readFile(path);
    w->cmdUpdate->click();
    EXPECT_TRUE(unchanged(before));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Update File|Could not update " + path)) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("new picture 1"));

    // A full disk halfway: the file is as it was, with no temporary file beside it.
    messages.clear();
    // Copying the cover again restores the scratch file removed above, so the size limit is the
    // only thing left that can make this update fail.
    w->cmdCopyCover->click();
    // Hidden files are listed too, so a temporary file whose name starts with a dot would also
    // show up as a difference.
    const QStringList entries = QDir(files.path()).entryList(QDir::Files | QDir::Hidden);
    {
        // The limit is half the file's size, so writing a full new copy breaks off midway. It
        // holds only inside these braces; the checks that follow run without it.
        FileSizeLimit limit(quint64(before.size()) / 2);
        w->cmdUpdate->click();
    }
    EXPECT_TRUE(unchanged(before));
    EXPECT_EQ(QDir(files.path()).entryList(QDir::Files | QDir::Hidden), entries);
    ASSERT_EQ(messages.size(), 1);
    // The expected reason is built from EFBIG through the program's own error text, so the check
    // does not depend on the system's wording or language.
    EXPECT_TRUE(messages[0].contains(": " + QString::fromLocal8Bit(platform::errorText(EFBIG).c_str()) + "."))
        << messages[0].toStdString();
    EXPECT_EQ(w->txtAlbum[0]->text(), "Harbour Songs");   // the frame shows the file as it is
    EXPECT_EQ(w->txtAlbum[1]->text(), "New Album");       // and the New frame keeps what was typed

    // A file gone since it was read.
    messages.clear();
    QFile::remove(path);
    w->cmdUpdate->click();
    w->cmdUpdateTitle->click();
    EXPECT_FALSE(QFileInfo::exists(path));
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].contains("does not exist")) << messages[0].toStdString();
    EXPECT_TRUE(messages[1].startsWith("Update Title|Could not update"));
}

// --- Update All ------------------------------------------------------------------------

class UpdateAll : public TagEditor {
protected:
    QStringList paths;
    // One entry for each of paths, by the same index; untouched() relies on the two lists staying
    // in step.
    QList<QByteArray> originals;
    // These are object names of check boxes in frmUpdateAll. A test replaces the list before it
    // starts a run, since the handler reads it each time the picker opens.
    QStringList ticked{"chkAlbum"};   // the boxes the picker ticks
    bool cancelPicker = false;
    int pickerShown = 0;

    // The base SetUp has to run first, as the files, the window and the queue used below belong to
    // it. Afterwards five files with album "Old" are queued, no row is selected, and the New frame
    // holds only an album.
    void SetUp() override
    {
        TagEditor::SetUp();
        for (int i = 1; i <= 5; ++i) {
            media::Tags t;
            t.title = QStringLiteral("Song %1").arg(i);
            t.album = "Old";
            paths << writeMp3(QStringLiteral("%1.mp3").arg(i), 3, t);
            originals << fx::readFile(paths.last());
        }
        queue(paths);
        // This handler stands in for the user. It presses the picker's own buttons, so the code
        // that turns ticks into skip flags really runs; a modal window of another kind is turned
        // down.
        onModal = [this](QDialog *d) {
            auto *picker = qobject_cast<frmUpdateAll *>(d);
            if (!picker)
                return int(QDialog::Rejected);
            // Counting here lets a test tell a run that stopped before the picker from one that
            // was cancelled in it.
            ++pickerShown;
            if (cancelPicker) {
                picker->cmdCancel->click();
                return int(QDialog::Rejected);
            }
            for (const QString &name : ticked)
                picker->findChild<QCheckBox *>(name)->setChecked(true);
            picker->cmdUpdate->click();
            return int(QDialog::Accepted);
        };
        answer = QMessageBox::Ok;
        setNew({"", "", "New Album"});
    }
    QStringList albums() const
    {
        // The albums are read from the files rather than the window, in the order of paths, so a
        // run that updated only the display would not pass.
        QStringList out;
        for (const QString &p : paths)
            out << tagText(media::mutagenView(p), "TALB");
        return out;
    }
    bool untouched(int i) const { return fx::readFile(paths[i]) == originals[i]; }
    // These are the flags the picker sets for fields left out. The tests compare them with an
    // array of zeros after a run, since a flag left behind would silently drop that field from the
    // next single update.
    static std::array<int16_t, 11> flags()
    {
        return {G.flgSkipTrack,     G.flgSkipYear,     G.flgSkipAlbum,      G.flgSkipArtist,
                G.flgSkipComment,   G.flgSkipGenre,    G.flgSkipOrigArtist, G.flgSkipEncodedBy,
                G.flgSkipCopyright, G.flgSkipComposer, G.flgSkipCovers};
    }
};

TEST_F(UpdateAll, WritesFromTheSelectedRowDownAndSelectsItAgain)
{
    // Rows count from 0 and the message from 1, so row 2 is "file no 3". Rows 2, 3 and 4 are
    // written, which is why the panel ends on "3 of 3" and not "3 of 5".
    select(2);
    w->Command1->click();
    EXPECT_EQ(pickerShown, 1);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0],
              "Update All|All files in ID3 queue will be changed to the New ID3 information, starting from file no 3, "
                  + paths[2]);
    EXPECT_EQ(albums(), (QStringList{"Old", "Old", "New Album", "New Album", "New Album"}));
    EXPECT_TRUE(untouched(0) && untouched(1));
    // Only the ticked field was written: the titles stay.
    EXPECT_EQ(tagText(media::mutagenView(paths[4]), "TIT2"), "Song 5");
    EXPECT_EQ(w->List1->currentRow(), 2);
    EXPECT_EQ(w->txtTitle[0]->text(), "Song 3");
    EXPECT_EQ(flags(), (std::array<int16_t, 11>{}));
    EXPECT_TRUE(w->Updating->isHidden());
    EXPECT_TRUE(w->Updating->text().endsWith("3 of 3"));
    // The panel holds its dots and a long count whole, in its bold face.
    w->Updating->setText(QStringLiteral("Updating..............\n1000 of 1000"));
    // A widget's style, and with it the bold font, may be applied only when it is first shown.
    // Polishing it now makes the font metrics below those of the real panel.
    w->Updating->ensurePolished();
    const QRect room = w->Updating->contentsRect();
    const QRect need = w->Updating->fontMetrics().boundingRect(room, Qt::AlignCenter, w->Updating->text());
    EXPECT_TRUE(room.contains(need)) << need.width() << "x" << need.height();
}

TEST_F(UpdateAll, WithNoRowSelectedItStartsAtTheFirstAndSaysSo)
{
    w->Command1->click();
    ASSERT_EQ(messages.size(), 1);
    // The line break after the path matters: it shows that a further line follows, the one saying
    // that no file was selected.
    EXPECT_TRUE(messages[0].contains("starting from file no 1, " + paths[0] + "\n")) << messages[0].toStdString();
    EXPECT_EQ(albums(), QStringList(5, "New Album"));
    EXPECT_TRUE(w->selectedPath().isEmpty());
}

// The expected picker counts fix the order of the steps: an empty queue or an empty New frame
// stops before the picker, while declining the question comes after it. With no box ticked the
// question is still asked, but nothing is written.
TEST_F(UpdateAll, RefusalsCancelsAndEmptyChoicesWriteNothing)
{
    auto nothingWritten = [&] {
        for (int i = 0; i < 5; ++i)
            if (!untouched(i))
                return false;
        return true;
    };
    const struct {
        const char *name;
        std::function<void()> setUp;
        QStringList messages;
        int pickers;
    } cases[] = {
        {"no information: a genre and pictures do not count",
         [&] {
             setNew({"", "", "", "", "", "", "", "", "", "", "Jazz"});
             select(0);
             w->cmdCopyCover->click();
             // The row was needed only for copying the cover. The cases after this one expect the
             // message for a run with no selection, so it is taken away again.
             w->List1->setCurrentRow(-1);
             w->List1->clearSelection();
         },
         {"Update All|No information to update"},
         0},
        {"picker cancelled", [&] { cancelPicker = true; }, {}, 1},
        {"confirmation declined", [&] { answer = QMessageBox::Cancel; },
         {"Update All|All files in ID3 queue will be changed to the New ID3 information, starting from file no 1, "
          + paths[0] + "\n(No file was selected: the update starts with the first file.)"},
         1},
        {"no box ticked", [&] { ticked.clear(); },
         {"Update All|All files in ID3 queue will be changed to the New ID3 information, starting from file no 1, "
          + paths[0] + "\n(No file was selected: the update starts with the first file.)"},
         1},
        {"empty queue", [&] { w->cmdRemoveAll->click(); }, {"Update All|ID3 Queue Empty"}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        pickerShown = 0;
        // The setups share one window and one queue. What they change is put back at the end of
        // the round, except for the emptied queue, so that case has to stay last.
        c.setUp();
        w->Command1->click();
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(pickerShown, c.pickers);
        EXPECT_TRUE(nothingWritten());
        // A cancel flag still set here would make the next run stop as if it had been cancelled
        // too.
        EXPECT_EQ(G.flgUpdateAllCancel, 0);
        EXPECT_EQ(flags(), (std::array<int16_t, 11>{}));
        cancelPicker = false;
        answer = QMessageBox::Ok;
        ticked = {"chkAlbum"};
        setNew({"", "", "New Album"});
    }
    // After a cancel the picker shows again; Select All ticks every box.
    w->List1->setCurrentRow(-1);
    queue(paths);
    onModal = [this](QDialog *d) {
        auto *picker = qobject_cast<frmUpdateAll *>(d);
        ++pickerShown;
        picker->cmdSelectAll->click();
        for (QCheckBox *box : picker->findChildren<QCheckBox *>())
            EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
        picker->cmdUpdate->click();
        // This is checked while the picker is still open. A ticked box means a flag of 0, so with
        // all of them ticked no field is skipped.
        EXPECT_EQ(flags(), (std::array<int16_t, 11>{}));
        return int(QDialog::Accepted);
    };
    pickerShown = 0;
    w->Command1->click();
    EXPECT_EQ(pickerShown, 1);
}

TEST_F(UpdateAll, AFileThatCannotBeWrittenIsNamedAndTheOthersAreWritten)
{
    QFile::remove(paths[1]);
    w->Command1->click();
    // The first message is the question before the run, the second the list of failures. The list
    // comes once at the end, so a missing file does not stop the rows after it.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[1].startsWith("Update All|These files were not written")) << messages[1].toStdString();
    EXPECT_TRUE(messages[1].contains("2.mp3: the file does not exist"));
    EXPECT_FALSE(messages[1].contains("1.mp3"));
    for (int i : {0, 2, 3, 4})
        EXPECT_EQ(tagText(media::mutagenView(paths[i]), "TALB"), "New Album") << i;
}

TEST_F(UpdateAll, AfterARunWithTheTrackLeftOutASingleUpdateWritesItAgain)
{
    // The track is typed but its box is not ticked, so Update All must leave it out. The single
    // update afterwards has no picker and writes all that was typed, which works only if the run
    // cleared its skip flags.
    setNew({"", "8", "New Album"});
    select(0);
    w->Command1->click();
    EXPECT_EQ(tagText(media::mutagenView(paths[0]), "TRCK"), "<none>");
    w->cmdUpdate->click();
    EXPECT_EQ(tagText(media::mutagenView(paths[0]), "TRCK"), "8");
}

// --- fields with several values -----------------------------------------------------------

namespace {

// Tags files with mutagen as other programs leave them: artist and composer with two
// values each, beside the frames no update touches (two comments, a user text, a
// link, a cover); the MP3 file with an ID3v1 copy too.
const char *const TwoValuedTags = R"PY(
import sys
import mutagen
from mutagen.id3 import ID3, TIT2, TPE1, TCOM, TALB, COMM, TXXX, WOAR, APIC
from mutagen.mp4 import MP4, MP4Cover
from mutagen.flac import Picture
artists, composers = ['Artist \U0001F600', 'Second Artist'], ['Composer A', 'Composer B']
cover = open(sys.argv[1], 'rb').read()
for path in sys.argv[2:]:
    if path.endswith('.mp3'):
        t = ID3()
        t.add(TIT2(encoding=3, text=['Song']))
        t.add(TPE1(encoding=3, text=artists))
        t.add(TCOM(encoding=3, text=composers))
        t.add(TALB(encoding=3, text=['Album \u00e9']))
        t.add(COMM(encoding=3, lang='eng', desc='', text=['English note']))
        t.add(COMM(encoding=3, lang='deu', desc='', text=['Deutsche Notiz']))
        t.add(TXXX(encoding=3, desc='REPLAYGAIN_TRACK_GAIN', text=['-6.5 dB']))
        t.add(WOAR(url='https://example.org/artist'))
        t.add(APIC(encoding=3, mime='image/jpeg', type=3, desc='front', data=cover))
        t.save(path, v2_version=4, v1=2)
    elif path.endswith('.m4a'):
        m = MP4(path)
        m['\xa9nam'] = ['Song']; m['\xa9ART'] = artists; m['\xa9wrt'] = composers; m['\xa9alb'] = ['Album']
        m['\xa9cmt'] = ['A note']; m['covr'] = [MP4Cover(cover, MP4Cover.FORMAT_JPEG)]
        m['----:com.apple.iTunes:REPLAYGAIN_TRACK_GAIN'] = [b'-6.5 dB']
        m.save()
    else:
        f = mutagen.File(path)
        f['title'] = ['Song']; f['artist'] = artists; f['composer'] = composers; f['album'] = ['Album']
        f['comment'] = ['A note']; f['replaygain_track_gain'] = ['-6.5 dB']
        if path.endswith('.flac'):
            p = Picture(); p.type = 3; p.mime = 'image/jpeg'; p.desc = 'front'; p.data = cover
            f.add_picture(p)
        f.save()
)PY";

// Every frame, atom or comment field mutagen reads, in full (pictures by their bytes'
// digest), by key; the artist and composer apart.
const char *const FullView = R"PY(
import sys, json, hashlib
import mutagen
f = mutagen.File(sys.argv[1])
out = {}
def text(v):
    if isinstance(v, bytes):
        return hashlib.sha1(v).hexdigest()
    return str(v)
for key in f.tags.keys():
    v = f.tags[key]
    if hasattr(v, 'HashKey'):
        fields = {k: (hashlib.sha1(x).hexdigest() if isinstance(x, bytes) else text(x)) for k, x in vars(v).items()}
        out[key] = json.dumps(fields, sort_keys=True)
    else:
        out[key] = json.dumps([text(x) for x in (v if isinstance(v, list) else [v])])
if hasattr(f, 'pictures'):
    out['pictures'] = json.dumps([(p.type, p.mime, p.desc, hashlib.sha1(p.data).hexdigest()) for p in f.pictures])
print(json.dumps(out))
)PY";

// The script prints one JSON object whose values are themselves JSON texts. Two views can
// therefore be compared as plain strings, and valuesOf() parses a value a second time when its
// parts are needed. A failed script is reported with the file's path.
QJsonObject fullView(const QString &path)
{
    bool ok = false;
    const QByteArray json = media::runPython(QString::fromUtf8(FullView), {path}, &ok);
    EXPECT_TRUE(ok) << path.toStdString();
    return QJsonDocument::fromJson(json).object();
}

// The values of a key in the full view of a text frame or list.
QStringList valuesOf(const QJsonObject &view, const QString &key)
{
    // Vorbis comments and MP4 atoms arrive as arrays, with one string for each value. An ID3 frame
    // arrives as an object whose "text" is Python's printed list, such as "['UA Artist']". A
    // missing key gives a list with one empty string, which matches no real value.
    const QJsonDocument d = QJsonDocument::fromJson(view[key].toString().toUtf8());
    QStringList out;
    if (d.isArray()) {
        for (const QJsonValue &v : d.array())
            out << v.toString();
        return out;
    }
    // An ID3 frame: its text is the printed list.
    return {d.object()["text"].toString()};
}

} // namespace

TEST_F(UpdateAll, AFieldWithTwoValuesGetsTheOneNewValueInEveryType)
{
    const QString cover = file("cover.jpg");
    ASSERT_TRUE(fx::writeFile(cover, media::picture("JPG", Qt::red, 40)));
    // The order here is the order of the keys table further down and of the rows in the queue; all
    // three are used with the same index.
    QStringList twoValued{writeMp3("two.mp3", 4, media::Tags()), file("two.flac"), file("two.ogg"), file("two.m4a")};
    for (int i = 1; i < 4; ++i)
        ASSERT_TRUE(media::makeAudio(twoValued[i], i == 2 ? QStringList{"-c:a", "libvorbis"} : QStringList{}));
    bool ok = false;
    media::runPython(QString::fromUtf8(TwoValuedTags), QStringList{cover} + twoValued, &ok);
    ASSERT_TRUE(ok);
    QList<QJsonObject> before;
    for (const QString &p : twoValued)
        before << fullView(p);

    // The fixture's five files leave the queue, so row 0 is the first two-valued file and the run
    // touches nothing else.
    w->cmdRemoveAll->click();
    queue(twoValued);
    setNew({"", "", "", "", "UA Artist", "", "", "", "", "UA Composer"});
    ticked = {"chkArtist", "chkComposer"};
    select(0);
    w->Command1->click();
    EXPECT_EQ(messages.size(), 1) << messages.join('\n').toStdString();

    const struct {
        const char *artist, *composer;
    } keys[] = {{"TPE1", "TCOM"}, {"artist", "composer"}, {"artist", "composer"}, {"\xc2\xa9" "ART", "\xc2\xa9" "wrt"}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(twoValued[i].toStdString());
        QJsonObject after = fullView(twoValued[i]);
        const QString artist = QString::fromUtf8(keys[i].artist), composer = QString::fromUtf8(keys[i].composer);
        const QStringList newArtist = i == 0 ? QStringList{"['UA Artist']"} : QStringList{"UA Artist"};
        const QStringList newComposer = i == 0 ? QStringList{"['UA Composer']"} : QStringList{"UA Composer"};
        EXPECT_EQ(valuesOf(after, artist), newArtist);
        EXPECT_EQ(valuesOf(after, composer), newComposer);
        // Every other frame, atom or field as it was.
        QJsonObject was = before[i];
        // The edited keys leave both views, so the comparison after the loop covers all the rest:
        // comments in two languages, the user text, the link and the cover.
        for (const QString &k : {artist, composer}) {
            after.remove(k);
            was.remove(k);
        }
        EXPECT_EQ(after, was);
        // The window shows what the file holds.
        select(i);
        EXPECT_EQ(w->txtArtist[0]->text(), "UA Artist");
        EXPECT_EQ(w->txtComposer[0]->text(), "UA Composer");
    }
    // The MP3 file's ID3v1 copy names the new artist.
    const QByteArray mp3 = fx::readFile(twoValued[0]);
    ASSERT_EQ(mp3.right(128).left(3), "TAG");
    // An ID3v1 tag is the last 128 bytes of the file: "TAG", 30 bytes of title, then 30 of artist,
    // so the artist starts at 3 + 30 = 33. Comparing the zero padding too shows that nothing of
    // the longer old name is left behind.
    EXPECT_EQ(mp3.right(128).mid(33, 30), QByteArray("UA Artist").leftJustified(30, '\0'));
}

// A field of several values is shown whole; copied with ">>" and written into the
// other files, by Update All and by Update File alike, it gives each of them the same
// values, and every other frame, atom or field stays as it was.
TEST_F(UpdateAll, AShownFieldOfSeveralValuesGivesEveryFileItIsWrittenToTheSameValues)
{
    const QString cover = file("cover.jpg");
    ASSERT_TRUE(fx::writeFile(cover, media::picture("JPG", Qt::red, 40)));
    const QString source = writeMp3("source.mp3", 4, media::Tags());
    media::Tags one;
    one.title = "Other";
    one.artist = "Only One";
    QStringList targets{writeMp3("v23.mp3", 3, one), writeMp3("v24.mp3", 4, one), file("t.flac"), file("t.ogg"),
                        file("t.m4a"), file("t.wma")};
    for (int i = 2; i < targets.size(); ++i)
        ASSERT_TRUE(media::makeAudio(targets[i], i == 3   ? QStringList{"-c:a", "libvorbis"}
                                                 : i == 5 ? QStringList{"-c:a", "wmav2"}
                                                          : QStringList{}));
    bool ok = false;
    media::runPython(QString::fromUtf8(TwoValuedTags), QStringList{cover, source}, &ok);
    ASSERT_TRUE(ok);
    media::Tags single;
    single.title = "Other";
    single.artist = "Only One";
    ASSERT_TRUE(media::tagFiles({{targets[2], single}, {targets[3], single}, {targets[4], single}, {targets[5], single}}));
    const QString shown = QStringLiteral("Artist \U0001F600; Second Artist");
    const QStringList values{QStringLiteral("Artist \U0001F600"), QStringLiteral("Second Artist")};
    // Same index as targets: two MP3 files, FLAC, Ogg, MP4 and WMA, each under the name mutagen
    // uses for the artist in that format.
    const char *keys[] = {"TPE1", "TPE1", "artist", "artist", "\xc2\xa9" "ART", "Author"};

    // Both rounds start from the same bytes, since the files are put back at the end of each; the
    // second round would otherwise find the artists already written and prove nothing.
    for (const bool all : {true, false}) {
        SCOPED_TRACE(all ? "Update All" : "Update File");
        QList<QByteArray> originals;
        QList<QJsonObject> before;
        for (const QString &t : targets) {
            originals << fx::readFile(t);
            before << fullView(t);
        }
        w->cmdRemoveAll->click();
        // The source is row 0, so targets[i] stands in row i + 1. Update All starts at row 1 to
        // leave the source out.
        queue(QStringList{source} + targets);
        select(0);
        EXPECT_EQ(w->txtArtist[0]->text(), shown);
        // Emptying the New frame first means that the artist is the only value ">>" brings into
        // it.
        w->cmdClear->click();
        w->cmdCopyArtist->click();
        EXPECT_EQ(w->txtArtist[1]->text(), shown);
        if (all) {
            ticked = {"chkArtist"};
            select(1);
            w->Command1->click();
        } else {
            // Each file's own fields in the New frame, the artist as ">>" gave it.
            for (int i = 0; i < targets.size(); ++i) {
                select(i + 1);
                // Copy All also brings the file's own single artist, so the two-valued text has to
                // be typed after it, not before.
                w->cmdCopyAll->click();
                type(w->txtArtist[1], shown);
                w->cmdUpdate->click();
            }
        }
        // Update All's question alone: no file was left unwritten.
        EXPECT_EQ(messages.size(), all ? 1 : 0) << messages.join('\n').toStdString();
        messages.clear();
        for (int i = 0; i < targets.size(); ++i) {
            SCOPED_TRACE(targets[i].toStdString());
            QJsonObject after = fullView(targets[i]);
            const QString key = QString::fromUtf8(keys[i]);
            if (i < 2) {
                const QJsonObject frame = QJsonDocument::fromJson(after[key].toString().toUtf8()).object();
                // Two separately quoted items are wanted in both ID3 revisions. Had the shown text
                // been stored as it stands, the list would print as one item with "; " inside it.
                EXPECT_EQ(frame["text"].toString(), "['Artist \U0001F600', 'Second Artist']");
            } else {
                EXPECT_EQ(valuesOf(after, key), values);
            }
            QJsonObject was = before[i];
            after.remove(key);
            was.remove(key);
            EXPECT_EQ(after, was);
            // The window shows it as the source showed it.
            select(i + 1);
            EXPECT_EQ(w->txtArtist[0]->text(), shown);
        }
        // Back to one artist for the next round.
        for (int i = 0; i < targets.size(); ++i)
            ASSERT_TRUE(fx::writeFile(targets[i], originals[i]));
        // The files were just rewritten without the editor's knowledge, so TagStore has to drop
        // what it holds before the next round reads them.
        TagStore::forget();
    }
}

// --- tags that outgrow their room ----------------------------------------------------------

namespace {


QStringList hiddenFiles(const QString &folder)
{
    // On Unix a name starting with a dot is listed only when QDir::Hidden is given; the pattern
    // alone would find nothing.
    return QDir(folder).entryList(QStringList{".*"}, QDir::Files | QDir::Hidden);
}

} // namespace

// Two runs cover the two ways of writing: the first adds a large cover, so the tag no longer fits
// its space; the second changes only the album and stays in place. The files are aged before each
// run, so each has to move the time by itself.
TEST_F(UpdateAll, TagsThatOutgrowTheirRoomGoInWholeWithEveryOtherFrameAndTheEditsTime)
{
    // Files other programs wrote (mutagen's padding), a New cover far larger than it.
    const QString small = file("small.jpg");
    ASSERT_TRUE(fx::writeFile(small, media::picture("JPG", Qt::red, 40)));
    QStringList mp3s;
    for (int i = 0; i < 4; ++i)
        mp3s << writeMp3(QStringLiteral("grow%1.mp3").arg(i), 4, media::Tags());
    bool ok = false;
    media::runPython(QString::fromUtf8(TwoValuedTags), QStringList{small} + mp3s, &ok);
    ASSERT_TRUE(ok);
    QList<QJsonObject> before;
    QList<QByteArray> audio;
    for (const QString &p : mp3s) {
        before << fullView(p);
        audio << media::audioPart(fx::readFile(p));
        ageFile(p);
    }
    media::Tags source;
    source.pictures = {media::coverPicture(Qt::blue, Qt::white, "New", 300)};
    const QString coverFile = writeMp3("source.mp3", 3, source);

    // The source of the cover first; the run starts below it, with one file queued twice.
    w->cmdRemoveAll->click();
    // Five rows name four files: grow1 fills rows 2 and 3. Its second turn comes after the first
    // has already changed it, and must neither fail nor damage the file.
    queue({coverFile, mp3s[0], mp3s[1], mp3s[1], mp3s[2], mp3s[3]});
    select(0);
    w->cmdCopyCover->click();
    setNew({"", "", "UA Album"});
    ticked = {"chkAlbum", "chkCoverImage"};
    select(1);
    w->Command1->click();
    EXPECT_EQ(messages.size(), 1) << messages.join('\n').toStdString();

    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(mp3s[i].toStdString());
        const QJsonObject after = fullView(mp3s[i]);
        EXPECT_EQ(valuesOf(after, "TALB"), QStringList{"['UA Album']"});
        // mutagen's keys for picture frames go on after "APIC", for instance with the description,
        // so they are gathered by prefix. The check asks only that the new picture is among them.
        QStringList pictures;
        for (const QString &k : after.keys())
            if (k.startsWith("APIC"))
                pictures << after[k].toString();
        EXPECT_TRUE(pictures.join(' ').contains(QString::fromLatin1(sha(source.pictures[0])))) << pictures.join(' ').toStdString();
        EXPECT_EQ(media::audioPart(fx::readFile(mp3s[i])), audio[i]);
        // Every other frame as it was.
        auto others = [](QJsonObject view) {
            // The view is passed by value, so the removals touch only the copy. keys() returns a
            // separate list, which makes removing entries during the loop harmless.
            for (const QString &k : view.keys())
                if (k == "TALB" || k.startsWith("APIC"))
                    view.remove(k);
            return view;
        };
        EXPECT_EQ(others(after), others(before[i]));
        // The file takes the time of the edit, so that copies and libraries see it.
        EXPECT_GT(mtimeOf(mp3s[i]), Aged);
    }
    EXPECT_EQ(hiddenFiles(files.path()), QStringList());

    // A change that fits where the tag stands is written over it: it too moves the time.
    const qint64 size = QFileInfo(mp3s[0]).size();
    for (const QString &p : mp3s)
        ageFile(p);
    setNew({"", "", "UB Album"});
    ticked = {"chkAlbum"};
    messages.clear();
    select(1);
    w->Command1->click();
    EXPECT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
    EXPECT_EQ(QFileInfo(mp3s[0]).size(), size);
    for (const QString &p : mp3s) {
        EXPECT_EQ(valuesOf(fullView(p), "TALB"), QStringList{"['UB Album']"});
        EXPECT_GT(mtimeOf(p), Aged);
    }
}

TEST_F(UpdateAll, AFullDiskInTheMiddleOfAGroupFailsThatRowAloneWithTheSystemsReason)
{
    SmallDisk disk;
    media::Tags t;
    t.album = "Old";
    // Four files of about 150 kB, and one three times their size among them.
    QStringList onDisk;
    QList<QByteArray> was;
    // The third file has 1080 frames against 360, so about 450 kB against 150 kB. With some 225 kB
    // free, a new copy of a small file fits and one of the large file does not, even with the rest
    // of the disk unchanged.
    for (int i = 0; i < 5; ++i) {
        onDisk << disk.file(QStringLiteral("d%1.mp3").arg(i));
        ASSERT_TRUE(fx::writeFile(onDisk.last(), media::mp3(3, t, i == 2 ? 1080 : 360)));
        was << fx::readFile(onDisk.last());
    }
    media::Tags source;
    source.pictures = {media::coverPicture(Qt::blue, Qt::white, "New", 300)};
    const QString coverFile = writeMp3("source.mp3", 3, source);
    w->cmdRemoveAll->click();
    // The cover's source lies outside the small disk and takes row 0, so onDisk[i] is row i + 1
    // and the run starts at row 1.
    queue({coverFile});
    for (const QString &p : onDisk)
        w->addToQueue(p);
    select(0);
    w->cmdCopyCover->click();
    setNew({"", "", "New Album"});
    ticked = {"chkAlbum", "chkCoverImage"};
    select(1);
    // Room for one new file and a half: each waits until the ones before are in place.
    disk.leaveFree(was[0].size() * 3 / 2);
    {
        // The limit is held only while the run writes; the checks afterwards read the files
        // without it.
        auto limit = disk.limit();
        w->Command1->click();
    }
    ASSERT_EQ(messages.size(), 2) << messages.join('\n').toStdString();
    // The whole message is compared, so it also shows that d2.mp3 is the only file named and that
    // the reason is the disk's own.
    EXPECT_EQ(messages[1], "Update All|These files were not written and are left as they were:\nd2.mp3: the new file "
                           "could not be written: " + disk.fullText());
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        if (i == 2) {
            EXPECT_EQ(fx::readFile(onDisk[i]), was[i]);
            continue;
        }
        const QJsonObject view = media::mutagenView(onDisk[i]);
        EXPECT_EQ(tagText(view, "TALB"), "New Album");
        // These files had no picture before, so the list must hold exactly the new one.
        EXPECT_EQ(pictureHashes(view), QStringList{sha(source.pictures[0])});
        EXPECT_EQ(media::audioPart(fx::readFile(onDisk[i])), media::audioPart(was[i]));
    }
    // The one hidden file expected is the filler on the small disk itself. A partial copy of
    // d2.mp3 left behind would appear beside it.
    EXPECT_EQ(hiddenFiles(disk.path()), QStringList{".filler"});
}
