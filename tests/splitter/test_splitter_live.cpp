// The splitter on the real recorder: a sound made in the test is loaded through the
// window, split, saved in each format, and read back by FFmpeg and mutagen. With
// WAVELORN_SHOTS set to a folder, the window and its dialogs are saved there.
#include "common/Deadlines.h"
#include "SplitterFixture.h"
#include "common/MediaFixtures.h"
#include "components/converter/ConvTestUtil.h"
#include "splitter/LiveSplitterRecorder.h"
#include "tagattributes/TagHolder.h"
#include "trackinfo/GenreList.h"
#include "waveeditor/WaveDocument.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Each tag's first text, as mutagen reads it.
QJsonObject mutagenTags(const QString &path)
{
    const QJsonObject all = media::mutagenView(path).value("tags").toObject();
    QJsonObject out;
    for (auto it = all.begin(); it != all.end(); ++it) out[it.key()] = it.value().toArray().first().toString();
    return out;
}

void shot(QWidget *w, const QString &name)
{
    const QString folder = qEnvironmentVariable("WAVELORN_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    w->grab().save(folder + "/" + name + ".png");
}

class LiveSplitter : public SplitterFixture {
public:
    void openLive()
    {
        InitGenre();
        live = new LiveSplitterRecorder;
        win = std::make_unique<frmSplitter>(live);
        win->waitForOpening();
        win->show();
    }
    void loadSound(const QString &path)
    {
        pick = path;
        win->mnuFileLoad_Click();
        ASSERT_TRUE(platform::waitUntil([this] { return live->SoundDuration() > 0 && atRest(); }, kHangMs));
    }
    // Nothing under way: no reload, waveform analysis or display is pending.
    bool atRest() const
    {
        return !win->tmrLoading->isActive() && !win->TimerReload->isActive() &&
               !win->TimerDisplayWaveform->isActive() && win->lblStatus->text().isEmpty();
    }
    LiveSplitterRecorder *live = nullptr;
};

} // namespace

TEST_F(LiveSplitter, SplitsSavedInEachFormatCarryTheirTagsAndTheirSound)
{
    const QString src = dir.file("source.wav");
    ASSERT_TRUE(convtest::writeSineWav(src, 44100, 2, 6.0, 440, 0.5, 0.5));
    openLive();
    loadSound(src);
    EXPECT_EQ(live->SoundDuration(), 6000);
    EXPECT_EQ(win->LabelTotalDuration->text(), "00:00:06.000");
    EXPECT_EQ(frmSplitter::form().m_strSoundName, "source");

    // Splits cut between samples, covering the sound.
    const struct {
        int begin, end;
        const char *title, *genre, *track;
    } splits[] = {{0, 2017, "Intro", "Euro-Techno", "7"}, {2017, 4503, "Verse", "Rock", "3/12"},
                  {4503, 6000, "a/b", "", "40000"}};
    // A typed artist splits at "; " the same way in every format.
    win->txtSArtist->setText("Simon; Garfunkel");
    win->txtSAlbum->setText("Album");
    for (const auto &s : splits) {
        live->SetSelection(1, s.begin, s.end);
        win->cmdStore_Click();
        win->txtSTitle->setText(s.title);
        win->cboGenre->setEditText(s.genre);
        win->txtSTrack->setText(s.track);
    }
    ASSERT_EQ(G.SplitCount, 3);
    shot(win.get(), "splitter-sound-selection-split");

    const std::vector<int16_t> source = convtest::decode(src, 44100, 2);
    const struct {
        const char *format, *ext;
        const char *title, *artist, *album, *track, *genre, *year;
    } formats[] = {
        {"MP3", "MP3", "TIT2", "TPE1", "TALB", "TRCK", "TCON", "TDRC"},
        {"WAV", "WAV", "TIT2", "TPE1", "TALB", "TRCK", "TCON", "TDRC"},
        {"WMA", "WMA", "Title", "Author", "WM/AlbumTitle", nullptr, "WM/Genre", "WM/Year"},
    };
    for (const auto &f : formats) {
        SCOPED_TRACE(f.format);
        folder = dir.file(f.format);
        QDir().mkpath(folder);
        format = f.format;
        // Whatever another window left in the holder must not ride along.
        TagHolder::instance()->HolderComment = "left over";
        win->mnuFileExport_Click();
        waitSaved();
        EXPECT_EQ(lastSaid(), "Splits saved in " + folder);
        std::vector<int16_t> joined;
        for (const auto &s : splits) {
            const QString file = folder + "/" + QString(s.title).replace('/', '-') + "." + f.ext;
            ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
            const QJsonObject tags = mutagenTags(file);
            EXPECT_EQ(tags[f.title].toString(), s.title);
            EXPECT_EQ(media::mutagenView(file)["tags"].toObject()[f.artist].toArray(),
                      (QJsonArray{"Simon", "Garfunkel"}));
            EXPECT_EQ(tags[f.album].toString(), "Album");
            EXPECT_FALSE(tags.contains(f.year)) << "a year nobody typed";
            EXPECT_FALSE(tags.contains("COMM")) << QJsonDocument(tags).toJson().toStdString();
            if (f.track) {
                const int n = QString(s.track).section('/', 0, 0).toInt();
                EXPECT_EQ(tags[f.track].toString().section('/', 0, 0), n > 32767 ? QString() : QString::number(n));
            } else {
                EXPECT_FALSE(tags.contains("WM/TrackNumber"));
            }
            if (*s.genre) {
                EXPECT_EQ(tags[f.genre].toString(), s.genre);
            } else {
                EXPECT_FALSE(tags.contains(f.genre)) << "an empty genre";
            }
            const std::vector<int16_t> piece = convtest::decode(file, 44100, 2);
            const int64_t frames = WaveDocument::msToFrames(s.end, 44100) - WaveDocument::msToFrames(s.begin, 44100);
            if (QString(f.format) != "WMA") {
                EXPECT_EQ(int64_t(piece.size() / 2), frames);
            } else {
                EXPECT_NEAR(double(piece.size() / 2), double(frames), 2048);
            }
            joined.insert(joined.end(), piece.begin(), piece.end());
        }
        if (QString(f.format) == "WAV") {
            EXPECT_TRUE(joined == source);
        }
    }
    EXPECT_EQ(GetGenreNumber("Euro-Techno"), 25);
}

TEST_F(LiveSplitter, EditsAndBadFilesThroughTheWindow)
{
    const QString src = dir.file("source.wav");
    ASSERT_TRUE(convtest::writeSineWav(src, 44100, 2, 4.0));
    const QString text = dir.file("text.mp3");
    {
        QFile t(text);
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write(QByteArray("no sound here\n").repeated(100));
    }
    openLive();
    // Screenshot during the analysis of the waveform.
    bool shotTaken = false;
    QObject::connect(live, &SplitterRecorder::AnalysisStarted, win.get(), [&] {
        if (!shotTaken) shot(win.get(), "splitter-analysis");
        shotTaken = true;
    });
    loadSound(src);
    EXPECT_EQ(live->SoundDuration(), 4000);

    // Playing: the play state, the position label and the spectrum follow.
    live->SetSelection(1, 1000, 3000);
    win->btnPlay_Click();
    ASSERT_TRUE(platform::waitUntil([this] { return win->lblPlayPos->text() > "00:00:01.200"; }, kHangMs));
    EXPECT_EQ(frmSplitter::form().m_nPlayState, 1);
    shot(win.get(), "splitter-playing");
    win->btnPlay_Click();
    ASSERT_TRUE(platform::waitUntil([] { return frmSplitter::form().m_nPlayState == 0; }, kHangMs));

    // Delete a second, insert half a second of silence, reduce: the sound follows.
    live->SetSelection(1, 1000, 2000);
    win->mnuEditDeleteSel_Click();
    ASSERT_TRUE(platform::waitUntil([this] { return live->SoundDuration() == 3000 && win->lblStatus->text().isEmpty(); }, 10000));
    live->SetSelection(1, 0, 0);
    silence = "500";
    win->mnuToolsInsertSilence_Click();
    ASSERT_TRUE(platform::waitUntil([this] { return live->SoundDuration() == 3500; }, 10000));
    ASSERT_TRUE(platform::waitUntil([this] { return atRest(); }, kHangMs));
    live->SetSelection(1, 500, 1500);
    win->mnuEditReduceToSel_Click();
    ASSERT_TRUE(platform::waitUntil([this] { return live->SoundDuration() == 1000; }, 10000));
    ASSERT_TRUE(platform::waitUntil([this] { return atRest(); }, kHangMs));

    // Too much silence to hold: a message, the sound unchanged.
    live->SetSelection(1, 0, 0);
    silence = "999999999";
    win->mnuToolsInsertSilence_Click();
    ASSERT_TRUE(platform::waitUntil([this] { return lastSaid().startsWith("Edit failed with LastError "); }, 10000));
    EXPECT_EQ(live->SoundDuration(), 1000);

    // Not a sound: joined, it fails with a message and leaves the sound.
    pick = text;
    win->mnuToolsAppendSound_Click();
    ASSERT_TRUE(platform::waitUntil([this] { return lastSaid().startsWith("Recording failed with LastError "); }, 10000));
    ASSERT_TRUE(platform::waitUntil([this] { return atRest(); }, kHangMs));
    EXPECT_EQ(live->SoundDuration(), 1000);
}

TEST_F(LiveSplitter, DialogsLookFinished)
{
    frmSilence silenceDialog;
    EXPECT_EQ(silenceDialog.windowTitle(), "Silence length");
    silenceDialog.show();
    shot(&silenceDialog, "splitter-silence");
    frmExport exportDialog;
    EXPECT_EQ(exportDialog.windowTitle(), "Save stored splits");
    exportDialog.show();
    shot(&exportDialog, "splitter-export");
    frmExportFile info;
    EXPECT_EQ(info.windowTitle(), "File Info");
    EXPECT_EQ(info.cboGenre->count(), 126);
    info.txtSTitle->setText("Live Set");
    info.show();
    shot(&info, "splitter-file-info");
    // Each caption stays clear of the frames drawn 3 px around the fields.
    for (const QLabel *caption : info.findChildren<QLabel *>()) {
        for (const QWidget *field : std::initializer_list<const QWidget *>{info.txtSTitle, info.txtSAlbum, info.txtSTrack,
                                                                           info.txtSArtist, info.cboGenre}) {
            SCOPED_TRACE(caption->text().toStdString());
            EXPECT_FALSE(caption->geometry().intersects(field->geometry().adjusted(-3, -3, 3, 3)));
        }
        EXPECT_LE(caption->geometry().right(), info.width());
    }
}

// A file saved with its title alone: no other field is written, none empty, and no year.
TEST_F(LiveSplitter, ACompleteFileGetsOnlyTheFieldsTyped)
{
    const QString src = dir.file("source.wav");
    ASSERT_TRUE(convtest::writeSineWav(src, 44100, 2, 1.0));
    openLive();
    loadSound(src);
    fileInfo = {"Only Title", "", "", "", ""};
    const struct {
        const char *format, *title;
    } formats[] = {{"MP3", "TIT2"}, {"WAV", "TIT2"}, {"WMA", "Title"}};
    for (const auto &f : formats) {
        SCOPED_TRACE(f.format);
        folder = dir.file(f.format);
        QDir().mkpath(folder);
        format = f.format;
        win->mnuSaveFile_Click();
        waitSaved();
        const QString file = folder + "/Only Title." + f.format;
        ASSERT_TRUE(QFileInfo::exists(file)) << lastSaid().toStdString();
        const QJsonObject tags = mutagenTags(file);
        EXPECT_EQ(tags[f.title].toString(), "Only Title");
        for (const char *name : {"TPE1", "TALB", "TCON", "TDRC", "TYER", "TRCK", "Author", "WM/AlbumTitle", "WM/Genre",
                                 "WM/Year", "WM/TrackNumber"})
            EXPECT_FALSE(tags.contains(name)) << name << ": " << QJsonDocument(tags).toJson().toStdString();
    }
}

// Save Complete File and Save Splits onto a small disk holding an older file of
// the name, Yes to replacing it: the file stands whole with its tags, or the save
// fails with the system's reason and the older file is as it was. From 1.5 times
// the file's size free, it always stands whole. A link planted at the name is
// replaced, and what it named stays as it was.
TEST_F(LiveSplitter, SavesOntoANearlyFullDiskAreWholeOrLeaveTheOlderFile)
{
    const QString src = dir.file("source.wav");
    ASSERT_TRUE(convtest::writeSineWav(src, 44100, 2, 2.0));
    openLive();
    loadSound(src);
    answerYes = true;
    format = "MP3";
    fileInfo = {"Whole Song", "Album", "Band", "3", "Rock"};
    const QString name = "Whole Song.MP3";
    auto checkTags = [](const QString &file) {
        const QJsonObject tags = mutagenTags(file);
        EXPECT_EQ(tags["TIT2"].toString(), "Whole Song");
        EXPECT_EQ(tags["TPE1"].toString(), "Band");
        EXPECT_EQ(tags["TALB"].toString(), "Album");
    };
    // The whole file saved with room to spare, over a planted link.
    const QString roomy = dir.file("roomy");
    QDir().mkpath(roomy);
    const QString victim = dir.file("victim.txt");
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("precious") == 8);
    }
    ASSERT_TRUE(QFile::link(victim, roomy + "/" + name));
    folder = roomy;
    win->mnuSaveFile_Click();
    waitSaved();
    ASSERT_EQ(lastSaid(), "File saved in " + roomy);
    EXPECT_FALSE(QFileInfo(roomy + "/" + name).isSymLink());
    EXPECT_EQ(QFileInfo(victim).size(), 8);
    checkTags(roomy + "/" + name);
    const qint64 size = QFileInfo(roomy + "/" + name).size();

    // The same sound as one stored split of that title.
    live->SetSelection(1, 0, 2000);
    win->cmdStore_Click();
    for (const bool splits : {false, true}) {
        for (const double share : {0.0, 0.5, 1.0, 1.5}) {
            SCOPED_TRACE(std::string(splits ? "splits " : "complete ") + std::to_string(share));
            SmallDisk disk;
            const QByteArray older(3000, 'o');
            {
                QFile f(disk.file(name));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(older) == older.size());
            }
            disk.leaveFree(qint64(double(size) * share));
            folder = disk.path();
            said.clear();
            {
                auto limit = disk.limit();
                if (splits) {
                    // Typed again: a save shows the stored split's own values.
                    win->txtSTitle->setText("Whole Song");
                    win->txtSArtist->setText("Band");
                    win->txtSAlbum->setText("Album");
                    win->mnuFileExport_Click();
                }
                else {
                    win->mnuSaveFile_Click();
                }
                waitSaved();
            }
            QStringList left = QDir(disk.path()).entryList(QDir::Files | QDir::Hidden);
            left.removeAll(".filler");
            EXPECT_EQ(left, QStringList{name});
            const QString done = (splits ? "Splits saved in " : "File saved in ") + disk.path();
            if (share >= 1.5 || lastSaid() == done) {
                EXPECT_EQ(lastSaid(), done);
                checkTags(disk.file(name));
                continue;
            }
            const QString why = splits ? "1 (Whole Song): " : "The file could not be saved: " + name + "\n";
            EXPECT_TRUE(lastSaid().contains(why)) << lastSaid().toStdString();
            EXPECT_TRUE(lastSaid().endsWith(disk.fullText())) << lastSaid().toStdString();
            QFile f(disk.file(name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), older);
        }
    }
}
