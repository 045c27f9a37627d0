#pragma once
#include "net/HttpExchangeDialog.h"
#include <QString>

class QLabel;

// The exchange window of one metadata lookup. The editor sets G.flgDoLookup, clears
// G.flgLookupOK, fills the fields below from what it shows and opens the window modally
// (platform::execModal). It connects to the metadata service, sends the query, collects
// the answer, inflates a gzip body, and on status 200 stores the body in G.LookupResult,
// sets G.flgLookupOK and closes. Any other outcome leaves a one-line reason and a
// "&Close" button. With G.flgDoLookup false it only says "Data not found.".
class frmConnecting : public HttpExchangeDialog {
    Q_OBJECT
public:
    // What the editor shows when the lookup starts; the modal editor cannot change it
    // while this window is open.
    struct EditorFields {
        QString selectedRow; // the text of the selected row of the file list
        QString title, artist, album, band, trackNumber;
    };

    static constexpr qsizetype MaxAnswer = 16 * 1024 * 1024;

    explicit frmConnecting(const EditorFields &fields, QWidget *editor = nullptr);
    ~frmConnecting() override;

    QLabel *Label1;

protected:
    void SK_Connect() override;
    void SK_Error(SocketErrorEvent &e) override;
    void answerGrew() override;
    void answerReady() override;

private:
    // The exchange ended without success: the reason stays, the button closes.
    void endWith(const QString &line);

    EditorFields m_fields;
};
