/*
 * Turns a parameter line into an AacParameters by splitting it into arguments, then walking the
 * list once, where a recognised option other than -w also consumes the argument after it.
 * quoteArgument is the splitter's inverse for one argument, so their backslash and quote rules
 * must change together. Malformed input raises no error.
 */
#include "recorder/AacParameters.h"

QStringList splitWindowsArguments(const QString &line)
{
    QStringList args;
    QString cur;
    bool inArg = false, quoted = false;
    const int n = int(line.size());
    for (int i = 0; i < n;) {
        const QChar c = line[i];
        if (c == '\\') {
            int slashes = 0;
            while (i < n && line[i] == '\\') ++slashes, ++i;
            if (i < n && line[i] == '"') {
                // Three backslashes and a quote give one backslash and a literal quote; after two,
                // the quote stays unread and toggles grouping next round.
                cur += QString(slashes / 2, '\\');
                if (slashes % 2) {
                    cur += '"';
                    ++i;
                }
            } else {
                cur += QString(slashes, '\\');
            }
            inArg = true;
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
            // Set by the quote itself, so "" yields an empty argument.
            inArg = true;
            ++i;
            continue;
        }
        if ((c == ' ' || c == '\t') && !quoted) {
            if (inArg) args << cur;
            cur.clear();
            inArg = false;
            ++i;
            continue;
        }
        cur += c;
        inArg = true;
        ++i;
    }
    if (inArg) args << cur;
    return args;
}

QString quoteArgument(const QString &value)
{
    QString out = QStringLiteral("\"");
    int backslashes = 0;
    for (const QChar c : value) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        if (c == QLatin1Char('"')) {
            // One backslash before a quote becomes three, which the splitter turns back into one
            // and a literal quote.
            out += QString(backslashes * 2 + 1, QLatin1Char('\\'));
            out += c;
        } else {
            out += QString(backslashes, QLatin1Char('\\'));
            out += c;
        }
        backslashes = 0;
    }
    // Doubled because the closing quote follows; an odd run would escape it.
    out += QString(backslashes * 2, QLatin1Char('\\'));
    out += QLatin1Char('"');
    return out;
}

AacParameters parseAacParameters(const QString &line)
{
    AacParameters p;
    const QStringList a = splitWindowsArguments(line);
    for (int i = 0; i < a.size(); ++i) {
        const QString &k = a[i];
        const bool hasValue = i + 1 < a.size();
        // Needs hasValue. A value that is no number is still consumed, and the field keeps what it
        // had.
        auto num = [&](int &out) {
            bool ok = false;
            const int v = a[i + 1].toInt(&ok);
            if (ok) out = v;
            ++i;
        };
        auto text = [&](QString &out) { out = a[++i]; };
        // Tested before hasValue, since -w may come last.
        if (k == "-w") p.wrapMp4 = true;
        else if (!hasValue) p.unknown << k;
        else if (k == "-q") num(p.quality);
        else if (k == "-b") num(p.bitrateKbps);
        else if (k == "-c") num(p.bandwidth);
        else if (k == "--cover-art") text(p.coverPath);
        else if (k == "--artist") text(p.artist);
        else if (k == "--title") text(p.title);
        else if (k == "--album") text(p.album);
        else if (k == "--comment") text(p.comment);
        else if (k == "--genre") text(p.genre);
        else if (k == "--track") {
            // "2" or "2/9": the number and the count of tracks.
            const QString v = a[++i];
            // For "2" the second section is empty, toInt fails and trackTotal stays unchanged.
            bool ok = false;
            if (const int n = v.section('/', 0, 0).trimmed().toInt(&ok); ok) p.track = n;
            if (const int t = v.section('/', 1, 1).trimmed().toInt(&ok); ok) p.trackTotal = t;
        }
        else if (k == "--year") num(p.year);
        else p.unknown << k;
    }
    return p;
}
