#pragma once
// Files tagged by other programs, as the tag editor meets them, and what differs
// between two of mutagen's readings of one.
#include "common/MediaFixtures.h"
#include <QFile>
#include <QJsonObject>
#include <QStringList>

namespace otherfiles {

enum Kind { V23, V24, V1, Wma };

// Tagged in every field the editor shows and more: "id3" (mutagen, the version
// given: two artists and composers, a second comment with a description, a user
// text, lyrics, a front cover) and "asf" (mutagen: the same fields and a
// publisher).
inline const char *const Everything = R"PY(
import sys
from mutagen.id3 import ID3, TIT2, TPE1, TCOM, TALB, TRCK, TDRC, COMM, TCON, TOPE, TENC, TCOP, TXXX, USLT, APIC
from mutagen.asf import ASF
mode, path = sys.argv[1], sys.argv[2]
if mode == 'id3':
    t = ID3()
    t.add(TIT2(encoding=3, text=['Old Title']))
    t.add(TPE1(encoding=3, text=['Old Artist', 'Second Artist']))
    t.add(TALB(encoding=3, text=['Old Album']))
    t.add(TRCK(encoding=3, text=['3/12']))
    t.add(TDRC(encoding=3, text=['2001']))
    t.add(COMM(encoding=3, lang='eng', desc='', text=['Old comment']))
    t.add(COMM(encoding=3, lang='eng', desc='iTunNORM', text=['000001A0']))
    t.add(TCON(encoding=3, text=['Rock']))
    t.add(TOPE(encoding=3, text=['Orig']))
    t.add(TENC(encoding=3, text=['Encoder']))
    t.add(TCOP(encoding=3, text=['(c) Old']))
    t.add(TCOM(encoding=3, text=['Composer One', 'Composer Two']))
    t.add(TXXX(encoding=3, desc='REPLAYGAIN_TRACK_GAIN', text=['-6.50 dB']))
    t.add(USLT(encoding=3, lang='eng', desc='', text='Words'))
    t.add(APIC(encoding=3, mime='image/png', type=3, desc='Front', data=bytes.fromhex(sys.argv[4])))
    t.save(path, v2_version=int(sys.argv[3]), v23_sep=None)
else:
    f = ASF(path)
    f['Title'] = ['Old Title']
    f['Author'] = ['Old Artist', 'Second Artist']
    f['WM/AlbumTitle'] = ['Old Album']
    f['WM/TrackNumber'] = ['3']
    f['WM/Year'] = ['2001']
    f['Description'] = ['Old comment']
    f['WM/Genre'] = ['Rock']
    f['WM/OriginalArtist'] = ['Orig']
    f['WM/EncodedBy'] = ['Encoder']
    f['Copyright'] = ['(c) Old']
    f['WM/Composer'] = ['Composer One', 'Composer Two']
    f['WM/Publisher'] = ['Label']
    f.save()
)PY";

// A file of that kind at path (made anew): MP3 with an ID3v2.3 or 2.4 tag and
// WMA tagged as above (png: the front cover's bytes), or an MP3 with an ID3v1
// tag alone, ffmpeg's (title "Old Title", artist "Old Artist", album "Old
// Album", year 1999, comment "Old comment", track 7, genre Rock).
inline bool make(Kind kind, const QString &path, const QByteArray &png)
{
    QFile::remove(path);
    bool ok = false;
    if (kind == Wma) {
        if (!media::makeAudio(path, {"-c:a", "wmav2"}))
            return false;
        media::runPython(QString::fromUtf8(Everything), {"asf", path}, &ok);
    } else if (kind == V1) {
        // ffmpeg's ID3v1 writer takes the values by their ID3v2 names.
        ok = media::makeAudio(path, {"-id3v2_version", "0", "-write_id3v1", "1", "-metadata", "TIT2=Old Title",
                                     "-metadata", "TPE1=Old Artist", "-metadata", "TALB=Old Album", "-metadata",
                                     "TDRC=1999", "-metadata", "comment=Old comment", "-metadata", "TRCK=7",
                                     "-metadata", "TCON=Rock"});
    } else {
        if (!media::makeAudio(path, {"-id3v2_version", "0"}))
            return false;
        media::runPython(QString::fromUtf8(Everything),
                         {"id3", path, kind == V23 ? "3" : "4", QString::fromLatin1(png.toHex())}, &ok);
    }
    return ok;
}

// The frames of `after` that differ from `before`, by key ("-key" for one gone).
inline QStringList changed(const QJsonObject &before, const QJsonObject &after)
{
    QStringList out;
    for (auto it = after.begin(); it != after.end(); ++it)
        if (before.value(it.key()) != it.value())
            out << it.key();
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!after.contains(it.key()))
            out << '-' + it.key();
    return out;
}

} // namespace otherfiles
