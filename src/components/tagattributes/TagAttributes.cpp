/*
 * Reports a file's tag attributes as Qt signals and hands edits on to TagStore. Reading starts
 * from a snapshot: the overloads that take a file name fetch one, turn a failed read into a
 * status, and pass it to the overloads that walk it. The index in each signal is the attribute's
 * place in the whole snapshot, not among those of its stream, and the calls that modify or delete
 * take an index without using the stream. Binary values travel as files, written before the signal
 * that names them. Pictures to be stored are read from disk first and reach TagStore as bytes.
 */
#include "tagattributes/TagAttributes.h"
#include "tagattributes/TagStore.h"
#include "platform/FileRead.h"
#include "platform/WriteAll.h"
#include <QFile>
#include <cerrno>
#include <limits>
#include <fcntl.h>
#include <unistd.h>

TagAttributes::TagAttributes(QObject *parent) : QObject(parent) {}

// A type outside the list gives an empty string rather than an error.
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
// One allocation for a value in quotes: a text may be many megabytes.
QString enclosed(QChar open, const QString &text, QChar close)
{
    // Two more than the text, for the opening and closing characters.
    QString s;
    s.reserve(text.size() + 2);
    s.append(open).append(text).append(close);
    return s;
}

// Text 5 comes out as "5" in quotes, the DWORD 5 as 5, DWORD, and three binary bytes as [3 bytes].
// Quotes inside a text are not escaped.
QString eventValue(const TagAttribute &a)
{
    switch (a.type) {
    case TagAttribute::String: return enclosed(QLatin1Char('"'), a.text, QLatin1Char('"'));
    case TagAttribute::Binary: return QLatin1Char('[') + QString::number(a.bytes.size()) + QStringLiteral(" bytes]");
    case TagAttribute::Guid: return enclosed(QLatin1Char('{'), a.text, QLatin1Char('}'));
    default: return a.text + QStringLiteral(", ") + TagAttributes::typeName(a.type);
    }
}
} // namespace

int TagAttributes::ReadAttributes(const QString &file, int stream)
{
    const auto snap = TagStore::read(file);
    if (!snap)
        return TagStore::readStatus(file);
    ReadAttributes(*snap, stream);
    return TagStore::Ok;
}

void TagAttributes::ReadAttributes(const TagSnapshot &read, int stream)
{
    const QList<TagAttribute> &attrs = read.attributes;
    for (int i = 0; i < attrs.size(); ++i) {
        const TagAttribute &a = attrs[i];
        // Attributes of other streams are skipped but still counted in i.
        if (a.stream == stream)
            emit ReadTags(i, a.name, a.stream, a.language, typeName(a.type), eventValue(a));
    }
}

namespace {
// Writes bytes to a new file only the user can read; an old file of that name
// goes first, and a link there is never followed.
bool writePrivateFile(const QString &path, const QByteArray &bytes)
{
    const QByteArray encoded = QFile::encodeName(path);
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    // O_EXCL makes the open fail when anything bears that name, a link included, so the bytes go
    // into a file created here. Mode 0600 applies from its creation.
    int fd = ::open(encoded.constData(), flags, 0600);
    // unlink removes a link itself and not what it points to. The open is retried once; if the
    // name is taken again in between, the write fails.
    if (fd < 0 && errno == EEXIST && ::unlink(encoded.constData()) == 0)
        fd = ::open(encoded.constData(), flags, 0600);
    if (fd < 0)
        return false;
    const bool written = platform::writeAll(fd, bytes.constData(), size_t(bytes.size()));
    // close stands first so that the descriptor is released even after a failed write, and its own
    // result counts because a write error may show up only there.
    const bool ok = ::close(fd) == 0 && written;
    // A partly written file is removed rather than left for a reader.
    if (!ok)
        ::unlink(encoded.constData());
    return ok;
}
} // namespace

int TagAttributes::ExtractBinaryAttributes(const QString &file, int stream, const QString &basePath)
{
    const auto snap = TagStore::read(file);
    if (!snap)
        return TagStore::readStatus(file);
    return ExtractBinaryAttributes(*snap, stream, basePath);
}

int TagAttributes::ExtractBinaryAttributes(const TagSnapshot &read, int stream, const QString &basePath)
{
    // One failed write sets the status for the whole call, but the loop goes on to the remaining
    // attributes.
    int status = TagStore::Ok;
    int counter = 0;
    const QList<TagAttribute> &attrs = read.attributes;
    for (int i = 0; i < attrs.size(); ++i) {
        const TagAttribute &a = attrs[i];
        if (a.type != TagAttribute::Binary || a.stream != stream)
            continue;
        // The name comes from the base and a counter, the extension from the
        // bytes: nothing the tag says chooses where a file goes.
        const QString ext = a.picture ? TagStore::pictureExtension(TagStore::pictureMime(a.bytes, QString()))
                                      : QStringLiteral(".bin");
        // The counter runs over the binary attributes of this stream and advances even when the
        // write fails: with the base /tmp/x, a plain binary value that comes second goes to
        // /tmp/x2.bin.
        QString out = basePath + QString::number(++counter) + ext;
        // A file that cannot be written is still reported, with no file to load.
        if (!writePrivateFile(out, a.bytes)) {
            status = TagStore::CannotWrite;
            out.clear();
        }
        emit ReadBinaryTags(i, a.stream, a.name, out, a.mime, a.description, a.language);
    }
    return status;
}

int TagAttributes::SetAttribute(const QString &file, int stream, const QString &name, int type,
                                const QString &value, int language)
{
    return TagStore::setAttribute(file, stream, name, type, value, language);
}

int TagAttributes::SetAttributeValues(const QString &file, int stream, const QString &name, int type,
                                      const QStringList &values, int language)
{
    return TagStore::setValues(file, stream, name, type, values, language);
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

namespace {
// A picture file's bytes, through the read a given-up worker ends.
bool readPictureFile(const QString &path, QByteArray *data)
{
    // The limit is the largest int. An empty path counts as a failed read.
    return !path.isEmpty() && platform::readRegularFile(path, std::numeric_limits<int>::max(), data);
}
} // namespace

int TagAttributes::AddPictureAttribute(const QString &file, int stream, const QString &name,
                                       const QString &pictureFile, const QString &mime, const QString &description,
                                       int pictureType)
{
    // Checked before the file is read, so a wrong name costs no reading. AddPictureData checks
    // again because it can be called directly.
    if (name != QLatin1String("WM/Picture"))
        return TagStore::BadArgument;
    QByteArray data;
    if (!readPictureFile(pictureFile, &data))
        return TagStore::CannotOpen;
    return AddPictureData(file, stream, name, data, mime, description, pictureType);
}

int TagAttributes::PutPictureAttribute(const QString &file, int stream, int index, bool replace,
                                       const QString &pictureFile, const QString &mime, const QString &description,
                                       int pictureType)
{
    // Nothing reaches TagStore unless the picture could be read, so a missing picture file leaves
    // the tag alone.
    QByteArray data;
    if (!readPictureFile(pictureFile, &data))
        return TagStore::CannotOpen;
    return TagStore::putPicture(file, stream, index, replace, data, mime, description, pictureType);
}

int TagAttributes::AddPictureData(const QString &file, int stream, const QString &name, const QByteArray &data,
                                  const QString &mime, const QString &description, int pictureType)
{
    if (name != QLatin1String("WM/Picture"))
        return TagStore::BadArgument;
    return TagStore::addPicture(file, stream, data, mime, description, pictureType);
}
