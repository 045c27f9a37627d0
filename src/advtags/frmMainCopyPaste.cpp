// "Copy" and "Paste" of the tag panel carry one file's fields and picture over to
// another file's fields, to be saved there with "Update File". No file is touched.
#include "advtags/frmMain.h"
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

std::array<QString, 38> frmMain::CopiedTagFields;
std::array<QStringList, 38> frmMain::CopiedTagValues;
bool frmMain::TagFieldsCopied = false;

namespace {

// The fields by index; the combo boxes and the comments box are handled apart.
QLineEdit *frmMain::*const kLineFields[38] = {
    nullptr, &frmMain::txtArtist, &frmMain::txtAlbum, nullptr, &frmMain::txtTrackNumber, &frmMain::txtTracksTotal,
    &frmMain::txtYear, nullptr, &frmMain::txtComposer, &frmMain::txtBand, &frmMain::txtConductor,
    &frmMain::txtInterpretedBy, &frmMain::txtLyricist, &frmMain::txtOriginalArtist, &frmMain::txtOriginalAlbum,
    &frmMain::txtOriginalFileName, &frmMain::txtOriginalLyricist, &frmMain::txtOriginalReleaseYear,
    &frmMain::txtCopyright, &frmMain::txtFileOwner, &frmMain::txtPublisher, &frmMain::txtInternetRadioStationName,
    &frmMain::txtInternetRadioStationOwner, &frmMain::txtISRC, &frmMain::txtLanguages, &frmMain::txtCommercialInfo,
    &frmMain::txtCopyrightInfo, &frmMain::txtAudioURL, &frmMain::txtArtistURL, &frmMain::txtAudioSourceURL,
    &frmMain::txtInternetRadioStationURL, &frmMain::txtPaymentURL, &frmMain::txtPublisherURL, &frmMain::txtEncodedBy,
    &frmMain::txtBPM, nullptr, &frmMain::txtDiscNumber, &frmMain::txtDiscsTotal};

constexpr int GenreIndex = 3, CommentsIndex = 7, KeyIndex = 35, CommercialInfoIndex = 25, ArtistURLIndex = 28;

} // namespace

QString frmMain::tagFieldText(int index) const
{
    switch (index) {
    case GenreIndex: return cmbGenre->currentText();
    case CommentsIndex: return txtComments->toPlainText();
    case KeyIndex: return cmbKey->currentText();
    default: return (this->*kLineFields[index])->text();
    }
}

void frmMain::setTagFieldText(int index, const QString &text)
{
    switch (index) {
    case GenreIndex: cmbGenre->setEditText(text); break;
    case CommentsIndex: txtComments->setPlainText(text); break;
    case KeyIndex: cmbKey->setEditText(text); break;
    // The URL boxes edit the value shown, as typing does.
    case CommercialInfoIndex: setUrlText(CommercialInfo, text); break;
    case ArtistURLIndex: setUrlText(ArtistURL, text); break;
    default: (this->*kLineFields[index])->setText(text); break;
    }
}

void frmMain::cmdCopyID3_Click()
{
    for (int i = 1; i <= 37; ++i) {
        CopiedTagFields[size_t(i)] = tagFieldText(i);
        CopiedTagValues[size_t(i)] = kLineFields[i] ? boxValues(this->*kLineFields[i]) : QStringList();
    }
    TagFieldsCopied = true;
    CopyPicture();
}

void frmMain::cmdPasteID3_Click()
{
    // Before any Copy there is nothing to paste: the fields stay as they are.
    if (TagFieldsCopied)
        for (int i = 1; i <= 37; ++i) {
            setTagFieldText(i, CopiedTagFields[size_t(i)]);
            if (kLineFields[i])
                m_boxValues.insert(this->*kLineFields[i], CopiedTagValues[size_t(i)]);
        }
    DoPaste();
}
