#include "tags/APicDecoder.h"
#include "tags/GDIPlusCandy.h"
#include "tags/MultiFrameData.h"
#include "tags/modHimetrics.h"
#include "tags/modImageType.h"

namespace {

bool isIcon(const QImage &pic, const QString &name, quint8 revision)
{
    // The size test goes through HIMETRIC as the picture object reports its size so.
    return HimetricToPixelsX(PixelsToHimetric(pic.width())) == 32
           && HimetricToPixelsY(PixelsToHimetric(pic.height())) == 32
           && PictureFormatAsMime(name, revision) == QLatin1String("image/png");
}

void storeEntry(MultiFrameData &list, int index, const QString &mimeType, int pictureType,
                const QImage &pic, const QByteArray &data, quint8 revision, const QByteArray &description)
{
    if (pictureType == 1 && !isIcon(pic, mimeType, revision))
        pictureType = 2;
    QByteArray entry = mimeType.toLatin1();
    if (revision > 2)
        entry.append('\0');
    entry.append(char(pictureType & 0xFF));
    entry.append(QByteArray(description).replace('\0', QByteArray()));
    entry.append('\0');
    entry.append(data);
    list.setItem(index, entry);
}

} // namespace

bool APicDecoder::DecodeImage(const MultiFrameData &list, int index, QString &mimeType, int &pictureType,
                              QImage &pic, quint8 revision, QByteArray &origPicData) const
{
    mimeType.clear();
    pictureType = 0;
    pic = QImage();
    origPicData.clear();

    bool ok = false;
    const QByteArray entry = list.Item(index, &ok);
    if (!ok)
        return false;
    qsizetype typePos;
    QString name;
    if (revision > 2) {
        const qsizetype nul = entry.indexOf('\0');
        if (nul < 0)
            return false;
        name = QString::fromLatin1(entry.left(nul));
        typePos = nul + 1;
    } else {
        if (entry.size() < 3)
            return false;
        name = QString::fromLatin1(entry.left(3));
        typePos = 3;
    }
    if (name == QLatin1String("-->") || typePos + 1 >= entry.size())
        return false;
    int type = quint8(entry.at(typePos));
    if (type > 20)
        type = 0;
    // A described picture is still a picture: its description ends at the first NUL.
    const qsizetype descEnd = entry.indexOf('\0', typePos + 1);
    if (descEnd < 0)
        return false;
    const QByteArray data = entry.mid(descEnd + 1);

    const QImage image = GDIPlusCandy().DataToImage(data);
    if (image.isNull())
        return false;
    const QString detected = DetectPictureType(data, revision);
    if (detected != name && detected != UnsupportedImageType())
        name = detected;
    if (type == 1 && !isIcon(image, name, revision))
        type = 2;

    mimeType = name;
    pictureType = type;
    pic = image;
    origPicData = data;
    return true;
}

void APicDecoder::InsertImageData(MultiFrameData &list, int index, QString mimeType, int pictureType,
                                  const QByteArray &data, quint8 revision, const QByteArray &description) const
{
    const QString detected = DetectPictureType(data, revision);
    if (detected != mimeType && detected != UnsupportedImageType())
        mimeType = detected;
    const QImage image = GDIPlusCandy().DataToImage(data);
    if (image.isNull())
        return;
    storeEntry(list, index, mimeType, pictureType, image, data, revision, description);
}

void APicDecoder::InsertImage(MultiFrameData &list, int index, const QString &mimeType, int pictureType,
                              const QImage &pic, quint8 revision) const
{
    const QByteArray data = GDIPlusCandy().ImageToData(pic, PictureFormatAsMime(mimeType, revision));
    if (data.isEmpty())
        return;
    storeEntry(list, index, mimeType, pictureType, pic, data, revision, {});
}

QByteArray APicDecoder::Description(const QByteArray &entry, quint8 revision)
{
    qsizetype typePos = 3;
    if (revision > 2) {
        const qsizetype nul = entry.indexOf('\0');
        if (nul < 0)
            return {};
        typePos = nul + 1;
    }
    const qsizetype end = entry.indexOf('\0', typePos + 1);
    return end < 0 ? QByteArray() : entry.mid(typePos + 1, end - typePos - 1);
}
