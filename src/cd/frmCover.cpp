/*
 * Shows a CD cover as two squares side by side, the picture on the left and the track titles on
 * the right, and prints them. The constructor takes its content once from the open CD window and
 * the album values in G, so later changes there do not reach an open cover. Printing records the
 * two squares as drawing commands and hands them to the platform's printer at a scale that keeps
 * their real size.
 */
#include "cd/frmCover.h"
#include "cd/frmRipCD.h"
#include "core/Globals.h"
#include "platform/Dialogs.h"
#include "platform/Printing.h"
#include "platform/Twips.h"
#include "queue/WindowLook.h"
#include "widgets/PictureButton.h"

#include <QLabel>
#include <QPainter>
#include <QPicture>
#include <QRadialGradient>
#include <cmath>

using queuelook::twips;

// When set, the print goes to this file and no default printer is looked for. It is static, so it
// holds for all cover windows.
QString frmCover::printToFile;
// A replaceable function: without a printer object, or when it is emptied, the name counts as
// empty and cmdPrint_Click asks for a printer to be set up.
std::function<QString()> frmCover::defaultPrinterName = [] {
    platform::printing::Printer *printer = platform::printing::printer();
    return printer ? printer->defaultPrinterName() : QString();
};

namespace {

// 6795 / 1440 is about 4.72 inches, or 11.99 cm.
constexpr int Square = 6795;   // twips: very nearly 12 cm

// A picture stretched over the whole control, with a single border. It paints the
// picture itself, so a print gets the picture's own detail, not a screen copy.
class CoverSquare : public QWidget {
public:
    explicit CoverSquare(QWidget *parent) : QWidget(parent) {}
    void setImage(const QImage &image)
    {
        m_image = image;
        update();
    }
    QImage image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF inside = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (!m_image.isNull())
            p.drawImage(inside, m_image);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::NoBrush);
        // The half-pixel inset centres the one-pixel pen on the outermost pixels, so the border is
        // not cut off at the widget's edge.
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    QImage m_image;
};

QLabel *coverLabel(QWidget *parent, const QRect &geometry, qreal points, bool bold)
{
    auto *l = new QLabel(parent);
    l->setGeometry(geometry);
    // CD-database texts are shown as they stand: markup neither renders nor loads.
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    l->setWordWrap(true);
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(points);
    f.setBold(bold);
    l->setFont(f);
    return l;
}

} // namespace

frmCover::frmCover(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMinimizeButtonHint)
{
    setObjectName(QStringLiteral("frmCover"));
    setWindowTitle(QStringLiteral("Cover"));
    // The height beyond the squares, 7320 - 6795 = 525 twips, is the button row, which stays out
    // of the print.
    setFixedSize(twips(0, 0, 2 * Square, 7320).size());
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::Text));
    setPalette(pal);

    auto *square = new CoverSquare(this);
    square->setObjectName(QStringLiteral("imgCover"));
    square->setGeometry(twips(0, 0, Square, Square));
    square->setImage(defaultCover());
    imgCover = square;

    // Created after the square, so both labels lie above it, and their transparent background lets
    // the cover show through.
    lblAlbumTitle = coverLabel(this, twips(45, 2220, 6690, 660), 14.25, true);
    lblArtist = coverLabel(this, twips(75, 3615, 6675, 825), 14.25, true);
    for (QLabel *l : {lblAlbumTitle, lblArtist}) {
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(QStringLiteral("color: #000080; background: transparent;"));
        l->hide();
    }
    lblTitles = coverLabel(this, twips(Square, 0, Square, Square), 9.75, false);
    lblTitles->setObjectName(QStringLiteral("lblTitles"));
    lblTitles->setFrameShape(QFrame::Box);
    lblTitles->setLineWidth(1);

    cmdPrint = new PictureButton(tr("Print"), this);
    cmdPrint->setGeometry(twips(30, 6825, 1470, 435));
    cmdClose = new PictureButton(tr("Close"), this);
    cmdClose->setGeometry(twips(1545, 6825, 1470, 435));
    connect(cmdPrint, &PictureButton::clicked, this, &frmCover::cmdPrint_Click);
    connect(cmdClose, &PictureButton::clicked, this, &frmCover::cmdClose_Click);

    // Form_Load: the CD window's picture, or the album's names over the default one.
    const frmRipCD *cd = frmRipCD::current();
    // Both tests are needed: RipEvents clears the picture when a new one is awaited but does not
    // disable the button, so an enabled button alone does not prove there is a picture.
    if (cd && cd->cmdFullSize->isEnabled() && !cd->albumPicture().isNull()) {
        square->setImage(cd->albumPicture());
    } else {
        lblAlbumTitle->setText(G.CurrentAlbum);
        lblArtist->setText(G.CurrentArtist);
        lblAlbumTitle->show();
        lblArtist->show();
    }
    QStringList rows;
    // Rows count from 1. Without a CD window the loop does not run, and the right square shows
    // just the album and artist.
    for (int t = 1; cd && t <= cd->rowCount(); ++t)
        rows << cd->rowText(t, 1);
    lblTitles->setText(titleLines(rows));
}

int frmCover::leadingLines(int tracks)
{
    if (tracks > 24)
        return 0;
    return int(std::nearbyint((25 - tracks) / 2.0));   // the default rounding mode: half to even
}

// Builds the right square's text: blank lines, album, artist, an empty line, then one line per
// track.
QString frmCover::titleLines(const QStringList &trackColumn)
{
    const int n = int(trackColumn.size());
    QString text = QString(QLatin1Char('\n')).repeated(leadingLines(n));
    text += G.CurrentAlbum + QLatin1Char('\n') + G.CurrentArtist + QStringLiteral("\n\n");
    for (int i = 1; i <= n; ++i) {
        // TrackArtists is indexed by track number, from 1, while trackColumn starts at 0. A track
        // beyond the end of TrackArtists gets an empty artist but keeps the separator.
        if (G.flgVariousArtists == 1)
            text += (i < int(G.TrackArtists.size()) ? G.TrackArtists[size_t(i)] : QString()) + QStringLiteral(" / ");
        // Drops the first three characters of the row's text, so the column must keep a prefix of
        // that width before the title.
        text += trackColumn[i - 1].mid(3) + QLatin1Char('\n');
    }
    return text;
}

// The cast relies on the constructor having put a CoverSquare into imgCover; a plain widget there
// would be undefined behaviour.
QImage frmCover::coverPicture() const
{
    return static_cast<CoverSquare *>(imgCover)->image();
}

QImage frmCover::defaultCover()
{
    // Light, so that the album's names read over it in dark blue.
    constexpr int side = 1200;
    QImage img(side, side, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient face(0, 0, side, side);
    face.setColorAt(0, QColor(0xf4, 0xf7, 0xfc));
    face.setColorAt(1, QColor(0xd6, 0xe0, 0xef));
    p.fillRect(img.rect(), face);
    const QPointF centre(side / 2.0, side / 2.0);
    QRadialGradient disc(centre, side * 0.42);
    disc.setColorAt(0.0, QColor(0xff, 0xff, 0xff, 200));
    disc.setColorAt(0.6, QColor(0xe2, 0xe9, 0xf5, 200));
    disc.setColorAt(1.0, QColor(0xc4, 0xd2, 0xe8, 200));
    p.setPen(QPen(QColor(0xa9, 0xbb, 0xd8), 4));
    p.setBrush(disc);
    p.drawEllipse(centre, side * 0.42, side * 0.42);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xc9, 0xd6, 0xea), 2));
    for (qreal r : {0.36, 0.30, 0.24})
        p.drawEllipse(centre, side * r, side * r);
    p.setPen(QPen(QColor(0xa9, 0xbb, 0xd8), 4));
    p.setBrush(QColor(0xf4, 0xf7, 0xfc));
    p.drawEllipse(centre, side * 0.07, side * 0.07);
    return img;
}

// Finds a printer unless a file is set, records the squares, prints, and reports a failure. A
// missing printer returns before anything in the window has changed.
void frmCover::cmdPrint_Click()
{
    QString printerName;
    if (printToFile.isEmpty()) {
        printerName = defaultPrinterName ? defaultPrinterName() : QString();
        if (printerName.isEmpty()) {
            platform::messageBox(this, QMessageBox::Information, QStringLiteral("Print CD Cover"),
                                 tr("No printer is set up. Set up a default printer, then press Print again."));
            return;
        }
    }
    cmdPrint->hide();
    cmdClose->hide();
    // Through a picture: a widget rendered straight onto a printer becomes one
    // bitmap, while the recorded drawing keeps its text as text.
    QPicture squares;
    // DrawChildren alone leaves out the dialog's own background, and the region ends at the
    // squares' lower edge.
    render(&squares, QPoint(), QRegion(twips(0, 0, 2 * Square, Square)), RenderFlag::DrawChildren);
    // The picture plays at the printer's resolution from its own; at 1440 twips
    // an inch each square comes out 12 cm wide.
    const qreal scale = squares.logicalDpiX() * platform::TwipsPerPixel / 1440.0;
    platform::printing::Printer *printer = platform::printing::printer();
    // A missing printer object counts as a failed print, since the test stops before the call.
    const bool printed = printer && printer->printPage(squares, scale, printerName, printToFile);
    // The buttons come back before the outcome is looked at, so they are there again after a
    // failure too.
    cmdPrint->show();
    cmdClose->show();
    if (!printed) {
        platform::messageBox(this, QMessageBox::Warning, QStringLiteral("Print CD Cover"),
                             tr("The cover could not be printed."));
        return;
    }
    // Reached only after a successful print: this window prints once, while a failure leaves the
    // button usable for another try.
    cmdPrint->setEnabled(false);
}

void frmCover::cmdClose_Click()
{
    accept();
}

void frmCover::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    queuelook::centreOnScreen(this);
}
