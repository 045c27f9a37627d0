/*
 * Reads a bounded piece of a text file, decodes it, brings its line ends to one form and cuts it
 * into lines.
 */
#include "platform/TextFiles.h"
#include <QFile>
#include <QStringDecoder>

namespace platform {

bool readTextLines(const QString &path, qint64 maxBytes, QStringList &lines)
{
    lines.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.read(maxBytes);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    // CR LF goes first: with the lone CR replaced before it, each pair would become two line ends.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return true;
}

} // namespace platform
