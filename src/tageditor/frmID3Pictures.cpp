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
        [this, path, picture, regular, &status](const platform::Worker &) {
            status = !cTags ? int(TagStore::Unsupported)
                     : !regular
                         ? int(TagStore::CannotOpen)
                         : cTags->AddPictureAttribute(path, 0, QStringLiteral("WM/Picture"), picture,
                                                      QStringLiteral("image\\jpg"), QStringLiteral("Cover Comment."), 0);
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
        [this, path, index, &status](const platform::Worker &) {
            status = cTags ? cTags->DeleteAttribute(path, 0, index) : int(TagStore::Unsupported);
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

QString frmID3::updatePictures(const QString &path)
{
    constexpr int FrontCover = 3;
    // Every picture to add must be at hand before the first call.
    for (int n = 1; n <= 6; ++n)
        if (!m_new.pictures[size_t(n)].isEmpty() && !QFileInfo(newPictureFile(n)).isFile())
            return QStringLiteral("new picture %1 has no file: copy the covers again").arg(n);
    // The file's pictures, in their order. A New picture the file holds already
    // (same bytes, kind and description) is not written again; one it lacks takes
    // the place of a picture the New frame does not show (below). No other
    // picture is removed: deleting one is the Delete Image button's.
    struct Held {
        const TagAttribute *attribute;
        bool kept = false, replaced = false;
    };
    const auto snapshot = TagStore::read(path);
    QList<Held> held;
    if (snapshot)
        for (const TagAttribute &a : snapshot->attributes)
            if (a.picture)
                held.append({&a});
    QList<int> missing;   // New slots the file lacks
    for (int n = 1; n <= 6; ++n) {
        const QByteArray &bytes = m_new.pictures[size_t(n)];
        if (bytes.isEmpty())
            continue;
        const PictureSlot::Details &d = m_new.details[size_t(n)];
        const auto same = std::find_if(held.begin(), held.end(), [&](const Held &h) {
            return !h.kept && h.attribute->bytes == bytes && h.attribute->pictureType == d.pictureType &&
                   h.attribute->description == d.description;
        });
        if (same != held.end())
            same->kept = true;
        else
            missing << n;
    }
    // Where each missing one goes: in the place of a picture of its kind and
    // description; a front cover in the place of the front cover the file shows
    // (readers show the first one, whatever its description), or in front of the
    // file's pictures; any other after them.
    struct Placing {
        int slot, held;   // held: a position among the file's pictures, -1 none
    };
    QList<Placing> placings;
    for (int n : missing) {
        const PictureSlot::Details &d = m_new.details[size_t(n)];
        auto free = [&](int k) { return !held[k].kept && !held[k].replaced; };
        int k = 0;
        while (k < held.size() && !(free(k) && held[k].attribute->pictureType == d.pictureType &&
                                    held[k].attribute->description == d.description))
            ++k;
        if (k == held.size() && d.pictureType == FrontCover)
            for (k = 0; k < held.size() && !(free(k) && held[k].attribute->pictureType == FrontCover);)
                ++k;
        if (k < held.size())
            held[k].replaced = true;
        placings.append({n, k < held.size() ? k : -1});
    }
    for (const Placing &p : placings) {
        const PictureSlot::Details &d = m_new.details[size_t(p.slot)];
        const QString mime = d.mime.isEmpty() ? QStringLiteral("image\\jpg") : d.mime;
        // The attribute index of a picture by its position, from the latest read.
        const auto now = TagStore::read(path);
        auto indexOf = [&now](int k) {
            for (int i = 0, seen = 0; now && i < now->attributes.size(); ++i)
                if (now->attributes[i].picture && seen++ == k)
                    return i;
            return -1;
        };
        const int at = p.held >= 0 ? indexOf(p.held) : d.pictureType == FrontCover ? indexOf(0) : -1;
        if (p.held >= 0 && at < 0)
            return TagStore::statusText(TagStore::NoSuchIndex);
        const QString file = newPictureFile(p.slot);
        const int status = at < 0 ? cTags->AddPictureAttribute(path, 0, QStringLiteral("WM/Picture"), file, mime,
                                                               d.description, d.pictureType)
                                  : cTags->PutPictureAttribute(path, 0, at, p.held >= 0, file, mime, d.description,
                                                               d.pictureType);
        if (status)
            return TagStore::statusText(status);
        readIndexes(path);
    }
    return {};
}
