// The tag editor's writing: Update File, Update Title and Update All, and the
// buttons that fill or empty the New frame (copy, clear) and open the lyrics
// editor.
#include "tageditor/frmID3.h"
#include "tageditor/PictureSlot.h"
#include "tageditor/TagNumbers.h"
#include "tageditor/frmUpdateAll.h"

#include "core/Globals.h"
#include "platform/Dialogs.h"
#include "tagattributes/TagAttributes.h"
#include "tagattributes/TagHolder.h"
#include "tagattributes/TagStore.h"
#include "tagattributes/TagWriteGroup.h"
#include "platform/OwnFiles.h"
#include "platform/Wait.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

namespace {

// The hourglass while a step runs.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

std::array<int16_t *, 11> skipFlags()
{
    return {&G.flgSkipTrack,     &G.flgSkipYear,       &G.flgSkipAlbum,      &G.flgSkipArtist,
            &G.flgSkipComment,   &G.flgSkipGenre,      &G.flgSkipOrigArtist, &G.flgSkipEncodedBy,
            &G.flgSkipCopyright, &G.flgSkipComposer,   &G.flgSkipCovers};
}

void resetSkipFlags()
{
    for (int16_t *f : skipFlags())
        *f = 0;
}

// A status in words, with the system's reason where a new file could not be
// written ("No space left on device").
QString reasonText(int status, int error)
{
    const QString text = TagStore::statusText(status);
    if (status != TagStore::CannotWrite || error == 0)
        return text;
    return QStringLiteral("the new file could not be written: %1")
        .arg(QString::fromLocal8Bit(platform::errorText(error).c_str()));
}
QString reasonText(int status) { return reasonText(status, platform::lastWriteError()); }

} // namespace

frmID3::NewFrame frmID3::newFrame() const
{
    NewFrame f;
    f.title = txtTitle[1]->text();
    f.track = txtTrack[1]->text();
    f.album = txtAlbum[1]->text();
    f.year = txtYear[1]->text();
    f.artist = txtArtist[1]->text();
    f.comment = txtComment[1]->text();
    f.origArtist = txtOrigArtist[1]->text();
    f.encodedBy = txtEncodedBy[1]->text();
    f.copyright = txtCopyright[1]->text();
    f.composer = txtComposer[1]->text();
    f.genre = cboGenre[1]->currentText();
    for (int n = 1; n <= 6; ++n) {
        f.pictures[size_t(n)] = Images2[size_t(n)]->bytes();
        f.details[size_t(n)] = Images2[size_t(n)]->details();
    }
    return f;
}

QString frmID3::runStep(const std::function<QString(const platform::Worker &)> &step, const QString &show)
{
    // Nothing else reads the frame's fields meanwhile: a row's read under way
    // goes, and the window takes no input until the step is done. The wait has
    // no way out, so the step may fill the caller's own values.
    m_tagRead.cancel();
    m_new = newFrame();
    const QSize thumb = images[1]->size(), cover = imgCover[0]->size();
    struct Outcome {
        QString answer;
        ShowRead read;
    };
    auto outcome = std::make_shared<Outcome>();
    {
        const platform::InputHold hold(this);
        m_updating = true;
        const bool quiet = m_quiet;
        // The reads between the calls fill the fields' values only: the frame
        // shows the file once the step is done.
        m_quiet = true;
        platform::runAside([outcome, step, show, thumb, cover](const platform::Worker &worker) {
            outcome->answer = step(worker);
            if (!show.isEmpty())
                outcome->read = readForShow(show, thumb, cover);
        });
        m_quiet = quiet;
        m_updating = false;
    }
    // The holder as the step's track number writes left it: that number, nothing marked.
    if (m_trackWritten) {
        TagHolder *holder = TagHolder::instance();
        holder->WriteTagFile(QString());
        if (m_heldTrack)
            holder->HolderTrackNumber = *m_heldTrack;
        holder->WriteTagFile(QString());
        m_trackWritten = false;
        m_heldTrack.reset();
    }
    if (!show.isEmpty())
        showRead(show, outcome->read, false);
    return outcome->answer;
}

void frmID3::showFailure(const QString &title, const QString &path, const QString &reason)
{
    platform::messageBox(this, QMessageBox::Warning, title,
                         QStringLiteral("Could not update %1: %2.\nThe file is left as it was.").arg(path, reason));
}

// --- Update File ------------------------------------------------------------------

int frmID3::writeField(const QString &path, size_t field, const QString &name, const QString &text)
{
    if (text == m_read.texts[field])
        return -1;
    const FieldValues &had = m_read.values[field];
    // The values the text stands for, the same in every file it goes to: an edit
    // of one of several keeps the others, a text of one value leaves just it, and
    // a text copied from a file of several values gives this one the same. The
    // comment and the numbers are one text each.
    const bool several = field != 3 && field != 4 && field != 5;
    if (several && (had.count() > 1 || FieldValues::split(text).size() > 1))
        return cTags->SetAttributeValues(path, 0, name, 1, had.valuesOf(text), 0);
    bool isIndex = false;
    const int index = m_read.tags[field].toInt(&isIndex);
    if (field == 4 && !isIndex)
        return TagStore::Ok;   // a file without a track number gets it from the holder
    if (had.isEmpty() || !isIndex)
        return cTags->SetAttribute(path, 0, name, 1, text, 0);
    return cTags->ModifyAttribute(path, 0, index, 1, text, 0);
}

QString frmID3::updateFile(const QString &path)
{
    if (!cTags)
        return TagStore::statusText(TagStore::Unsupported);
    const bool pictures = G.flgSkipCovers != 1;

    // The calls are held in memory and written once: all of them, or none.
    platform::clearWriteError();
    TagBatch batch(path);
    auto failed = [&](const QString &why) {
        batch.abandon();
        return why;
    };

    if (pictures) {
        const QString why = updatePictures(path);
        if (!why.isEmpty())
            return failed(why);
    }

    // Positions in the read's fields (currentFields()).
    enum : size_t { Artist = 1, Album = 2, Year = 3, Track = 4, Comment = 5, OrigArtist = 6, EncodedBy = 7,
                    Copyright = 8, Composer = 9, Genre = 10 };
    struct Field {
        int16_t skip;
        size_t field;
        QString value;
        const char *name;
    };
    const Field fields[] = {
        {G.flgSkipYear, Year, m_new.year, "WM/Year"},
        {G.flgSkipTrack, Track, m_new.track, "WM/TrackNumber"},
        {G.flgSkipAlbum, Album, m_new.album, "WM/AlbumTitle"},
        {G.flgSkipArtist, Artist, m_new.artist, "Author"},
        {G.flgSkipComment, Comment, m_new.comment, "Description"},
        {G.flgSkipGenre, Genre, m_new.genre, "WM/Genre"},
        {G.flgSkipOrigArtist, OrigArtist, m_new.origArtist, "WM/OriginalArtist"},
        {G.flgSkipEncodedBy, EncodedBy, m_new.encodedBy, "WM/EncodedBy"},
        {G.flgSkipCopyright, Copyright, m_new.copyright, "Copyright"},
        {G.flgSkipComposer, Composer, m_new.composer, "WM/Composer"},
    };
    for (const Field &f : fields) {
        if (f.skip == 1)
            continue;
        // The field as the read that the previous field ended with left it.
        const int status = writeField(path, f.field, QLatin1String(f.name), f.value);
        if (status < 0)
            continue;   // unchanged: the file keeps what it has
        if (status != TagStore::Ok)
            return failed(reasonText(status));
        readIndexes(path);
        if (f.field != Track)
            continue;
        // The track number as the holder writes it as well: only it, whatever the
        // holder read last. A number outside 0..32767 writes none. The holder
        // belongs to the window's thread: it takes the number once the step is done.
        TagBasics track;
        track.fields = 0;
        m_trackWritten = true;
        if (const auto number = tagnumbers::wholeNumber(f.value, 0, 32767)) {
            track.fields = TagBasics::Track;
            track.track = *number > 0 ? unsigned(*number) : 0u;
            m_heldTrack = int16_t(*number);
        }
        if (TagStore::writeBasics(path, track) != TagStore::Ok) {
            const int why = TagStore::readStatus(path);
            return failed(reasonText(why != TagStore::Ok ? why : int(TagStore::CannotWrite)));
        }
    }
    const int status = batch.commit();
    return status == TagStore::Ok ? QString() : reasonText(status);
}

void frmID3::cmdUpdate_Click()
{
    const QString path = selectedPath();
    if (path.isEmpty()) {
        platform::messageBox(this, QMessageBox::Information, QStringLiteral("Update File"),
                             QStringLiteral("No file selected"));
        return;
    }
    if (!mayChange(QStringLiteral("Update File"), path))
        return;
    QString reason;
    {
        BusyCursor busy;
        // The frame shows the file as it now is, pictures and all.
        reason = runStep([this, path](const platform::Worker &) { return updateFile(path); }, path);
    }
    if (!reason.isEmpty())
        showFailure(QStringLiteral("Update File"), path, reason);
}

void frmID3::cmdUpdateTitle_Click()
{
    const QString path = selectedPath();
    if (path.isEmpty()) {
        platform::messageBox(this, QMessageBox::Information, QStringLiteral("Update Title"),
                             QStringLiteral("No file selected"));
        return;
    }
    if (!mayChange(QStringLiteral("Update Title"), path))
        return;
    int status = TagStore::Unsupported;
    const QString title = txtTitle[1]->text();
    const QString reason = runStep(
        [this, path, title, &status](const platform::Worker &) {
            platform::clearWriteError();
            if (cTags)
                status = qMax(int(TagStore::Ok), writeField(path, 0, QStringLiteral("Title"), title));
            return reasonText(status);
        },
        path);
    if (status != TagStore::Ok)
        showFailure(QStringLiteral("Update Title"), path, reason);
}

// --- Update All -----------------------------------------------------------------------

void frmID3::Command1_Click()
{
    bool information = false;
    for (QLineEdit *e : {txtTitle[1], txtAlbum[1], txtArtist[1], txtComment[1], txtYear[1], txtTrack[1]})
        information = information || !e->text().isEmpty();
    const QString title = QStringLiteral("Update All");
    if (List1->count() == 0) {
        platform::messageBox(this, QMessageBox::Warning, title, QStringLiteral("ID3 Queue Empty"));
        return;
    }
    if (!information) {
        platform::messageBox(this, QMessageBox::Warning, title, QStringLiteral("No information to update"));
        return;
    }
    {
        frmUpdateAll picker(this);
        platform::execModal(&picker);
    }
    if (G.flgUpdateAllCancel == 1) {
        G.flgUpdateAllCancel = 0;
        return;
    }
    const int remembered = selectedPath().isEmpty() ? -1 : List1->currentRow();
    const int first = remembered < 0 ? 0 : remembered;
    QString question =
        QStringLiteral("All files in ID3 queue will be changed to the New ID3 information, starting from file no ") +
        QString::number(first + 1);
    if (remembered < 0)
        question += QStringLiteral("\n(No file was selected: the update starts with the first file.)");
    if (platform::messageBox(this, QMessageBox::Question, title, question, QMessageBox::Ok | QMessageBox::Cancel) !=
        QMessageBox::Ok) {
        resetSkipFlags();
        return;
    }

    QMap<int, QString> notWritten;   // by row
    {
        BusyCursor busy;
        Updating->show();
        const int rows = List1->count();
        const QStringList paths = List2;
        // Each row is read and written as Update File does, but the frame is not
        // filled for it: the run shows its progress only, and the frame shows the
        // selected row again at the end. The count is posted when it has moved on
        // by what the eye can follow. The new files of tags that outgrew their
        // room reach the disk a group at a time, each whole or not at all.
        runStep(
            [this, first, rows, paths, &notWritten](const platform::Worker &worker) {
                TagWriteGroup group;
                QElapsedTimer shown;
                for (int row = first; row < rows; ++row) {
                    if (row == first || row == rows - 1 || shown.elapsed() >= 40) {
                        const QString count =
                            QStringLiteral("Updating..............\n%1 of %2").arg(row - first + 1).arg(rows - first);
                        worker.post([this, count] { Updating->setText(count); });
                        shown.start();
                    }
                    const QString path = paths.value(row);
                    if (path.isEmpty())
                        continue;
                    group.setLabel(QString::number(row));
                    readIndexes(path);
                    const QString reason = updateFile(path);
                    if (!reason.isEmpty())
                        notWritten[row] = reason;
                }
                group.commit();
                for (const TagWriteGroup::Failure &f : group.takeFailures())
                    notWritten[f.label.toInt()] = reasonText(f.status, f.error);
                return QString();
            },
            remembered < 0 ? QString() : List2.value(remembered));
        Updating->hide();
        {
            const QSignalBlocker block(List1);
            List1->setCurrentRow(remembered);
            if (remembered < 0)
                List1->clearSelection();
        }
        resetSkipFlags();
    }
    if (!notWritten.isEmpty()) {
        QStringList lines;
        for (auto it = notWritten.cbegin(); it != notWritten.cend(); ++it)
            lines << QStringLiteral("%1: %2").arg(QFileInfo(List2.value(it.key())).fileName(), it.value());
        platform::messageBox(this, QMessageBox::Warning, title,
                             QStringLiteral("These files were not written and are left as they were:\n") +
                                 lines.join(QLatin1Char('\n')));
    }
}

// --- copy, clear and lyrics ----------------------------------------------------------

void frmID3::cmdCopyTitleYear_Click()
{
    txtTrack[1]->setText(txtTrack[0]->text());
    txtTitle[1]->setText(txtTitle[0]->text());
}

void frmID3::cmdCopyAlbum_Click()
{
    txtAlbum[1]->setText(txtAlbum[0]->text());
    txtYear[1]->setText(txtYear[0]->text());
}

void frmID3::cmdCopyArtist_Click() { txtArtist[1]->setText(txtArtist[0]->text()); }
void frmID3::cmdCopyComment_Click() { txtComment[1]->setText(txtComment[0]->text()); }
void frmID3::cmdCopyOrigArtist_Click() { txtOrigArtist[1]->setText(txtOrigArtist[0]->text()); }
void frmID3::cmdCopyEncodedBy_Click() { txtEncodedBy[1]->setText(txtEncodedBy[0]->text()); }
void frmID3::cmdCopyCopyright_Click() { txtCopyright[1]->setText(txtCopyright[0]->text()); }
void frmID3::cmdCopyComposer_Click() { txtComposer[1]->setText(txtComposer[0]->text()); }
void frmID3::cmdCopyGenre_Click() { cboGenre[1]->setEditText(cboGenre[0]->currentText()); }

void frmID3::cmdCopyAll_Click()
{
    txtYear[1]->setText(txtYear[0]->text());
    txtAlbum[1]->setText(txtAlbum[0]->text());
    txtArtist[1]->setText(txtArtist[0]->text());
    txtComment[1]->setText(txtComment[0]->text());
    txtTrack[1]->setText(txtTrack[0]->text());
    txtOrigArtist[1]->setText(txtOrigArtist[0]->text());
    txtEncodedBy[1]->setText(txtEncodedBy[0]->text());
    txtCopyright[1]->setText(txtCopyright[0]->text());
    txtComposer[1]->setText(txtComposer[0]->text());
    cboGenre[1]->setEditText(cboGenre[0]->currentText());
    cmdCopyCover_Click();
    txtTitle[1]->setText(txtTitle[0]->text());
}

void frmID3::cmdClear_Click()
{
    for (QLineEdit *e : {txtTitle[1], txtYear[1], txtAlbum[1], txtArtist[1], txtComment[1], txtOrigArtist[1],
                         txtEncodedBy[1], txtCopyright[1], txtComposer[1]})
        e->clear();
    cboGenre[1]->setCurrentIndex(-1);
    cboGenre[1]->setEditText(QString());
    imgCover[1]->clearPicture();
    for (int n = 1; n <= 6; ++n)
        Images2[size_t(n)]->clearPicture();
}

void frmID3::cmdLyrics_Click()
{
    const QString title = QStringLiteral("Search Lyrics");
    auto blank = [](const QString &s) { return s.isEmpty() || s == QLatin1String(" "); };
    const QString artist = txtArtist[0]->text();
    if (blank(artist) && blank(txtTitle[0]->text())) {
        platform::messageBox(this, QMessageBox::Information, title, QStringLiteral("Need Artist or Track Title"));
        return;
    }
    const QString path = selectedPath();
    if (path.isEmpty()) {
        platform::messageBox(this, QMessageBox::Information, title, QStringLiteral("No file selected"));
        return;
    }
    G.LyricsFile = path;
    G.SearchText = artist;
    if (showLyricsEditor)
        showLyricsEditor(this);
    else
        platform::messageBox(this, QMessageBox::Information, title,
                             QStringLiteral("The lyrics editor is not available"));
}
