// M4A layouts and TagLib's rewrite: the files other programs write (ffmpeg with
// its movie box first or last, mutagen's tags and padding, fragmented files) take
// an edit that changes nothing else; the layouts whose offset tables or sizes the
// rewrite would get wrong are refused and left byte for byte.
#include "common/MediaFixtures.h"
#include "common/TestDirs.h"
#include "tagattributes/TagAttributes.h"
#include "tagattributes/TagStore.h"
#include "tags/TagFixtures.h"
#include <QDir>
#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>
#include <functional>

namespace {

QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

QByteArray be64(quint64 v)
{
    QByteArray b(8, '\0');
    qToBigEndian(v, b.data());
    return b;
}

QByteArray box(const char *type, const QByteArray &payload) { return be32(8 + payload.size()) + QByteArray(type, 4) + payload; }
// A box with a 64-bit size.
QByteArray longBox(const char *type, const QByteArray &payload)
{
    return be32(1) + QByteArray(type, 4) + be64(16 + payload.size()) + payload;
}
// A box whose size field says what it is told.
QByteArray sizedBox(quint32 size, const char *type, const QByteArray &payload = {})
{
    return be32(size) + QByteArray(type, 4) + payload;
}

QByteArray chunkOffsets(quint32 audio) { return box("stco", be32(0) + be32(1) + be32(audio)); }
QByteArray track(const QByteArray &table) { return box("trak", box("mdia", box("minf", box("stbl", table)))); }
QByteArray itemList(const QByteArray &more = {})
{
    return box("ilst", box("\xA9nam", box("data", be32(1) + be32(0) + "Old")) + more);
}
QByteArray meta(const QByteArray &items)
{
    return box("meta", be32(0) + box("hdlr", QByteArray(8, '\0') + "mdirappl" + QByteArray(9, '\0')) + items);
}
// A fragment header with a base offset (flag 1).
QByteArray fragmentHeader(quint64 base) { return box("tfhd", be32(1) + be32(1) + be64(base)); }
const QByteArray Ftyp = box("ftyp", QByteArray("M4A \0\0\0\0M4A isom", 16));
const QByteArray Mvhd = box("mvhd", QByteArray(100, '\0'));
const QByteArray Audio = box("mdat", QByteArray(64, '\x55'));

// The file of the given boxes with the audio after them; they are made knowing
// where the audio starts, for their offset tables.
QByteArray file(const std::function<QByteArray(quint32 audio)> &boxes)
{
    const quint32 audio = quint32(Ftyp.size() + boxes(0).size() + 8);
    return Ftyp + boxes(audio) + Audio;
}

// Makes the layouts other programs write in the folder argv[1], from ffmpeg's
// files there: plain.m4a (movie box after the audio), fast.m4a (before it),
// frag.m4a (one fragment with a base offset), moof.m4a (fragments based on their
// own box) and frags.m4a (fragments with base offsets). Each is tagged by mutagen
// where its name says so, or has its boxes moved as another writer would put them;
// every one still plays as ffmpeg wrote it.
const char *LayoutsScript = R"PY(
import os, shutil, struct, subprocess, sys
from mutagen.mp4 import MP4, MP4Cover
folder = sys.argv[1]
C = {b'moov', b'trak', b'mdia', b'minf', b'stbl', b'udta', b'meta', b'ilst', b'moof', b'traf', b'mvex'}
def boxes(d, pos, end, up=()):
    while pos + 8 <= end:
        n, t = struct.unpack('>I4s', d[pos:pos + 8]); h = 8
        if n == 1:
            n = struct.unpack('>Q', d[pos + 8:pos + 16])[0]; h = 16
        assert n >= h, t
        yield t, pos, h, n, up
        if t in C:
            yield from boxes(d, pos + h + (4 if t == b'meta' else 0), pos + n, up + ((pos, h),))
        pos += n
def find(d, t):
    return next(b for b in boxes(d, 0, len(d)) if b[0] == t)
def shift(d, at, delta):
    # Every chunk offset past `at` moves by delta.
    d = bytearray(d)
    for t, pos, h, n, _ in boxes(d, 0, len(d)):
        if t in (b'stco', b'co64'):
            w = 4 if t == b'stco' else 8
            for i in range(struct.unpack('>I', d[pos + 12:pos + 16])[0]):
                o = pos + 16 + w * i
                v = int.from_bytes(d[o:o + w], 'big')
                if v > at:
                    d[o:o + w] = (v + delta).to_bytes(w, 'big')
    return bytes(d)
def splice(d, at, cut, new, up):
    # Puts new in place of cut bytes at `at`, as a careful writer does: the boxes
    # around grow, and every offset past the place moves.
    delta = len(new) - cut
    d = bytearray(d[:at] + new + d[at + cut:])
    for pos, h in up:
        if h == 16:
            struct.pack_into('>Q', d, pos + 8, struct.unpack('>Q', d[pos + 8:pos + 16])[0] + delta)
        else:
            struct.pack_into('>I', d, pos, struct.unpack('>I', d[pos:pos + 4])[0] + delta)
    return shift(d, at, delta)
def tag(name, source):
    sources[name] = source
    shutil.copy(os.path.join(folder, source), os.path.join(folder, name))
    f = MP4(os.path.join(folder, name))
    f['\xa9nam'] = ['Old']; f['\xa9ART'] = ['Ann', 'Bob']; f['\xa9alb'] = ['Album']; f['trkn'] = [(3, 12)]
    f['covr'] = [MP4Cover(b'\x89PNG\r\n\x1a\n' + bytes(range(256)) * 8, MP4Cover.FORMAT_PNG)]
    f['----:com.apple.iTunes:MOOD'] = [b'calm']
    f.save()
def make(name, source, change):
    sources[name] = source
    d = open(os.path.join(folder, source), 'rb').read()
    open(os.path.join(folder, name), 'wb').write(change(d))
def free_first(d):   # mutagen's padding before the item list
    t, pos, h, n, up = find(d, b'ilst')
    f = next(b for b in boxes(d, 0, len(d)) if b[0] == b'free' and b[1] == pos + n)
    return d[:pos] + d[f[1]:f[1] + f[3]] + d[pos:pos + n] + d[f[1] + f[3]:]
def without(t):
    def change(d):
        b = find(d, t)
        return splice(d, b[1], b[3], b'', b[4])
    return change
def long_moov(d):
    t, pos, h, n, up = find(d, b'moov')
    return shift(d[:pos] + struct.pack('>I4sQ', 1, b'moov', n + 8) + d[pos + 8:], pos, 8)
sources = {}
tag('tagged-fast.m4a', 'fast.m4a')
tag('tagged-plain.m4a', 'plain.m4a')
tag('tagged-frag.m4a', 'frag.m4a')
make('free-first.m4a', 'tagged-fast.m4a', free_first)
make('no-udta.m4a', 'fast.m4a', without(b'udta'))
make('no-udta-plain.m4a', 'plain.m4a', without(b'udta'))
make('no-meta.m4a', 'fast.m4a', without(b'meta'))
make('long-moov.m4a', 'tagged-fast.m4a', long_moov)
pcm = lambda p: subprocess.run(['ffmpeg', '-v', 'error', '-i', os.path.join(folder, p), '-f', 's16le', '-'],
                               capture_output=True, check=True).stdout
for name, source in sources.items():
    assert pcm(name) == pcm(source), name
)PY";

// Compares an M4A before (argv[1]) and after (argv[2]) an edit of its title to
// argv[3]: mutagen reads the new title and every other item as before; every box
// outside the movie box's udta is as it was, byte for byte, but for the offsets,
// which point at the same bytes as before; the boxes fill their parents and the
// file exactly; ffmpeg decodes the same audio. Prints what differs, else "same".
const char *CompareScript = R"PY(
import struct, subprocess, sys
from mutagen.mp4 import MP4
before, after, title = sys.argv[1], sys.argv[2], sys.argv[3]
a, b = open(before, 'rb').read(), open(after, 'rb').read()
C = {b'moov', b'trak', b'mdia', b'minf', b'stbl', b'udta', b'meta', b'ilst', b'moof', b'traf', b'mvex', b'mfra'}
def leaves(d, pos, end, up):
    while pos + 8 <= end:
        n, t = struct.unpack('>I4s', d[pos:pos + 8]); h = 8
        if n == 1:
            n = struct.unpack('>Q', d[pos + 8:pos + 16])[0]; h = 16
        assert n >= h and pos + n <= end, 'box %r runs past its parent' % t
        path = up + (t,)
        if t in C:
            yield from leaves(d, pos + h + (4 if t == b'meta' else 0), pos + n, path)
        elif path[:2] != (b'moov', b'udta'):
            yield path, pos, h, n
        pos += n
    assert pos == end, 'boxes end at %d, their parent at %d' % (pos, end)
def moved(pa, va, pb, vb, what):
    assert a[va:va + 16] == b[vb:vb + 16], '%r points elsewhere' % (what,)
la, lb = list(leaves(a, 0, len(a), ())), list(leaves(b, 0, len(b), ()))
assert [x[0] for x in la] == [x[0] for x in lb], 'the boxes differ'
for (path, pa, ha, na), (_, pb, hb, nb) in zip(la, lb):
    x, y = a[pa:pa + na], b[pb:pb + nb]
    if path[-1] in (b'stco', b'co64'):
        w = 4 if path[-1] == b'stco' else 8
        assert x[:16] == y[:16], path
        for i in range(struct.unpack('>I', x[12:16])[0]):
            moved(pa, int.from_bytes(x[16 + w * i:16 + w * (i + 1)], 'big'), pb,
                  int.from_bytes(y[16 + w * i:16 + w * (i + 1)], 'big'), path)
    elif path[-1] == b'tfhd' and x[11] & 1:
        assert x[:16] == y[:16] and x[24:] == y[24:], path
        moved(pa, struct.unpack('>Q', x[16:24])[0], pb, struct.unpack('>Q', y[16:24])[0], path)
    else:
        assert x == y, '%r changed' % (path,)
ta, tb = MP4(before).tags or {}, MP4(after).tags
assert tb['\xa9nam'] == [title], tb['\xa9nam']
rest = lambda t: sorted((k, repr(v)) for k, v in t.items() if k != '\xa9nam')
assert rest(ta) == rest(tb), 'the other items differ'
pcm = lambda p: subprocess.run(['ffmpeg', '-v', 'error', '-i', p, '-f', 's16le', '-'], capture_output=True, check=True).stdout
assert pcm(before) == pcm(after), 'the audio differs'
print('same')
)PY";

} // namespace

TEST(M4aLayouts, FilesOtherProgramsWroteTakeAnEditThatChangesNothingElse)
{
    TestDir dir;
    const QString made = dir.file("made");
    ASSERT_TRUE(QDir().mkpath(made));
    const QString frag = "+frag_keyframe+empty_moov";
    ASSERT_TRUE(media::makeAudio(made + "/plain.m4a", {"-c:a", "aac"}, 1));
    ASSERT_TRUE(media::makeAudio(made + "/fast.m4a", {"-c:a", "aac", "-movflags", "+faststart"}, 1));
    ASSERT_TRUE(media::makeAudio(made + "/frag.m4a", {"-c:a", "aac", "-movflags", frag}, 1));
    ASSERT_TRUE(media::makeAudio(made + "/moof.m4a",
                                 {"-c:a", "aac", "-movflags", frag + "+default_base_moof", "-frag_duration", "300000"}, 1));
    ASSERT_TRUE(media::makeAudio(made + "/frags.m4a", {"-c:a", "aac", "-movflags", frag, "-frag_duration", "300000"}, 1));
    bool ok = false;
    media::runPython(LayoutsScript, {made}, &ok);
    ASSERT_TRUE(ok);

    // A title long enough to outgrow mutagen's padding: the audio moves.
    const QString title = QString::fromUtf8("New \xF0\x9F\x8E\xB8 ") + QString(3000, 't');
    const struct {
        const char *file, *what;
    } written[] = {
        {"plain.m4a", "ffmpeg's, the movie box after the audio"},
        {"fast.m4a", "ffmpeg's, the movie box first"},
        {"tagged-plain.m4a", "tagged by mutagen, the movie box after the audio"},
        {"tagged-fast.m4a", "tagged by mutagen, the movie box first"},
        {"free-first.m4a", "the padding before the item list"},
        {"no-udta.m4a", "no udta, the movie box first"},
        {"no-udta-plain.m4a", "no udta, the movie box after the audio"},
        {"no-meta.m4a", "a udta without meta"},
        {"long-moov.m4a", "tagged, the movie box of 64-bit size"},
        {"frag.m4a", "fragmented, one fragment with a base offset"},
        {"tagged-frag.m4a", "fragmented, tagged by mutagen"},
        {"moof.m4a", "fragmented, fragments based on their own box"},
    };
    for (const auto &c : written) {
        SCOPED_TRACE(c.what);
        const QString source = made + "/" + c.file, m4a = dir.file(c.file);
        ASSERT_TRUE(QFile::copy(source, m4a));
        TagStore::forget();
        ASSERT_TRUE(TagStore::read(m4a));
        const int status = TagAttributes().SetAttribute(m4a, 0, "Title", 1, title, 0);
        ASSERT_EQ(status, int(TagStore::Ok)) << TagStore::statusText(status).toStdString();
        EXPECT_EQ(media::runPython(CompareScript, {source, m4a, title}, &ok), "same\n");
        EXPECT_TRUE(ok);
        TagStore::forget();
        const auto snap = TagStore::read(m4a);
        ASSERT_TRUE(snap);
        EXPECT_EQ(snap->basics().title, title);
    }

    // Several fragments with base offsets: TagLib moves only the first fragment's,
    // the audio of the others would be read from the wrong place.
    const QString frags = dir.file("frags.m4a");
    ASSERT_TRUE(QFile::copy(made + "/frags.m4a", frags));
    const QByteArray before = fx::readFile(frags);
    TagStore::forget();
    ASSERT_TRUE(TagStore::read(frags));
    EXPECT_EQ(TagAttributes().SetAttribute(frags, 0, "Title", 1, title, 0), int(TagStore::UnsafeLayout));
    EXPECT_TRUE(fx::readFile(frags) == before);
}

TEST(M4aLayouts, LayoutsTheRewriteWouldDamageAreRefusedAndLeftAsTheyWere)
{
    // TagLib puts the new item list in place of the old one and the free boxes
    // beside it (or, with none, right after the header of udta or of the movie
    // box), grows the boxes on the way and moves the offset tables of the movie box
    // and of the first fragment that lie after that place. A table at that place
    // or in it is read from the new bytes (its count can run for hours, its entries
    // over the new tag); a free box running past its meta box takes the boxes after
    // it along; a size of 0 would become the growth alone.
    const struct {
        const char *what;
        QByteArray bytes;
        bool refused;
    } cases[] = {
        {"untagged, the table first in the movie box", file([](quint32 a) { return box("moov", chunkOffsets(a) + Mvhd); }),
         true},
        {"untagged, the table first in udta",
         file([](quint32 a) { return box("moov", Mvhd + box("udta", chunkOffsets(a))); }), true},
        {"tagged, the table in the item list",
         file([](quint32 a) { return box("moov", Mvhd + box("udta", meta(itemList(chunkOffsets(a))))); }), true},
        {"tagged, a free box after the item list running past the end of the file", file([](quint32) {
             return box("moov", Mvhd + box("udta", meta(itemList() + sizedBox(0x7FFFFFF0, "free"))));
         }), true},
        {"tagged, a free box after the item list running over the audio",
         Ftyp + box("moov", Mvhd + box("udta", meta(itemList() + sizedBox(8 + 8 + 64, "free")))) + Audio, true},
        {"tagged, a movie box of size 0 (to the end)",
         Ftyp + Audio + sizedBox(0, "moov", Mvhd + box("udta", meta(itemList()))), true},
        {"untagged, a movie box of 64-bit size",
         file([](quint32 a) { return longBox("moov", Mvhd + track(chunkOffsets(a))); }), true},
        {"a fragment header too short for its base offset",
         file([](quint32) { return box("moov", Mvhd) + box("moof", box("traf", box("tfhd", be32(1) + be32(1)))); }),
         true},
        {"a second fragment with a base offset", file([](quint32 a) {
             return box("moov", Mvhd) + box("moof", box("traf", fragmentHeader(a))) +
                    box("moof", box("traf", fragmentHeader(a)));
         }), true},
        // Tables TagLib leaves alone, and a second fragment that needs no moving.
        {"a chunk-offset box of 64-bit size outside the movie box", file([](quint32 a) {
             return box("moov", Mvhd + box("udta", meta(itemList()))) + longBox("stco", be32(0) + be32(1) + be32(a));
         }), false},
        {"a second fragment whose base offset lies before the tag",
         Ftyp + Audio + box("moov", Mvhd) + box("moof", box("traf", fragmentHeader(Ftyp.size() + 8))) +
             box("moof", box("traf", fragmentHeader(Ftyp.size() + 8))),
         false},
    };
    TestDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString m4a = dir.file("a.m4a");
        ASSERT_TRUE(fx::writeFile(m4a, c.bytes));
        TagStore::forget();
        ASSERT_TRUE(TagStore::read(m4a));
        const int status = TagAttributes().SetAttribute(m4a, 0, "Title", 1, "New", 0);
        if (c.refused) {
            EXPECT_EQ(status, int(TagStore::UnsafeLayout));
            EXPECT_TRUE(fx::readFile(m4a) == c.bytes);
        } else {
            EXPECT_EQ(status, int(TagStore::Ok)) << TagStore::statusText(status).toStdString();
            TagStore::forget();
            const auto snap = TagStore::read(m4a);
            ASSERT_TRUE(snap);
            EXPECT_EQ(snap->basics().title, "New");
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.m4a"});
    }
}
