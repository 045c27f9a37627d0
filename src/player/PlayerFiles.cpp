/*
 * Carries the player's settings and lists between ProgramValues and line-based text files in a
 * given folder. Each file has a reader and a writer that go through the same values in the same
 * order, and that order is the whole format, so a change to one side needs the same change in the
 * other. The history and the favourites pass through ListRows on their way out, and withChanges
 * merges such rows without touching files or ProgramValues. The history's count is its last used
 * slot, starting from 0, while the favourites and the memorised speeds count entries from 1.
 */
#include "player/PlayerFiles.h"

#include "core/Settings.h"
#include "platform/FileWrite.h"

#include <QDir>
#include <algorithm>
#include <cmath>

namespace playerfiles {

using settings::LineReader;
using settings::LineWriter;

QString path(const QString &folder, const char *name) { return QDir(folder).filePath(QString::fromLatin1(name)); }

void readEQConfig(ProgramValues &v, const QString &folder)
{
    LineReader r = LineReader::fromFile(path(folder, EQConfigFile));
    r.getInt16(v.flgEQOn);
    r.getInt16(v.EQPreset);
    for (int16_t &gain : v.EQPresets[16]) {
        // The copy starts as the present gain, so a file that ends early puts the same value back.
        // A gain of 15 is taken and 16 is not, but its line is used up either way, which keeps the
        // later gains in their places.
        int16_t g = gain;
        r.getInt16(g);
        if (g >= -15 && g <= 15)
            gain = g;
    }
}

bool writeEQConfig(const ProgramValues &v, const QString &folder)
{
    LineWriter w;
    w.putInt(v.flgEQOn);
    w.putInt(v.EQPreset);
    for (int16_t gain : v.EQPresets[16])
        w.putInt(gain);
    return w.saveTo(path(folder, EQConfigFile));
}

// Entries are written from index 1, so the three lists must already hold an entry 0 when this
// appends to them; without it the first song would be left out of the next save.
void readSpeedPitch(ProgramValues &v, const QString &folder)
{
    LineReader r = LineReader::fromFile(path(folder, SpeedPitchFile));
    while (!r.atEnd()) {
        // Declared inside the loop so that a short last group gets empty texts and not those of
        // the song before. Seven lines make three entries, the third with a path only.
        QString file, speed, pitch;
        r.getString(file);
        r.getString(speed);
        r.getString(pitch);
        v.SpeedPitchFiles << file;
        v.SpeedPitchSpeeds << speed;
        v.SpeedPitchPitches << pitch;
        ++v.SpeedPitchCount;
    }
}

bool writeSpeedPitch(const ProgramValues &v, const QString &folder)
{
    LineWriter w;
    // value() gives an empty text where a list is too short, so each entry still takes three lines
    // and the groups after it stay in step.
    for (int k = 1; k <= v.SpeedPitchCount; ++k) {
        w.putString(v.SpeedPitchFiles.value(k));
        w.putString(v.SpeedPitchSpeeds.value(k));
        w.putString(v.SpeedPitchPitches.value(k));
    }
    return w.saveTo(path(folder, SpeedPitchFile));
}

void readScope(ProgramValues &v, const QString &folder)
{
    LineReader r = LineReader::fromFile(path(folder, ScopeFile));
    r.getInt32(v.ScopeLineColour);
    r.getInt32(v.ScopePeakColour);
    r.getInt32(v.ScopeBackColour);
    r.getInt16(v.ScopeType);
    r.getInt16(v.ScopeShape);
    r.getInt16(v.ScopeShowBack);
    r.getInt16(v.ScopePreset);
    r.getInt16(v.ScopeAutoChange);
    r.getInt16(v.ScopeWidth);
}

bool writeScope(const ProgramValues &v, const QString &folder)
{
    LineWriter w;
    // The colours are 32-bit and the rest 16-bit; the casts give the list the single type that a
    // braced loop range needs.
    for (long n : {long(v.ScopeLineColour), long(v.ScopePeakColour), long(v.ScopeBackColour), long(v.ScopeType),
                   long(v.ScopeShape), long(v.ScopeShowBack), long(v.ScopePreset), long(v.ScopeAutoChange),
                   long(v.ScopeWidth)})
        w.putInt(n);
    return w.saveTo(path(folder, ScopeFile));
}

namespace {

// The lines of a list file, at most `most` of them.
ListFile readLines(const QString &file, int most, QStringList &lines)
{
    bool exists = false;
    LineReader r = LineReader::fromFile(file, &exists);
    if (!exists)
        return ListFile::Missing;
    if (!r.readable())
        return ListFile::Unreadable;
    // Cleared only after both checks, so a missing or unreadable file leaves the caller's list as
    // it was. An empty file counts as read and gives no rows.
    lines.clear();
    while (!r.atEnd() && lines.size() < most) {
        QString line;   // a damaged line is an empty one
        r.getString(line);
        lines << line;
    }
    return ListFile::Read;
}

// A list's paths and their texts name the same rows: both files are replaced or neither.
bool writeListPair(const QString &folder, const char *pathsFile, const QStringList &paths, const char *textsFile,
                   const QStringList &texts)
{
    LineWriter f, t;
    for (const QString &l : paths)
        f.putString(l);
    for (const QString &l : texts)
        t.putString(l);
    return platform::putFilesInPlace(path(folder, pathsFile), f.data(), path(folder, textsFile), t.data());
}

} // namespace

ListFile readLast100(ProgramValues &v, const QString &folder)
{
    QStringList files;
    const ListFile got = readLines(path(folder, Last100File), 100, files);
    if (got != ListFile::Read)
        return got;
    // value() is empty past the end, so the slots behind a shorter list are wiped too and no older
    // path stays there.
    for (int i = 0; i <= 100; ++i)
        v.Last100Files[size_t(i)] = files.value(i);
    // The count is the last used index: 100 lines give 99, one line gives 0 and an empty file
    // gives -1.
    v.Last100Count = int16_t(files.size() - 1);
    QStringList texts;
    if (readLines(path(folder, Last100DefFile), 100, texts) == ListFile::Read)
        for (int i = 0; i <= 100; ++i)
            v.Last100Texts[size_t(i)] = texts.value(i);
    return ListFile::Read;
}

bool writeLast100(const ProgramValues &v, const QString &folder)
{
    const ListRows rows = last100Rows(v);
    return writeListPair(folder, Last100File, rows.paths, Last100DefFile, rows.texts);
}

ListFile readFavs(ProgramValues &v, const QString &folder)
{
    QStringList files;
    // The count is a 16-bit number.
    const ListFile got = readLines(path(folder, FavsFile), 32767, files);
    if (got != ListFile::Read)
        return got;
    // The empty entry in front puts the first favourite at index 1, where favRows and FavCount
    // expect it.
    v.FavFiles = QStringList{QString()} + files;
    v.FavCount = int16_t(files.size());
    QStringList texts;
    // The number of paths is the limit here, which drops surplus texts. With five paths and three
    // texts, the loop below adds two empty ones, so both lists keep the same indexes.
    if (readLines(path(folder, FavsDefFile), int(files.size()), texts) == ListFile::Read) {
        while (texts.size() < files.size())
            texts << QString();
        v.FavTexts = QStringList{QString()} + texts;
    }
    return ListFile::Read;
}

bool writeFavs(const ProgramValues &v, const QString &folder)
{
    const ListRows rows = favRows(v);
    return writeListPair(folder, FavsFile, rows.paths, FavsDefFile, rows.texts);
}

ListRows last100Rows(const ProgramValues &v)
{
    ListRows rows;
    // A count of -1 gives no rows, and the second test keeps the index inside the array's slots 0
    // to 100.
    for (int i = 0; i <= v.Last100Count && i <= 100; ++i) {
        rows.paths << v.Last100Files[size_t(i)];
        rows.texts << v.Last100Texts[size_t(i)];
    }
    return rows;
}

void setLast100Rows(ProgramValues &v, const ListRows &rows)
{
    for (int i = 0; i <= 100; ++i) {
        v.Last100Files[size_t(i)] = rows.paths.value(i);
        v.Last100Texts[size_t(i)] = rows.texts.value(i);
    }
    // Three rows give 2, none gives -1, and 250 are held to 100 and give 99.
    v.Last100Count = int16_t(std::min<qsizetype>(rows.paths.size(), 100) - 1);
}

ListRows favRows(const ProgramValues &v)
{
    ListRows rows;
    for (int i = 1; i <= v.FavCount; ++i) {
        rows.paths << v.FavFiles.value(i);
        rows.texts << v.FavTexts.value(i);
    }
    return rows;
}

void setFavRows(ProgramValues &v, const ListRows &rows)
{
    v.FavFiles = QStringList{QString()} + rows.paths;
    v.FavTexts = QStringList{QString()};
    // The loop runs over the paths, so FavTexts gets one text for each path, empty where rows has
    // none, and surplus texts are left behind.
    for (int i = 0; i < rows.paths.size(); ++i)
        v.FavTexts << rows.texts.value(i);
    v.FavCount = int16_t(rows.paths.size());
}

ListRows withChanges(const ListRows &read, const ListRows &now, const ListRows &onDisk, bool atFront, int most)
{
    // Example: read A B C, now N A C, on disk A B C D. N is added, B was removed in this run, and
    // D came from elsewhere and stays. At the front the result is N A C D, at the end A C D N.
    ListRows added, out;
    for (int i = 0; i < now.paths.size(); ++i) {
        const QString &p = now.paths[i];
        // A path that was read but has since gone from the disk is not an addition, so a removal
        // made elsewhere is not undone. The last test lets a path that is new twice come in once,
        // with its first text.
        if (!p.isEmpty() && !read.paths.contains(p) && !onDisk.paths.contains(p) && !added.paths.contains(p)) {
            added.paths << p;
            added.texts << now.texts.value(i);
        }
    }
    if (atFront)
        out = added;
    for (int i = 0; i < onDisk.paths.size(); ++i) {
        const QString &p = onDisk.paths[i];
        if (!p.isEmpty() && read.paths.contains(p) && !now.paths.contains(p))
            continue;   // removed in this run
        out.paths << p;
        out.texts << onDisk.texts.value(i);
    }
    if (!atFront) {
        out.paths << added.paths;
        out.texts << added.texts;
    }
    // The cut takes rows from the tail: with atFront these are the disk's last rows, otherwise the
    // added ones go first. Paths and texts are cut alike so that they stay paired.
    out.paths = out.paths.mid(0, most);
    out.texts = out.texts.mid(0, most);
    return out;
}

bool readNumber(const QString &text, double &value)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.isEmpty())
        return false;
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return false;
    value = d;
    return true;
}

} // namespace playerfiles
