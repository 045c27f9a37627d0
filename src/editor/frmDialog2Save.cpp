// Saving the document or its selection: first as TempEd.wav through the wave
// editor, then converted by the recorder into the chosen file and format, which
// gets the carried tags. The toolbar's Save writes a WAV through the wave editor
// alone.
#include "core/Globals.h"
#include "editor/EditorValues.h"
#include "editor/frmDialog2.h"
#include "platform/Dialogs.h"
#include "platform/OwnFiles.h"
#include "recorder/AacParameters.h"
#include "recorder/SoundRecorder.h"
#include "tagattributes/TagHolder.h"
#include "tageditor/frmAACID.h"
#include "waveeditor/WaveDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>

namespace {
// The values index kFormatNames and are kept in ED.EdSaveFormat and m_saveFormat, so both lists
// must stay in the same order: 3 is Aac here and "AAC" there.
enum Format { Wav = 0, Mp3 = 1, Wma = 2, Aac = 3, M4a = 4, Mp4 = 5 };
const char *const kFormatNames[] = {"WAV", "MP3", "WMA", "AAC", "M4A", "MP4"};
const char *const kNoSelection = "No area selected. Select an area with the mouse.";
const char *const kNoSelectionNoStop = "No area selected. Select an area with the mouse";
} // namespace

// The callers fill this by position, so {Mp4, true, kNoSelection, true} depends on the order of
// the members. A new member belongs at the end, with a default, or the existing brace lists change
// their meaning.
struct frmDialog2::SaveSpec {
    int format = Wav;
    bool selection = false;
    const char *noSelection = kNoSelection;   // the message of a selected-area save without one
    bool genreFromList = false;               // M4A/MP4: the genre named by the holder's index
};

// Of the whole-document saves, MP4 alone takes its genre from the holder's index; M4A uses the
// text in G.TagGenre.
void frmDialog2::mnuSave_Click() { saveThroughRecorder({Wav}); }
void frmDialog2::mnuSaveAsMP3_Click() { saveThroughRecorder({Mp3}); }
void frmDialog2::mnuSaveAsWMA_Click() { saveThroughRecorder({Wma}); }
void frmDialog2::mnuSaveasAAC_Click() { saveThroughRecorder({Aac}); }
void frmDialog2::mnuSaveasM4A_Click() { saveThroughRecorder({M4a}); }
void frmDialog2::mnuSaveasMP4_Click() { saveThroughRecorder({Mp4, false, kNoSelection, true}); }

// Three of the selected-area commands look for samples before anything else.
bool frmDialog2::refuseEmpty()
{
    // True means refused, with the message already shown, so a caller just stops.
    if (NCTWavPlayer1->SampleCount() != 0)
        return false;
    message(tr("Save"), tr("No file to save"));
    return true;
}
void frmDialog2::mnuSaveSelectedWAV_Click()
{
    if (!refuseEmpty())
        SaveSelectedAsWAV();
}
void frmDialog2::mnuSaveSelectedMP3_Click()
{
    if (!refuseEmpty())
        SaveSelectedAsMP3();
}
void frmDialog2::mnuSaveSelectedasMP4_Click()
{
    if (!refuseEmpty())
        SaveSelectedasMP4();
}
void frmDialog2::mnuSaveSelectedWMA_Click() { SaveSelectedasWMA(); }
void frmDialog2::mnuSaveSelectedasAAC_Click() { SaveSelectedasAAC(); }
void frmDialog2::mnuSaveSelectedasM4A_Click() { SaveSelectedasM4A(); }

void frmDialog2::SaveSelectedAsWAV() { saveThroughRecorder({Wav, true}); }
void frmDialog2::SaveSelectedAsMP3() { saveThroughRecorder({Mp3, true, kNoSelectionNoStop}); }
void frmDialog2::SaveSelectedasWMA() { saveThroughRecorder({Wma, true}); }
void frmDialog2::SaveSelectedasAAC() { saveThroughRecorder({Aac, true}); }
void frmDialog2::SaveSelectedasM4A() { saveThroughRecorder({M4a, true, kNoSelectionNoStop, true}); }
void frmDialog2::SaveSelectedasMP4() { saveThroughRecorder({Mp4, true, kNoSelection, true}); }

// Builds the option string for the external encoder. Raw AAC ends after the quality, bit rate and
// sample rate, for example "-q 100 -b 128 -c 44100", and gets no tags. For M4A and MP4 the tags
// travel in this string, since finishSave adds tags to MP3 and WMA alone.
QString frmDialog2::aacParameters(int format, const QString &genre, const QString &sourceCover,
                                  const QString &trackTotal)
{
    const TagHolder *h = TagHolder::instance();
    QString line = QStringLiteral("-q %1 -b %2 -c %3").arg(ED.EdAACQuality).arg(ED.EdAACBitRate).arg(ED.EdAACSampleRate);
    if (format == Aac)
        return line;
    // The picture beside the file when asked for, else the file's own cover.
    if (!ED.EdCoverFile.isEmpty() && ED.EdAACAddPhoto == 1)
        line += QStringLiteral(" --cover-art ") + quoteArgument(ED.EdCoverFile);
    else if (!sourceCover.isEmpty())
        line += QStringLiteral(" --cover-art ") + quoteArgument(sourceCover);
    // The texts come from the holder, so the holder must be final before this runs. An empty text
    // still gets its option; the genre further down is left out when it is empty.
    line += QStringLiteral(" -w --artist ") + quoteArgument(h->HolderArtist);
    line += QStringLiteral(" --title ") + quoteArgument(h->HolderTitle);
    line += QStringLiteral(" --album ") + quoteArgument(h->HolderAlbum);
    // "2/9" where the count of tracks is known: MP4's track item holds both.
    const int track = h->HolderTrackNumber;
    // Track 2 with total "9" gives "2/9". With an empty or non-numeric total toInt() yields 0 and
    // the result is "2"; track 0 gives "0" whatever the total is.
    line += QStringLiteral(" --track ") +
            quoteArgument(track > 0 && trackTotal.toInt() > 0 ? QString::number(track) + QLatin1Char('/') + trackTotal
                                                              : QString::number(track));
    line += QStringLiteral(" --year ") + quoteArgument(QString::number(int(h->HolderYear)));
    line += QStringLiteral(" --comment ") + quoteArgument(h->HolderComment);
    if (!genre.isEmpty())
        line += QStringLiteral(" --genre ") + quoteArgument(genre);
    return line;
}

// Runs in two stages: the wave editor writes TempEd.wav, then a recorder job converts that into a
// part file beside the chosen destination. This method ends once the job has started. finishSave
// completes the save from m_saveOutput, ED.EdSavedFile, m_saveFormat and m_savingWhole, which are
// set at the end here.
void frmDialog2::saveThroughRecorder(const SaveSpec &s)
{
    WaveDocument *d = NCTWavPlayer1;
    const QString format = QLatin1String(kFormatNames[s.format]);
    if (!s.selection && refuseEmpty())
        return;
    // An active selection whose end is not past its start holds no samples, so it is turned down
    // like a missing one.
    if (s.selection && !(d->SelectionActive() && d->SelectionEnd() > d->SelectionStart()))
        return message(tr("Save Selected"), tr(s.noSelection));
    // TempEd.wav may be the source of the conversion in hand.
    if (refuseWhileBusy(tr("Save")))
        return;
    // Set once the refusals are past and before ShowDialog, whose arguments do not name the
    // format.
    ED.EdSaveFormat = int16_t(s.format);

    const bool finalising = s.format != Wav && s.format != Mp3;
    setCursor(Qt::WaitCursor);
    if (finalising)
        showBusy(tr("Finalising image"));
    // A fresh file rather than one renamed over the last save's copy, which the
    // file system would first flush to disk.
    QFile::remove(tempEdPath());
    const bool written = s.selection ? d->SaveSelectionAs(tempEdPath()) : d->SaveDocument(tempEdPath());
    // The busy sign and the cursor are put back before the result is looked at, so a failed write
    // does not leave them on. No destination has been asked for yet at that point.
    hideBusy();
    unsetCursor();
    ProgressBar1->setValue(0);
    if (!written)
        return message(tr("Save"), tr("The document could not be written to %1, so nothing was saved: %2")
                                       .arg(tempEdPath(), d->saveErrorText()));

    // An empty name ends the save. By then TempEd.wav has been rewritten, but the document, its
    // name and its edited mark are as before.
    const QString destination = ShowDialog(s.selection ? tr("Save Select As") : tr("Save As"), 1);
    if (destination.isEmpty())
        return;
    // TempEd.wav is the source of the conversion that follows, so a working file cannot also be
    // its destination.
    if (isWorkingFile(destination))
        return message(tr("Save"), tr("%1 is the editor's own working file. Choose another name.").arg(destination));
    if (refusedOverUnreadSource(destination))
        return;
    repaint();

    // MP3, WMA, M4A and MP4 carry tags, so the tag dialog comes up for them. It has to run before
    // aacParameters reads the holder and before finishSave writes the tags.
    if (s.format != Wav && s.format != Aac)
        frmAACID::Ask(this);
    // finishSave takes this cursor away when the job is over. A failure to make the cover or the
    // output file ends the save earlier and has to reset the cursor itself.
    setCursor(Qt::WaitCursor);

    SoundRecorder *r = ActiveSoundRecorder1;
    // With keep set the job calls ConvertFileKeepFormat, and rate, channels and bits go unused.
    bool keep = false;
    int rate = 44100, channels = 2, bits = 16;
    switch (s.format) {
    case Wav:
        r->setTargetFormat(SoundRecorder::TargetWav);
        keep = ED.EdWAVUseOriginal != 0;
        rate = ED.EdWAVSampleRate, channels = ED.EdWAVChannels, bits = ED.EdWAVBits;
        break;
    case Mp3:
        r->setTargetFormat(SoundRecorder::TargetMp3);
        r->MP3EncodeMode = ED.EdMP3Mode;
        r->MP3EncodePreset = ED.EdMP3Preset;
        r->MP3EncodeCBRBitrate = ED.EdMP3BitRate;
        r->MP3EncodeVBRBitrate = ED.EdMP3BitRate;
        // Mode 1 is constant bit rate, the second entry in frmMP3Setup. Presets (mode 0) therefore
        // keep the source's format whatever EdMP3UseOriginal says; in mode 1 with EdMP3UseOriginal
        // at 0 the chosen rate, channels and bits apply.
        keep = ED.EdMP3Mode != 1 || ED.EdMP3UseOriginal != 0;
        rate = ED.EdMP3SampleRate, channels = ED.EdMP3Channels, bits = ED.EdMP3Bits;
        break;
    case Wma:
        r->setTargetFormat(SoundRecorder::TargetWma);
        r->WMAEncodeMode = ED.EdWMAMode;
        r->WMAEncodeQuality = ED.EdWMAVBRQuality;
        r->WMAEncodeBitrate = ED.EdWMABitRate;
        // The same rule as for MP3: the chosen format counts in mode 1 alone, and there only if
        // the original is not to be kept.
        keep = ED.EdWMAMode != 1 || ED.EdWMAUseOriginal == 1;
        rate = ED.EdWMASampleRate, channels = ED.EdWMAChannels, bits = ED.EdWMABits;
        break;
    default: {
        const TagHolder *h = TagHolder::instance();
        // With genreFromList the holder's index picks the name, and an index outside 0 to 200,
        // such as -1 for none, gives an empty genre, which aacParameters leaves out. Without it
        // the carried text is used, on the list or not.
        const QString genre = !s.genreFromList ? G.TagGenre
                              : (h->HolderGenreIndex >= 0 && h->HolderGenreIndex <= 200)
                                  ? G.GenreNames[size_t(int(h->HolderGenreIndex))]
                                  : QString();
        QString cover, why;
        // The encoder takes a cover as a file, so the source's picture is written out first. A
        // source without pictures succeeds with an empty path; a failed write ends the save before
        // an output file is created.
        if (s.format != Aac && !sourceCoverFile(cover, why)) {
            unsetCursor();
            return message(tr("File Save"), tr("The file could not be saved as %1: %2").arg(destination, why));
        }
        r->setTargetFormat(SoundRecorder::TargetExternal);
        r->setExternalEncoder(1);
        r->setExternalEncoderParameters(aacParameters(s.format, genre, cover, m_trackTotal));
        r->setExternalEncoderRawAAC(s.format == Mp4);
        keep = ED.EdAACUseOriginal == 1;
        rate = ED.EdAACSampleRate, channels = ED.EdAACChannels, bits = ED.EdAACBits;
    }
    }
    const QString source = tempEdPath();
    // The recorder writes a new file beside the destination; it takes the
    // destination's place once the tags are in it too (finishSave).
    auto output = std::make_unique<platform::FileReplacement>(
        QFile::encodeName(QFileInfo(destination).absoluteFilePath()).toStdString());
    // create() makes the part file and close() lets go of it, so that the recorder can write to it
    // by name.
    if (!output->create() || !output->close()) {
        unsetCursor();
        return message(tr("File Save"), tr("The file could not be saved as %1: %2")
                                            .arg(destination, QString::fromLocal8Bit(output->reason().c_str())));
    }
    const QString part = QFile::decodeName(QByteArray::fromStdString(output->partPath()));
    // The lambda copies what it needs, so the job does not depend on the locals of this method.
    // The recorder is told the destination, but setOutputPart names the file it writes.
    const bool started = startJob(Job::Save, tr("Save"), [=] {
        r->setOutputPart(part);
        return keep ? r->ConvertFileKeepFormat(-1, destination, source)
                    : r->ConvertFile(rate, channels, bits, destination, source);
    });
    if (!started)
        return;
    // These are set after startJob has returned, so finishSave must not run from inside startJob:
    // it would find no m_saveOutput and report a failure.
    m_saveOutput = std::move(output);
    ED.EdSavedFile = destination;
    m_saveFormat = s.format;
    m_savingWhole = !s.selection;
    showBusy(tr("Saving as ") + format);
}

// Ends the save that saveThroughRecorder began; a result of 0 means the conversion worked. The
// order is tags, commit, then the editor's own state, so a failure at an earlier step leaves the
// file names and the edited mark alone.
void frmDialog2::finishSave(int result)
{
    unsetCursor();
    const QString saved = ED.EdSavedFile;
    // Moving it out empties m_saveOutput on every path, and the local releases the replacement
    // when the method returns, committed or not.
    const std::unique_ptr<platform::FileReplacement> output = std::move(m_saveOutput);
    auto failed = [&](const QString &why) {
        message(tr("File Save"), tr("The file could not be saved as %1: %2").arg(saved, why));
        RefreshStatus();
    };
    if (result != 0 || !output)
        return failed(ActiveSoundRecorder1->lastErrorText());
    // The tags follow the format that was written, whatever the file is called,
    // and go in before the file takes the destination's place.
    const QString part = QFile::decodeName(QByteArray::fromStdString(output->partPath()));
    // Clears an error left by earlier work, so that lastWriteError below tells about the tag
    // writing.
    platform::clearWriteError();
    bool tagged = true;
    // M4A and MP4 got their tags through the encoder's parameters, and WAV and AAC get none, so
    // for those four tagged stays true.
    if (m_saveFormat == Mp3)
        tagged = SaveIDV2(part);
    else if (m_saveFormat == Wma)
        tagged = SaveWMATag(part);
    if (!tagged) {
        // A tag writer can fail without a recorded write error; 0 then gives the general text in
        // place of a system message.
        const int e = platform::lastWriteError();
        return failed(e ? QString::fromLocal8Bit(platform::errorText(e).c_str()) : tr("its tags could not be written"));
    }
    if (!output->commit())
        return failed(QString::fromLocal8Bit(output->reason().c_str()));
    ED.EditFileName = saved;
    ED.WorkFile = saved;
    // A saved selection is just a part of the document, so the document still counts as edited.
    if (m_savingWhole)
        NCTWavPlayer1->setEdited(false);
    message(tr("File Save"), tr("File Saved as ") + saved +
                                 (m_sourceUnread.isEmpty()
                                      ? QString()
                                      : tr("\nIt was saved without the tags of %1: %2.").arg(ED.OutputFile, m_sourceUnread)));
    RefreshStatus();
}

// Writes the document straight to the chosen WAV: no TempEd.wav, no recorder job and no tags. The
// work is over when SaveDocument returns, so there is no counterpart to finishSave.
void frmDialog2::SaveFile()
{
    if (ED.flgEdFormatOnSave == 1 && NCTWavPlayer1->FormatDialog(this) != 0)
        return;
    // repaint() draws the label at once, because SaveDocument holds up the event loop. It is
    // called again after the dialog so that the label shows during the write.
    auto busyLabel = [this] {
        lblProgress->setStyleSheet(QStringLiteral("QLabel { background: #C0FFFF; color: black; }"));
        lblProgress->setText(tr("Save..."));
        lblProgress->repaint();
    };
    busyLabel();
    RefreshStatus();
    // The name may still change below: "take.mp3" becomes "take.mp3.wav", while "take.WAV" stays
    // as it is. The checks on working files and the unread source come after that, so they judge
    // the name that will be written.
    QString path = saveDialog(tr("Save As"), Wav);
    if (path.isEmpty())
        return;
    // What this writes is WAV, whatever the name says.
    if (QFileInfo(path).suffix().compare(QLatin1String("wav"), Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".wav");
    if (isWorkingFile(path))
        return message(tr("Save"), tr("%1 is the editor's own working file. Choose another name.").arg(path));
    if (refusedOverUnreadSource(path))
        return;
    repaint();
    busyLabel();
    if (!NCTWavPlayer1->SaveDocument(path)) {
        RefreshStatus();
        return message(tr("Save"),
                       tr("The file could not be saved as %1: %2").arg(path, NCTWavPlayer1->saveErrorText()));
    }
    ED.EditFileName = path;
    ED.WorkFile = path;
    NCTWavPlayer1->setEdited(false);
    RefreshStatus();
}
