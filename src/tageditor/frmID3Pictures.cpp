// The tag editor's pictures: showing a thumbnail large, adding a JPEG picture
// to the file, deleting one, saving the cover as a JPEG file, copying the
// current pictures into the New frame as they are, and giving a file the New
// frame's pictures.
#include "tageditor/frmID3.h"
#include "tageditor/PictureSlot.h"

#include "core/Globals.h"
#include "pictureviewer/PictureViewer.h"
#include "platform/Dialogs.h"
#include "tagattributes/TagAttributes.h"
#include "tagattributes/TagStore.h"

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>

void frmID3::images_Click(int n)
{
    imgCover[0]->copyFrom(*images[size_t(n)]);
    nSelectedImage = n;
}

void frmID3::Images2_Click(int n) { imgCover[1]->copyFrom(*Images2[size_t(n)]); }

bool frmID3::newFrameShowsPictures() const
{
    if (imgCover[1]->filled())
        return true;
    for (int n = 1; n <= 6; ++n)
        if (Images2[size_t(n)]->filled())
            return true;
    return false;
}

void frmID3::refreshNewPictures()
{
    if (newFrameShowsPictures())
        cmdCopyCover_Click();
}

void frmID3::cmdAddImage_Click()
{
    const QString path = selectedPath();
    if (path.isEmpty()) {
        platform::messageBox(this, QMessageBox::Information, QStringLiteral("Add Image"),
                             QStringLiteral("No file selected"));
        return;
    }
    if (!mayChange(QStringLiteral("Add Image"), path))
        return;
    if (nImageCount >= 6) {
        platform::messageBox(this, QMessageBox::Information, QStringLiteral("Add Image"),
                             QStringLiteral("Maximum 6 Images"));
        return;
    }
    // The dialog opens in the audio file's folder.
    const QStringList chosen =
        platform::fileDialog(this, platform::FileDialogKind::Open, QStringLiteral("Add Image"),
                             QFileInfo(path).absolutePath(),
                             QStringLiteral("JPEG Picture Files (*.jpg *.JPG *.jpeg *.JPEG *.Jpg)"));
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return;
    // Written on a worker, the file read again there. A picture that is no
    // regular file (a named pipe would never end) cannot be opened.
    const QString picture = chosen.first();
    const bool regular = QFileInfo(picture).isFile();
    int status = TagStore::Unsupported;
    runStep(
        [path, picture, regular, &status](id3update::TagUpdate &update, const platform::Worker &) {
            status = regular ? update.addPicture(path, picture) : int(TagStore::CannotOpen);
            return QString();
        },
        path);
    if (status != TagStore::Ok)
        showFailure(QStringLiteral("Add Image"), path, TagStore::statusText(status));
    refreshNewPictures();
}

void frmID3::cmdClearImage_Click()
{
    const QString path = selectedPath();
    if (path.isEmpty()) {
        platform::messageBox(this, QMessageBox::Information, QStringLiteral("Delete Image"),
                             QStringLiteral("No file selected"));
        return;
    }
    // Only a picture of the last read can be named by its position.
    const int n = nSelectedImage;
    if (n < 1 || n > std::min(nImageCount, 6) || ImageAttrIndex[size_t(n)] < 0)
        return;
    if (!mayChange(QStringLiteral("Delete Image"), path))
        return;
    const int index = ImageAttrIndex[size_t(n)];
    int status = TagStore::Unsupported;
    runStep(
        [path, index, &status](id3update::TagUpdate &update, const platform::Worker &) {
            status = update.deletePicture(path, index);
            return QString();
        },
        path);
    if (status != TagStore::Ok)
        showFailure(QStringLiteral("Delete Image"), path, TagStore::statusText(status));
    refreshNewPictures();
}

void frmID3::cmdSaveImage_Click()
{
    if (!imgCover[0]->filled()) {
        platform::messageBox(this, QMessageBox::Information, QStringLiteral("Save Image"),
                             QStringLiteral("There is no cover to save"));
        return;
    }
    const QStringList chosen = platform::fileDialog(this, platform::FileDialogKind::Save, QStringLiteral("Save Image"),
                                                    G.OutputFolder, QStringLiteral("*.JPG"));
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return;
    const QString name = chosen.first();
    const QString target = name.right(3).toUpper() == QLatin1String("JPG") ? name.left(name.size() - 4) : name;
    const QString file = target + QStringLiteral(".jpg");
    if (QFileInfo::exists(file) &&
        platform::messageBox(this, QMessageBox::Question, QStringLiteral("Save Image"),
                             file + QStringLiteral(" already exists.\nDo you want to replace it?"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // The picture at its own size, as a JPEG file.
    if (!Pic2->LoadImageData(imgCover[0]->bytes()) || !Pic2->SaveAsJpg(target))
        platform::messageBox(this, QMessageBox::Warning, QStringLiteral("Save Image"),
                             QStringLiteral("Could not save ") + file);
}

void frmID3::cmdCopyCover_Click()
{
    imgCover[1]->copyFrom(*imgCover[0]);
    for (int n = 1; n <= 6; ++n)
        Images2[size_t(n)]->copyFrom(*images[size_t(n)]);
    SavePics();
}

void frmID3::SavePics()
{
    // Each copy starts with no picture files: a slot is filled only when this
    // copy wrote its file. A copy is the picture itself: its bytes, kind and
    // description go into the file unchanged.
    for (int n = 1; n <= 6; ++n)
        QFile::remove(newPictureFile(n));
    bool failed = false;
    for (int n = 1; n <= 6; ++n) {
        PictureSlot *slot = Images2[size_t(n)];
        if (!slot->filled())
            continue;
        bool written = false;
        if (!failed) {
            QFile file(newPictureFile(n));
            written = file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
                      && file.write(slot->bytes()) == slot->bytes().size() && file.flush();
            file.close();
            if (!written)
                file.remove();
        }
        // The first failure ends the pass; what is not written is not offered.
        if (!written) {
            failed = true;
            slot->clearPicture();
        }
    }
}

int frmID3::pictureTypeAt(int index) const
{
    const auto &held = m_picturesRead;
    if (!held || index < 0 || index >= held->attributes.size())
        return 0;
    return held->attributes.at(index).pictureType;
}
