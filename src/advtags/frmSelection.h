#pragma once
#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;
class QTreeWidget;
class frmMain;

// The chooser of a metadata lookup: the tracks of the answer in G.LookupResult as
// candidate rows, the one the service matched to the query pre-selected. "&Select"
// writes the chosen candidate into the editor's fields and either marks its album
// picture for download (G.flgArtPending, G.ArtCoverParams) or empties the editor's
// pictures. An answer without a candidate closes the window unseen with
// G.flgLookupOK set; run() then shows nothing.
class frmSelection : public QDialog {
    Q_OBJECT
public:
    explicit frmSelection(frmMain &editor);

    // Shows the window modally unless the answer held no candidate.
    static void run(frmMain &editor);

    struct Candidate {
        QString title, artist, album, genre, trackNumber, year, composer, conductor, band, publisher, requestId;
    };
    const QList<Candidate> &candidates() const { return m_rows; }

    QLabel *Label1;
    QTreeWidget *ListView1;
    QPushButton *Command1, *Command2;

    void Command1_Click();   // "&Select"

    // The chosen candidate's text values: decoded, with control characters dropped.
    static QString cleanValue(const QString &decoded);

private:
    void Form_Load();

    frmMain &m_editor;
    QList<Candidate> m_rows;
};

// The 1-based index of the list's selected item, -1 when none is selected.
int SelectedItemIndex(const QTreeWidget *list);
