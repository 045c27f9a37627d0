/*
 * Turns a fetched page into plain text for reading. The bytes are decoded by the charset of the
 * content type, and text that is not HTML is returned as it is, up to the limit. HTML is scanned
 * once from left to right without building a tree: tags steer line breaks, hidden elements are
 * jumped over, and character references are resolved. White space and block breaks are only noted
 * when met and written before the next visible character, so runs of them shrink to one.
 */
#include "net/PageText.h"
#include "net/Windows1252.h"
#include <QStringView>

namespace {

// The no-break space is not in this set, so it is written like a letter and never merged with its
// neighbours.
bool isSpace(QChar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// From text/html; charset="ISO-8859-1"; x=y this takes the part up to the semicolon and strips the
// quotes, leaving iso-8859-1. Other charsets, or none, are read as UTF-8; a charset named inside
// the page is not looked at.
QString decodeBytes(const QByteArray &body, const QByteArray &contentType)
{
    const QByteArray type = contentType.toLower();
    const qsizetype at = type.indexOf("charset=");
    if (at >= 0) {
        QByteArray cs = type.mid(at + 8).trimmed();
        cs = cs.left(cs.indexOf(';') < 0 ? cs.size() : cs.indexOf(';')).trimmed();
        if (cs.startsWith('"'))
            cs = cs.mid(1, cs.size() - 2);
        // Latin-1 and ASCII are read as Windows-1252, as browsers do; it differs from Latin-1 only
        // in 0x80 to 0x9F.
        if (cs == "iso-8859-1" || cs == "windows-1252" || cs == "us-ascii" || cs == "latin1")
            return FromCp1252(body);
    }
    return QString::fromUtf8(body);
}

// Elements whose content a reader never sees.
bool hiddenElement(QStringView name)
{
    for (const char *n : {"head", "script", "style", "title", "template", "noscript", "textarea", "select"})
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool blockElement(QStringView name)
{
    static const char *const blocks[] = {"address", "article", "aside", "blockquote", "br", "dd", "div", "dl",
                                         "dt", "fieldset", "figure", "footer", "form", "h1", "h2", "h3", "h4",
                                         "h5", "h6", "header", "hr", "li", "main", "nav", "ol", "p", "pre",
                                         "section", "table", "tr", "ul"};
    for (const char *n : blocks)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A character reference starting at text[i] == '&'; its length in *used, or a null
// character when it is none.
QString reference(const QString &text, qsizetype i, qsizetype *used)
{
    static const struct {
        const char *name;
        char16_t c;
    } named[] = {{"amp", u'&'}, {"lt", u'<'}, {"gt", u'>'}, {"quot", u'"'}, {"apos", u'\''}, {"nbsp", u'\u00A0'}};
    const qsizetype end = text.indexOf(';', i + 1);
    // A semicolon far away does not belong to this "&". The limit keeps ordinary text with a lone
    // ampersand from being taken for a reference.
    if (end < 0 || end - i > 12)
        return {};
    const QStringView ref = QStringView(text).mid(i + 1, end - i - 1);
    *used = end - i + 1;
    // "&#x41;" has its semicolon at 5, so six characters are used and code 0x41 gives "A".
    if (ref.startsWith('#')) {
        bool ok = false;
        const uint code = ref.size() > 1 && (ref[1] == 'x' || ref[1] == 'X') ? ref.mid(2).toUInt(&ok, 16)
                                                                              : ref.mid(1).toUInt(&ok, 10);
        // Zero, surrogates, values past Unicode's end and unreadable digits give the replacement
        // character, so the faulty reference is still consumed.
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return QString(QChar(0xFFFD));
        // "&#150;" is 0x96, a control code in Unicode but an en dash in Windows-1252.
        if (code >= 0x80 && code <= 0x9F) // as browsers read them: Windows-1252
            return QString(Cp1252ToChar(uchar(code)));
        const char32_t c = code;
        // Codes above 0xFFFF become two QChars, which is why the result is a string.
        return QString::fromUcs4(&c, 1);
    }
    // Names are matched with regard to case. An unknown one returns null, and the caller then
    // writes its "&" as plain text.
    for (const auto &n : named)
        if (ref == QLatin1String(n.name))
            return QString(QChar(n.c));
    return {};
}

} // namespace

QString PageText(const QByteArray &body, const QByteArray &contentType, qsizetype maxChars)
{
    const QString text = decodeBytes(body, contentType);
    const QByteArray type = contentType.trimmed().toLower();
    // A missing content type counts as HTML.
    const bool html = type.isEmpty() || type.startsWith("text/html") || type.startsWith("application/xhtml");
    if (!html)
        return text.left(maxChars);

    QString out;
    bool pendingBlank = false; // white space seen since the last word
    bool pendingBreak = false;
    int preDepth = 0;
    // A break wins over a blank, and neither is written at the very start. "<p>a </p><p>b" gives
    // "a", one line break, "b": the blank and the three paragraph tags merge into that break.
    // White space after the last word is never written.
    auto put = [&](QChar c) {
        if (pendingBreak && !out.isEmpty())
            out += '\n';
        else if (pendingBlank && !out.isEmpty() && !out.endsWith('\n'))
            out += ' ';
        pendingBlank = pendingBreak = false;
        out += c;
    };
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && out.size() < maxChars) {
        const QChar c = text[i];
        if (c == '<' && i + 1 < n) {
            const QChar next = text[i + 1];
            // Tested before the general "<!" case, because a comment may contain ">" and ends only
            // at "-->".
            if (text.mid(i, 4) == QLatin1String("<!--")) {
                const qsizetype end = text.indexOf(QLatin1String("-->"), i + 4);
                i = end < 0 ? n : end + 3;
                continue;
            }
            if (next == '!' || next == '?') {
                const qsizetype end = text.indexOf('>', i);
                i = end < 0 ? n : end + 1;
                continue;
            }
            const bool closing = next == '/';
            qsizetype nameStart = i + (closing ? 2 : 1);
            qsizetype nameEnd = nameStart;
            while (nameEnd < n && (text[nameEnd].isLetterOrNumber()))
                ++nameEnd;
            // In "1<2" the character after "<" is no letter, so the sign is kept as text.
            if (nameEnd == nameStart || !text[nameStart].isLetter()) {
                put(c); // a lone "<" is text
                ++i;
                continue;
            }
            const QStringView name = QStringView(text).mid(nameStart, nameEnd - nameStart);
            // The tag ends at the first ">" outside quotes.
            qsizetype j = nameEnd;
            QChar quote;
            // A null quote means outside quotes. In <a title="x > y"> the first ">" is passed over
            // and the second ends the tag.
            while (j < n && (quote != QChar() || text[j] != '>')) {
                if (quote != QChar()) {
                    if (text[j] == quote)
                        quote = QChar();
                } else if (text[j] == '"' || text[j] == '\'') {
                    quote = text[j];
                }
                ++j;
            }
            const bool selfClosing = j > 0 && j < n && text[j - 1] == '/';
            i = j < n ? j + 1 : n;
            if (!closing && !selfClosing && hiddenElement(name)) {
                // Skip to the matching end tag (</name ...>), or to the end.
                const QString endTag = QStringLiteral("</") + name.toString();
                // The content is searched for its end tag and not parsed, so a "<" inside a script
                // cannot pass for a tag. The ">" is left out of the search text so that an end tag
                // with blanks before it also matches.
                const qsizetype end = text.indexOf(endTag, i, Qt::CaseInsensitive);
                if (end < 0) {
                    // An unclosed head is only a head: the page's words may follow it.
                    if (name.compare(QLatin1String("head"), Qt::CaseInsensitive) != 0)
                        i = n;
                    continue;
                }
                const qsizetype close = text.indexOf('>', end);
                i = close < 0 ? n : close + 1;
                continue;
            }
            // Held at zero so that a stray end tag cannot push the depth below it and upset later
            // pre elements.
            if (name.compare(QLatin1String("pre"), Qt::CaseInsensitive) == 0)
                preDepth = qMax(0, preDepth + (closing ? -1 : 1));
            if (blockElement(name)) {
                if (name.compare(QLatin1String("br"), Qt::CaseInsensitive) == 0) {
                    // Written at once, unlike other block breaks, so two br in a row leave an
                    // empty line. The new line takes the place of any pending blank or break.
                    out += '\n';
                    pendingBlank = pendingBreak = false;
                } else {
                    pendingBreak = true;
                }
            }
            continue;
        }
        if (c == '&') {
            qsizetype used = 0;
            const QString r = reference(text, i, &used);
            if (!r.isNull()) {
                // The result goes straight to the output and is not scanned again, so "&lt;b&gt;"
                // shows as <b> and is not taken for a tag.
                for (QChar rc : r)
                    put(rc);
                i += used;
                continue;
            }
        }
        if (isSpace(c) && preDepth == 0) {
            pendingBlank = true;
        } else if (c == '\n' || c == '\r') {
            // Inside pre each line end is kept. CR LF counts once: the CR writes the break and the
            // LF after it is skipped.
            if (!(c == '\n' && i > 0 && text[i - 1] == '\r'))
                out += '\n';
        } else {
            put(c);
        }
        ++i;
    }
    // One step of the loop can add more than one character, such as a break and a letter, so the
    // text may have passed the limit.
    return out.left(maxChars);
}
