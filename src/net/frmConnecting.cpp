/*
 * Runs one metadata lookup in a small window and leaves the answer in G for the editor. The
 * constructor starts the connection, SK_Connect sends the query, and answerReady judges the
 * answer, unpacks it if needed and closes the window. Failures go through endWith, which keeps the
 * window open with a reason to read. The editor can therefore rely on G.flgLookupOK, set only on
 * the successful path.
 */
#include "net/frmConnecting.h"
#include "core/Globals.h"
#include "net/Socket.h"
#include "net/cZLIB.h"
#include "net/modWMRetrieval.h"
#include <QLabel>
#include <QPushButton>

namespace {
// A hostile status line must not make the one-line reason huge.
QString shortened(const QString &line)
{
    // A line of 250 characters is cut to 199 plus the ellipsis, 200 in all; one of exactly 200
    // stays whole.
    return line.size() > 200 ? line.left(199) + QChar(0x2026) : line;
}
} // namespace

frmConnecting::frmConnecting(const EditorFields &fields, QWidget *editor)
    : HttpExchangeDialog(MaxAnswer, editor), m_fields(fields)
{
    setObjectName(QStringLiteral("frmConnecting"));
    placeOn(editor, 4680, 1110);
    setWindowTitle(QStringLiteral("Connecting........"));

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(twips(105, 120, 4455, 300));
    Label1->setTextFormat(Qt::PlainText); // the service's reason text is never markup
    Command1 = new QPushButton(QStringLiteral("&Cancel"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(twips((4680 - 1575) / 2, 570, 1575, 375));
    Command1->setAutoDefault(false);
    connect(Command1, &QPushButton::clicked, this, &frmConnecting::Command1_Click);

    // Without a lookup to do, the window is only a notice: no socket is made and G.LookupResult
    // keeps what it held.
    if (!G.flgDoLookup) {
        Command1->setText(QStringLiteral("&Close"));
        Label1->setText(QStringLiteral("Data not found."));
        setWindowTitle(QStringLiteral("Lookup"));
        return;
    }
    makeSocket();
    // Cleared before connecting, so that a failed lookup does not leave the previous answer
    // behind.
    G.LookupResult.clear();
    Label1->setText(QStringLiteral("Resolving host..."));
    try {
        // A false return means the host setting could not be used; trouble with the socket itself
        // arrives as a SocketError instead.
        if (!ConnectWMService(*SK))
            endWith(QStringLiteral("ERROR: The metadata service host setting is empty or malformed."));
    } catch (const SocketError &e) {
        closeSocket();
        endWith(QStringLiteral("ERROR: ") + e.Description);
    }
}

frmConnecting::~frmConnecting() = default;

void frmConnecting::endWith(const QString &line)
{
    Label1->setText(shortened(line));
    // Every end but the answer's arrival is a failure; the title no longer says connecting.
    setWindowTitle(QStringLiteral("Lookup failed"));
    Command1->setText(QStringLiteral("&Close"));
}

void frmConnecting::SK_Connect()
{
    Label1->setText(QStringLiteral("Sending data..."));
    const EditorFields &f = m_fields;
    try {
        if (G.CoverSearchMode == 0)
            SendWMQuery(*SK, f.selectedRow, f.title, f.artist, f.album, f.band, f.trackNumber, G.LookupDuration,
                        G.LookupBitrate);
        else // the rows of a cover search name tracks
            SendWMQuery(*SK, f.selectedRow, f.selectedRow, G.CurrentArtist, G.CurrentAlbum, QString(), QString(),
                        G.LookupDuration, G.LookupBitrate);
    } catch (const SocketError &e) {
        closeSocket();
        endWith(QStringLiteral("ERROR: ") + e.Description);
    }
}

void frmConnecting::answerGrew()
{
    // The answer may grow many times; the label is set only at the first of them.
    if (Label1->text() != QLatin1String("Receiving data..."))
        Label1->setText(QStringLiteral("Receiving data..."));
}

void frmConnecting::SK_Error(SocketErrorEvent &e)
{
    closeSocket();
    endWith(QStringLiteral("ERROR: ") + e.Description);
}

void frmConnecting::answerReady()
{
    const HttpAnswer &a = answer();
    const QString fault = a.closedFault();
    // These faults come first because the answer is then incomplete at its head or was cut off for
    // size, and its status says nothing useful.
    if (a.tooLarge() || !a.headerEnded()) {
        endWith(QStringLiteral("ERROR: ") + fault);
        return;
    }
    QString reason;
    const int code = ParseHttpStatus(a.text(), &reason);
    if (code != 200) {
        // The status is reported ahead of any remaining fault, so a 404 whose body broke off still
        // reads "HTTP 404: ...". The reason is inserted last, so a "%1" inside it is not taken for
        // a placeholder.
        endWith(QStringLiteral("HTTP %1: %2").arg(code).arg(reason));
        return;
    }
    if (!fault.isEmpty()) {
        endWith(QStringLiteral("ERROR: ") + fault);
        return;
    }
    QByteArray body = a.body();
    // An answer without gzip encoding is kept as it came. An empty gzip body counts as unpacked,
    // since UncompressString returns 0 for it, and gives an empty result.
    if (a.contentEncoding().toLower().contains("gzip") && cZLIB().UncompressString(body, 47) != 0) {
        endWith(QStringLiteral("ERROR: The compressed answer could not be unpacked."));
        return;
    }
    // Result and flag are both in place before done ends the modal call, as the editor reads them
    // after it.
    G.LookupResult = body;
    G.flgLookupOK = true;
    done(QDialog::Accepted);
}
