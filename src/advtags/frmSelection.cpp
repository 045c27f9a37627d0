/*
 * Turns the XML answer in G.LookupResult into rows the user can pick from, and copies the picked
 * row into the tag editor. The constructor builds and connects the widgets and then runs
 * Form_Load, which parses the answer and fills m_rows and the list in the same order.
 * Command1_Click relies on that shared order to get from a list row back to its candidate. Besides
 * the editor's own fields, results leave through G.ArtCoverParams, G.flgArtPending and
 * G.flgLookupOK.
 */
#include "advtags/frmSelection.h"
#include "advtags/frmMain.h"
#include "core/Globals.h"
#include "net/modWMRetrieval.h"
#include "platform/Dialogs.h"
#include "platform/Twips.h"
#include "tags/MultiFrameData.h"
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

using platform::twipsToPixels;

namespace {

QRect twips(int left, int top, int width, int height)
{
    return {twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height)};
}

// The inner bytes of the first <METADATA> element, still encoded: values are cut out
// first and decoded one by one, so an encoded tag inside a value cannot move the cuts.
QByteArray metadataBlock(const QByteArray &answer)
{
    static const QByteArray open = "<METADATA>", close = "</METADATA>";
    const qsizetype start = answer.indexOf(open);
    if (start < 0)
        return {};
    const qsizetype end = answer.indexOf(close, start + open.size());
    // A missing closing tag gives the same empty result as a missing opening one, so an answer
    // that was cut off counts as one without tracks.
    return end < 0 ? QByteArray() : answer.mid(start + open.size(), end - start - open.size());
}

// Joins several names with slashes: "A; B" becomes "A/B". A semicolon without a space after it
// stays as it is.
QString names(const QString &value) { return QString(value).replace(QStringLiteral("; "), QStringLiteral("/")); }

} // namespace

int SelectedItemIndex(const QTreeWidget *list)
{
    const QList<QTreeWidgetItem *> selected = list ? list->selectedItems() : QList<QTreeWidgetItem *>();
    if (selected.isEmpty())
        return -1;
    // An item that is not at top level would come out as 0 here, so callers test for a result
    // above 0.
    return list->indexOfTopLevelItem(selected.first()) + 1;
}

QString frmSelection::cleanValue(const QString &decoded)
{
    // NUL and the other C0 controls would cut or split a tag's text.
    QString out;
    out.reserve(decoded.size());
    // Tabs and line breaks are dropped as well, with nothing put in their place: "A", tab, "B"
    // becomes "AB".
    for (const QChar c : decoded)
        if (c.unicode() >= 0x20)
            out += c;
    return out;
}

frmSelection::frmSelection(frmMain &editor)
    : QDialog(&editor, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint), m_editor(editor)
{
    setObjectName(QStringLiteral("frmSelection"));
    QFont f = font();
    f.setPointSizeF(8.25);
    setFont(f);
    setFixedSize(twipsToPixels(8430), twipsToPixels(5160));

    Label1 = new QLabel(tr("Select an item that best fits the file:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(twips(120, 120, 8055, 255));
    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setGeometry(twips(120, 420, 8175, 3975));
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    Command1 = new QPushButton(tr("&Select"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(twips(5220, 4560, 1455, 375));
    Command1->setDefault(true);
    Command2 = new QPushButton(tr("&Close"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setGeometry(twips(6840, 4560, 1455, 375));
    // Without this the Close button would become the default button whenever it has the focus,
    // taking that role from Select.
    Command2->setAutoDefault(false);

    connect(Command1, &QPushButton::clicked, this, &frmSelection::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);   // Escape as well
    // A row chosen by click or keyboard can be taken.
    connect(ListView1, &QTreeWidget::itemSelectionChanged, this, [this] {
        // This only ever enables the button. Command1_Click checks the selection again for itself.
        if (!Command1->isEnabled() && SelectedItemIndex(ListView1) > 0)
            Command1->setEnabled(true);
    });
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, &frmSelection::Command1_Click);
    // Has to come last, because it fills and measures the widgets created above.
    Form_Load();
}

void frmSelection::run(frmMain &editor)
{
    // The constructor has already loaded the rows, so their number is final before anything is
    // shown.
    frmSelection w(editor);
    if (w.ListView1->topLevelItemCount() > 0)
        platform::execModal(&w);
}

void frmSelection::Form_Load()
{
    // Drops a picture request left by an earlier lookup. G.ArtCoverParams is emptied below for the
    // same reason: Command1_Click decides by whether it holds anything.
    G.flgArtPending = false;
    Command1->setEnabled(false);
    m_rows.clear();
    // Centres the window over the editor: with an editor at left 100 and 1000 wide, a window 560
    // wide goes to left 320.
    const QRect e = m_editor.frameGeometry();
    move(e.left() + (e.width() - width()) / 2, e.top() + (e.height() - height()) / 2);
    G.ArtCoverParams.clear();
    setWindowTitle(tr("Windows Media Metadata Selection"));
    ListView1->setHeaderLabels({tr("Title"), tr("Artist"), tr("Album"), tr("Genre"), tr("Track No."), tr("Year")});
    // Widths in twips, in column order. They add up to 9800, the divisor in the scale below, so a
    // changed width needs that number changed too.
    const int widths[] = {2500, 2000, 2000, 1800, 900, 600};
    // All six columns in view: the list is narrower than their design widths together.
    const double fit = qMin(1.0, (ListView1->width() - 2 * ListView1->frameWidth() - 4) / double(twipsToPixels(9800)));
    int px[6];
    for (int c = 0; c < 6; ++c)
        px[c] = int(twipsToPixels(widths[c]) * fit);
    // The number columns keep room for their headers; the title gives it.
    const QFontMetrics fm(ListView1->header()->font());
    for (int c : {4, 5}) {
        const int need = fm.horizontalAdvance(ListView1->headerItem()->text(c)) + 16;
        if (px[c] < need) {
            // The title gives up exactly what the number column gains, so the sum of the widths
            // stays the same: a column that has 40 pixels and needs 50 takes 10 from the title.
            px[0] -= need - px[c];
            px[c] = need;
        }
    }
    for (int c = 0; c < 6; ++c)
        ListView1->setColumnWidth(c, px[c]);
    ListView1->headerItem()->setTextAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
    ListView1->headerItem()->setTextAlignment(5, Qt::AlignRight | Qt::AlignVCenter);

    const QByteArray block = metadataBlock(G.LookupResult);
    if (!block.isEmpty()) {
        // These values are looked up in the whole block without a track number, and each candidate
        // gets the same copy.
        auto album = [&block](const char *tag) { return cleanValue(XmlTagValue(block, tag, true)); };
        const QString albumTitle = album("albumTitle"), albumArtist = album("albumArtist"), label = album("label"),
                      genre = album("genre");
        // Only the part before the first dash is kept: "2004-05-11" becomes "2004". A date without
        // a dash stays whole.
        QString year = album("releaseDate");
        if (const qsizetype dash = year.indexOf(QLatin1Char('-')); dash >= 0)
            year.truncate(dash);
        G.ArtCoverParams = album("largeCoverParams");

        // Track numbers start at 1 and have no upper limit here. The loop ends when the lookup of
        // trackRequestID reports notFound.
        for (int n = 1;; ++n) {
            bool notFound = false;
            auto track = [&](const char *tag) {
                // This flag is not looked at: a value missing from a track gives an empty field
                // and does not end the loop.
                bool nf = false;
                return cleanValue(XmlNthTagValue(block, "track", tag, n, &nf, true).value_or(QString()));
            };
            const QString requestId =
                cleanValue(XmlNthTagValue(block, "track", "trackRequestID", n, &notFound, true).value_or(QString()));
            if (notFound)
                break;
            // The values must stand in the order of Candidate's fields. All of them are QString,
            // so two swapped ones would still compile.
            Candidate c{track("trackTitle"), names(track("trackPerformer")), albumTitle, genre, track("trackNumber"),
                        year, names(track("trackComposer")), names(track("trackConductor")), albumArtist, label,
                        requestId};
            // The album's values count too, so a track with no values of its own still becomes a
            // row when the album has a title, for example.
            const QString all = c.title + c.artist + c.album + c.genre + c.trackNumber + c.year + c.composer
                                + c.conductor + c.band + c.publisher + c.requestId;
            if (!all.isEmpty())
                m_rows << c;
        }
    }

    QTreeWidgetItem *preselected = nullptr;
    for (const Candidate &c : std::as_const(m_rows)) {
        auto *item = new QTreeWidgetItem(ListView1, {c.title, c.artist, c.album, c.genre, c.trackNumber, c.year});
        item->setTextAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(5, Qt::AlignRight | Qt::AlignVCenter);
        // The first candidate with a request id wins; later ones do not move the selection.
        if (!preselected && !c.requestId.isEmpty())
            preselected = item;
    }
    ListView1->clearSelection();
    if (preselected) {
        ListView1->setCurrentItem(preselected);
        preselected->setSelected(true);
        ListView1->scrollToItem(preselected);
    }
    if (SelectedItemIndex(ListView1) > 0)
        Command1->setEnabled(true);
    if (ListView1->topLevelItemCount() == 0)
        G.flgLookupOK = true;
}

void frmSelection::Command1_Click()
{
    const int i = SelectedItemIndex(ListView1);
    // Covers both "nothing selected" (-1) and an item outside the top level (0), and keeps the
    // index below within m_rows.
    if (i < 1 || i > m_rows.size())
        return;
    const Candidate &c = m_rows[i - 1];
    frmMain &e = m_editor;
    e.txtTitle->setText(c.title);
    e.txtArtist->setText(c.artist);
    e.txtAlbum->setText(c.album);
    e.cmbGenre->setEditText(c.genre);
    // A track number already in the editor is kept, while the other fields are overwritten even
    // when the candidate's value is empty.
    if (e.txtTrackNumber->text().isEmpty())
        e.txtTrackNumber->setText(c.trackNumber);
    // A candidate has no value for the fields that are cleared from here on. Emptying them keeps
    // the previous tag's data from mixing with the new one.
    e.txtTracksTotal->clear();
    e.txtYear->setText(c.year);
    e.txtComments->clear();
    e.txtLyrics->clear();
    e.txtComposer->setText(c.composer);
    e.txtBand->setText(c.band);
    e.txtConductor->setText(c.conductor);
    for (QLineEdit *box : {e.txtInterpretedBy, e.txtLyricist, e.txtOriginalArtist, e.txtOriginalAlbum,
                           e.txtOriginalFileName, e.txtOriginalLyricist, e.txtOriginalReleaseYear, e.txtCopyright,
                           e.txtFileOwner})
        box->clear();
    e.txtPublisher->setText(c.publisher);
    for (QLineEdit *box : {e.txtInternetRadioStationName, e.txtInternetRadioStationOwner, e.txtISRC, e.txtLanguages})
        box->clear();
    e.LoadArtPictures(e.CommercialInfo, std::make_shared<MultiFrameData>());
    e.txtCopyrightInfo->clear();
    e.txtAudioURL->clear();
    e.LoadArtPictures(e.ArtistURL, std::make_shared<MultiFrameData>());
    for (QLineEdit *box : {e.txtAudioSourceURL, e.txtInternetRadioStationURL, e.txtPaymentURL, e.txtPublisherURL,
                           e.txtEncodedBy, e.txtBPM, e.txtDiscNumber, e.txtDiscsTotal})
        box->clear();
    e.cmbKey->setEditText(QString());
    // With cover parameters at hand the present pictures are left alone here and only the request
    // is marked. Without them the pictures are emptied at once.
    if (!G.ArtCoverParams.isEmpty())
        G.flgArtPending = true;
    else
        e.LoadArtPictures(e.Art, std::make_shared<MultiFrameData>());
    accept();
}
