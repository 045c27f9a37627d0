/*
 * Converts the splitter's texts: times and track numbers into integers, titles into file paths,
 * Windows filters into Qt ones. The functions share no state, and bad input is answered with 0, -1
 * or an empty text instead of an error.
 */
#include "splitter/SplitText.h"

#include <QDir>
#include <QFileInfo>

namespace splittext {

// "01:02:03.456" gives 3600000 + 120000 + 3000 + 456 = 3723456. The separators are not checked.
int32_t ToMillisec(const QString &text)
{
    int64_t result = 0;
    auto field = [&text](int from, int count, int64_t unit) -> int64_t {
        // Places count from 1. "01:02:03.4" has 10 characters, fewer than the 12 needed, so its
        // milliseconds count 0.
        if (text.size() < from - 1 + count) return 0;
        bool ok = false;
        const int v = text.mid(from - 1, count).toInt(&ok);
        return ok ? v * unit : 0;
    };
    result += field(10, 3, 1);
    result += field(7, 2, 1000);
    result += field(4, 2, 60000);
    result += field(1, 2, 3600000);
    return int32_t(result);
}

int trackNumber(const QString &text)
{
    const QString t = text.trimmed();
    int i = 0;
    while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) ++i;
    if (i == 0) return 0;
    bool ok = false;
    // At most 12 digits are converted, which cannot overflow; a longer run gives -1, even one of
    // leading zeros.
    const qlonglong v = t.left(std::min(i, 12)).toLongLong(&ok);
    return ok && i <= 12 && v <= 32767 ? int(v) : -1;
}

QString cleanTitle(const QString &title)
{
    QString out;
    out.reserve(title.size());
    for (QChar c : title) {
        if (c == u'/' || c == u'\\') out += u'-';
        else if (c.category() == QChar::Other_Control || c.unicode() == 0) continue;
        else out += c;
    }
    if (out.trimmed().isEmpty() || out == "." || out == "..") return {};
    // One name part must fit the file system (255 bytes with the extension).
    while (out.toUtf8().size() > 240) out.chop(1);
    return out;
}

QString exportPath(const QString &folder, const QString &title, const QString &extension)
{
    const QString name = cleanTitle(title);
    if (name.isEmpty() || folder.isEmpty()) return {};
    // Made absolute and cleaned so that the comparison below is between like forms.
    const QString dir = QDir::cleanPath(QDir(folder).absolutePath());
    const QString path = dir + u'/' + name + u'.' + extension;
    // The extension is not cleaned above; one holding a "/" would move the file into a subfolder
    // and is refused here.
    if (QFileInfo(path).absolutePath() != dir) return {};
    return path;
}

QString caseFreeFilter(const QString &windowsFilter)
{
    const QStringList parts = windowsFilter.split(u'|');
    QStringList out;
    // Parts are read in pairs; a last description without patterns is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts[i];
        if (const qsizetype open = desc.indexOf(u'('); open > 0) desc = desc.left(open);
        QStringList patterns;
        for (const QString &pattern : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
            QString free;
            for (QChar c : pattern) {
                if (c.isLetter() && c.toLower() != c.toUpper())
                    free += u'[' + QString(c.toLower()) + QString(c.toUpper()) + u']';
                else
                    free += c;
            }
            patterns << free;
        }
        out << desc.trimmed() + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return out.join(QStringLiteral(";;"));
}

} // namespace splittext
