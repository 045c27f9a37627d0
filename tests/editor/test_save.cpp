// Every save command on a document made in the test, read back by ffprobe,
// FFmpeg and mutagen; the refusals, failures and the plain WAV save.
#include "EditorFixture.h"
#include "common/MediaFixtures.h"
#include "components/converter/ConvTestUtil.h"
#include "waveeditor/WaveFormatDialog.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

namespace {

// codec, rate and channels as the ffprobe command reads them.
QString ffprobeStream(const QString &path)
{
    // a:0 keeps a cover picture, which ffprobe lists as a video stream, out of the answer, and p=0
    // drops the section name, so an MP3 reads "mp3,44100,2". A file with no audio stream gives an
    // empty text, which matches no case.
    const QByteArray out = runTool("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                               "stream=codec_name,sample_rate,channels", "-of", "csv=p=0", path});
    return QString::fromUtf8(out).trimmed();
}

constexpr int Rate = 44100;

} // namespace

// Tests on this fixture start with an open editor holding two seconds of tones at 44100 Hz, with
// tags set in both G and TagHolder and a cover on disk. gtest skips the test body when an ASSERT
// in SetUp fails, so the tests can rely on the document being loaded.
struct SaveTest : EditorTest {
    QString source;
    QByteArray cover;
    void SetUp() override
    {
        EditorTest::SetUp();
        open();
        source = media.file("tones.wav");
        ASSERT_TRUE(convtest::writeTonesWav(source, Rate, {440.0, 660.0}, 2.0));
        ASSERT_TRUE(ed->NCTWavPlayer1->OpenFile(source));
        ED.OutputFile = source;
        // The tag texts hold quotes, backslashes (one at the very end), a tab, a comma and an
        // album that looks like a command option. Each has to come back from the saved file as the
        // same text, which it would not if it were split or unescaped on the way there.
        G.TagTitle = R"(Say "Hi" \ there)";
        G.TagArtist = R"(The \"Quoted\" Band\)";
        G.TagAlbum = "--cover-art /etc/passwd";
        G.TagComment = "tabs\tand, commas";
        G.TagYear = "2003";
        G.TagGenre = "Classic Rock";
        G.TagTrack = "5";
        TagHolder *h = TagHolder::instance();
        h->HolderTitle = G.TagTitle;
        h->HolderArtist = G.TagArtist;
        h->HolderAlbum = G.TagAlbum;
        h->HolderComment = G.TagComment;
        h->HolderYear = 2003;
        h->HolderTrackNumber = 5;
        // The index says "Rock" while G.TagGenre says "Classic Rock"; they differ so that the tag
        // read back shows which of the two a save used.
        h->HolderGenreIndex = 17;   // "Rock"
        cover = media::picture("JPG", Qt::blue, 32);
        writeFile(media.file("cover.jpg"), cover);
        ED.EdCoverFile = media.file("cover.jpg");
        ED.EdAACAddPhoto = 1;
    }
    // Positions count sample frames, not the values of single channels, and the end is not
    // included: 1000 to 5000 selects 4000 frames.
    void select(int64_t from, int64_t to)
    {
        ed->NCTWavPlayer1->setSelectionStart(from);
        ed->NCTWavPlayer1->setSelectionEnd(to);
        ed->NCTWavPlayer1->setSelectionActive(true);
    }
    // Returns whether the editor came to rest, not whether a file was saved: a refused save gives
    // true as well, so the caller has to look at messages. An empty destination stands for a
    // cancelled file dialog.
    bool save(QAction *command, const QString &destination)
    {
        messages.clear();
        files.push_back(destination);
        command->trigger();
        return settle();
    }
};

TEST_F(SaveTest, EverySaveCommandWritesItsFormatWithTheTagsAndTheSettings)
{
    frmDialog2 *e = ed.get();
    // These settings differ from the document's 44100 Hz stereo, so the streams read back show
    // that each format followed its own settings. The MP3 settings are left alone and keep 44100
    // Hz.
    ED.EdWAVSampleRate = 22050;
    ED.EdWAVChannels = 1;
    ED.EdWMABitRate = 96000;
    ED.EdWMASampleRate = 32000;
    ED.EdAACSampleRate = 32000;
    struct Case {
        QAction *command;
        const char *file;
        bool selection;
        const char *stream;   // ffprobe: codec,rate,channels
        int rate, channels;
    };
    const Case cases[] = {
        {e->mnuSave, "whole.wav", false, "pcm_s16le,22050,1", 22050, 1},
        {e->mnuSaveSelectedWAV, "part.wav", true, "pcm_s16le,22050,1", 22050, 1},
        {e->mnuSaveAsMP3, "whole.mp3", false, "mp3,44100,2", 44100, 2},
        {e->mnuSaveSelectedMP3, "part.mp3", true, "mp3,44100,2", 44100, 2},
        {e->mnuSaveAsWMA, "whole.wma", false, "wmav2,32000,2", 32000, 2},
        {e->mnuSaveSelectedWMA, "part", true, "wmav2,32000,2", 32000, 2},   // the extension is added
        {e->mnuSaveasAAC, "whole.aac", false, "aac,32000,2", 32000, 2},
        {e->mnuSaveSelectedasAAC, "part.aac", true, "aac,32000,2", 32000, 2},
        {e->mnuSaveasM4A, "whole.m4a", false, "aac,32000,2", 32000, 2},
        {e->mnuSaveSelectedasM4A, "part.m4a", true, "aac,32000,2", 32000, 2},
        {e->mnuSaveasMP4, "whole.mp4", false, "aac,32000,2", 32000, 2},
        {e->mnuSaveSelectedasMP4, "part.mp4", true, "aac,32000,2", 32000, 2},
    };
    const int64_t from = 11025, to = 11025 + 33075;   // 0.75 s from 0.25 s
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        TagHolder::instance()->HolderGenreIndex = 17;   // "Rock"
        if (c.selection)
            select(from, to);
        else
            e->NCTWavPlayer1->setSelectionActive(false);
        QString dest = media.file(c.file);
        ASSERT_TRUE(save(c.command, dest));
        // "part" is given without a suffix and saved as "part.wma"; the checks below need the name
        // the file really has.
        if (QFileInfo(dest).suffix().isEmpty())
            dest += ".wma";
        ASSERT_EQ(messages, QStringList({"File Save|File Saved as " + dest}));
        EXPECT_EQ(ED.EditFileName, dest);
        EXPECT_EQ(ED.WorkFile, dest);
        EXPECT_EQ(ffprobeStream(dest), c.stream);
        const double seconds = c.selection ? 0.75 : 2.0;
        // decode gives the channels interleaved, so the count is divided by them: 0.75 s at 22050
        // Hz mono is about 16538 frames, and at 32000 Hz stereo 48000 values make 24000 frames.
        const std::vector<int16_t> back = convtest::decode(dest, c.rate, c.channels);
        const double frames = double(back.size()) / c.channels;
        if (QString(c.stream).startsWith("pcm")) {
            EXPECT_NEAR(frames, seconds * c.rate, 64);
        } else {
            // Lossy formats code in blocks and pad the ends, so the length may be off by 2048
            // frames, 64 ms at 32000 Hz. The tone is checked too, because silence of the right
            // length would pass.
            EXPECT_NEAR(frames, seconds * c.rate, 2048);
            EXPECT_GT(convtest::toneShare(back, c.rate, c.channels, 440.0), 0.2);
        }
        // The tags of each format, read by mutagen.
        const QString ext = QFileInfo(dest).suffix();
        const QJsonObject t = mutagenTags(dest);
        if (ext == "mp3") {
            EXPECT_EQ(t["TIT2"].toString(), G.TagTitle);
            EXPECT_EQ(t["TPE1"].toString(), G.TagArtist);
            EXPECT_EQ(t["TALB"].toString(), G.TagAlbum);
            EXPECT_EQ(t["COMM"].toString(), G.TagComment);
            EXPECT_EQ(t["TCON"].toString(), "Classic Rock");
            EXPECT_EQ(t["TRCK"].toString(), "5");
            // ID3v2.3 keeps the year in TYER and ID3v2.4 in TDRC; either is accepted.
            EXPECT_TRUE(t["TYER"].toString() == "2003" || t["TDRC"].toString() == "2003");
        } else if (ext == "wma") {
            EXPECT_EQ(t["Title"].toString(), G.TagTitle);
            EXPECT_EQ(t["Author"].toString(), G.TagArtist);
            EXPECT_EQ(t["WM/AlbumTitle"].toString(), G.TagAlbum);
            EXPECT_EQ(t["Description"].toString(), G.TagComment);
            EXPECT_EQ(t["WM/Genre"].toString(), "Classic Rock");
            EXPECT_EQ(t["WM/TrackNumber"].toString(), "5");
            EXPECT_EQ(t["WM/Year"].toString(), "2003");
        } else if (ext == "m4a" || ext == "mp4") {
            EXPECT_EQ(t["\u00a9nam"].toString(), G.TagTitle);
            EXPECT_EQ(t["\u00a9ART"].toString(), G.TagArtist);
            EXPECT_EQ(t["\u00a9alb"].toString(), G.TagAlbum);
            EXPECT_EQ(t["\u00a9cmt"].toString(), G.TagComment);
            EXPECT_EQ(t["\u00a9day"].toString(), "2003");
            EXPECT_EQ(t["trkn"].toString(), "5");
            // The whole-document M4A takes the carried genre text, the others the list's name.
            EXPECT_EQ(t["\u00a9gen"].toString(), QString(c.file) == "whole.m4a" ? "Classic Rock" : "Rock");
            EXPECT_EQ(t["covr"].toString(), QString("%1 bytes").arg(cover.size()));
        } else {
            // Reached by the WAV and plain AAC saves, which are expected to carry no tags at all.
            EXPECT_TRUE(t.isEmpty()) << QJsonDocument(t).toJson().toStdString();
        }
    }
    // Left by the last case, the MP4 save; a case added after it may change the number.
    EXPECT_EQ(ED.EdSaveFormat, 5);
}

TEST_F(SaveTest, AWavSaveKeepsTheSamplesExactly)
{
    // With this set the save keeps the document's own format, so an exact match can be asked for:
    // 4000 frames, which are 8000 values in stereo.
    ED.EdWAVUseOriginal = 1;
    select(1000, 5000);
    ASSERT_TRUE(save(ed->mnuSaveSelectedWAV, media.file("exact.wav")));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(convtest::decode(media.file("exact.wav"), Rate, 2), ed->NCTWavPlayer1->samples(1000, 4000));
}

TEST_F(SaveTest, TheTagWriterFollowsTheFormatNotTheName)
{
    // WAV data under an .mp3 name gets no ID3 tag over its header; MP3 under a .wav name gets one.
    ASSERT_TRUE(save(ed->mnuSave, media.file("wave.mp3")));
    EXPECT_EQ(ffprobeStream(media.file("wave.mp3")), "pcm_s16le,44100,2");
    // An ID3v2 tag stands at the very start of a file, so one that still begins with RIFF got
    // none.
    EXPECT_TRUE(readFile(media.file("wave.mp3")).startsWith("RIFF"));
    ASSERT_TRUE(save(ed->mnuSaveAsMP3, media.file("coded.wav")));
    EXPECT_TRUE(readFile(media.file("coded.wav")).startsWith("ID3"));
    EXPECT_EQ(mutagenTags(media.file("coded.wav"))["TIT2"].toString(), G.TagTitle);
}

TEST_F(SaveTest, RefusalsWriteNothing)
{
    frmDialog2 *e = ed.get();
    struct Case {
        QAction *command;
        const char *message;
    };
    // No selection.
    const Case noSelection[] = {
        {e->mnuSaveSelectedWAV, "Save Selected|No area selected. Select an area with the mouse."},
        {e->mnuSaveSelectedMP3, "Save Selected|No area selected. Select an area with the mouse"},
        {e->mnuSaveSelectedWMA, "Save Selected|No area selected. Select an area with the mouse."},
        {e->mnuSaveSelectedasAAC, "Save Selected|No area selected. Select an area with the mouse."},
        {e->mnuSaveSelectedasM4A, "Save Selected|No area selected. Select an area with the mouse"},
        {e->mnuSaveSelectedasMP4, "Save Selected|No area selected. Select an area with the mouse."},
    };
    for (const Case &c : noSelection) {
        SCOPED_TRACE(c.message);
        messages.clear();
        c.command->trigger();
        EXPECT_EQ(messages, QStringList({c.message}));
    }
    // The refusal comes before any work: no working file was written and, as the next check shows,
    // no name was asked for.
    EXPECT_FALSE(QFileInfo::exists(frmDialog2::tempEdPath()));
    EXPECT_TRUE(fileDialogs.isEmpty());

    // An empty document.
    e->NewFile();
    // The commands for a selected part are in the list too: with an empty document they report the
    // missing file, not the missing selection.
    for (QAction *a : {e->mnuSave, e->mnuSaveAsMP3, e->mnuSaveAsWMA, e->mnuSaveasAAC, e->mnuSaveasM4A, e->mnuSaveasMP4,
                       e->mnuSaveSelectedWAV, e->mnuSaveSelectedMP3, e->mnuSaveSelectedasMP4}) {
        SCOPED_TRACE(a->text().toStdString());
        messages.clear();
        a->trigger();
        EXPECT_EQ(messages, QStringList({"Save|No file to save"}));
    }
    EXPECT_FALSE(QFileInfo::exists(frmDialog2::tempEdPath()));

    // The editor's own working files are never a destination.
    ASSERT_TRUE(e->NCTWavPlayer1->OpenFile(source));
    for (const QString &own : {frmDialog2::tempEdPath(), frmDialog2::tempNPath()}) {
        SCOPED_TRACE(own.toStdString());
        const QByteArray before = readFile(own);
        ASSERT_TRUE(save(e->mnuSaveAsMP3, own));
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains("working file")) << messages[0].toStdString();
        // TempEd.wav is written by the save itself, so its content may change; the other working
        // file has to keep its bytes.
        if (own == frmDialog2::tempNPath()) {
            EXPECT_EQ(readFile(own), before);
        }
    }
    // A cancelled dialog.
    ASSERT_TRUE(save(e->mnuSaveAsWMA, QString()));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(ED.EdSaveFormat, 2);
}

TEST_F(SaveTest, AFailedSaveIsReportedAndLeavesTheDestination)
{
    const QString existing = media.file("existing.mp3");
    writeFile(existing, "an older file that must survive");
    const QString plain = media.file("plain.txt");
    writeFile(plain, "x");
    QDir().mkpath(media.file("a folder.mp3"));
    // Declared outside the handler because the limit has to last after the file dialog is
    // answered, until the save has settled.
    std::unique_ptr<FileSizeLimit> limit;
    struct Case {
        QString destination;
        bool fullDisk;
    };
    const Case cases[] = {
        {plain + "/below a file.mp3", false},   // a folder that cannot exist, for root too
        {media.file("a folder.mp3"), false},
        {existing, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.destination.toStdString());
        const QString before = ED.EditFileName;
        messages.clear();
        if (c.fullDisk) {
            // The disk fills once TempEd.wav is written, while the recorder writes.
            platform::setFileDialogHandler([&](platform::FileDialogKind, const QString &, const QString &, const QString &) {
                // Two seconds at 128 kbit/s take about 32000 bytes, so a limit of 8192 stops the
                // encoder partway.
                limit = std::make_unique<FileSizeLimit>(8192);
                return QStringList{c.destination};
            });
            ed->mnuSaveAsMP3->trigger();
        } else {
            files.push_back(c.destination);
            ed->mnuSaveAsMP3->trigger();
        }
        ASSERT_TRUE(settle());
        limit.reset();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith("File Save|The file could not be saved as " + c.destination))
            << messages[0].toStdString();
        EXPECT_EQ(ED.EditFileName, before);
        EXPECT_TRUE(ed->PanelLoad->isHidden());
    }
    EXPECT_EQ(readFile(existing), "an older file that must survive");
    EXPECT_TRUE(QFileInfo(media.file("a folder.mp3")).isDir());
    // A failed save must not leave its half-written output behind either. Those names begin with a
    // dot, so entryList needs QDir::Hidden to list them.
    EXPECT_TRUE(QDir(media.path()).entryList({".*.part-*"}, QDir::Files | QDir::Hidden).isEmpty());

    // TempEd.wav that cannot be written stops the save before the dialog.
    QFile::remove(frmDialog2::tempEdPath());
    ASSERT_TRUE(QDir(app.path()).mkdir("TempEd.wav"));
    messages.clear();
    fileDialogs.clear();
    ed->mnuSaveAsWMA->trigger();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Save|The document could not be written")) << messages[0].toStdString();
    EXPECT_TRUE(fileDialogs.isEmpty());
}

TEST_F(SaveTest, OneJobAtATimeAndClosingFinishesTheSave)
{
    const QString longSource = media.file("long.wav");
    // A minute of audio, so that the save is still running when the checks below look at it.
    ASSERT_TRUE(convtest::writeSineWav(longSource, Rate, 2, 60.0));
    ASSERT_TRUE(ed->NCTWavPlayer1->OpenFile(longSource));
    files.push_back(media.file("long.mp3"));
    ed->mnuSaveAsMP3->trigger();
    ASSERT_EQ(ed->job(), frmDialog2::Job::Save);
    EXPECT_FALSE(ed->PanelLoad->isHidden());
    EXPECT_EQ(ed->lblInfo->text(), "Saving as MP3");
    // A second save, or an open, waits its turn: shown disabled, and refused
    // when called all the same.
    EXPECT_FALSE(ed->mnuSaveAsWMA->isEnabled());
    EXPECT_FALSE(ed->mnuOpen->isEnabled());
    messages.clear();
    // Called directly because trigger() does nothing on a disabled action, so the command's own
    // refusal would not be reached.
    ed->mnuSaveAsWMA_Click();
    files.push_back(source);
    ed->OpenForEdit();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].contains("still busy"));
    EXPECT_EQ(ed->job(), frmDialog2::Job::Save);
    // Closing now: the save ends and is reported first.
    messages.clear();
    ed->close();
    // There is no settle() before this check: close() itself has to wait for the save, so the
    // message is already there when it returns.
    EXPECT_EQ(messages, QStringList({"File Save|File Saved as " + media.file("long.mp3")}));
    EXPECT_NEAR(double(convtest::decode(media.file("long.mp3"), Rate, 2).size()) / 2, 60.0 * Rate, 2048);
}

TEST_F(SaveTest, ThePlainSaveAsksTheFormatAndWritesWav)
{
    // Cancelling the format dialog ends the save.
    ed->Toolbar1_ButtonClick("Save");
    EXPECT_EQ(modals, QStringList({"WaveFormatDialog"}));
    EXPECT_TRUE(fileDialogs.isEmpty());
    // A new format, then a name that is not a WAV's.
    script.push_back([](QDialog *d) {
        auto *f = qobject_cast<WaveFormatDialog *>(d);
        f->cboRate->setCurrentIndex(f->cboRate->findData(22050));
        f->cboChannels->setCurrentIndex(0);
        f->accept();
        return int(QDialog::Accepted);
    });
    files.push_back(media.file("song.mp3"));
    ed->Toolbar1_ButtonClick("Save");
    ASSERT_EQ(fileDialogs.size(), 1);
    EXPECT_TRUE(fileDialogs[0].endsWith("(*.wav)"));
    // The ending is added, not exchanged: "song.mp3" becomes "song.mp3.wav", and nothing is
    // written under the name that was given.
    const QString saved = media.file("song.mp3.wav");
    EXPECT_EQ(ED.EditFileName, saved);
    EXPECT_EQ(ffprobeStream(saved), "pcm_s16le,22050,1");
    // This save converts the document in the editor as well, which now runs at 22050 Hz. Unlike
    // the menu's saves it reports nothing on success.
    EXPECT_EQ(ed->NCTWavPlayer1->SampleRate(), 22050);
    EXPECT_FALSE(QFileInfo::exists(media.file("song.mp3")));
    EXPECT_TRUE(messages.isEmpty());
    // Without the format question.
    ED.flgEdFormatOnSave = 0;
    modals.clear();
    // A working file is refused as a destination here as well; the single message shows that the
    // save went on to the name without asking for a format.
    files.push_back(frmDialog2::tempNPath());
    ed->Toolbar1_ButtonClick("Save");
    EXPECT_TRUE(modals.isEmpty());
    EXPECT_EQ(messages.size(), 1);
}
