/*
 * Keeps the stored splits in step with the split panel and exports either those splits or the
 * whole sound to tagged files. Slots of the G.Split* arrays are read into the form and written
 * back from it, so typed values must be stored before another slot is shown. A save first copies
 * what it needs into m_plan and then works from that copy. For each file, startExport opens a new
 * file through beginExport and sets the recorder going, and finishExport later tags and commits
 * it. For splits, DoNext records the outcome and starts the pause, and continueSave begins the
 * next export, until finishSplits reports the result.
 */
#include "converter/ConvertJob.h"
#include "core/Globals.h"
#include "platform/OwnFiles.h"
#include "platform/Dialogs.h"
#include "queue/frmSetDir.h"
#include "splitter/SplitText.h"
#include "splitter/SplitterRecorder.h"
#include "splitter/frmExport.h"
#include "splitter/frmExportFile.h"
#include "splitter/frmSplitter.h"
#include "tagattributes/FieldValues.h"
#include "tagattributes/TagAttributes.h"
#include "tagattributes/TagHolder.h"
#include "trackinfo/GenreList.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTimer>

// The stored splits and the two saves.

using splittext::ToMillisec;

namespace {

// Serves both as the text shown for an empty time and as the text cmdStore_Click compares with to
// find that nothing is selected, so it must match the format of the time labels.
const QString Zero = QStringLiteral("00:00:00.000");
// Stored splits use slots 1 to 100. Slot 0 takes what is typed while no split is shown, so the
// arrays need 101 places.
constexpr int Slots = 101;

// Slot 0 counts as inside the table; callers that need a real split must also check for n >= 1.
bool inTable(int n) { return n >= 0 && n < Slots; }

void say(QWidget *parent, const QString &text, QMessageBox::Icon icon = QMessageBox::NoIcon,
         const QString &title = QStringLiteral("Audio Splitter / Joiner"))
{
    platform::messageBox(parent, icon, title, text);
}

} // namespace

void frmSplitter::InitGenre()
{
    cboGenre->clear();
    cboGenre->addItems(TagEditorGenres());
    // Filling an empty combo box selects its first entry, so the selection and the text are both
    // reset to leave no genre chosen.
    cboGenre->setCurrentIndex(-1);
    cboGenre->setEditText(QString());
}

// The label is the only record of which split is shown. Text that is not a number gives 0, which
// leads to slot 0.
int frmSplitter::currentSplit() const { return SplitNumber->text().toInt(); }

// Copies only the typed fields; the begin, end and duration of the slot stay as they were.
void frmSplitter::StoreID(int n)
{
    if (!inTable(n)) return;
    G.SplitTitle[n] = txtSTitle->text();
    G.SplitArtist[n] = txtSArtist->text();
    G.SplitTrack[n] = txtSTrack->text();
    G.SplitAlbum[n] = txtSAlbum->text();
    G.SplitGenre[n] = cboGenre->currentText();
}

// Overwrites the form fields, so edits not yet passed to StoreID are lost.
void frmSplitter::UpdateStoredInfo(int n)
{
    if (inTable(n)) {
        lblStoredStart->setText(G.SplitBegin[n].isEmpty() ? Zero : G.SplitBegin[n]);
        lblStoredEnd->setText(G.SplitEnd[n].isEmpty() ? Zero : G.SplitEnd[n]);
        lblStoredDuration->setText(G.SplitDuration[n].isEmpty() ? Zero : G.SplitDuration[n]);
        txtSTitle->setText(G.SplitTitle[n]);
        txtSArtist->setText(G.SplitArtist[n]);
        txtSTrack->setText(G.SplitTrack[n]);
        txtSAlbum->setText(G.SplitAlbum[n]);
        cboGenre->setEditText(G.SplitGenre[n]);
    }
    // Set even when n lies outside the table, in which case the other fields keep their old
    // contents.
    SplitNumber->setText(QString::number(n));
}

void frmSplitter::ShowSplitInfo(int n) { UpdateStoredInfo(n); }

// Moves the selection to the play position with no length: begin and end become the same until an
// end is set.
void frmSplitter::cmdSetGraphicStart_Click()
{
    LabelSelectionBegin->setText(lblPlayPos->text());
    form().m_nSelBeginMs = ToMillisec(lblPlayPos->text());
    form().m_nSelEndMs = form().m_nSelBeginMs;
    m_rec->SetSelection(1, form().m_nSelBeginMs, form().m_nSelEndMs);
}

void frmSplitter::cmdSetGraphicEnd_Click()
{
    LabelSelectionEnd->setText(lblPlayPos->text());
    // The begin is read back from its label, so the selection follows what the user sees and not
    // an older value in form().
    form().m_nSelBeginMs = ToMillisec(LabelSelectionBegin->text());
    form().m_nSelEndMs = ToMillisec(LabelSelectionEnd->text());
    m_rec->SetSelection(1, form().m_nSelBeginMs, form().m_nSelEndMs);
}

void frmSplitter::cmdStore_Click()
{
    const QString begin = LabelSelectionBegin->text(), end = LabelSelectionEnd->text();
    if (begin == Zero && end == Zero) {
        say(this, tr("No value in split start or split end selection"));
        return;
    }
    // Duplicates are found by comparing the time texts; the title and other tags play no part.
    for (int i = 1; i <= G.SplitCount && i < Slots; ++i) {
        if (G.SplitBegin[i] == begin && G.SplitEnd[i] == end) {
            say(this, tr("Split already stored"));
            return;
        }
    }
    if (G.SplitCount >= Slots - 1) {
        say(this, tr("No more than 100 splits can be stored: save or delete some first."));
        return;
    }
    // Edits to the split now shown are saved first. The same form values then go into the new
    // slot, so artist, album and genre carry over, while title and track are replaced below.
    StoreID(currentSplit());
    const int n = ++G.SplitCount;
    StoreID(n);
    G.SplitBegin[n] = begin;
    G.SplitEnd[n] = end;
    G.SplitDuration[n] = LabelSelectionDuration->text();
    lblStoredStart->setText(begin);
    lblStoredEnd->setText(end);
    lblStoredDuration->setText(LabelSelectionDuration->text());
    // The number is padded to two digits: with the sound name "Live", split 3 becomes
    // "LiveSplit03" and split 100 becomes "LiveSplit100".
    G.SplitTitle[n] = form().m_strSoundName + QStringLiteral("Split") + QStringLiteral("%1").arg(n, 2, 10, QChar('0'));
    G.SplitTrack[n] = QString::number(n);
    UpdateStoredInfo(n);
}

void frmSplitter::cmdBack_Click()
{
    if (G.SplitCount == 0) return;
    int n = currentSplit();
    StoreID(n);
    // Stops at the first split; from slot 0 it also goes to split 1, since max(-1, 1) is 1.
    n = std::max(n - 1, 1);
    UpdateStoredInfo(n);
}

void frmSplitter::cmdForward_Click()
{
    if (G.SplitCount == 0) return;
    int n = currentSplit();
    StoreID(n);
    if (n < G.SplitCount) ++n;
    UpdateStoredInfo(n);
}

void frmSplitter::btnDelete_Click()
{
    if (G.SplitCount == 0 || m_saving) return;
    const int k = currentSplit();
    // No split shown: nothing to delete.
    if (k <= 0 || k > G.SplitCount) return;
    // Closes the gap by moving each later split down one slot. Deleting 2 of 4 moves 3 to 2 and 4
    // to 3, leaves a count of 3 and shows split 1. Deleting the first split shows slot 0.
    for (int i = k + 1; i <= G.SplitCount && i < Slots; ++i) {
        G.SplitBegin[i - 1] = G.SplitBegin[i];
        G.SplitEnd[i - 1] = G.SplitEnd[i];
        G.SplitDuration[i - 1] = G.SplitDuration[i];
        G.SplitTitle[i - 1] = G.SplitTitle[i];
        G.SplitArtist[i - 1] = G.SplitArtist[i];
        G.SplitAlbum[i - 1] = G.SplitAlbum[i];
        G.SplitTrack[i - 1] = G.SplitTrack[i];
        G.SplitGenre[i - 1] = G.SplitGenre[i];
    }
    --G.SplitCount;
    UpdateStoredInfo(k - 1);
}

void frmSplitter::btnShow_Click()
{
    m_rec->SetSelection(1, ToMillisec(lblStoredStart->text()), ToMillisec(lblStoredEnd->text()));
}

// --- saving -------------------------------------------------------------------------------------------------

QString frmSplitter::extension() const
{
    // Any type other than WAV or WMA counts as MP3, the same fallback startExport uses for the
    // recorder's format, so the two must change together.
    return G.ExportType == "WAV" ? QStringLiteral("WAV") : G.ExportType == "WMA" ? QStringLiteral("WMA") : QStringLiteral("MP3");
}

bool frmSplitter::askFolder(bool completeFile)
{
    G.flgExportDirDlg = 1;
    bool chose = false;
    {
        frmSetDir chooser(this);
        // The chooser's export caption speaks of splits; the whole sound is one file.
        if (completeFile)
            chooser.setWindowTitle(tr("Select folder for the complete file"));
        chose = platform::execModal(&chooser) == QDialog::Accepted;
    }
    // Cancel keeps the folder chosen before and the save goes on there; with
    // none to go on with, the save ends as the user asked, without a warning.
    if (G.ExportFolder.isEmpty() || !QFileInfo(G.ExportFolder).isDir()) {
        if (chose)
            say(this, tr("Choose an existing folder for the saved files first."), QMessageBox::Warning);
        return false;
    }
    return true;
}

bool frmSplitter::askFormat(bool completeFile)
{
    // Reset before the dialog opens, because a -1 left from an earlier cancel would end this save
    // too. The dialog's own return value is not used.
    G.flgExportCancel = 0;
    frmExport dialog(this, completeFile);
    platform::execModal(&dialog);
    return G.flgExportCancel != -1;
}

void frmSplitter::mnuFileExport_Click()
{
    if (m_saving) return;
    const int shown = currentSplit();
    // Puts the fields still being edited into the table, so that the title check and the plan
    // below see them.
    StoreID(shown);
    UpdateStoredInfo(shown);
    if (G.SplitCount <= 0) {
        say(this, tr("There are no stored splits to save."), QMessageBox::Warning, tr("Save Splits"));
        return;
    }
    for (int i = 1; i <= G.SplitCount; ++i) {
        if (i >= Slots || splittext::cleanTitle(G.SplitTitle[i]).isEmpty()) {
            say(this, tr("Ensure all stored splits have titles, these are used to name the files."),
                QMessageBox::Warning, tr("Save Splits"));
            return;
        }
    }
    // The plan can only be built after both dialogs, since each path depends on the chosen folder
    // and on the extension of the chosen type.
    if (!askFolder() || !askFormat()) return;

    // The table as it stands now: a Delete or an edit during the save changes nothing.
    std::vector<Planned> plan;
    QSet<QString> paths;
    QStringList existing;
    for (int i = 1; i <= G.SplitCount; ++i) {
        Planned p{ToMillisec(G.SplitBegin[i]), ToMillisec(G.SplitEnd[i]), G.SplitTitle[i], G.SplitArtist[i],
                  G.SplitAlbum[i], G.SplitTrack[i], G.SplitGenre[i],
                  splittext::exportPath(G.ExportFolder, G.SplitTitle[i], extension())};
        if (p.path.isEmpty()) {
            say(this, tr("The title of split %1 cannot name a file.").arg(i), QMessageBox::Warning, tr("Save Splits"));
            return;
        }
        // Without this check the second of two equal paths would replace the file just saved for
        // the first.
        if (paths.contains(p.path)) {
            say(this, tr("Two splits would be saved as the same file: ") + QFileInfo(p.path).fileName()
                          + tr("\nGive each split its own title."),
                QMessageBox::Warning, tr("Save Splits"));
            return;
        }
        paths.insert(p.path);
        if (QFileInfo::exists(p.path)) existing << QFileInfo(p.path).fileName();
        plan.push_back(p);
    }
    // One question covers all the files. At most ten names are listed: with 12 existing files, ten
    // appear followed by "...".
    if (!existing.isEmpty()
        && platform::messageBox(this, QMessageBox::Question, tr("Save Splits"),
                                tr("These files exist already in %1:\n%2\n\nReplace them?")
                                    .arg(G.ExportFolder, existing.mid(0, 10).join('\n') + (existing.size() > 10 ? "\n..." : "")),
                                QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;

    // The members change only once every question has been answered, so an earlier return leaves
    // no half-started save behind.
    m_plan = std::move(plan);
    m_bSaveComplete = false;
    m_saving = true;
    m_notSaved.clear();
    m_saved = 0;
    busy(tr("Saving Split 1"));
    ShowSplitInfo(1);
    m_nExportSplit = 1;
    m_rec->SetSelection(1, m_plan[0].begin, m_plan[0].end);
    startExport(m_plan[0].begin, m_plan[0].end);
}

// Starts one export, for splits and for the whole sound alike; m_plan, m_bSaveComplete and, for
// splits, m_nExportSplit must be set before the call.
void frmSplitter::startExport(int begin, int end)
{
    m_rec->setExportFormat(G.ExportType == "WAV" ? 1 : G.ExportType == "WMA" ? 3 : 2);
    // m_nExportSplit counts from 1 and the plan from 0, so split 1 is m_plan[0].
    const Planned &p = m_bSaveComplete ? m_plan.front() : m_plan[size_t(m_nExportSplit - 1)];
    m_exportWhy = beginExport(p);
    const int r = m_exportWhy.isEmpty()
                      ? m_rec->ExportRange(G.ExportRate, G.ExportChannels, G.ExportBits, begin, end, m_strExportPath)
                      : int(conv::OutputNotWritable);
    // A refused export ends as a failed one, through the same road.
    if (r != 0) QTimer::singleShot(0, this, [this, r] { emit m_rec->ExportDone(r); });
}

QString frmSplitter::beginExport(const Planned &p)
{
    m_output = std::make_unique<platform::FileReplacement>(QFile::encodeName(p.path).toStdString());
    // The new file is created and closed again before the recorder is given its path; a failure
    // here shows up before any sound is exported.
    if (!m_output->create() || !m_output->close()) {
        const QString why = QString::fromLocal8Bit(m_output->reason().c_str());
        m_output.reset();
        return why;
    }
    m_strExportPath = QFile::decodeName(QByteArray::fromStdString(m_output->partPath()));
    return {};
}

QString frmSplitter::finishExport(const Planned &p, int result)
{
    QString why;
    if (result != 0) {
        // A reason from beginExport comes first, because in that case the recorder was never
        // started and its last error would not belong to this file.
        why = !m_exportWhy.isEmpty() ? m_exportWhy : m_rec->LastErrorText();
        if (why.isEmpty())
            why = tr("error %1").arg(result);
    } else if (!m_output) {
        why = tr("the new file is gone");
    } else {
        // The tags go into the new file while the older one still stands; it is
        // ours alone, so they are written over it rather than into a copy.
        platform::clearWriteError();
        const platform::ScratchInPlace scratch(QFile::encodeName(m_strExportPath).toStdString());
        if (!tagFile(m_strExportPath, p.title, p.artist, p.album, p.track, p.genre)) {
            // The stored error was cleared before tagging, so a nonzero code belongs to this file
            // and not to an earlier one.
            const int e = platform::lastWriteError();
            why = e ? QString::fromLocal8Bit(platform::errorText(e).c_str()) : tr("its tags could not be written");
        } else if (!m_output->commit()) {
            why = QString::fromLocal8Bit(m_output->reason().c_str());
        }
    }
    // Done on success and failure alike, so the next export starts with neither an old file object
    // nor an old reason.
    m_output.reset();
    m_exportWhy.clear();
    return why;
}

bool frmSplitter::tagFile(const QString &path, const QString &title, const QString &artist, const QString &album,
                          const QString &track, const QString &genre)
{
    // The new file gets what the user typed and nothing else: no empty field,
    // and no year, which a split has no box for.
    if (G.ExportType == "WMA") {
        // A typed artist or genre splits as it does in every other type (FieldValues::typed).
        auto typed = [&](const QString &name, const QString &text) {
            // Nothing is written for an empty field, and 0 counts as success.
            if (text.isEmpty())
                return 0;
            const QStringList values = FieldValues::typed(text, FieldValues::several(name));
            return values.isEmpty() ? m_tags->SetAttribute(path, 0, name, 1, text, 0)
                                    : m_tags->SetAttributeValues(path, 0, name, 1, values, 0);
        };
        // Each result is merged in with |=, so a failed attribute does not stop the others from
        // being tried, yet still makes the whole call fail.
        int bad = 0;
        bad |= typed(QStringLiteral("WM/AlbumTitle"), album);
        bad |= typed(QStringLiteral("Author"), artist);
        bad |= typed(QStringLiteral("WM/Genre"), genre);
        bad |= typed(QStringLiteral("Title"), title);
        return bad == 0;
    }
    // The holder is shared by the program, so it is emptied before use and again after writing, to
    // keep this split's values from reaching the next user.
    TagHolder *h = TagHolder::instance();
    // A fresh holder: nothing another window read rides along.
    h->WriteTagFile(QString());
    h->HolderAlbum = album;
    h->HolderArtist = artist;
    h->HolderTitle = title;
    const int n = splittext::trackNumber(track);
    // A negative answer from trackNumber is stored as 0.
    h->HolderTrackNumber = int16_t(n < 0 ? 0 : n);
    if (!genre.isEmpty()) {
        h->HolderGenreText = genre;
        h->HolderGenreIndex = GetGenreNumber(genre);
    }
    const bool ok = h->WriteTagFile(path);
    h->WriteTagFile(QString());
    return ok;
}

// Expects m_nExportSplit to be between 1 and the plan's size. A failed split is noted and the save
// goes on with the next one.
void frmSplitter::DoNext(int result)
{
    const int n = m_nExportSplit;
    const Planned &p = m_plan[size_t(n - 1)];
    if (const QString why = finishExport(p, result); why.isEmpty())
        ++m_saved;
    else
        m_notSaved << QStringLiteral("%1 (%2): %3").arg(n).arg(p.title, why);
    if (n >= int(m_plan.size())) {
        finishSplits();
        return;
    }
    m_nExportSplit = n + 1;
    // Since n counts from 1, index n is already the following split: after split 1 of 3 this is
    // m_plan[1], split 2.
    const Planned &next = m_plan[size_t(n)];
    m_rec->SetSelection(1, next.begin, next.end);
    // The pause before the next split: the timer's tick goes on (continueSave).
    m_bDelayDone = false;
    m_pausing = true;
    tmrDelay->start();
}

void frmSplitter::continueSave()
{
    m_pausing = false;
    // The save may have ended during the pause; then no further export starts.
    if (!m_saving) return;
    const int n = m_nExportSplit;
    lblStatus->setText(tr("Saving Split ") + QString::number(n));
    lblStatus->repaint();
    // Only the display depends on the live table; the export below takes its range from the plan
    // even if the table has become shorter.
    if (n <= G.SplitCount) ShowSplitInfo(n);
    setCursor(Qt::WaitCursor);
    startExport(m_plan[size_t(n - 1)].begin, m_plan[size_t(n - 1)].end);
}

void frmSplitter::finishSplits()
{
    m_saving = false;
    endBusy();
    lblStatus->clear();   // the save is over; the message below says how it went
    QString text = tr("Splits saved in ") + G.ExportFolder;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    if (!m_notSaved.isEmpty()) {
        // The line about saved splits is left out when none succeeded, so the warning lists only
        // the failures.
        text = (m_saved ? tr("Splits saved in ") + G.ExportFolder + "\n\n" : QString())
               + tr("These splits could not be saved:\n") + m_notSaved.join('\n');
        icon = QMessageBox::Warning;
    }
    say(this, text, icon);
}

void frmSplitter::mnuSaveFile_Click()
{
    if (m_saving) return;
    if (!askFolder(true) || !askFormat(true)) return;
    {
        frmExportFile info(this);
        platform::execModal(&info);
    }
    // An empty title after the dialog ends the save without a message.
    if (G.ExportTitle.isEmpty()) return;
    const QString path = splittext::exportPath(G.ExportFolder, G.ExportTitle, extension());
    if (path.isEmpty()) {
        say(this, tr("The title cannot name a file: ") + G.ExportTitle, QMessageBox::Warning);
        return;
    }
    if (QFileInfo::exists(path)
        && platform::messageBox(this, QMessageBox::Question, windowTitle(),
                                tr("%1 exists already. Replace it?").arg(QDir::toNativeSeparators(path)),
                                QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    m_plan = {Planned{0, -1, G.ExportTitle, G.ExportArtist, G.ExportAlbum, G.ExportTrack, G.ExportGenre, path}};
    busy(tr("Saving File"));
    ShowSplitInfo(1);
    // Must be set before startExport, which then takes the plan's single entry instead of indexing
    // by m_nExportSplit, a value this command does not set.
    m_bSaveComplete = true;
    m_saving = true;
    startExport(0, -1);
}
