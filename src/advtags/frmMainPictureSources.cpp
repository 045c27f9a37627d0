// Where a new attached picture comes from: a picture file, the clipboard and the art
// box's menu; and the shown picture copied to the clipboard. They make a picture
// current through SetCurrentPicture.
#include "advtags/FileListModel.h"
#include "advtags/FileListView.h"
#include "advtags/frmMain.h"
#include "advtags/modBrowse.h"
#include "core/Globals.h"
#include "platform/FileRead.h"
#include "platform/Twips.h"
#include "tags/GDIPlusCandy.h"
#include "tags/modImageType.h"
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <unistd.h>

using platform::twipsToPixels;

namespace {

// A picture file larger than this is no cover: it is not read into memory.
constexpr qint64 MaxPictureFileBytes = 64LL << 20;

QImage clipboardPicture()
{
    const QClipboard *clip = QGuiApplication::clipboard();
    const QMimeData *mime = clip ? clip->mimeData() : nullptr;
    if (!mime || !mime->hasImage())
        return {};
    return qvariant_cast<QImage>(mime->imageData());
}

bool fileListEmpty(const FileListView *list) { return !list->rows() || list->rows()->rowCount() == 0; }

} // namespace

void frmMain::placeArtBox()
{
    // One art box: on the cover panel while that is up, else beside the picture panel's
    // controls on the Pictures tab.
    QWidget *host = PanelCover->isHidden() ? Frame2[2] : PanelCover;
    const QRect place = host == PanelCover
                            ? QRect(twipsToPixels(990), twipsToPixels(300), twipsToPixels(2670), twipsToPixels(2670))
                            : QRect(twipsToPixels(4200), 0, twipsToPixels(2655), twipsToPixels(2655));
    if (picArt->parentWidget() == host && picArt->geometry() == place)
        return;
    if (picArt->parentWidget() != host) {
        picArt->setParent(host);
        picArt->show();
    }
    picArt->setGeometry(place);
    lblBrowse->setGeometry(picArt->contentsRect());
    FitArtPicture(m_artPicture);
}

void frmMain::ArtBox_MouseUp(QWidget *source, QMouseEvent *e)
{
    const QPointF p = e->position();
    bool inside;
    if (source == lblBrowse)
        inside = IsInsidePicture(picArt, lblBrowse->x() + p.x(), lblBrowse->y() + p.y());
    else
        inside = IsInsidePicture(source, p.x(), p.y());
    if (!inside)
        return;
    if (e->button() == Qt::LeftButton) {
        LoadPictureFromFile();
    } else if (e->button() == Qt::RightButton) {
        if (UpdateArtMenu())
            mnuArt->popup(e->globalPosition().toPoint());
    }
}

bool frmMain::UpdateArtMenu()
{
    bool shown = false, onClipboard = false;
    if (!fileListEmpty(ListView1)) {
        shown = !imgArt->isHidden() && !m_artPicture.isNull();
        onClipboard = !clipboardPicture().isNull();
    }
    QAction *copy = mnuArtItem[0], *paste = mnuArtItem[1];
    const bool copyVisible = shown || !onClipboard;
    const bool pasteVisible = !shown || onClipboard;
    // The menu never has all its items hidden, not even for a moment.
    if (!copyVisible) {
        if (!paste->isVisible())
            paste->setVisible(true);
        if (copy->isVisible())
            copy->setVisible(false);
    } else {
        if (copy->isVisible() != copyVisible)
            copy->setVisible(copyVisible);
        if (paste->isVisible() != pasteVisible)
            paste->setVisible(pasteVisible);
    }
    const QString caption = shown && onClipboard ? tr("&Paste (this will change the current image)") : tr("&Paste");
    if (paste->text() != caption)
        paste->setText(caption);
    return shown || onClipboard;
}

void frmMain::mnuArtItem_Click(int index)
{
    if (index == 0)
        CopyPicture();
    else if (index == 1)
        DoPaste();
}

void frmMain::cmdLoadImage_Click() { LoadPictureFromFile(); }
void frmMain::cmdPaste_Click() { DoPaste(); }
void frmMain::cmdCopy_Click() { CopyPicture(); }

void frmMain::LoadPictureFromFile()
{
    if (fileListEmpty(ListView1))
        return;
    // A picture joins only a file the panel shows whole.
    if (G.CoverSearchMode == 0 && !showsWhole(rowPath(ListView1->selectedRow())))
        return;
    const QString filter =
        FilterEntry(tr("All Supported Formats"), QStringLiteral("*.bmp;*.dib;*.gif;*.jpeg;*.jpg;*.jpe;*.jfif;*.jfi;*.jif;*.png"))
        + FilterEntry(tr("Windows Bitmap"), QStringLiteral("*.bmp;*.dib"))
        + FilterEntry(tr("Graphics Interchange Format"), QStringLiteral("*.gif"))
        + FilterEntry(tr("JPEG File Interchange Format"), QStringLiteral("*.jpeg;*.jpg;*.jpe;*.jfif;*.jfi;*.jif"))
        + FilterEntry(tr("Portable Network Graphics"), QStringLiteral("*.png"));
    const QString path = ShowOpenFileDialog(this, filter, tr("Select Image"));
    if (path.isEmpty())
        return;

    // The guess from the extension: format number, or -1.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : path.mid(dot + 1).toLower();
    int format = -1;
    if (ext == QLatin1String("bmp") || ext == QLatin1String("dib"))
        format = 0;
    else if (ext == QLatin1String("gif"))
        format = 1;
    else if (QStringList{"jpeg", "jpg", "jpe", "jfif", "jfi", "jif"}.contains(ext))
        format = 2;
    else if (ext == QLatin1String("png"))
        format = 3;
    // Regular files only: reading a pipe or device named like a picture would block.
    if (!QFileInfo(path).isFile())
        return;
    // Read and decoded on a worker: a picture that takes long to read or decode
    // never holds the window. Another row, another folder or the window's end
    // drops it, so it only ever joins the file it was loaded for.
    struct Read {
        QByteArray bytes;
        QImage picture;
    };
    auto read = std::make_shared<Read>();
    m_pictureRead.start(
        this,
        [read, path](const platform::Worker &) {
            if (!platform::readRegularFile(path, MaxPictureFileBytes, &read->bytes))
                return;
            read->picture = GDIPlusCandy().DataToImage(read->bytes);
        },
        [this, read, format] { takeLoadedPicture(format, read->bytes, read->picture); });
}

void frmMain::takeLoadedPicture(int format, QByteArray bytes, QImage picture)
{
    if (picture.isNull())
        return;
    const quint8 revision = G.ID3Revision;
    QString word = format < 0 ? QString() : PictureTypeName(format, revision);
    const GDIPlusCandy candy;
    // Only a file that gave a picture changes the list's entry (and the shown picture's type).
    if (format >= 0)
        selectImageType(PictureTypeIndex(word, revision), true);
    cmbImageType->setEnabled(true);
    cmbPictureType->setEnabled(true);
    if (revision < 3 && (format == 0 || format == 1)) {
        // Revision 2 knows only JPG and PNG.
        const QByteArray png = candy.ImageToData(picture, QStringLiteral("image/png"));
        if (png.isEmpty())
            return;
        bytes = png;
        picture = candy.DataToImage(bytes);
    }
    // The content wins over the extension.
    const QString detected = DetectPictureType(bytes, revision);
    if (detected != word && detected != UnsupportedImageType()) {
        word = detected;
        selectImageType(PictureTypeIndex(word, revision), true);
    }
    SetCurrentPicture(word, picture, bytes);
}

void frmMain::DoPaste()
{
    const QImage pasted = clipboardPicture();
    if (pasted.isNull())
        return;
    selectImageType(pngEntry(), true);
    cmbImageType->setEnabled(true);
    cmbPictureType->setEnabled(true);
    const GDIPlusCandy candy;
    const QByteArray bytes = candy.ImageToData(pasted, QStringLiteral("image/png"));
    if (bytes.isEmpty())
        return;
    SetCurrentPicture(QStringLiteral("image/png"), candy.DataToImage(bytes), bytes);
}

void frmMain::CopyPicture()
{
    QClipboard *clip = QGuiApplication::clipboard();
    if (!clip)
        return;
    if (!imgArt->isHidden() && !m_artPicture.isNull())
        clip->setImage(m_artPicture);
    else
        clip->clear();
}
