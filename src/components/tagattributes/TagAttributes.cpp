#include "tagattributes/TagAttributes.h"
#include "tagattributes/TagStore.h"
#include <QFile>

TagAttributes::TagAttributes(QObject *parent) : QObject(parent) {}

QString TagAttributes::typeName(int type)
{
    switch (type) {
    case DWORD: return QStringLiteral("DWORD");
    case STRING: return QStringLiteral("STRING");
    case BINARY: return QStringLiteral("BINARY");
    case BOOL: return QStringLiteral("BOOL");
    case QWORD: return QStringLiteral("QWORD");
    case WORD: return QStringLiteral("WORD");
    case GUID: return QStringLiteral("GUID");
    }
    return QString();
}

namespace {
QString eventValue(const TagAttribute &a)
{
    switch (a.type) {
    case TagAttribute::String: return QLatin1Char('"') + a.text + QLatin1Char('"');
    case TagAttribute::Binary: return QLatin1Char('[') + QString::number(a.bytes.size()) + QStringLiteral(" bytes]");
    case TagAttribute::Guid: return QLatin1Char('{') + a.text + QLatin1Char('}');
    default: return a.text + QStringLiteral(", ") + TagAttributes::typeName(a.type);
    }
}
} // namespace

int TagAttributes::ReadAttributes(const QString &file, int stream)
{
    const auto snap = TagStore::read(file);
    if (!snap)
        return TagStore::CannotOpen;
    const QList<TagAttribute> &attrs = snap->attributes;
    for (int i = 0; i < attrs.size(); ++i) {
        const TagAttribute &a = attrs[i];
        if (a.stream == stream)
            emit ReadTags(i, a.name, a.stream, a.language, typeName(a.type), eventValue(a));
    }
    return TagStore::Ok;
}

int TagAttributes::ExtractBinaryAttributes(const QString &file, int stream, const QString &basePath)
{
    const auto snap = TagStore::read(file);
    if (!snap)
        return TagStore::CannotOpen;
    int status = TagStore::Ok;
    const QList<TagAttribute> &attrs = snap->attributes;
    for (int i = 0; i < attrs.size(); ++i) {
        const TagAttribute &a = attrs[i];
        if (a.type != TagAttribute::Binary || a.stream != stream)
            continue;
        const QString out = basePath + QString::number(i) +
                            (a.picture ? TagStore::pictureExtension(a.mime) : QStringLiteral(".bin"));
        // A new file, not an old one rewritten in place (which can wait for the disk).
        QFile::remove(out);
        QFile f(out);
        // A file that cannot be written is still reported: the handler finds no file.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(a.bytes) != a.bytes.size()) {
            f.close();
            f.remove();
            status = TagStore::CannotWrite;
        }
        f.close();
        emit ReadBinaryTags(i, a.stream, a.name, out, a.mime, a.description, a.language);
    }
    return status;
}

int TagAttributes::SetAttribute(const QString &file, int stream, const QString &name, int type,
                                const QString &value, int language)
{
    return TagStore::setAttribute(file, stream, name, type, value, language);
}

int TagAttributes::ModifyAttribute(const QString &file, int stream, int index, int type, const QString &value,
                                   int language)
{
    Q_UNUSED(stream);
    return TagStore::modifyAttribute(file, index, type, value, language);
}

int TagAttributes::DeleteAttribute(const QString &file, int stream, int index)
{
    Q_UNUSED(stream);
    return TagStore::deleteAttribute(file, index);
}

int TagAttributes::AddPictureAttribute(const QString &file, int stream, const QString &name,
                                       const QString &pictureFile, const QString &mime, const QString &description,
                                       int pictureType)
{
    if (name != QLatin1String("WM/Picture"))
        return TagStore::BadArgument;
    QFile f(pictureFile);
    if (pictureFile.isEmpty() || !f.open(QIODevice::ReadOnly))
        return TagStore::CannotOpen;
    const QByteArray data = f.readAll();
    return TagStore::addPicture(file, stream, data, mime, description, pictureType);
}
