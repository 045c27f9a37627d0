#include "tageditor/frmAACID.h"
#include "tageditor/TagNumbers.h"

#include "core/Globals.h"
#include "queue/WindowLook.h"
#include "platform/Dialogs.h"
#include "tagattributes/TagHolder.h"
#include "trackinfo/GenreList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <limits>

namespace {
using queuelook::twips;
constexpr int GenreCount = 80;
} // namespace

frmAACID::frmAACID(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAACID"));
    setWindowTitle(QStringLiteral("ID3 TAG Info"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(twips(0, 0, 4680, 5820).size());
    setStyleSheet(QStringLiteral("frmAACID, QLabel, QCheckBox { background: #e0e0e0; color: black; }"
                                 "QLineEdit, QComboBox { background: #ffffe8; color: black; }"
                                 "QLabel#header { color: #000080; font-weight: bold; font-size: 11pt; }"));

    auto *header = new QLabel(QStringLiteral("Add Tag Info to File"), this);
    header->setObjectName(QStringLiteral("header"));
    header->setAlignment(Qt::AlignCenter);
    header->setGeometry(twips(120, 120, 4440, 360));
    auto label = [this](const QString &text, const QRect &r) { (new QLabel(text, this))->setGeometry(r); };
    auto box = [this](const char *name, const QRect &r) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setGeometry(r);
        return e;
    };
    const int left = 360, width = 3960;
    label(QStringLiteral("Track Title"), twips(left, 600, width, 240));
    txtTitle = box("txtTitle", twips(left, 840, width, 315));
    label(QStringLiteral("Album"), twips(left, 1245, width, 240));
    txtAlbum = box("txtAlbum", twips(left, 1485, width, 315));
    label(QStringLiteral("Artist"), twips(left, 1890, width, 240));
    txtArtist = box("txtArtist", twips(left, 2130, width, 315));
    label(QStringLiteral("Comment"), twips(left, 2535, width, 240));
    txtComment = box("txtComment", twips(left, 2775, width, 315));
    label(QStringLiteral("Year"), twips(left, 3180, 1800, 240));
    txtYear = box("txtYear", twips(left, 3420, 1800, 315));
    label(QStringLiteral("Track number"), twips(2520, 3180, 1800, 240));
    txtTrack = box("txtTrack", twips(2520, 3420, 1800, 315));
    label(QStringLiteral("Genre"), twips(left, 3825, width, 240));
    cboGenre = new QComboBox(this);   // a choice only: no typing
    cboGenre->setObjectName(QStringLiteral("cboGenre"));
    cboGenre->setGeometry(twips(left, 4065, width, 330));
    cboGenre->setMaxVisibleItems(20);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(twips(left, 4800, 1800, 450));
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(twips(2520, 4800, 1800, 450));
    // Neither button answers Enter.
    cmdOK->setAutoDefault(false);
    cmdOK->setDefault(true);
    cmdCancel->setAutoDefault(false);
    Check1 = new QCheckBox(QStringLiteral("Do not show this again"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setGeometry(twips(left, 5340, width, 300));
    Check1->hide();

    connect(cmdOK, &QPushButton::clicked, this, &frmAACID::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmAACID::cmdCancel_Click);
    connect(Check1, &QCheckBox::clicked, this, &frmAACID::Check1_Click);

    // Loading.
    if (G.flgSkipIDForm == 1) {
        Check1->setChecked(true);
        Check1_Click();
    }
    txtTitle->setText(G.TagTitle);
    txtAlbum->setText(G.TagAlbum);
    txtArtist->setText(G.TagArtist);
    txtComment->setText(G.TagComment);
    txtYear->setText(G.TagYear);
    txtTrack->setText(G.TagTrack);
    cboGenre->addItems(TagEditorGenres().mid(0, GenreCount));
    const TagHolder *holder = TagHolder::instance();
    const int genre = holder->HolderGenreIndex;
    cboGenre->setCurrentIndex(genre >= 0 && genre < GenreCount ? genre : -1);
    // Several genres read from a file are shown whole, as the other boxes show
    // several values; left so, the holder keeps them (OK stores no pick).
    if (holder->HolderGenreText.values().size() > 1) {
        cboGenre->addItem(holder->HolderGenreText);
        cboGenre->setCurrentIndex(GenreCount);
    }
    m_shownGenre = cboGenre->currentIndex();
}

void frmAACID::Ask(QWidget *owner)
{
    frmAACID dlg(owner);
    platform::execModal(&dlg);
}

void frmAACID::AskForConversion(QWidget *owner)
{
    // The boxes show the file being converted, so OK does not write another file's
    // values over its own.
    const TagHolder *holder = TagHolder::instance();
    auto number = [](long long n) { return n != 0 ? QString::number(n) : QString(); };
    G.TagTitle = holder->HolderTitle;
    G.TagAlbum = holder->HolderAlbum;
    G.TagArtist = holder->HolderArtist;
    G.TagComment = holder->HolderComment;
    G.TagYear = number(int32_t(holder->HolderYear));
    G.TagTrack = number(int16_t(holder->HolderTrackNumber));
    Ask(owner);
}

void frmAACID::cmdOK_Click()
{
    TagHolder *holder = TagHolder::instance();
    const int genre = cboGenre->currentIndex();
    // A box that still shows what the holder held keeps the values it stands for.
    holder->HolderAlbum.setShown(txtAlbum->text());
    holder->HolderArtist.setShown(txtArtist->text());
    holder->HolderComment = txtComment->text();
    // With no genre chosen the holder keeps its own (a number past the list included),
    // and so it does with the genre shown left as it was (several of them included).
    if (genre >= 0 && genre != m_shownGenre) {
        holder->HolderGenreIndex = int16_t(genre);
        holder->HolderGenreText = cboGenre->currentText();
    }
    holder->HolderTitle.setShown(txtTitle->text());
    // A number that is not one, or does not fit, stores 0 rather than the last file's.
    holder->HolderTrackNumber = int16_t(tagnumbers::wholeNumber(txtTrack->text(), -32768, 32767).value_or(0));
    holder->HolderYear = int32_t(tagnumbers::wholeNumber(txtYear->text(), std::numeric_limits<int32_t>::min(),
                                                         std::numeric_limits<int32_t>::max())
                                     .value_or(0));
    G.TagAlbum = txtAlbum->text();
    G.TagArtist = txtArtist->text();
    G.TagComment = txtComment->text();
    if (genre >= 0 && genre != m_shownGenre)
        G.TagGenre = cboGenre->currentText();
    G.TagTitle = txtTitle->text();
    G.TagTrack = txtTrack->text();
    G.TagYear = txtYear->text();
    accept();
}

void frmAACID::cmdCancel_Click() { reject(); }

void frmAACID::Check1_Click() { G.flgSkipIDForm = Check1->isChecked() ? 1 : 0; }

void frmAACID::keyPressEvent(QKeyEvent *e)
{
    // Return presses OK, the default button; Escape does not throw the typed values away.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        cmdOK->click();
    else if (e->key() == Qt::Key_Escape)
        e->ignore();
    else
        QDialog::keyPressEvent(e);
}
