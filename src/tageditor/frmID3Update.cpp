// The tag editor's writing: Update File, Update Title and Update All, and the
// buttons that fill or empty the New frame (copy, clear) and open the lyrics
// editor.
#include "tageditor/frmID3.h"
#include "tageditor/PictureSlot.h"
#include "tageditor/frmUpdateAll.h"

#include "core/Globals.h"
#include "platform/Dialogs.h"
#include "tagattributes/TagHolder.h"
#include "tagattributes/TagStore.h"
#include "tagattributes/TagWriteGroup.h"
#include "platform/Wait.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <algorithm>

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

// Update All's skip choices, for an update to take a copy of.
id3update::Skips skipChoices()
{
    id3update::Skips s;
    s.track = G.flgSkipTrack;
    s.year = G.flgSkipYear;
    s.album = G.flgSkipAlbum;
    s.artist = G.flgSkipArtist;
    s.comment = G.flgSkipComment;
    s.genre = G.flgSkipGenre;
    s.origArtist = G.flgSkipOrigArtist;
    s.encodedBy = G.flgSkipEncodedBy;
    s.copyright = G.flgSkipCopyright;
    s.composer = G.flgSkipComposer;
    s.covers = G.flgSkipCovers;
    return s;
}

using id3update::reasonText;

const QString NothingGiven =
    QStringLiteral("Nothing to update: type a New value, or copy one with \">\", first. A New box you did not "
                   "fill leaves the file's value as it is.");

} // namespace

id3update::NewFrame frmID3::newFrame() const
{
    id3update::NewFrame f;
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
    f.copied = m_copied;
    for (size_t i = 0; i < f.given.size(); ++i)
        f.given[i] = given(i);
    return f;
}

QString frmID3::runStep(const std::function<QString(id3update::TagUpdate &, const platform::Worker &)> &step,
                        const QString &show)
{
    // A row's read under way goes, and the window takes no input until the step
    // is done. The step works on copies of its own: nothing of the window is
    // touched on the worker, and the wait has no way out, so the step may fill
    // the caller's own values.
    m_tagRead.cancel();
    auto update = std::make_shared<id3update::TagUpdate>(newFrame(), skipChoices(), workFolder(), m_read);
    const QSize thumb = images[1]->size(), cover = imgCover[0]->size();
    struct Outcome {
        QString answer;
        ShowRead read;
    };
    auto outcome = std::make_shared<Outcome>();
    {
        const platform::InputHold hold(this);
        platform::runAside([outcome, update, step, show, thumb, cover](const platform::Worker &worker) {
            outcome->answer = step(*update, worker);
            if (!show.isEmpty())
                outcome->read = readForShow(show, thumb, cover);
        });
    }
    // The holder as the step's track number writes left it: that number, nothing marked.
    if (update->trackWritten) {
        TagHolder *holder = TagHolder::instance();
        holder->WriteTagFile(QString());
        if (update->heldTrack)
            holder->HolderTrackNumber = *update->heldTrack;
        holder->WriteTagFile(QString());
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
    // Only the New fields the user gave a value are written: an empty box not
    // marked "(cleared)" keeps the file's field.
    bool any = false;
    for (size_t f = 1; f < m_cleared.size(); ++f)
        any = any || given(f);
    if (!any && !newFrameShowsPictures()) {
        platform::messageBox(this, QMessageBox::Information, QStringLiteral("Update File"), NothingGiven);
        return;
    }
    QString reason;
    {
        BusyCursor busy;
        // The frame shows the file as it now is, pictures and all.
        reason = runStep(
            [path](id3update::TagUpdate &update, const platform::Worker &) {
                return update.updateFile(path, id3update::TagUpdate::Fields::Given);
            },
            path);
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
    if (!given(0)) {
        platform::messageBox(this, QMessageBox::Information, QStringLiteral("Update Title"), NothingGiven);
        return;
    }
    int status = TagStore::Unsupported;
    const QString title = txtTitle[1]->text();
    const QString reason = runStep(
        [path, title, &status](id3update::TagUpdate &update, const platform::Worker &) {
            status = update.updateTitle(path, title);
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
    // The first file written is named, not only counted.
    QString question =
        QStringLiteral("All files in ID3 queue will be changed to the New ID3 information, starting from file no %1, %2")
            .arg(first + 1)
            .arg(List2.value(first));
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
            [this, first, rows, paths, &notWritten](id3update::TagUpdate &update, const platform::Worker &worker) {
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
                    update.readIndexes(path);
                    const QString reason = update.updateFile(path, id3update::TagUpdate::Fields::Picked);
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

void frmID3::copyField(const std::array<QLineEdit *, 2> &boxes, size_t field)
{
    setNewText(field, boxes[0]->text());
    m_copied[field] = m_read.values[field];
}

void frmID3::setNewText(size_t field, const QString &text)
{
    if (field == 10)
        cboGenre[1]->setEditText(text);
    else
        newBoxes()[field]->setText(text);
    // The text replaces what the box held, a "(cleared)" mark too.
    markCleared(field, false);
}

std::array<QLineEdit *, 11> frmID3::newBoxes() const
{
    return {txtTitle[1],      txtArtist[1],    txtAlbum[1],     txtYear[1],        txtTrack[1],          txtComment[1],
            txtOrigArtist[1], txtEncodedBy[1], txtCopyright[1], txtComposer[1], cboGenre[1]->lineEdit()};
}

bool frmID3::given(size_t field) const { return m_cleared[field] || !newBoxes()[field]->text().isEmpty(); }

void frmID3::markCleared(size_t field, bool cleared)
{
    m_cleared[field] = cleared;
    newBoxes()[field]->setPlaceholderText(cleared ? QStringLiteral("(cleared)") : QString());
}

// Field numbers as the read gives them (id3update::ReadFields).
void frmID3::cmdCopyTitleYear_Click()
{
    copyField(txtTrack, 4);
    copyField(txtTitle, 0);
}

void frmID3::cmdCopyAlbum_Click()
{
    copyField(txtAlbum, 2);
    copyField(txtYear, 3);
}

void frmID3::cmdCopyArtist_Click() { copyField(txtArtist, 1); }
void frmID3::cmdCopyComment_Click() { copyField(txtComment, 5); }
void frmID3::cmdCopyOrigArtist_Click() { copyField(txtOrigArtist, 6); }
void frmID3::cmdCopyEncodedBy_Click() { copyField(txtEncodedBy, 7); }
void frmID3::cmdCopyCopyright_Click() { copyField(txtCopyright, 8); }
void frmID3::cmdCopyComposer_Click() { copyField(txtComposer, 9); }
void frmID3::cmdCopyGenre_Click()
{
    setNewText(10, cboGenre[0]->currentText());
    m_copied[10] = m_read.values[10];
}

void frmID3::cmdCopyAll_Click()
{
    copyField(txtYear, 3);
    copyField(txtAlbum, 2);
    copyField(txtArtist, 1);
    copyField(txtComment, 5);
    copyField(txtTrack, 4);
    copyField(txtOrigArtist, 6);
    copyField(txtEncodedBy, 7);
    copyField(txtCopyright, 8);
    copyField(txtComposer, 9);
    cmdCopyGenre_Click();
    cmdCopyCover_Click();
    copyField(txtTitle, 0);
}

void frmID3::cmdClear_Click()
{
    // Every box but the track's is left out again, as the window opened it; the
    // track's keeps its text, and with it its part in the next Update File.
    cboGenre[1]->setCurrentIndex(-1);
    for (size_t f = 0; f < m_cleared.size(); ++f)
        if (f != 4)
            setNewText(f, QString());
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
