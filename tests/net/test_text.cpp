// What the lookups make of text: character references, the code page, the query the
// metadata service gets, the readers of its answer, and the inflating of gzip bodies.
#include "common/TestDirs.h"
#include "net/HttpAnswer.h"
#include "net/Windows1252.h"
#include "net/cZLIB.h"
#include "net/modHTML.h"
#include "net/modWMRetrieval.h"
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

QString u(const char *utf8) { return QString::fromUtf8(utf8); }

// Python's own modules make the compressed fixtures.
QByteArray python(const QString &code)
{
    // Starts at -1 so that a run which leaves it untouched fails the check below.
    int rc = -1;
    const QByteArray out = runTool("python3", {"-c", "import sys, gzip, zlib\n" + code}, &rc);
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns void.
    // A failed run therefore still returns its output, and the caller has to look at it.
    EXPECT_EQ(rc, 0) << code.toStdString();
    return out;
}

// A multi-line text with LF line ends, sent with CR LF.
QByteArray crlf(const char *text)
{
    // Text that already holds CR LF would come out as CR CR LF, so callers pass literals with LF
    // alone.
    return QByteArray(text).replace("\n", "\r\n");
}

} // namespace

TEST(EntityCoding, Encode)
{
    // An ampersand is escaped even where it already starts a reference, so encoding twice changes
    // the text twice: "<" gives "&lt;" and then "&amp;lt;". Characters 127 and 160 pass through as
    // they are.
    const std::pair<QString, QString> cases[] = {
        {"", ""},
        {"a<b & 'c'", "a&lt;b &amp; &apos;c&apos;"},
        {"&lt;", "&amp;lt;"},
        {"\"x\">", "&quot;x&quot;&gt;"},
        {QString(QChar(0xA0)) + QChar(127), QString(QChar(0xA0)) + QChar(127)},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(HtmlEncode(in), out) << in.toStdString();
}

TEST(EntityCoding, DecodeAndItsOrderEffects)
{
    // Numbers are replaced first, then the names one after another, and the order shows in the
    // results: "&amp;lt;" ends as "<" because "&lt;" is looked for after "&amp;". Only decimal
    // numbers up to 255 with a closing semicolon count, and they go through the code page, so 146
    // gives U+2019. Names are case-sensitive, which keeps "&Eacute;" (201) apart from "&eacute;"
    // (233).
    const std::pair<QString, QString> cases[] = {
        {"&#65;", "A"},
        {"&#065;", "A"},
        {"&#x41;", "&#x41;"},
        {"&#65", "&#65"},
        {"&#256;", "&#256;"},
        {"&#99999999999;", "&#99999999999;"},
        {"&#146;", QString(QChar(0x2019))},
        {"&#0;", QString(QChar(0))},
        {"&#38;#65;", "&#65;"},  // a produced ampersand is not read again as a number
        {"&#38;lt;", "<"},       // but meets the names afterwards
        {"&amp;lt;", "<"},
        {"&amp;quot;", "&quot;"}, // "&quot;" comes before "&amp;"
        {"&AMP; &Lt;", "&AMP; &Lt;"},
        {"&Eacute;&eacute;", QString(QChar(201)) + QChar(233)},
        {"&hellip;&ldots;", QString(QChar(0x2026)) + QChar(0x2026)},
        {"&nbsp;&sp;", "  "},
        {"&minus;&circ;&tilde;", "-^~"},
        {"&rsquor;&rsquo;", QString(QChar(0x2018)) + QChar(0x2019)},
        {"&brkbar;&die;&hibar;&half;&yuml;", QString(QChar(166)) + QChar(168) + QChar(175) + QChar(189) + QChar(255)},
        {"&euro;&rdquo;&alpha;", "&euro;&rdquo;&alpha;"},
        {"no ampersand", "no ampersand"},
        {"", ""},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(HtmlDecode(in), out) << in.toStdString();
    // A hostile value of ampersands is read in one pass per name, not once per ampersand.
    const QString many(400000, QLatin1Char('&'));
    // Only the last ampersand belongs to the reference and becomes a single ampersand again, so
    // the result is 400000 characters long, the same as the run without its tail.
    EXPECT_EQ(HtmlDecode(many + "amp;"), many);
    EXPECT_EQ(HtmlDecode(many + "#38;"), many);
}

TEST(EntityCoding, CodePage)
{
    // Byte 0x80 is the euro sign in this code page, 0x81 has no character of its own and keeps its
    // number, and 0xE9 is the same as in Latin-1.
    EXPECT_EQ(Cp1252ToChar(0x80), QChar(0x20AC));
    EXPECT_EQ(Cp1252ToChar(0x81), QChar(0x81));
    EXPECT_EQ(Cp1252ToChar(0xE9), QChar(0xE9));
    EXPECT_EQ(CharToCp1252(QChar(0x2122)), 153);
    // -1 marks a character the code page lacks. Converting a whole string puts a question mark in
    // its place, as the last character of the next check shows.
    EXPECT_EQ(CharToCp1252(QChar(0x4E2D)), -1);
    EXPECT_EQ(ToCp1252(u("a€é中")), QByteArray("a\x80\xE9?"));
    EXPECT_EQ(FromCp1252(QByteArray("\x93x\x94")), QString(QChar(0x201C)) + "x" + QChar(0x201D));
}

TEST(MetadataQuery, SearchWords)
{
    struct Case {
        QString text;
        QStringList words;
        QByteArray lines;
    };
    // Cleaning splits at blanks and strips punctuation but keeps the empty words: the second text
    // has four pieces, of which the two in the middle end up empty. Hyphens and slashes survive
    // that step and are split only when the elements are written, where empty words produce no
    // line.
    const Case cases[] = {
        {"Rock-n-Roll/Live", {"Rock-n-Roll/Live"},
         "  <word>Rock</word>\r\n  <word>n</word>\r\n  <word>Roll</word>\r\n  <word>Live</word>\r\n"},
        {u("Björk;  ?! é€"), {u("Björk"), "", "", u("é")},
         "  <word>Bj\xC3\xB6rk</word>\r\n  <word>\xC3\xA9</word>\r\n"},
        {u("×÷ A.B"), {"", "AB"}, "  <word>AB</word>\r\n"},
        {"", {""}, ""},
    };
    for (const Case &c : cases) {
        const QStringList words = CleanSearchWords(c.text);
        EXPECT_EQ(words, c.words) << c.text.toStdString();
        EXPECT_EQ(WordElements("  ", words), c.lines) << c.text.toStdString();
    }
}

TEST(MetadataQuery, BodyGolden)
{
    // The slash is treated by field: the album title keeps it in its text, an album artist of its
    // own is cut there ("A/B" to "A"), and the track artist has its parts joined with "; ". Track
    // number "07" loses its zero, and 215.4 seconds become 215400 milliseconds.
    WMQuery full{u("01 Café.mp3"), u("Café del Mar"), u("Björk/Sugarcubes"), "Rock-n-Roll/Live", "A/B", "07", 215.4, 128000};
    const QByteArray expectFull = crlf(
        "<METADATA>\n"
        "    <MDQ-CD>\n"
        "        <mdqRequestID>ID</mdqRequestID>\n"
        "        <album>\n"
        "            <title>\n"
        "                <text>Rock-n-Roll/Live</text>\n"
        "                <word>Rock</word>\n"
        "                <word>n</word>\n"
        "                <word>Roll</word>\n"
        "                <word>Live</word>\n"
        "            </title>\n"
        "            <artist>\n"
        "                <text>A</text>\n"
        "                <word>A</word>\n"
        "            </artist>\n"
        "        </album>\n"
        "        <track>\n"
        "            <title>\n"
        "                <text>Caf\xC3\xA9 del Mar</text>\n"
        "                <word>Caf\xC3\xA9</word>\n"
        "                <word>del</word>\n"
        "                <word>Mar</word>\n"
        "            </title>\n"
        "            <artist>\n"
        "                <text>Bj\xC3\xB6rk; Sugarcubes</text>\n"
        "                <word>Bj\xC3\xB6rk</word>\n"
        "                <word>Sugarcubes</word>\n"
        "            </artist>\n"
        "            <trackNumber>7</trackNumber>\n"
        "            <filename>01 Caf\xC3\xA9.mp3</filename>\n"
        "            <trackDuration>215400</trackDuration>\n"
        "            <bitrate>128000</bitrate>\n"
        "            <drmProtected>0</drmProtected>\n"
        "            <trackRequestID>0</trackRequestID>\n"
        "        </track>\n"
        "    </MDQ-CD>\n"
        "</METADATA>");
    EXPECT_EQ(WMQueryBody(full, "ID"), expectFull);

    // With no title, the file name without its extension takes its place and the TitleIsFileName
    // line is added, which is expected without indentation. Empty artist and album, the track
    // number "3/12" and zero duration and bitrate leave their elements out altogether.
    WMQuery bare{"Song.MP3", "", "", "", "", "3/12", 0, 0};
    const QByteArray expectBare = crlf(
        "<METADATA>\n"
        "    <MDQ-CD>\n"
        "        <mdqRequestID>ID</mdqRequestID>\n"
        "        <track>\n"
        "            <title>\n"
        "                <text>Song</text>\n"
        "                <word>Song</word>\n"
        "<TitleIsFileName>1</TitleIsFileName>\n"
        "            </title>\n"
        "            <filename>Song.MP3</filename>\n"
        "            <drmProtected>0</drmProtected>\n"
        "            <trackRequestID>1</trackRequestID>\n"
        "        </track>\n"
        "    </MDQ-CD>\n"
        "</METADATA>");
    EXPECT_EQ(WMQueryBody(bare, "ID"), expectBare);
}

TEST(MetadataQuery, BodyPieces)
{
    // An empty album artist repeats the track artist inside the album element; escaped
    // values; a four-character file name is taken whole.
    const QByteArray body = WMQueryBody({".mp3", "", "AC/DC", "Back", "", "x", -1, 0}, "ID");
    EXPECT_TRUE(body.contains(crlf("        <album>\n            <title>\n                <text>Back</text>\n"
                                   "                <word>Back</word>\n            </title>\n"
                                   "            <artist>\n                <text>AC; DC</text>\n")));
    EXPECT_TRUE(body.contains("<text>.mp3</text>\r\n                <word>mp3</word>\r\n<TitleIsFileName>1"));
    // "x" is no number and -1 is not above 0, so neither element is written.
    EXPECT_FALSE(body.contains("<trackNumber>"));
    EXPECT_FALSE(body.contains("<trackDuration>"));
    const QByteArray escaped = WMQueryBody({"f", "Rock & \"Roll\" <Live>", "", "", "", " 12.9 ", 0.0004, 0}, "ID");
    // The words come from the unescaped text; otherwise "quot" would end up inside them. The lone
    // ampersand is stripped to an empty word and gets no line.
    EXPECT_TRUE(escaped.contains("<text>Rock &amp; &quot;Roll&quot; &lt;Live&gt;</text>\r\n"
                                 "                <word>Rock</word>\r\n                <word>Roll</word>\r\n"
                                 "                <word>Live</word>\r\n"));
    // Blanks around the number are ignored and the fraction is cut off, not rounded: " 12.9 "
    // gives 12.
    EXPECT_TRUE(escaped.contains("<trackNumber>12</trackNumber>"));
    EXPECT_TRUE(escaped.contains("<trackDuration>0</trackDuration>")) << "above 0, truncated to whole milliseconds";
}

TEST(MetadataQuery, HeaderAndRequestId)
{
    const QByteArray id = NewRequestId();
    // Upper-case hex digits in groups of 8-4-4-4-12, without braces, since the id goes unchanged
    // into both the request line and the body.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(QString::fromLatin1(id)).hasMatch()) << id.constData();
    EXPECT_NE(NewRequestId(), id);
    // The title has characters outside ASCII, so its UTF-8 form is longer than its character
    // count. Content-Length has to be the size in bytes.
    const QByteArray body = WMQueryBody({"f", u("Ünïcödé ✓"), "", "", "", "", 0, 0}, id);
    EXPECT_EQ(WMQueryHeader(id, "meta.test:8080", body.size()),
              crlf("POST /cdinfo/getmdrcd.aspx?Partner=&locale=409&geoid=f4&version=10.0.0.4036&userlocale=409&requestID=") +
                  id + crlf(" HTTP/1.0\nAccept: */*\nUser-Agent: Windows-Media-Player/10.00.00.4036\n"
                            "Content-Type: application/x-www-form-urlencoded\nHost: meta.test:8080\nContent-Length: ") +
                  QByteArray::number(body.size()) + crlf("\nConnection: Keep-Alive\n\n"));
    // Port 80 is the default for HTTP and is left out; another port has to be named.
    EXPECT_EQ(HostHeaderValue("images.test", 80), QByteArray("images.test"));
    EXPECT_EQ(HostHeaderValue("images.test", 8080), QByteArray("images.test:8080"));
}

TEST(MetadataQuery, PicturePathEncoding)
{
    // Blanks and line ends are encoded so that the path stays one piece of the request line, and
    // "?" and "#" so that they do not end it. A percent sign stays when two hex digits follow, as
    // in "%41", and becomes "%25" otherwise, as in "%g". The fourth row gives its length because a
    // plain literal would stop at the zero byte.
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"200/r/abc_def.jpg", "200/r/abc_def.jpg"},
        {"a b\r\nHost: evil", "a%20b%0D%0AHost:%20evil"},
        {"x?y#z%41%g", "x%3Fy%23z%41%25g"},
        {QByteArray("\0\xFF", 2), "%00%FF"},
        {"!$&'()*+,;=:@~-._", "!$&'()*+,;=:@~-._"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(PercentEncodePath(in), out) << in.constData();
}

TEST(AnswerReaders, TagValues)
{
    const QByteArray text = "<METADATA><albumTitle>Caf\xC3\xA9 &amp;lt;1&gt;</albumTitle>"
                            "<genre attr=\"x\">Pop</genre><empty></empty>"
                            "<track><trackTitle>One</trackTitle><trackNumber>1</trackNumber></track>"
                            "<track><trackNumber>2</trackNumber></track></METADATA>";
    // With the last argument true, the value is read as UTF-8 and its references are decoded, here
    // in two steps from "&amp;lt;" to "<". With false, each byte becomes one character and the
    // references stay, so the two bytes of the accented letter show up as two characters.
    EXPECT_EQ(XmlTagValue(text, "albumTitle", true), u("Café <1>"));
    EXPECT_EQ(XmlTagValue(text, "albumTitle", false), u("CafÃ© &amp;lt;1&gt;"));
    EXPECT_EQ(XmlTagValue(text, "genre", true), QString()) << "an opening tag with attributes is not found";
    // A null QString equals an empty one, so these checks do not tell a missing tag from an empty
    // value.
    EXPECT_EQ(XmlTagValue(text, "missing", true), QString());
    EXPECT_EQ(XmlTagValue("<a>open only", "a", true), QString());

    struct Case {
        int n;
        const char *inner;
        bool notFound;
        std::optional<QString> value;
    };
    // Elements count from 1. Two kinds of absence are kept apart: the second track exists but has
    // no title, so there is no value and notFound is false; a third track does not exist, so
    // notFound is true.
    const Case cases[] = {
        {1, "trackTitle", false, QString("One")},
        {2, "trackNumber", false, QString("2")},
        {2, "trackTitle", false, std::nullopt},
        {3, "trackTitle", true, std::nullopt},
        {1, "trackNumber", false, QString("1")}, // going back works too
    };
    for (const Case &c : cases) {
        // Set to the opposite of what is expected, so a reader that forgets to write the flag
        // fails.
        bool notFound = !c.notFound;
        EXPECT_EQ(XmlNthTagValue(text, "track", c.inner, c.n, &notFound, true), c.value) << c.n << c.inner;
        EXPECT_EQ(notFound, c.notFound) << c.n << c.inner;
    }
    // Another text in between does not confuse the reader.
    bool notFound = false;
    EXPECT_EQ(XmlNthTagValue("<track><trackTitle>Z</trackTitle></track>", "track", "trackTitle", 1, &notFound, true),
              std::optional<QString>("Z"));
    EXPECT_EQ(XmlNthTagValue(text, "track", "trackTitle", 1, &notFound, true), std::optional<QString>("One"));
    EXPECT_EQ(XmlNthTagValue(text, "track", "trackTitle", 0, &notFound, true), std::nullopt);
    EXPECT_TRUE(notFound);
    // A nested element of the same name ends at the first closing tag.
    EXPECT_EQ(XmlNthTagValue("<t><t><v>1</v></t><v>2</v></t>", "t", "v", 1, &notFound, false), std::optional<QString>("1"));
}

TEST(AnswerReaders, StatusLine)
{
    struct Case {
        QByteArray answer;
        int code;
        QString reason;
    };
    // The code stands between the first two blanks of the first line, so a doubled blank leaves it
    // empty and moves "200 OK" into the reason. The code needs a blank or a line end after it, and
    // the reason needs the line end. A code that is not a number or does not fit gives 0. The
    // reason is read in the code page; its literal is split because "F" would otherwise count as
    // another hex digit of \x93.
    const Case cases[] = {
        {"HTTP/1.1 503 Service Unavailable\r\nServer: x\r\n", 503, "Service Unavailable"},
        {"HTTP/1.0 200\r\nContent-Length: 5\r\n", 200, ""},
        {"HTTP/1.0 200 OK", 200, ""},
        {"HTTP/1.0 200", 0, ""},
        {"HTTP/1.0 abc OK\r\n", 0, "OK"},
        {"HTTP/1.1  200 OK\r\n", 0, "200 OK"},
        {"HTTP/1.1 99999999999 Big\r\n", 0, "Big"},
        {"HTTP/1.0\r\nX: a b\r\n", 0, ""},
        {"FOO 200 OK\r\n", 0, ""},
        {"", 0, ""},
        {"HTTP/1.0 404 Not \x93" "Found\x94\r\n", 404, QString("Not ") + QChar(0x201C) + "Found" + QChar(0x201D)},
    };
    for (const Case &c : cases) {
        // The old text must be gone afterwards, even when the answer is empty.
        QString reason = "stale";
        EXPECT_EQ(ParseHttpStatus(c.answer, &reason), c.code) << c.answer.constData();
        EXPECT_EQ(reason, c.reason) << c.answer.constData();
    }
}

TEST(AnswerReaders, HeaderAsItComes)
{
    struct Case {
        QByteArray answer;
        bool lengthKnown;
        qint64 length;
        QByteArray encoding;
        bool complete;
        QString closedFault;
    };
    // Header names match whole and in either case. The first Content-Length decides, so "five" is
    // not replaced by the 3 after it, and lines below the blank line belong to the body. An answer
    // is complete only when the body has exactly the announced length. Without a length, closing
    // the connection is a normal end and no fault.
    const Case cases[] = {
        {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", true, 5, "", true, ""},
        {"HTTP/1.0 200 OK\r\ncontent-length:5\r\ncontent-encoding: GZIP\r\n\r\nhel", true, 5, "GZIP", false,
         "The answer is shorter than its Content-Length."},
        {"HTTP/1.0 200 OK\r\nX-Content-Length: 3\r\n\r\nabc", false, 0, "", false, ""},
        {"HTTP/1.0 200 OK\r\nContent-Length: five\r\nContent-Length: 3\r\n\r\nabc", false, 0, "", false, ""},
        {"HTTP/1.0 200 OK\r\n\r\nContent-Length: 3\r\n", false, 0, "", false, ""},
        {"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nabc", true, 2, "", false, ""},
        {"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", true, 0, "", true, ""},
        {"HTTP/1.0 200 OK\r\nContent-Len", false, 0, "", false, "The answer ended before its header was complete."},
        {"", false, 0, "", false, "The answer ended before its header was complete."},
    };
    for (const Case &c : cases) {
        // Byte by byte: the header is read as it comes, whatever the pieces.
        HttpAnswer a(1 << 20);
        for (char ch : c.answer)
            a.append(QByteArray(1, ch));
        EXPECT_EQ(a.lengthKnown(), c.lengthKnown) << c.answer.constData();
        EXPECT_EQ(a.contentLength(), c.length) << c.answer.constData();
        EXPECT_EQ(a.contentEncoding(), c.encoding) << c.answer.constData();
        EXPECT_EQ(a.complete(), c.complete) << c.answer.constData();
        EXPECT_EQ(a.closedFault(), c.closedFault) << c.answer.constData();
        EXPECT_EQ(a.text(), c.answer);
    }
    HttpAnswer half(1 << 20);
    half.append("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n12345");
    // The argument is the value for a finished body: 5 of 10 bytes give half of 60000.
    EXPECT_EQ(half.progress(60000), 30000);
    half.append("6789012345");
    EXPECT_EQ(half.progress(60000), 60000) << "more than announced stays in range";
    // The body keeps the bytes beyond the announced length; only the progress is capped.
    EXPECT_EQ(half.body(), QByteArray("123456789012345"));

    HttpAnswer announced(100), grown(100);
    // The announced length alone passes the cap of 100, before a single body byte has come.
    announced.append("HTTP/1.0 200 OK\r\nContent-Length: 101\r\n\r\n");
    EXPECT_TRUE(announced.tooLarge());
    grown.append(QByteArray(60, 'x'));
    // This piece would bring the total to 120, so it is dropped as a whole and the first 60 bytes
    // remain.
    grown.append(QByteArray(60, 'x'));
    EXPECT_TRUE(grown.tooLarge());
    EXPECT_EQ(grown.text().size(), 60) << "nothing kept past the cap";
    EXPECT_EQ(grown.closedFault(), "The answer is too large.");
}

TEST(Inflate, GzipZlibAndBadInput)
{
    const cZLIB z;
    struct Case {
        const char *what;
        QByteArray input;
        int rc;
        QByteArray output; // empty: unchanged
    };
    const QByteArray gz = python("sys.stdout.buffer.write(gzip.compress(b'The quick brown fox. ' * 120))");
    const QByteArray random = python("import random; random.seed(7); "
                                     "sys.stdout.buffer.write(gzip.compress(bytes(random.getrandbits(8) for _ in range(3500))))");
    const QByteArray zl = python("sys.stdout.buffer.write(zlib.compress(b'zlib wrapped ' * 50))");
    // A negative window size makes zlib write bare deflate data without header or checksum; the 31
    // below asks for a gzip wrapper.
    const QByteArray raw = python("c = zlib.compressobj(9, zlib.DEFLATED, -15); sys.stdout.buffer.write(c.compress(b'raw ' * 50) + c.flush())");
    // Valid gzip data that is tiny until inflated. It is fed in pieces of 1 MiB, and the refusal
    // expected below means that the output limit lies under 80 MiB.
    const QByteArray bomb = python("c = zlib.compressobj(9, zlib.DEFLATED, 31); out = [c.compress(bytes(1 << 20)) for _ in range(80)]; "
                                   "sys.stdout.buffer.write(b''.join(out) + c.flush())");
    // Several rows are cut from this fixture, so the test stops here if Python delivered nothing.
    ASSERT_FALSE(gz.isEmpty());
    // Gzip and zlib wrappers are recognised, while data without either is refused. Bytes after the
    // end of the gzip stream are ignored. The corrupt row keeps the ten-byte gzip header and
    // overwrites the rest, so the fault appears only once inflating has begun.
    const Case cases[] = {
        {"empty", "", 0, ""},
        {"gzip", gz, 0, QByteArray("The quick brown fox. ").repeated(120)},
        {"gzip, then other bytes", gz + "trailing", 0, QByteArray("The quick brown fox. ").repeated(120)},
        {"zlib", zl, 0, QByteArray("zlib wrapped ").repeated(50)},
        {"raw deflate", raw, -1, ""},
        {"plain text", "not compressed at all", -1, ""},
        {"cut short", gz.left(gz.size() / 2), -1, ""},
        {"corrupt", gz.left(10) + QByteArray(gz.size() - 10, '\x55'), -1, ""},
        {"80 MiB of zeros", bomb, -1, ""},
    };
    for (const Case &c : cases) {
        QByteArray data = c.input;
        EXPECT_EQ(z.UncompressString(data, 47), c.rc) << c.what;
        // The result replaces the buffer in place, but only on success: after -1 the caller still
        // has its input. The empty input succeeds with nothing to write and is compared with
        // itself.
        EXPECT_EQ(data, c.rc == 0 && !c.output.isEmpty() ? c.output : c.input) << c.what;
    }
    QByteArray r = random;
    ASSERT_EQ(z.UncompressString(r, 47), 0);
    EXPECT_EQ(r.size(), 3500) << "a body that inflates to more than three times its size";
}
