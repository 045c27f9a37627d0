/*
 * Turns play-list files into lists of entries and back. read() loads the bytes, lets detect()
 * choose a format and hands them to that format's parser; each parser only finds the references,
 * and resolve() makes every one into an entry or refuses it. Refused references are dropped
 * without an error. In the other direction write() builds the whole text in memory before it
 * touches the disk. The functions share no state, so they can be called in any order.
 */
#include "deckplayer/PlayListFile.h"
#include "platform/FileRead.h"
#include "platform/FileWrite.h"
#include "platform/Paths.h"
#include "platform/Worker.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QStringDecoder>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <optional>

namespace playlist {
namespace {

// Play lists are small; anything bigger than this is not one.
constexpr qint64 MaxFileSize = 64 * 1024 * 1024;

// A byte-order mark settles the encoding and is cut off, so later prefix tests see the real first
// character. Without one, strict UTF-8 is tried before Latin-1, which accepts any bytes and so
// must come last.
QString decodeText(const QByteArray &data)
{
    if (data.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(data.mid(3));
    if (data.startsWith("\xFF\xFE")) {
        QStringDecoder d(QStringDecoder::Utf16LE);
        return d.decode(data.mid(2));
    }
    if (data.startsWith("\xFE\xFF")) {
        QStringDecoder d(QStringDecoder::Utf16BE);
        return d.decode(data.mid(2));
    }
    // Stateless makes a sequence cut short at the end of the data count as an error instead of
    // being held for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    if (utf8.hasError())
        return QString::fromLatin1(data); // older players wrote the local code page
    return text;
}

bool hasControlChars(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() < 0x20 && c != QLatin1Char('\t'))
            return true;
    return false;
}

// A zero byte near the start means binary. UTF-16 is let through by its mark, since plain ASCII
// letters have a zero byte there.
bool looksBinary(const QByteArray &data)
{
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF"))
        return false;
    return data.left(4096).contains('\0');
}

// One entry from the text a play list gives for a file: a URL, an absolute
// path, or a path relative to the play list's folder, with either separator.
std::optional<Entry> resolve(QString ref, const QString &baseDir)
{
    ref = ref.trimmed();
    if (ref.isEmpty() || ref.size() > MaxLineLength || hasControlChars(ref))
        return std::nullopt;
    if (ref.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(ref);
        if (url.isLocalFile())
            ref = url.toLocalFile();
    } else if (ref.contains(QLatin1String("://"))) {
        return entryFor(ref); // a stream: kept as it stands
    }
    // Windows play lists separate with backslashes; a drive-letter path is
    // kept as written (it names no file here, and becomes a row all the same).
    const bool drivePath = ref.size() >= 2 && ref[1] == QLatin1Char(':') && ref[0].isLetter();
    // This must return before absolute() is used: where drive letters mean nothing, QDir takes
    // C:\a.mp3 as relative and would join it to baseDir.
    if (drivePath)
        return entryFor(ref);
    // With baseDir /music/lists, ../a.mp3 becomes /music/a.mp3. An absolute path, or any path when
    // baseDir is empty, comes back unchanged.
    auto absolute = [&baseDir](const QString &r) {
        return QDir::isRelativePath(r) && !baseDir.isEmpty() ? QDir::cleanPath(QDir(baseDir).absoluteFilePath(r)) : r;
    };
    QString full = absolute(ref);
    // A backslash can be a legal character in a file name, so the text as written wins if such a
    // file exists. The converted path is not checked: a missing file still gives an entry.
    if (ref.contains(QLatin1Char('\\')) && !QFileInfo::exists(full))
        full = absolute(QString(ref).replace(QLatin1Char('\\'), QLatin1Char('/')));
    return entryFor(full);
}

// Splits at either line-end character, so CR LF leaves an empty piece between the two, which is
// dropped. The loop runs one step past the text to collect a last line that has no line end.
QStringList textLines(const QByteArray &data)
{
    const QString text = decodeText(data);
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i <= n; ++i) {
        if (i == n || text[i] == QLatin1Char('\n') || text[i] == QLatin1Char('\r')) {
            if (i > start) {
                // Lines beyond the limit are garbage: passed over.
                if (i - start <= MaxLineLength)
                    lines << text.mid(start, i - start);
            }
            start = i + 1;
        }
    }
    return lines;
}

// The cut at 512 bytes may split a UTF-8 character and push the text to Latin-1; the markers
// detect() looks for are ASCII and read the same either way.
QString firstMeaningfulText(const QByteArray &data)
{
    return decodeText(data.left(512)).trimmed();
}

} // namespace

Entry entryFor(const QString &path) { return {path, platform::displayName(path)}; }

// A format's own marker beats the extension: a .pls file that starts with #EXTM3U is read as M3U.
// A bare XML declaration is weaker and is tried only after the PLS extension. M3U is the fallback
// because a plain one has no marker.
Format detect(const QByteArray &data, const QString &fileName)
{
    const QString head = firstMeaningfulText(data);
    if (head.startsWith(QLatin1String("[playlist]"), Qt::CaseInsensitive))
        return Format::PLS;
    if (head.startsWith(QLatin1String("<?wpl"), Qt::CaseInsensitive) ||
        head.startsWith(QLatin1String("<smil"), Qt::CaseInsensitive))
        return Format::WPL;
    if (head.startsWith(QLatin1String("#EXTM3U"), Qt::CaseInsensitive))
        return Format::M3U;
    const QString ext = platform::extension(fileName);
    if (ext == QLatin1String("PLS"))
        return Format::PLS;
    if (ext == QLatin1String("WPL") || head.startsWith(QLatin1String("<?xml"), Qt::CaseInsensitive))
        return Format::WPL;
    return Format::M3U;
}

QList<Entry> parseM3U(const QByteArray &data, const QString &baseDir)
{
    QList<Entry> out;
    for (const QString &line : textLines(data)) {
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(QLatin1Char('#')))
            continue; // #EXTM3U, #EXTINF and comments
        if (auto e = resolve(t, baseDir))
            out << *e;
    }
    return out;
}

QList<Entry> parsePLS(const QByteArray &data, const QString &baseDir)
{
    QMap<int, QString> files; // ordered by entry number
    for (const QString &line : textLines(data)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The shortest useful key, File1, puts the equals sign at index 5. Lines without one give
        // -1 and are dropped here too.
        if (eq < 5)
            continue;
        const QString key = line.left(eq).trimmed();
        if (!key.startsWith(QLatin1String("File"), Qt::CaseInsensitive))
            continue;
        bool ok = false;
        const int number = key.mid(4).toInt(&ok);
        // The map puts File2 before File10 whatever their order in the file, and a repeated number
        // replaces the earlier reference. Only the first equals sign splits, so a path may contain
        // more.
        if (ok && number >= 0)
            files.insert(number, line.mid(eq + 1));
    }
    QList<Entry> out;
    for (const QString &ref : std::as_const(files))
        if (auto e = resolve(ref, baseDir))
            out << *e;
    return out;
}

// Takes media elements at any depth. The XML reader gets the raw bytes and works out the encoding
// itself, without decodeText(). A missing src gives empty text, which resolve() refuses.
QList<Entry> parseWPL(const QByteArray &data, const QString &baseDir)
{
    QList<Entry> out;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name().compare(QLatin1String("media"), Qt::CaseInsensitive) != 0)
            continue;
        const QString src = xml.attributes().value(QLatin1String("src")).toString();
        if (auto e = resolve(src, baseDir))
            out << *e;
    }
    // A damaged document keeps the entries read before the damage.
    return out;
}

// Success does not promise entries: a text with no usable reference gives true and an empty list.
bool read(const QString &path, QList<Entry> *out, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QString why;
    platform::FileReadDevice f(platform::openRegularFile(path, &why));
    if (!f.isOpen())
        return fail(why);
    // Checked before readAll(), so an oversized file is never loaded.
    if (f.size() > MaxFileSize)
        return fail(QStringLiteral("file too large for a play list"));
    const QByteArray data = f.readAll();
    if (looksBinary(data))
        return fail(QStringLiteral("not a play list"));
    const QString base = QFileInfo(path).absolutePath();
    switch (detect(data, path)) {
    case Format::PLS: *out = parsePLS(data, base); break;
    case Format::WPL: *out = parseWPL(data, base); break;
    case Format::M3U: *out = parseM3U(data, base); break;
    }
    return true;
}

// The length -1 stands for unknown. Titles are for other players: parseM3U() skips them and
// rebuilds the name from the path.
QByteArray toM3U(const QList<Entry> &entries)
{
    QByteArray out = "#EXTM3U\r\n";
    for (const Entry &e : entries) {
        out += "#EXTINF:-1," + platform::titleOf(e.name).toUtf8() + "\r\n";
        out += e.path.toUtf8() + "\r\n";
    }
    return out;
}

QByteArray toPLS(const QList<Entry> &entries)
{
    QByteArray out = "[playlist]\r\n";
    int n = 0;
    for (const Entry &e : entries) {
        const QByteArray num = QByteArray::number(++n);
        out += "File" + num + "=" + e.path.toUtf8() + "\r\n";
        out += "Title" + num + "=" + platform::titleOf(e.name).toUtf8() + "\r\n";
        out += "Length" + num + "=-1\r\n";
    }
    // The count comes last because n is known only after the loop; parsePLS() does not rely on it.
    out += "NumberOfEntries=" + QByteArray::number(n) + "\r\nVersion=2\r\n";
    return out;
}

QByteArray toWPL(const QList<Entry> &entries, const QString &title)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    xml.writeProcessingInstruction(QStringLiteral("wpl"), QStringLiteral("version=\"1.0\""));
    xml.writeStartElement(QStringLiteral("smil"));
    xml.writeStartElement(QStringLiteral("head"));
    // Attributes written after an empty element belong to it until the next element starts, so the
    // order of these calls matters.
    xml.writeEmptyElement(QStringLiteral("meta"));
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("Generator"));
    xml.writeAttribute(QStringLiteral("content"), QStringLiteral("Wavelorn"));
    xml.writeEmptyElement(QStringLiteral("meta"));
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("ItemCount"));
    xml.writeAttribute(QStringLiteral("content"), QString::number(entries.size()));
    xml.writeTextElement(QStringLiteral("title"), title);
    xml.writeEndElement(); // head
    xml.writeStartElement(QStringLiteral("body"));
    xml.writeStartElement(QStringLiteral("seq"));
    for (const Entry &e : entries) {
        xml.writeEmptyElement(QStringLiteral("media"));
        xml.writeAttribute(QStringLiteral("src"), e.path);
    }
    // Closes seq, body and smil, which are still open here.
    xml.writeEndDocument();
    return out.trimmed() + '\n'; // the writer's formatting starts with a blank line

}

bool write(const QString &path, const QList<Entry> &entries, Format format, QString *error)
{
    QByteArray data;
    switch (format) {
    case Format::M3U: data = toM3U(entries); break;
    case Format::PLS: data = toPLS(entries); break;
    // The title is the file name without its last extension: my.mix.wpl gives my.mix.
    case Format::WPL: data = toWPL(entries, QFileInfo(path).completeBaseName()); break;
    }
    return platform::putFileInPlace(path, data, error);
}

} // namespace playlist
