// "Update File" and "Delete Tags": the selected row's file written through a fresh
// clsID3, then loaded again so that the fields and the columns show what it holds.
#include "advtags/FileListView.h"
#include "advtags/frmMain.h"
#include "core/Globals.h"
#include "platform/Dialogs.h"
#include "platform/OwnFiles.h"
#include "platform/Wait.h"
#include "tagattributes/FieldValues.h"
#include "tagattributes/TagHolder.h"
#include "tagattributes/TagStore.h"
#include "tags/MultiFrameData.h"
#include "tags/TagUrl.h"
#include "tags/clsID3.h"
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <cmath>

namespace {

// The number a text begins with (blanks, a sign, digits, a decimal part), 0 without one.
double leadingNumber(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^\\s*([+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return 0;
    bool ok = false;
    const double v = m.captured(1).toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0;
}

} // namespace

void frmMain::Command2_Click()
{
    const int row = ListView1->selectedRow();
    if (row < 0)
        return;
    const QString path = rowPath(row);
    if (!mayChange(tr("Update File"), path))
        return;

    // URLs are Latin-1 in the tag: an address with other characters goes in encoded.
    QList<QByteArray> commercialUrls, artistUrls;
    for (const QString &v : CommercialInfo.urls)
        commercialUrls << EncodeTagUrl(v);
    for (const QString &v : ArtistURL.urls)
        artistUrls << EncodeTagUrl(v);

    // The changes, gathered here and put into the file's fresh read on the worker.
    // Only what the user changed goes in: every other field keeps its frames as read.
    std::vector<std::function<void(clsID3 &)>> edits;
    if (changedText(cmbGenre)) {
        const QString genre = cmbGenre->currentText();
        edits.push_back([genre](clsID3 &tag) {
            tag.setGenre(genre);
            tag.setGenreID(clsID3::ToGenreID(genre));
        });
    }
    for (const TextField &f : textFields()) {
        QLineEdit *box = this->*f.box;
        if (!changedText(box))
            continue;
        if (const QStringList values = isUrlBox(box) ? QStringList() : boxValues(box); !values.isEmpty()) {
            edits.push_back([get = f.get, values](clsID3 &tag) { tag.setValues(get, values); });
            continue;
        }
        const QString text = isUrlBox(box) ? QString::fromLatin1(EncodeTagUrl(box->text())) : box->text();
        edits.push_back([set = f.set, text](clsID3 &tag) { (tag.*set)(text); });
    }
    const QString comments = txtComments->toPlainText();
    const QString commentsKept = comments == m_commentsShown ? m_commentsLoaded : comments;
    const QString lyrics = txtLyrics->toPlainText();
    const QString lyricsKept = lyrics == m_lyricsShown ? m_lyricsLoaded : lyrics;
    edits.push_back([commentsKept, lyricsKept](clsID3 &tag) {
        tag.setComments(commentsKept);
        tag.setLyrics(lyricsKept);
    });
    if (changedText(cmbKey)) {
        const QString key = cmbKey->currentText();
        edits.push_back([key](clsID3 &tag) { tag.setInitialKey(key); });
    }
    // The track total is the file's own: the panel never shows it.
    for (int n = 1; n <= ArtData.size(); ++n)
        ReencodePicture(n);
    const auto pictures = ArtFrames ? ArtFrames : std::make_shared<MultiFrameData>();
    edits.push_back([commercialUrls, artistUrls, pictures](clsID3 &tag) {
        auto fill = [](MultiFrameData &list, const QList<QByteArray> &values) {
            list.Clear();
            for (const QByteArray &v : values)
                list.Add(v, false);   // a repeated value is written once
        };
        fill(*tag.CommercialInfo(), commercialUrls);
        fill(*tag.ArtistURL(), artistUrls);
        tag.setAttachedPictures(pictures);
    });

    const double track = std::nearbyint(leadingNumber(txtTrackNumber->text()));
    auto written = std::make_shared<bool>(false);
    auto why = std::make_shared<QString>();
    runWrite([path, edits = std::move(edits), track, written, why] {
        platform::clearWriteError();
        clsID3 tag;
        tag.setFileName(path);
        for (const auto &edit : edits)
            edit(tag);
        *written = tag.UpdateID3Tags();
        // Through a holder of the write's own: the windows' holder may take a panel
        // read meanwhile (continuous play changes song), and none of it may go in.
        if (*written)
            passTrackToHolder(*TagHolder::apart(), path, track);
        else
            *why = tag.WriteFailure();
    });
    if (!*written) {
        writeFailed(path, tr("Update File"), *why);
        return;
    }
    // The windows' holder takes the number as the write left its own, nothing marked.
    if (TagHolder *holder = TagHolder::instance(); takeTrack(*holder, track))
        holder->WriteTagFile(QString());
    ListView1_ItemClick();
}

void frmMain::runWrite(const std::function<void()> &write)
{
    // The panel's read gives way: the file is read again once the write is done.
    m_rowRead.cancel();
    m_pictureRead.cancel();
    m_shownPath.clear();
    const platform::InputHold hold(this);
    platform::runAside([write](const platform::Worker &) { write(); });
}

bool frmMain::changedText(const QWidget *box) const
{
    const auto shown = m_shownTexts.constFind(box);
    if (shown == m_shownTexts.cend())
        return true;   // nothing loaded: whatever the box holds is new
    if (const auto *line = qobject_cast<const QLineEdit *>(box))
        return line->text() != *shown;
    if (const auto *combo = qobject_cast<const QComboBox *>(box))
        return combo->currentText() != *shown;
    return true;
}

QStringList frmMain::boxValues(const QLineEdit *box) const
{
    const QStringList values = m_boxValues.value(box);
    return !values.isEmpty() && box->text() == FieldValues::join(values) ? values : QStringList();
}

bool frmMain::isUrlBox(const QLineEdit *box) const
{
    return box == txtCopyrightInfo || box == txtAudioURL || box == txtAudioSourceURL
           || box == txtInternetRadioStationURL || box == txtPaymentURL || box == txtPublisherURL;
}

bool frmMain::takeTrack(TagHolder &holder, double n)
{
    holder.WriteTagFile(QString());   // fields other windows set or read do not ride along
    if (n < -32768 || n > 32767)
        return false;
    holder.HolderTrackNumber = int16_t(n);
    return true;
}

void frmMain::passTrackToHolder(TagHolder &holder, const QString &path, double n)
{
    if (!takeTrack(holder, n))
        return;
    // The file holds this number already: it was just written in its own ID3v2 revision and
    // read back. The holder leaves such a file alone; where TagLib would read another number,
    // the holder's write would redo the tag through TagLib, so it is not asked for.
    const auto held = TagStore::read(path);
    const bool holds = held && held->basics().track == (n > 0 ? unsigned(n) : 0u);
    holder.WriteTagFile(holds ? path : QString());
}

void frmMain::Command3_Click()
{
    const int row = ListView1->selectedRow();
    if (row < 0)
        return;
    const QString path = rowPath(row);
    // Only tags the panel showed whole may go: a row whose read failed keeps them,
    // even once its file reads again, until the row is read anew.
    if (!mayChange(tr("Delete Tags"), path))
        return;
    // The question names the file: the answer is about that one alone.
    const auto answer = platform::messageBox(this, QMessageBox::Warning, tr("Remove Tags"),
                                             tr("Permanently remove the ID3 and Lyrics3 tags from this file?\n%1\n"
                                                "An APE tag, or an ID3v2 tag another program put after the audio, stays.")
                                                 .arg(path),
                                             QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer != QMessageBox::Ok)
        return;
    auto removed = std::make_shared<bool>(false);
    auto why = std::make_shared<QString>();
    runWrite([path, removed, why] {
        platform::clearWriteError();
        clsID3 tag;
        tag.setFileName(path);
        *removed = tag.DeleteID3Tags();
        if (!*removed)
            *why = tag.WriteFailure();
    });
    if (!*removed) {
        writeFailed(path, tr("Delete Tags"), *why);
        return;
    }
    ListView1_ItemClick();
}

void frmMain::writeFailed(const QString &path, const QString &action, const QString &why)
{
    // The file is as it was, and the panel, with what was typed, stands for it still:
    // nothing is lost, and the write may be tried again when the file comes back.
    m_shownPath = path;
    platform::messageBox(this, QMessageBox::Warning, action,
                         tr("The tags of this file could not be written:\n%1\n\n"
                            "Why: %2. The file is left as it was.")
                             .arg(path, why));
}
