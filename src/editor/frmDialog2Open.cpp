// Opening (through a WAV the recorder makes of the source), New, Close, the file
// dialogs and the end of every recorder job.
#include "core/Globals.h"
#include "editor/EditorValues.h"
#include "editor/frmDialog2.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "tagattributes/TagStore.h"
#include "recorder/SoundRecorder.h"
#include "waveeditor/WaveDocument.h"
#include "trackinfo/PanelRead.h"
#include "waveeditor/WaveView.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <utility>

namespace {

// The open dialog's types: a description and its patterns.
const QList<QPair<const char *, const char *>> kOpenTypes = {
    {"All sound formats", "*.mp3 *.mp2 *.wav *.ogg *.aiff *.wma *.wmv *.asx *.asf *.m4a *.mp4 *.flac *.aac *.ac3 "
                          "*.wv *.it *.xm *.s3m *.mod *.mtm *.mo3"},
    {"MP3 and MP2 sounds", "*.mp3 *.mp2"},
    {"AAC and MP4 sounds", "*.aac *.mp4"},
    {"WAV sounds", "*.wav"},
    {"OGG Vorbis sounds", "*.ogg"},
    {"AIFF sounds", "*.aiff"},
    {"Windows Media sounds", "*.wma *.wmv *.asx *.asf"},
    {"AC3 sounds", "*.ac3"},
    {"ALAC sounds", "*.m4a"},
    {"FLAC sounds", "*.flac"},
    {"WavPack sounds", "*.wv"},
    {"MOD music", "*.it *.xm *.s3m *.mod *.mtm *.mo3"},
};

const char *const kSaveTypes[6][2] = {{"Wav Files", "wav"}, {"MP3 Files", "mp3"}, {"WMA Files", "wma"},
                                      {"AAC Files", "aac"}, {"M4A Files", "m4a"}, {"MP4 Files", "mp4"}};

QString folderWithSeparator(const QString &path)
{
    const int cut = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut >= 0 ? path.left(cut + 1) : QString();
}

} // namespace

QString frmDialog2::ShowDialog(const QString &title, int kind)
{
    if (kind == 0) {
        QStringList filters;
        for (const auto &[text, patterns] : kOpenTypes)
            filters << QStringLiteral("%1 (%2)").arg(tr(text), QLatin1String(patterns));
        const QStringList chosen =
            platform::fileDialog(this, platform::FileDialogKind::Open, title, G.DefaultAudioFolder, filters.join(";;"));
        const QString path = chosen.value(0);
        ED.EdSourceFolder = folderWithSeparator(path);
        return path;
    }
    if (kind != 1 || ED.EdSaveFormat < 0 || ED.EdSaveFormat > 5)
        return {};
    return saveDialog(title, ED.EdSaveFormat);
}

QString frmDialog2::saveDialog(const QString &title, int format)
{
    const char *const *t = kSaveTypes[format];
    const QString filter = QStringLiteral("%1 (*.%2)").arg(tr(t[0]), QLatin1String(t[1]));
    QString path = platform::fileDialog(this, platform::FileDialogKind::Save, title, G.DefaultAudioFolder, filter).value(0);
    // A name without an extension gets the format's.
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + QLatin1String(t[1]);
    return path;
}

bool frmDialog2::isWorkingFile(const QString &path) const
{
    const QString abs = QFileInfo(path).absoluteFilePath();
    for (const QString &own : {tempEdPath(), tempNPath()})
        if (QFileInfo(own).absoluteFilePath() == abs)
            return true;
    return false;
}

bool frmDialog2::refusedOverUnreadSource(const QString &path)
{
    if (m_sourceUnread.isEmpty())
        return false;
    const QString source = QFileInfo(ED.OutputFile).canonicalFilePath();
    if (source.isEmpty() || QFileInfo(path).canonicalFilePath() != source)
        return false;
    message(tr("Save"), tr("%1 cannot be saved over: its tags could not be read (%2), and they would be lost. "
                           "Choose another name.")
                            .arg(path, m_sourceUnread));
    return true;
}

bool frmDialog2::refuseWhileBusy(const QString &title)
{
    if (!commandRunning())
        return false;
    message(title, tr("The editor is still busy with a file. Try again when it is done."));
    return true;
}

void frmDialog2::OpenForEdit()
{
    if (refuseWhileBusy(tr("Open")))
        return;
    const QString path = ShowDialog(tr("Open"), 0);
    if (path.isEmpty())
        return;
    // The tags of the chosen file replace those carried so far; the document stays
    // until the new one has opened, and keeps its tags if it does not.
    m_keptTags = keepTags();
    ClearID();
    G.TagTitle.clear();
    G.TagArtist.clear();
    G.TagAlbum.clear();
    G.TagComment.clear();
    G.TagYear.clear();
    G.TagGenre.clear();
    G.TagTrack.clear();
    setCursor(Qt::WaitCursor);
    // The file's tags and the cover beside it are read on a worker while the
    // recorder makes the WAV; a read of a crafted file never holds the window.
    auto read = std::make_shared<std::shared_ptr<PanelRead>>();
    auto cover = std::make_shared<QString>();
    auto pictures = std::make_shared<QList<TagAttribute>>();
    const QString folder = ED.EdSourceFolder;
    m_openTags.reset();
    m_openPictures.clear();
    m_openResult = -1;
    m_openRead.start(
        this,
        [read, cover, pictures, path, folder](const platform::Worker &) {
            *read = readPanel(path, QSize(), false);
            *cover = coverIn(folder);
            // The file's own pictures, which the saves carry.
            const auto tags = (*read)->m4a.tags ? (*read)->m4a.tags : TagStore::readWhole(path);
            for (const TagAttribute &a : tags ? tags->attributes : QList<TagAttribute>())
                if (a.stream == 0 && a.picture)
                    pictures->append(a);
        },
        [this, read, cover, pictures] {
            m_openTags = *read;
            m_openCover = *cover;
            m_openPictures = *pictures;
            // The WAV came first: the Open ends now.
            if (m_openResult >= 0)
                ConversionDone(std::exchange(m_openResult, -1));
        });

    showBusy(tr("Creating image"));
    m_openPath = path;
    m_openTemp = tempNewPath();
    ActiveSoundRecorder1->setTargetFormat(SoundRecorder::TargetWav);
    const bool started = startJob(Job::Open, tr("Open"), [this, path] {
        return ActiveSoundRecorder1->ConvertFile(44100, 2, 16, m_openTemp, path);
    });
    if (!started) {
        m_openRead.cancel();
        restoreTags(m_keptTags);
    }
}

void frmDialog2::NewFile()
{
    NCTWavPlayer1->NewDocument(44100, 2);
    RefreshStatus();
    mnuPasteFromFile->setEnabled(true);
}

void frmDialog2::CloseFile()
{
    NCTWavPlayer1->StopPlayback();
    NCTWavPlayer1->CloseDocument();
    ResetStatus();
    mnuPasteFromFile->setEnabled(false);
}

QString frmDialog2::noteText(const QString &source, const QString &done) const
{
    const QString note = ActiveSoundRecorder1->lastNote();
    if (note.isEmpty())
        return {};
    if (const char *what = conv::leftOut(note.toStdString()); *what)
        return tr("%1 was %2 %3: %4.").arg(source, done, tr(what), note);
    return tr("%1 was %2: %3.").arg(source, done, note);
}

bool frmDialog2::startJob(Job job, const QString &title, const std::function<int()> &start)
{
    if (refuseWhileBusy(title)) {
        hideBusy();
        unsetCursor();
        return false;
    }
    m_job = job;
    updateCommandState();
    if (start() == 0)
        return true;
    m_job = Job::None;
    updateCommandState();
    hideBusy();
    unsetCursor();
    message(title, tr("The conversion could not start: ") + ActiveSoundRecorder1->lastErrorText());
    return false;
}

void frmDialog2::ConversionDone(int result)
{
    // An open or a paste that the close stopped ends without a word: the window has gone.
    if (m_closed && m_job != Job::Save) {
        m_job = Job::None;
        m_openRead.cancel();
        return;
    }
    // An opened file's WAV that is in before its tags: the Open waits for them.
    if (m_job == Job::Open && result == 0 && m_openRead.busy()) {
        m_openResult = result;
        return;
    }
    const Job job = m_job;
    m_job = Job::None;
    updateCommandState();
    setCursor(Qt::WaitCursor);
    hideBusy();
    switch (job) {
    case Job::Open:
        finishOpen(result);
        break;
    case Job::Save:
        finishSave(result);
        break;
    case Job::Paste:
        finishPaste(result);
        break;
    case Job::None:
        RefreshStatus();
        break;
    }
}

void frmDialog2::finishOpen(int result)
{
    lblProgress->setStyleSheet(QStringLiteral("QLabel { background: #C0FFFF; color: black; }"));
    lblProgress->setText(tr("Opening File..."));
    lblProgress->repaint();
    const bool opened = result == 0 && NCTWavPlayer1->OpenFile(m_openTemp);
    m_openRead.cancel();
    if (!opened) {
        QFile::remove(m_openTemp);
        restoreTags(m_keptTags);
        unsetCursor();
        // The recorder's reason (cut short, not audio, unreadable) says what is wrong with it.
        const QString why = result != 0 ? ActiveSoundRecorder1->lastErrorText() : QString();
        platform::messageBox(this, QMessageBox::Information, tr("Open"),
                             tr("File has incorrect header information and cannot be edited") +
                                 (why.isEmpty() ? QString() : QStringLiteral(":\n") + why));
        RefreshStatus();
        return;
    }
    // The new document carries the file's tags from now on; a file whose tags
    // could not be read carries none, and the user is told so. A source whose last
    // frame was cut short opens up to the frame before, and the user is told that too,
    // in the same box: once, as it opens.
    const QString shortened = noteText(m_openPath, tr("opened"));
    m_sourceUnread.clear();
    if (m_openTags && !m_openTags->unread.isEmpty()) {
        m_sourceUnread = m_openTags->unread;
        m_openPictures.clear();
        ED.EdCoverFile.clear();
        platform::messageBox(this, QMessageBox::Warning, tr("Open"),
                             tr("The tags of this file could not be read: %1.\n%2\n\n"
                                "It opens without them: what you save of it gets none of its tags, "
                                "and it cannot be saved over itself.")
                                     .arg(m_sourceUnread, m_openPath) +
                                 (shortened.isEmpty() ? QString() : QStringLiteral("\n\n") + shortened));
    } else {
        if (m_openTags)
            takeOpenTags(*m_openTags, m_openCover);
        if (!shortened.isEmpty())
            platform::messageBox(this, QMessageBox::Information, tr("Open"), shortened);
    }
    m_sourcePictures = std::exchange(m_openPictures, {});
    m_openTags.reset();
    // The fresh WAV becomes TempN.wav only now that it has opened.
    QFile::remove(tempNPath());
    ED.WorkFile = QFile::rename(m_openTemp, tempNPath()) ? tempNPath() : m_openTemp;
    ED.OutputFile = m_openPath;
    ED.EditFileName = m_openPath;
    ED.LastFolder = folderWithSeparator(m_openPath);
    if (ED.LastFolder.isEmpty())
        ED.LastFolder = m_openPath;
    flgPaused = 0;
    RefreshStatus();
    mnuPasteFromFile->setEnabled(true);
}
