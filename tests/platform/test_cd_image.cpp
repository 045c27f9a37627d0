// cdrdao TOC images read as cdrdao means them: where each track starts, what its
// sectors hold (a WAV file's samples from its data chunk, raw files big-endian unless
// SWAP, offsets, silence, pregaps), and why a TOC that cannot be read is refused.
#include "common/CdImages.h"
#include "common/TestDirs.h"
#include "platform/CdImage.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// One CD sector of audio is 588 stereo samples of 4 bytes each: 588 * 4 = 2352.
constexpr int Sector = 2352;

// Ten sectors of little-endian samples, no two bytes pairs alike in a sector.
QByteArray tenSectors()
{
    // Each sector begins on a different byte: sector 0 on 0, sector 1 on 93 (2352 * 7 + 13 =
    // 16477, modulo 256), sector 2 on 186. A read that is a sector off therefore cannot compare
    // equal.
    QByteArray b(10 * Sector, '\0');
    for (qsizetype i = 0; i < b.size(); ++i)
        b[i] = char((i * 7 + i / Sector * 13) & 0xff);
    return b;
}

// Works on its own copy, so the caller's bytes stay as they are. Swapping turns the little-endian
// samples big-endian, which is how a raw file without SWAP is read; the image should give
// tenSectors() back from it.
QByteArray swapped(QByteArray b)
{
    for (qsizetype i = 0; i + 1 < b.size(); i += 2)
        std::swap(b[i], b[i + 1]);
    return b;
}

// The expected bytes are cut from the same pattern the files are filled with, so part(2, 5) is
// what sectors 2 to 6 of any of the ten-sector stereo files should read as.
QByteArray part(int fromSector, int sectors) { return tenSectors().mid(qsizetype(fromSector) * Sector, qsizetype(sectors) * Sector); }
QByteArray silence(int sectors) { return QByteArray(qsizetype(sectors) * Sector, '\0'); }

// gtest builds a new fixture for each TEST_F, so each test has its own directory and source files,
// written before its body runs. The sheets name those files without a path, which is why the sheet
// is written beside them.
struct TocImages : ::testing::Test {
    TestDir dir;
    void SetUp() override
    {
        // In tagged.wav the chunk's length is the bytes 00 10 00 00, little-endian 4096, matching
        // the 4096 bytes after it; the array is given its size of 4 because the first byte is a
        // NUL. Those 4096 bytes are more than a sector, so a reader going by the file's size would
        // find an eleventh sector there.
        write("a.wav", cdWavFile(tenSectors()));
        // A tag chunk after the samples, as tag writers add it.
        write("tagged.wav", cdWavFile(tenSectors(), 2, "id3 " + QByteArray("\x00\x10\x00\x00", 4) + QByteArray(4096, 't')));
        write("mono.wav", cdWavFile(tenSectors(), 1));
        write("be.raw", swapped(tenSectors()));
        write("le.raw", tenSectors());
    }
    void write(const QString &name, const QByteArray &bytes)
    {
        // The file is closed when f goes out of scope, so the bytes are on disk before an image is
        // opened from them.
        QFile f(dir.file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    std::unique_ptr<platform::CdImage> open(const QByteArray &sheet, QString *why)
    {
        // The same name is written anew for each sheet; opening with WriteOnly empties the file
        // first, so nothing of a longer sheet before it remains.
        write("disc.toc", sheet);
        return platform::CdImage::open(dir.file("disc.toc"), why);
    }
};

} // namespace

TEST_F(TocImages, TracksAndSamplesAsCdrdaoMeansThem)
{
    struct Track { int start; bool audio; };
    struct Case {
        const char *what;
        // Times in a sheet are minutes:seconds:frames with a frame being one sector, so 00:00:04
        // is 4 sectors. A bare number counts samples, 588 to the sector, and # gives an offset in
        // bytes.
        QByteArray sheet;
        QList<Track> tracks;
        int leadOut;
        QByteArray audio; // the disc's sectors from the first audio track's first sector on
    };
    // Worked through: #2352 skips one sector and 588 samples another, then 2940 / 588 = 5 sectors
    // follow, hence part(2, 5). 600 samples are one sector and 12 samples, 48 bytes, the rest of
    // sector 1 being zeros. In the CD-Text sheet track 1 fills sectors 0 to 2, the pregap 3 and 4,
    // so track 2 starts at 5; its 4 sectors and one of silence before START put track 3 at 10, and
    // 3 more end at 13.
    const Case cases[] = {
        {"a WAV file's samples start at its data chunk", "TRACK AUDIO\nAUDIOFILE \"a.wav\" 0\n", {{0, true}}, 10,
         tenSectors()},
        {"one WAV file a track", "TRACK AUDIO\nAUDIOFILE \"a.wav\" 0\nTRACK AUDIO\nAUDIOFILE \"a.wav\" 0 00:00:04\n",
         {{0, true}, {10, true}}, 14, tenSectors() + part(0, 4)},
        {"raw files are big-endian, SWAP little-endian",
         "CD_DA\nTRACK AUDIO\nFILE \"be.raw\" 0 00:00:05\nTRACK AUDIO\nFILE \"le.raw\" SWAP 00:00:05\n",
         {{0, true}, {5, true}}, 10, tenSectors()},
        {"a byte offset and positions in samples", "TRACK AUDIO\nFILE \"le.raw\" SWAP #2352 588 2940\n", {{0, true}}, 5,
         part(2, 5)},
        {"a track ends on a whole sector, in silence", "TRACK AUDIO\nAUDIOFILE \"a.wav\" 0 600\n", {{0, true}}, 2,
         part(0, 1) + tenSectors().mid(Sector, 48) + QByteArray(Sector - 48, '\0')},
        {"CD-Text, comments, PREGAP, SILENCE and START",
         "CD_DA\nCD_TEXT { LANGUAGE_MAP { 0 : EN } LANGUAGE 0 { TITLE \"a } // \\\"b\\\"\" } }\n"
         "TRACK AUDIO // the first\nCOPY\nPRE_EMPHASIS\nISRC \"XX0000000001\"\nAUDIOFILE \"a.wav\" 0 00:00:03\n"
         "TRACK AUDIO\nNO COPY\nPREGAP 00:00:02\nAUDIOFILE \"a.wav\" 00:00:03 00:00:04\nINDEX 00:00:01\n"
         "TRACK AUDIO\nSILENCE 00:00:01\nSTART\nAUDIOFILE \"a.wav\" 00:00:07 00:00:03\n",
         {{0, true}, {5, true}, {10, true}}, 13, part(0, 3) + silence(2) + part(3, 4) + silence(1) + part(7, 3)},
        {"a data track before the audio", "CD_ROM\nTRACK MODE1\nDATAFILE \"le.raw\" 00:00:04 // length\n"
                                          "ZERO MODE1 00:00:01\nTRACK AUDIO\nAUDIOFILE \"a.wav\" 0 00:00:02\n",
         {{0, false}, {5, true}}, 7, part(0, 2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString why;
        const auto image = open(c.sheet, &why);
        ASSERT_TRUE(image) << why.toStdString();
        const platform::CdTable &table = image->table();
        // A stop here, not just a failure noted, since the loop below indexes both lists by the
        // same i.
        ASSERT_EQ(table.tracks.size(), c.tracks.size());
        for (qsizetype i = 0; i < c.tracks.size(); ++i) {
            EXPECT_EQ(table.tracks[i].number, i + 1);
            EXPECT_EQ(table.tracks[i].start, c.tracks[i].start) << "track " << i + 1;
            EXPECT_EQ(table.tracks[i].audio, c.tracks[i].audio) << "track " << i + 1;
        }
        EXPECT_EQ(table.leadOut, c.leadOut);
        // Where the first track is data, the audio is taken to begin with the second: in the last
        // case 4 + 1 sectors of data put it at 5, and 7 - 5 = 2 sectors are read.
        const int first = c.tracks.first().audio ? 0 : c.tracks[1].start;
        // Filled with 0x55, not zeros, so that a sector the reader leaves unwritten is not
        // mistaken for silence.
        QByteArray read(qsizetype(c.leadOut - first) * Sector, '\x55');
        ASSERT_TRUE(image->readSectors(first, c.leadOut - first, read.data()));
        EXPECT_TRUE(read == c.audio);
        QByteArray one(Sector, '\0');
        // The lead-out is the first sector past the disc, so the last one that can be read is
        // leadOut - 1.
        EXPECT_FALSE(image->readSectors(c.leadOut, 1, one.data()));
        EXPECT_FALSE(image->readSectors(-1, 1, one.data()));
        EXPECT_EQ(image->readSectors(0, 1, one.data()), c.tracks.first().audio) << "a data track reads no audio";
    }
    // The flags belong to the track that states them: the second track states neither and must not
    // take them over from the first.
    const auto flags = open("TRACK AUDIO\nCOPY\nPRE_EMPHASIS\nAUDIOFILE \"a.wav\" 0\nTRACK AUDIO\nAUDIOFILE \"a.wav\" 0\n", nullptr);
    ASSERT_TRUE(flags);
    EXPECT_TRUE(flags->table().tracks[0].copyPermitted && flags->table().tracks[0].preemphasis);
    EXPECT_FALSE(flags->table().tracks[1].copyPermitted || flags->table().tracks[1].preemphasis);
}

TEST_F(TocImages, WhatCannotBeReadIsNamed)
{
    // Each of these tracks is good by itself, one sector long, so only their number, one over the
    // 99 a CD can have, is left to refuse.
    QByteArray hundred;
    for (int i = 0; i < 100; ++i)
        hundred += "TRACK AUDIO\nAUDIOFILE \"a.wav\" 0 00:00:01\n";
    struct Case { const char *what; QByteArray sheet; QString why; };
    // The lengths are measured against files of ten sectors: a start at 00:00:10 is exactly the
    // end and leaves nothing, and 5 + 6 = 11 is one too many although neither number is by itself.
    // START at 2 sectors lies outside a track of 1.
    const Case cases[] = {
        {"a missing file", "TRACK AUDIO\nAUDIOFILE \"gone.wav\" 0\n", dir.file("gone.wav") + ", which is missing"},
        {"a WAV that is not CD audio", "TRACK AUDIO\nAUDIOFILE \"mono.wav\" 0\n", "does not hold CD audio"},
        {"a start past the file's samples", "TRACK AUDIO\nAUDIOFILE \"a.wav\" 00:00:10\n", "names no audio"},
        // cdrdao refuses these too; read on, they would give the bytes of a tag as sound.
        {"a length past a WAV's samples", "TRACK AUDIO\nAUDIOFILE \"tagged.wav\" 0 00:00:11\n",
         dir.file("tagged.wav") + " holds"},
        {"a start and length past a WAV's samples", "TRACK AUDIO\nAUDIOFILE \"tagged.wav\" 00:00:05 00:00:06\n",
         "asks for more audio than the file"},
        {"a length past a raw file's end", "TRACK AUDIO\nAUDIOFILE \"le.raw\" SWAP 0 00:00:11\n",
         "asks for more audio than the file"},
        {"an unknown statement", "TRACK AUDIO\nBOGUS 1\n", "\"BOGUS\" where a statement belongs"},
        {"a text without its end", "TRACK AUDIO\nAUDIOFILE \"a.wav 0\n", "without its end"},
        {"an audio file in a data track", "TRACK MODE1\nAUDIOFILE \"a.wav\" 0\n", "audio file in a data track"},
        {"sub-channel data beside audio", "TRACK AUDIO RW\nAUDIOFILE \"a.wav\" 0\n", "sub-channel"},
        {"a FIFO", "TRACK AUDIO\nFIFO \"/tmp/f\" 00:00:01\n", "FIFO"},
        {"no track", "CD_DA\n", "has no track"},
        {"a track of nothing", "TRACK AUDIO\nTRACK AUDIO\nAUDIOFILE \"a.wav\" 0\n", "track 1 that holds nothing"},
        {"START past the track's end", "TRACK AUDIO\nAUDIOFILE \"a.wav\" 0 00:00:01\nSTART 00:00:02\n", "past its end"},
        {"100 tracks", hundred, "more than 99 tracks"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new string for each case, so a message from the case before cannot satisfy the checks.
        QString why;
        EXPECT_FALSE(open(c.sheet, &why));
        EXPECT_TRUE(why.startsWith("The disc image " + dir.file("disc.toc"))) << why.toStdString();
        EXPECT_TRUE(why.contains(c.why)) << why.toStdString();
    }
}

// Sheets from other systems end their lines with CR LF and may start with a UTF-8
// byte-order mark: each reads as its LF form, with the same tracks and sectors.
TEST(SheetLineEnds, EveryFormReadsAsTheLFForm)
{
    TestDir dir;
    const CdDiscImage disc({{300}, {225, 75}, {150, 0, true}, {180}});
    const QString cue = disc.write(dir.path(), "disc one");
    ASSERT_FALSE(cue.isEmpty());
    QFile cueFile(cue);
    ASSERT_TRUE(cueFile.open(QIODevice::ReadOnly));
    const QByteArray cueLF = cueFile.readAll();
    cueFile.close();
    const QString toc = CdDiscImage::audio(2, 3).writeToc(dir.path(), "disc", "disc.raw");
    ASSERT_FALSE(toc.isEmpty());
    QFile tocFile(toc);
    ASSERT_TRUE(tocFile.open(QIODevice::ReadOnly));
    const QByteArray tocLF = tocFile.readAll();
    tocFile.close();
    // The other forms are made by replacing each LF, so a sheet that already held CRs would give
    // doubled ones, and the LF form would not be one.
    ASSERT_TRUE(cueLF.startsWith("FILE \"disc one.bin\" BINARY\n") && !cueLF.contains('\r'));

    // Takes its argument by value, because replace() changes the array it is called on and the LF
    // bytes are needed again for the next form.
    auto crlf = [](QByteArray s) { return s.replace("\n", "\r\n"); };
    const QByteArray bom("\xEF\xBB\xBF");
    const std::vector<std::pair<const char *, std::function<QByteArray(const QByteArray &)>>> forms = {
        {"LF", [](const QByteArray &s) { return s; }},
        {"CR LF", crlf},
        {"BOM + CR LF", [&](const QByteArray &s) { return bom + crlf(s); }},
        {"BOM + LF", [&](const QByteArray &s) { return bom + s; }},
        {"CR alone", [](QByteArray s) { return s.replace('\n', '\r'); }},
    };
    struct Sheet {
        QString path;
        QByteArray lf;
    };
    for (const Sheet &sheet : {Sheet{cue, cueLF}, Sheet{toc, tocLF}}) {
        QString why;
        const auto reference = platform::CdImage::open(sheet.path, &why);
        ASSERT_TRUE(reference) << why.toStdString();
        const platform::CdTable &want = reference->table();
        ASSERT_EQ(want.tracks.size(), sheet.path == cue ? 4 : 2);
        // The cue's LF reading is checked against the disc it was written from, so that the forms
        // are not merely compared with a reading that is wrong in the same way.
        if (sheet.path == cue)
            for (int t = 1; t <= 4; ++t)
                EXPECT_EQ(want.tracks[t - 1].start, disc.start(t));
        // The last track runs to the lead-out.
        const int sectors = want.leadOut - want.tracks.last().start;
        QByteArray wantSectors(qsizetype(sectors) * Sector, '\0');
        ASSERT_TRUE(reference->readSectors(want.tracks.last().start, sectors, wantSectors.data()));
        for (const auto &[name, make] : forms) {
            SCOPED_TRACE(QString("%1 in %2").arg(name, sheet.path).toStdString());
            // The sheet's own suffix is kept, giving form.cue or form.toc, and the file lies in
            // the same directory, so the data file the sheet names is still found.
            const QString path = dir.file(QString("form") + QFileInfo(sheet.path).suffix().prepend('.'));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(make(sheet.lf));
            // Closed before the image is opened, as f lives to the end of the loop's body and its
            // bytes could still be in the buffer.
            f.close();
            const auto image = platform::CdImage::open(path, &why);
            ASSERT_TRUE(image) << why.toStdString();
            const platform::CdTable &got = image->table();
            ASSERT_EQ(got.tracks.size(), want.tracks.size());
            for (qsizetype i = 0; i < got.tracks.size(); ++i) {
                EXPECT_EQ(got.tracks[i].number, want.tracks[i].number);
                EXPECT_EQ(got.tracks[i].start, want.tracks[i].start);
                EXPECT_EQ(got.tracks[i].audio, want.tracks[i].audio);
            }
            EXPECT_EQ(got.leadOut, want.leadOut);
            QByteArray read(wantSectors.size(), '\x55');
            ASSERT_TRUE(image->readSectors(want.tracks.last().start, sectors, read.data()));
            EXPECT_TRUE(read == wantSectors);
        }
    }
}
