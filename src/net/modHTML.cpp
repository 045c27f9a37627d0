/*
 * Turns text into XML-ready text and back. Encoding is five whole-text replacements in a row;
 * decoding first resolves decimal references in one pass, then applies a table of names row by
 * row. The order of that table decides the result for text escaped twice, so it is part of the
 * behaviour. The table and its name index are built on first use and do not change afterwards.
 */
#include "net/modHTML.h"
#include "net/Windows1252.h"
#include <QHash>
#include <limits>
#include <vector>

namespace {

struct Row {
    QString entity;
    QString replacement;
};

// The row order is the decoding order. "&amp;" stands after "&quot;" and before "&lt;", so
// "&amp;lt;" ends as "<" while "&amp;quot;" stops at "&quot;".
std::vector<Row> buildRows()
{
    std::vector<Row> rows;
    auto add = [&rows](const char *name, QChar c) { rows.push_back({QString::fromLatin1(name), QString(c)}); };
    auto code = [](int c) { return Cp1252ToChar(uchar(c)); };

    // ASCII punctuation.
    const std::pair<const char *, char> ascii[] = {
        {"&sp;", ' '}, {"&excl;", '!'}, {"&quot;", '"'}, {"&num;", '#'}, {"&dollar;", '$'},
        {"&percent;", '%'}, {"&amp;", '&'}, {"&apos;", '\''}, {"&lpar;", '('}, {"&rpar;", ')'},
        {"&ast;", '*'}, {"&plus;", '+'}, {"&comma;", ','}, {"&hyphen;", '-'}, {"&minus;", '-'},
        {"&period;", '.'}, {"&sol;", '/'}, {"&colon;", ':'}, {"&semi;", ';'}, {"&lt;", '<'},
        {"&equals;", '='}, {"&gt;", '>'}, {"&quest;", '?'}, {"&commat;", '@'}, {"&lsqb;", '['},
        {"&bsol;", '\\'}, {"&rsqb;", ']'}, {"&circ;", '^'}, {"&lowbar;", '_'}, {"&horbar;", '_'},
        {"&grave;", '`'}, {"&lcub;", '{'}, {"&verbar;", '|'}, {"&rcub;", '}'}, {"&tilde;", '~'},
    };
    for (const auto &[name, c] : ascii)
        add(name, QLatin1Char(c));

    // The Windows-1252 characters of codes 130 to 159.
    const std::pair<const char *, int> high[] = {
        {"&lsquor;", 130}, {"&fnof;", 131}, {"&ldquor;", 132}, {"&hellip;", 133}, {"&ldots;", 133},
        {"&dagger;", 134}, {"&Dagger;", 135}, {"&permil;", 137}, {"&Scaron;", 138}, {"&lsaquo;", 139},
        {"&OElig;", 140}, {"&lsquo;", 145}, {"&rsquor;", 145}, {"&rsquo;", 146}, {"&ldquo;", 147},
        {"&rdquor;", 148}, {"&bull;", 149}, {"&ndash;", 150}, {"&endash;", 150}, {"&mdash;", 151},
        {"&emdash;", 151}, {"&trade;", 153}, {"&scaron;", 154}, {"&rsaquo;", 155}, {"&oelig;", 156},
        {"&Yuml;", 159},
    };
    for (const auto &[name, c] : high)
        add(name, code(c));

    // Becomes a plain space, not the no-break space of code 160, which is why the list below
    // starts at 161.
    add("&nbsp;", QLatin1Char(' '));

    // Codes 161 to 255 under their Latin-1 names; the four older synonyms follow the
    // standard name of the same code.
    const char *const latin[] = {
        "&iexcl;", "&cent;", "&pound;", "&curren;", "&yen;", "&brvbar;", "&brkbar;", "&sect;", "&uml;",
        "&die;", "&copy;", "&ordf;", "&laquo;", "&not;", "&shy;", "&reg;", "&macr;", "&hibar;", "&deg;",
        "&plusmn;", "&sup2;", "&sup3;", "&acute;", "&micro;", "&para;", "&middot;", "&cedil;", "&sup1;",
        "&ordm;", "&raquo;", "&frac14;", "&frac12;", "&half;", "&frac34;", "&iquest;", "&Agrave;",
        "&Aacute;", "&Acirc;", "&Atilde;", "&Auml;", "&Aring;", "&AElig;", "&Ccedil;", "&Egrave;",
        "&Eacute;", "&Ecirc;", "&Euml;", "&Igrave;", "&Iacute;", "&Icirc;", "&Iuml;", "&ETH;", "&Ntilde;",
        "&Ograve;", "&Oacute;", "&Ocirc;", "&Otilde;", "&Ouml;", "&times;", "&Oslash;", "&Ugrave;",
        "&Uacute;", "&Ucirc;", "&Uuml;", "&Yacute;", "&THORN;", "&szlig;", "&agrave;", "&aacute;",
        "&acirc;", "&atilde;", "&auml;", "&aring;", "&aelig;", "&ccedil;", "&egrave;", "&eacute;",
        "&ecirc;", "&euml;", "&igrave;", "&iacute;", "&icirc;", "&iuml;", "&eth;", "&ntilde;", "&ograve;",
        "&oacute;", "&ocirc;", "&otilde;", "&ouml;", "&divide;", "&oslash;", "&ugrave;", "&uacute;",
        "&ucirc;", "&uuml;", "&yacute;", "&thorn;", "&yuml;",
    };
    // The code comes from the position in the list, so a name added, dropped or moved shifts the
    // codes after it. A synonym takes the code just used: "&brvbar;" gets 166 and moves next to
    // 167, "&brkbar;" gets 167 - 1 = 166, and "&sect;" gets 167.
    int next = 161;
    for (const char *name : latin) {
        const bool synonym = !qstrcmp(name, "&brkbar;") || !qstrcmp(name, "&die;") ||
                             !qstrcmp(name, "&hibar;") || !qstrcmp(name, "&half;");
        add(name, code(synonym ? next - 1 : next));
        if (!synonym)
            ++next;
    }
    return rows;
}

const std::vector<Row> &rows()
{
    static const std::vector<Row> r = buildRows();
    return r;
}

// Decimal references of codes 0 to 255, left to right; a character a replacement
// produced is not read again.
QString decodeNumeric(const QString &text)
{
    const qsizetype n = text.size();
    QString out;
    out.reserve(n);
    qsizetype i = 0;
    while (i < n) {
        // The shortest reference, "&#0;", has four characters, so with fewer left there is nothing
        // to match.
        if (i + 3 < n && text[i] == QLatin1Char('&') && text[i + 1] == QLatin1Char('#')) {
            qsizetype j = i + 2;
            int value = 0;
            while (j < n && text[j].isDigit() && text[j].unicode() < 128) {
                // The cap stops a long run of digits from overflowing int and stays above 255, so
                // such a number is still refused. Leading zeros do no harm: "&#0065;" gives 65.
                value = qMin(value * 10 + (text[j].unicode() - '0'), 1000);
                ++j;
            }
            if (j > i + 2 && j < n && text[j] == QLatin1Char(';') && value <= 255) {
                out += Cp1252ToChar(uchar(value));
                i = j + 1;
                continue;
            }
        }
        // A failed match copies just this one character and goes on after it, so "&#256;" comes
        // out unchanged.
        out += text[i];
        ++i;
    }
    return out;
}

} // namespace

QString HtmlEncode(const QString &text)
{
    QString out = text;
    out.replace(QLatin1String("&"), QLatin1String("&amp;"));
    out.replace(QLatin1String("\""), QLatin1String("&quot;"));
    out.replace(QLatin1String("'"), QLatin1String("&apos;"));
    out.replace(QLatin1String("<"), QLatin1String("&lt;"));
    out.replace(QLatin1String(">"), QLatin1String("&gt;"));
    return out;
}

QString HtmlDecode(const QString &text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    // Numbers go first and once: "&#38;lt;" becomes "&lt;" and then "<", but "&amp;#65;" ends as
    // "&#65;".
    QString out = text.contains(QLatin1String("&#")) ? decodeNumeric(text) : text;
    // The rows are applied in order; a row whose name is not in the text at its turn does
    // nothing, so the work jumps to the first row at or after the next turn whose name
    // stands in the text. A name runs from an ampersand to the first semicolon.
    static const QHash<QString, int> rowOf = [] {
        QHash<QString, int> h;
        // Filled from the back because insert() overwrites: a name listed twice would keep its
        // earliest row.
        for (int i = int(rows().size()) - 1; i >= 0; --i)
            h.insert(rows()[i].entity, i);
        return h;
    }();
    int next = 0;
    for (;;) {
        int first = std::numeric_limits<int>::max();
        // Every ampersand is tried as a start, even one inside a longer candidate, so a stray "&"
        // cannot hide the name behind it.
        for (qsizetype i = out.indexOf(QLatin1Char('&')); i >= 0; i = out.indexOf(QLatin1Char('&'), i + 1)) {
            // No name is longer than 12 characters: the semicolon is looked for no further.
            const qsizetype end = QStringView(out).left(i + 12).indexOf(QLatin1Char(';'), i + 1);
            if (end < 0)
                continue;
            const int row = rowOf.value(out.mid(i, end - i + 1), -1);
            if (row >= next && row < first)
                first = row;
        }
        if (first == std::numeric_limits<int>::max())
            break;
        out.replace(rows()[first].entity, rows()[first].replacement);
        // Rising past the applied row ends the loop after at most one round per row, and keeps
        // "&amp;amp;" at "&amp;" instead of decoding it again.
        next = first + 1;
    }
    return out;
}
