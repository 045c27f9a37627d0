/*
 * Fetches one album picture over HTTP and passes it to the editor's loader callback. The
 * constructor builds the window and starts the connection, SK_Connect sends the request,
 * answerGrew moves the bar, and answerReady checks the answer and packs the picture as a tag item.
 * Failures along the way meet in ArtDownloadFailed, which hands the loader an empty list.
 * m_finished records that the outcome has been delivered.
 */
#include "net/frmAlbumArtDL.h"
#include "core/Globals.h"
#include "net/Socket.h"
#include "net/modWMRetrieval.h"
#include "tags/MultiFrameData.h"
#include "tags/modImageType.h"
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

frmAlbumArtDL::frmAlbumArtDL(PictureLoader loadArtPictures, QWidget *editor)
    : HttpExchangeDialog(MaxAnswer, editor), m_load(std::move(loadArtPictures))
{
    setObjectName(QStringLiteral("frmAlbumArtDL"));
    placeOn(editor, 4680, 1410);
    setWindowTitle(QStringLiteral("Downloading Album Art"));

    Label1 = new QLabel(QStringLiteral("Downloading album art; please wait..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(twips(105, 120, 4455, 300));
    PB = new QProgressBar(this);
    PB->setObjectName(QStringLiteral("PB"));
    PB->setGeometry(twips(105, 480, 4455, 135));
    PB->setRange(0, BarRange);
    PB->setValue(0);
    PB->setTextVisible(false);
    Command1 = new QPushButton(QStringLiteral("&Cancel"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(twips((4680 - 1575) / 2, 855, 1575, 375));
    Command1->setAutoDefault(false);
    connect(Command1, &QPushButton::clicked, this, &frmAlbumArtDL::Command1_Click);

    makeSocket();
    QString host;
    quint16 port = 80;
    bool started = false;
    if (ServiceEndpoint("CoverArtServiceHost", &host, &port)) {
        // Stored before Connect because SK_Connect puts it into the request.
        m_hostHeader = HostHeaderValue(host, port);
        try {
            SK->setRemoteHost(host);
            SK->setRemotePort(port);
            SK->Connect();
            // Stays false after an unusable host setting or a SocketError, so both end in the same
            // delayed failure below.
            started = true;
        } catch (const SocketError &) {
        }
    }
    // The window cannot unload before it is shown: fail from the event loop.
    if (!started)
        QTimer::singleShot(0, this, &frmAlbumArtDL::ArtDownloadFailed);
}

frmAlbumArtDL::~frmAlbumArtDL() = default;

void frmAlbumArtDL::SK_Connect()
{
    try {
        SendArtRequest(*SK, m_hostHeader, "/cover/", G.ArtCoverParams);
    } catch (const SocketError &) {
        ArtDownloadFailed();
    }
}

void frmAlbumArtDL::answerGrew()
{
    // The share received can be worked out only when the header is complete and gives a length;
    // otherwise the bar stays at 0.
    if (answer().headerEnded() && answer().lengthKnown())
        PB->setValue(answer().progress(BarRange));
}

void frmAlbumArtDL::SK_Error(SocketErrorEvent &) { ArtDownloadFailed(); }

void frmAlbumArtDL::answerReady()
{
    const HttpAnswer &a = answer();
    QString reason;
    // A complete answer with another status, such as 404, is a failure too: its body would be an
    // error page, not a picture.
    if (!a.closedFault().isEmpty() || ParseHttpStatus(a.text(), &reason) != 200) {
        ArtDownloadFailed();
        return;
    }
    const QByteArray body = a.body();
    // The type is taken from the bytes themselves, not from what the answer's header claims.
    const QString mime = DetectPictureType(body, G.ID3Revision);
    if (mime == UnsupportedImageType()) {
        ArtDownloadFailed();
        return;
    }
    // Item layout: type text, a zero byte ending it above revision 2 only, picture type, empty
    // description, picture. With a type text of 10 characters at revision 3, the picture starts at
    // offset 13.
    QByteArray item = mime.toLatin1();
    if (G.ID3Revision > 2)
        item += '\0';
    item += '\3'; // front cover
    item += '\0'; // no description
    item += body;
    // Set before the loader runs and the window closes, so that a socket error arriving late
    // cannot replace the picture with an empty list.
    m_finished = true;
    MultiFrameData pictures;
    pictures.Add(item, false);
    if (m_load)
        m_load(pictures);
    done(QDialog::Accepted);
}

void frmAlbumArtDL::ArtDownloadFailed()
{
    // Several paths can report a failure for the same download; only the first one reaches the
    // loader.
    if (m_finished)
        return;
    m_finished = true;
    closeSocket();
    if (m_load)
        m_load(MultiFrameData());
    done(QDialog::Rejected);
}
