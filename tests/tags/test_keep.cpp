// A write changes the fields the caller changed and nothing else: frames of untouched
// fields stay byte for byte, plain v2.4 frame sizes are read for the whole tag, the
// trailing tags keep an order readers understand, and addresses survive any script.
#include "TagFixtures.h"
#include "common/MediaFixtures.h"
#include "common/TestDirs.h"
#include "tags/APicDecoder.h"
#include "tags/MultiFrameData.h"
#include "tags/TagUrl.h"
#include "tags/clsID3.h"
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace fx;

namespace {

using Frames = QList<QPair<QByteArray, QByteArray>>;

// The frames of the ID3v2 tag at the start of `file` (sizes syncsafe in v2.4).
Frames framesOf(const QByteArray &file)
{
    Frames out;
    // The file must start with an ID3v2 tag of four-letter frame ids and no extended header,
    // because the walk starts right after the ten header bytes.
    const int major = file[3];
    // Seven bits count in each size byte: 0, 0, 2, 1 gives 2 * 128 + 1 = 257. The ten header bytes
    // are not included.
    const int size = (file[6] << 21) | (file[7] << 14) | (file[8] << 7) | file[9];
    // A zero byte where a frame id should start is padding and ends the walk, as does a rest too
    // short for a frame header.
    for (int p = 10; p + 10 <= 10 + size && file[p] != '\0';) {
        int n = 0;
        // The same four bytes differ by revision: 0, 0, 1, 72 is 128 + 72 = 200 in v2.4 and 256 +
        // 72 = 328 in v2.3. The quint8 cast keeps bytes from 0x80 up from counting as negative.
        for (char c : file.mid(p + 4, 4)) n = n * (major == 4 ? 128 : 256) + quint8(c);
        // The two flag bytes at p + 8 are left out, so comparing two lists checks ids, bodies and
        // order but not frame flags.
        out.append({file.mid(p, 4), file.mid(p + 10, n)});
        p += 10 + n;
    }
    return out;
}

// Takes its own copy, so the caller's list stays whole, and drops each frame with this id while
// the others keep their order.
Frames without(Frames frames, const QByteArray &id)
{
    frames.removeIf([&](const auto &f) { return f.first == id; });
    return frames;
}

// Gives a byte order mark and then each code unit with its low byte first, so "F" becomes FF FE 46
// 00. No terminator is added; the caller appends the two zero bytes where a frame needs them.
QByteArray utf16le(const QString &s)
{
    QByteArray b("\xFF\xFE", 2);
    for (QChar c : s) b += bytes({c.unicode() & 0xFF, c.unicode() >> 8});
    return b;
}

// Lowest byte first, as APEv2 stores its numbers: 2000 is 0x7D0 and becomes D0 07 00 00.
QByteArray le32(quint32 v)
{
    return bytes({int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF), int(v >> 24)});
}

// JPEG start and end markers around filler, enough for tests that compare bytes without decoding
// them. The explicit lengths are needed because the first literal holds zero bytes, where a plain
// C string would end.
QByteArray jfifBytes()
{
    return QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01", 12) + QByteArray(200, 'j') + QByteArray("\xFF\xD9", 2);
}

// An APEv2 tag with header and footer.
QByteArray apeTag(const QList<QPair<QByteArray, QByteArray>> &items)
{
    QByteArray body;
    for (const auto &[key, value] : items)
        body += le32(quint32(value.size())) + le32(0) + key + '\0' + value;
    // Header and footer are 32 bytes each and differ in one flag bit. The size field counts the
    // items and the footer but not the header, hence the + 32.
    auto block = [&](bool header) {
        return QByteArray("APETAGEX") + le32(2000) + le32(quint32(body.size() + 32)) + le32(quint32(items.size()))
               + le32(0x80000000u | (header ? 0x20000000u : 0)) + QByteArray(8, '\0');
    };
    return block(true) + body + block(false);
}

// Holds one file and one clsID3 for a test: load() writes and reads the file, the test edits tags,
// and save() writes it and returns the new bytes. Tests that load several files in a loop reuse
// the same object, so they also rely on setFileName() replacing what was read before.
class Keep : public ::testing::Test {
protected:
    void SetUp() override { path = dir.file("song.mp3"); }
    void load(const QByteArray &data)
    {
        // A failed ASSERT leaves load() but not the test that called it.
        ASSERT_TRUE(writeFile(path, data));
        tags.setFileName(path);
    }
    QByteArray save()
    {
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void.
        EXPECT_TRUE(tags.UpdateID3Tags());
        return readFile(path);
    }

    TestDir dir;
    QString path;
    clsID3 tags;
};

} // namespace

TEST_F(Keep, UntouchedFieldsKeepTheirFramesByteForByte)
{
    // Frames other programs write that our fields hold only in part: several values,
    // a full date, two comments without description in two languages, a lyrics
    // language, a picture described in UTF-16, and no genre at all.
    auto rich = [](int major) {
        // Several values in one text frame are separated by a zero byte in v2.4 and by a slash in
        // v2.3.
        const QByteArray sep = major == 4 ? QByteArray(1, '\0') : QByteArray("/");
        return frame(major, "TIT2", bytes({3}) + "Old title")
               + frame(major, "TPE1", bytes({0}) + "Ann" + sep + "Bob")
               + frame(major, "TCOM", bytes({0}) + "C1" + sep + "C2")
               + frame(major, major == 4 ? "TDRC" : "TYER", bytes({0}) + (major == 4 ? "2019-03-01" : "2019"))
               + frame(major, "TRCK", bytes({0}) + "07/20")
               + frame(major, "COMM", bytes({0}) + "eng" + bytes({0}) + "first")
               + frame(major, "COMM", bytes({0}) + "deu" + bytes({0}) + "zweite")
               + frame(major, "USLT", bytes({0}) + "fra" + bytes({0}) + "paroles")
               + frame(major, "APIC", bytes({1}) + "image/jpeg" + bytes({0, 3}) + utf16le("Front") + bytes({0, 0}) + jfifBytes())
               + frame(major, "WOAR", "http://one.example/") + frame(major, "WOAR", "http://two.example/")
               + frame(major, "TXXX", bytes({0}) + "REPLAYGAIN_TRACK_GAIN" + bytes({0}) + "-6.50 dB");
    };
    for (int major : {3, 4}) {
        SCOPED_TRACE(major);
        load(tag(major, rich(major), 64) + mpegFrames(3));
        // The baseline is parsed from the file by the same walk as the result, so both lists are
        // built alike.
        const Frames before = framesOf(readFile(path));
        EXPECT_EQ(framesOf(save()), before);   // nothing changed, nothing moves

        // Reads the file again, so the title change starts from what the first save wrote.
        tags.setFileName(path);
        tags.setTitle("New title");
        const Frames after = framesOf(save());
        EXPECT_EQ(without(after, "TIT2"), without(before, "TIT2"));
        // The edited title keeps its place as the first frame. Its encoding byte goes from 3 to 0,
        // since the new text fits Latin-1.
        EXPECT_EQ(after.first().second, bytes({0}) + "New title");
    }
}

TEST_F(Keep, EditedFieldsAreWrittenAsBefore)
{
    // A changed comment replaces the first one without description, in its language,
    // and the second stays; a changed year is a year; cleared fields lose their frames.
    load(tag(4, frame(4, "COMM", bytes({0}) + "deu" + bytes({0}) + "eins") + frame(4, "COMM", bytes({0}) + "fra" + bytes({0}) + "deux")
                    + frame(4, "COMM", bytes({0}) + "eng" + "note" + bytes({0}) + "described")
                    + text(4, "TDRC", "2019-03-01") + text(4, "TCOM", "C1") + text(4, "TCON", "(17)"),
             16)
         + mpegFrames(2));
    tags.setComments("neu");
    tags.setYear("2020");
    tags.setComposer({});
    tags.setGenre({});
    // The file gives its genre as the number "(17)", so the number is cleared along with the text;
    // 255 is also what v1() takes for no genre.
    tags.setGenreID(255);
    const Frames f = framesOf(save());
    // The whole list is compared, so an extra frame, a leftover TCOM or TCON or a changed order
    // fails as well.
    const Frames want = {{"COMM", bytes({0}) + "deu" + bytes({0}) + "neu"},
                         {"COMM", bytes({0}) + "fra" + bytes({0}) + "deux"},
                         {"COMM", bytes({0}) + "eng" + "note" + bytes({0}) + "described"},
                         {"TDRC", bytes({0}) + "2020"}};
    EXPECT_EQ(f, want);
}

TEST_F(Keep, PlainV24FrameSizesAreDecidedForTheWholeTag)
{
    // Sizes written as plain integers, where the syncsafe misreading of the first frame
    // lands on a zero byte inside it (UTF-16BE text, a dark BMP).
    auto plain = [](const QByteArray &id, const QByteArray &body) {
        // The size is a plain big-endian integer, which frame() would not write for v2.4.
        return id + be32(quint32(body.size())) + bytes({0, 0}) + body;
    };
    QByteArray utf16be = bytes({2});
    // The body is 1 + 600 = 601 bytes, stored as 00 00 02 59. Read as syncsafe that is 2 * 128 +
    // 89 = 345, and byte 345 of the body is the zero half of a "T", which looks like the start of
    // padding.
    for (int i = 0; i < 300; ++i) utf16be += bytes({0, 'T'});
    const QByteArray bmp = QByteArray("BM") + QByteArray(998, '\0');
    // With its encoding byte this body is 1013 bytes, stored as 00 00 03 F5. A syncsafe reading
    // gives 501 or 629, depending on whether the high bit of F5 is dropped, and both fall among
    // the zero bytes of the bitmap.
    const QByteArray cover = QByteArray("image/bmp") + bytes({0, 3, 0}) + bmp;
    struct Case { const char *what; QByteArray first; };
    const Case cases[] = {{"UTF-16BE title of 300 characters", plain("TIT2", utf16be)},
                          {"dark BMP cover", plain("APIC", bytes({0}) + cover)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The four short text frames have the same size in both readings. PRIV does not: its 306
        // bytes are stored as 01 32, which would be 178 as syncsafe.
        const QByteArray rest = plain("TPE1", bytes({0}) + "Artist") + plain("TALB", bytes({0}) + "Album")
                                + plain("TRCK", bytes({0}) + "5/12") + plain("TDRC", bytes({0}) + "2003")
                                + plain("PRIV", "owner" + bytes({0}) + QByteArray(300, 'p'));
        load(tag(4, c.first + rest, 40) + mpegFrames(3));
        EXPECT_EQ(tags.Artist(), "Artist");
        EXPECT_EQ(tags.Album(), "Album");
        EXPECT_EQ(tags.TrackNumber(), "5");
        EXPECT_EQ(tags.Year(), "2003");
        const QByteArray firstBody = c.first.mid(10);
        tags.setComments("set");
        const Frames f = framesOf(save());
        // Six frames from the file plus the new comment. It has to be an ASSERT, since the lines
        // below index into the list.
        ASSERT_GE(f.size(), 7);
        // framesOf reads v2.4 sizes as syncsafe, so the bodies match here only if the write
        // converted the sizes.
        EXPECT_EQ(f[0].second, firstBody);   // now with a syncsafe size
        EXPECT_EQ(f[1].second, bytes({0}) + "Artist");
        EXPECT_EQ(f[5].second, "owner" + bytes({0}) + QByteArray(300, 'p'));
        clsID3 back;
        back.setFileName(path);
        EXPECT_EQ(back.Album(), "Album");
        EXPECT_EQ(back.Comments(), "set");
    }
}

TEST_F(Keep, TrailingTagsStayInTheirOrder)
{
    // The tags after the audio stay in the order the file has them; a Lyrics3 block for a
    // long title goes where the file had one, else right before ID3v1, and moves no other.
    const QByteArray audio = mpegFrames(4);
    const QByteArray ape = apeTag({{"REPLAYGAIN_TRACK_GAIN", "-6.50 dB"}, {"REPLAYGAIN_TRACK_PEAK", "0.98"}});
    const QByteArray oldLyrics = lyrics3v2({{"IND", "00"}, {"ETT", "an old title well over thirty characters"}});
    const QByteArray id3v1 = v1("old");
    const QString longTitle = "A title that is longer than thirty characters";
    const QByteArray newLyrics = lyrics3v2({{"IND", "00"}, {"ETT", longTitle.toLatin1()}});
    // ID3v1 has room for 30 characters, so it holds "A title that is longer than th" while the
    // Lyrics3 field ETT carries all 45.
    const QByteArray newV1 = v1(longTitle.left(30).toLatin1());
    struct Case { const char *what; QByteArray tail, after; };
    const Case cases[] = {{"APE, ID3v1", ape + id3v1, ape + newLyrics + newV1},
                          {"APE, Lyrics3, ID3v1", ape + oldLyrics + id3v1, ape + newLyrics + newV1},
                          {"Lyrics3, APE, ID3v1", oldLyrics + ape + id3v1, newLyrics + ape + newV1},
                          {"ID3v1, APE", id3v1 + ape, newLyrics + newV1 + ape},
                          {"APE alone", ape, ape + newLyrics + newV1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        load(tag(3, text(3, "TIT2", "x"), 16) + audio + c.tail);
        tags.setTitle(longTitle);
        const QByteArray out = save();
        const qsizetype audioAt = out.indexOf(audio);
        // This fails both when the audio is not found (-1) and when it starts the file (0), which
        // would mean that the ID3v2 tag was lost.
        ASSERT_GT(audioAt, 0);
        EXPECT_EQ(out.mid(audioAt + audio.size()), c.after);
        // Again: nothing piles up.
        tags.setFileName(path);
        EXPECT_EQ(tags.Title(), longTitle);
        EXPECT_EQ(save(), out);
    }
    // Removing the tags keeps the APE tag after the audio.
    load(tag(3, text(3, "TIT2", "x"), 16) + audio + ape + oldLyrics + id3v1);
    // Both ID3 tags and the Lyrics3 block go; the APE tag is not part of them.
    ASSERT_TRUE(tags.DeleteID3Tags());
    EXPECT_EQ(readFile(path), audio + ape);
}

TEST_F(Keep, AddressesInAnyScript)
{
    struct Case { QString url; QByteArray stored; };
    // The host is turned into its ASCII (punycode) form, while path and query are percent-encoded
    // from UTF-8: the first letter of the path is D0 BF and becomes %D0%BF. The third address
    // shows that the host is found without a scheme too.
    const Case cases[] = {
        {QString::fromUtf8("http://пример.example/путь?q=ё"), "http://xn--e1afmkfd.example/%D0%BF%D1%83%D1%82%D1%8C?q=%D1%91"},
        {QString::fromUtf8("https://example.org/日本/"), "https://example.org/%E6%97%A5%E6%9C%AC/"},
        {QString::fromUtf8("www.пример.example/a b"), "www.xn--e1afmkfd.example/a%20b"},
        {QString::fromLatin1("http://example.org/caf\xE9"), QByteArray("http://example.org/caf\xE9")},   // Latin-1 as it is
        {QString(), QByteArray()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EncodeTagUrl(c.url), c.stored) << c.url.toStdString();

    load(mpegFrames(2));
    // The setter takes the address as typed, while the list of artist addresses takes bytes that
    // are encoded already. Both must end up in the file in the stored form.
    tags.setAudioURL(cases[0].url);
    tags.ArtistURL()->Add(EncodeTagUrl(cases[1].url));
    const Frames f = framesOf(save());
    EXPECT_TRUE(f.contains(qMakePair(QByteArray("WOAF"), cases[0].stored)));
    EXPECT_TRUE(f.contains(qMakePair(QByteArray("WOAR"), cases[1].stored)));
}

TEST_F(Keep, DescribedPicturesAreBuiltWithTheirDescription)
{
    const QByteArray jpeg = media::picture("JPG", Qt::darkRed, 8);
    MultiFrameData list;
    APicDecoder().InsertImageData(list, 1, "image/jpeg", 4, jpeg, 3, "Back");
    APicDecoder().InsertImageData(list, 2, "JPG", 3, jpeg, 2, "Front");
    // The stored entry starts at the MIME type, without the encoding byte of the frame. In v2.2
    // the format is three letters with no zero byte after it, which is why Description() needs the
    // revision to find the text.
    EXPECT_EQ(list.Item(1), QByteArray("image/jpeg") + bytes({0, 4}) + "Back" + bytes({0}) + jpeg);
    EXPECT_EQ(list.Item(2), QByteArray("JPG") + bytes({3}) + "Front" + bytes({0}) + jpeg);
    EXPECT_EQ(APicDecoder::Description(list.Item(1), 3), "Back");
    EXPECT_EQ(APicDecoder::Description(list.Item(2), 2), "Front");
}

// The same, checked by mutagen on files mutagen wrote.
TEST_F(Keep, MutagenSeesOnlyTheChangedField)
{
    const QString python = mutagenPython();
    if (python.isEmpty())
        GTEST_SKIP() << "python3 with mutagen is not installed";
    const QString script = dir.file("keep.py");
    // "write" saves a tag of the given version and an APE tag, with the picture passed as hex.
    // "read" prints each frame's repr, so a changed encoding, language or description shows up in
    // the comparison and not just a changed text.
    writeFile(script, R"PY(
import sys, json
from mutagen.id3 import ID3, TIT2, TPE1, TCOM, TDRC, TRCK, COMM, USLT, APIC, TXXX, WOAR
from mutagen.apev2 import APEv2, APENoHeaderError
mode, path = sys.argv[1], sys.argv[2]
if mode == 'write':
    v = int(sys.argv[3])
    t = ID3()
    t.add(TIT2(encoding=1, text=['Old title']))
    t.add(TPE1(encoding=1, text=['Ann', 'Bob']))
    t.add(TCOM(encoding=3, text=['C1', 'C2']))
    t.add(TDRC(encoding=0, text=['2019-03-01']))
    t.add(TRCK(encoding=0, text=['7/20']))
    t.add(COMM(encoding=1, lang='eng', desc='', text=['first']))
    t.add(COMM(encoding=1, lang='deu', desc='', text=['zweite']))
    t.add(USLT(encoding=1, lang='fra', desc='', text='paroles'))
    t.add(APIC(encoding=1, mime='image/jpeg', type=3, desc='Front', data=bytes.fromhex(sys.argv[4])))
    t.add(APIC(encoding=1, mime='image/jpeg', type=4, desc='Back', data=bytes.fromhex(sys.argv[4])))
    t.add(TXXX(encoding=1, desc='REPLAYGAIN_TRACK_GAIN', text=['-6.50 dB']))
    t.add(WOAR(url='http://one.example/'))
    t.save(path, v2_version=v)
    a = APEv2()
    a['REPLAYGAIN_TRACK_GAIN'] = '-6.50 dB'
    a['REPLAYGAIN_TRACK_PEAK'] = '0.98'
    a.save(path)
else:
    t = ID3(path)
    out = {k: repr(f) for k, f in t.items()}
    try:
        out['APE'] = {k: str(v) for k, v in APEv2(path).items()}
    except APENoHeaderError:
        out['APE'] = None
    print(json.dumps(out, sort_keys=True))
)PY");
    auto dump = [&] {
        // Starting at -1 makes a run that leaves the code unset count as failed.
        int code = -1;
        const QByteArray out = runTool(python, {script, "read", path}, &code);
        EXPECT_EQ(code, 0) << out.constData();
        QJsonObject o = QJsonDocument::fromJson(out).object();
        // mutagen shows the ID3v1 tag every write adds as a comment of its own.
        o.remove("COMM:ID3v1 Comment:eng");
        return o;
    };
    for (int version : {3, 4}) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(writeFile(path, mpegFrames(6)));
        int code = -1;
        runTool(python, {script, "write", path, QString::number(version), QString::fromLatin1(jfifBytes().toHex())}, &code);
        ASSERT_EQ(code, 0);
        const QJsonObject before = dump();
        // Without this, an APE tag missing from the start would be null before and after, and the
        // comparisons would pass without testing it.
        ASSERT_FALSE(before.value("APE").isNull());

        tags.setFileName(path);
        EXPECT_EQ(tags.AttachedPictures()->Count(), 2);
        ASSERT_TRUE(tags.UpdateID3Tags());   // nothing changed
        EXPECT_EQ(dump(), before);

        tags.setFileName(path);
        // At 39 characters the title is too long for ID3v1, so this write also has to place a
        // Lyrics3 block without harming the APE tag.
        tags.setTitle(QString::fromUtf8("Neuer Titel, länger als dreißig Zeichen"));
        ASSERT_TRUE(tags.UpdateID3Tags());
        QJsonObject after = dump();
        EXPECT_TRUE(after.value("TIT2").toString().contains(QString::fromUtf8("Neuer Titel")));
        // With the title taken out of both sides, everything else must be equal.
        after.remove("TIT2");
        QJsonObject expected = before;
        expected.remove("TIT2");
        EXPECT_EQ(after, expected);
    }
}

TEST_F(Keep, ApeItemsFollowTheChangedFields)
{
    // An MP3 whose only tag is APE: the fields changed reach its items too, so a reader
    // of either tag gets the same answer; the other items stay as they were.
    const QString python = mutagenPython();
    if (python.isEmpty())
        GTEST_SKIP() << "python3 with mutagen is not installed";
    // The file has neither ID3v2 nor ID3v1, so the old values can come from the APE items alone.
    load(mpegFrames(4) + apeTag({{"Title", "Old"}, {"Artist", "Someone"}, {"Track", "3"},
                                 {"REPLAYGAIN_TRACK_GAIN", "-6.50 dB"}}));
    tags.setTitle(QString::fromUtf8("Ново"));
    tags.setTrackNumber("4");
    tags.setTracksTotal("9");
    save();
    const QString script = dir.file("ape.py");
    writeFile(script, "import sys, json\nfrom mutagen.apev2 import APEv2\n"
                      "print(json.dumps({k: str(v) for k, v in APEv2(sys.argv[1]).items()}, sort_keys=True))\n");
    int code = -1;
    const QJsonObject ape = QJsonDocument::fromJson(runTool(python, {script, path}, &code)).object();
    EXPECT_EQ(code, 0);
    // Track number and total share one item, so "3" becomes "4/9". The comparison covers the whole
    // object, so an item added by the write would fail too.
    const QJsonObject want{{"Title", QString::fromUtf8("Ново")}, {"Artist", "Someone"}, {"Track", "4/9"},
                           {"REPLAYGAIN_TRACK_GAIN", "-6.50 dB"}};
    EXPECT_EQ(ape, want);
}
