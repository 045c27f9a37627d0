/*
 * Holds the fixed tables of output formats and file types with their lookups, and works out where
 * a mirrored file goes. The mirror part takes the last two folder names from the source path and
 * puts them under the output folder, then adds a suffix if a file of the same name is already
 * there. It only looks at the disk and creates nothing, so the answer holds only until the folders
 * change.
 */
#include "convert/FormatTable.h"
#include "platform/Paths.h"
#include <QFileInfo>

namespace formats {
namespace {

// Each row's first value is its position plus one, and byNumber indexes on that: 8 gives
// kFormats[7], the WAV row. Inserting or reordering rows would make numbers fetch the wrong
// format.
const std::array<FormatInfo, Count> kFormats{{
    {1, 6, "chWMA", "WMA - Windows Media Audio (Can show album info, cover image, lyrics)", "WMA", "WMA", ".wma"},
    {2, 8, "chMP2", "MP2 - Mpeg layer 2 (Can show album info)", "MP2", "MP2", ".mp2"},
    {3, 2, "chMP3", "MP3 - Mpeg layer 3 (Can show album info, cover image, lyrics)", "MP3", "MP3", ".mp3"},
    {4, 5, "chMP4", "MP4 - Apple iTunes (Can show album info and cover image)", "MP4", "MP4", ".mp4"},
    {5, 4, "chAAC", "AAC - Apple iTunes Basic", "AAC", "AAC", ".aac"},
    {6, 3, "chM4A", "M4A - Apple iTunes (Can show album info and cover image)", "M4A", "M4A", ".m4a"},
    {7, 7, "chOGG", "OGG - Ogg Vorbis", "OGG", "OGG", ".ogg"},
    {8, 1, "chACM", "WAV - Microsoft Wave Audio (Will burn to CD as standard audio)", "WAV", "WAV (PCM)", ".wav"},
    {9, 11, "chGSM", "GSM - Compressed WAV", "GSM", "GSM", ".wav"},
    {10, 13, "chVOX", "VOX - Dialogic ADPCM", "VOX", "VOX", ".vox"},
    {11, 10, "chADPCM", "ADPCM - Compressed WAV", "ADPCM", "ADPCM", ".wav"},
    {12, 19, "chAIFC", "AIFC", "AIFC", "AIFC", ".aif"},
    {13, 9, "chPCM", "PCM - Raw WAV File", "PCM", "RAW", ".raw"},
    {14, 14, "chG721", "G721", "G721", "G.721", ".g721"},
    {15, 15, "chG723", "G723", "G723", "G.723", ".g723"},
    {16, 16, "chG726", "G726", "G726", "G.726", ".g726"},
    {17, 12, "chDSP", "DSP - Compressed WAV", "DSP", "DSP", ".wav"},
    {18, 17, "chULAW", "ULAW - RAW Audio", "ULAW", "U-LAW", ".wav"},
    {19, 18, "chALAW", "ALAW - RAW Audio", "ALAW", "A-LAW", ".wav"},
}};

// chWMA, chMP2, chMP3, chOGG, chGSM, chVOX, chACM, chADPCM, chG726, chG723, chDSP,
// chULAW, chPCM, chAIFC, chG721, chALAW, chAAC, chM4A, chMP4, chAPE
const std::array<int, 20> kLabelOrder{1, 2, 3, 7, 9, 10, 8, 11, 16, 15, 17, 18, 13, 12, 14, 19, 5, 6, 4, ApeSlot};

// Indexed from 1, with a blank at 0. These positions are not the format numbers above: MP3 is 2
// here but 3 there.
const std::array<const char *, 15> kFileTypeNames{
    "",
    "WAV - Microsoft Wave Audio",
    "MP3 - Mpeg layer 3 (Can show album information)",
    "M4A - Apple iTunes (Can show album information)",
    "AAC - Apple iTunes Basic (no album info)",
    "MP4 - Apple iTunes (Can show album information)",
    "WMA - Windows Media Audio (Can show album information)",
    "OGG - Ogg Vorbis",
    "MP2 - Mpeg layer 2 (Can show album information)",
    "AVI - Video",
    "WMV - Windows Media Video",
    "MP1 - Mpeg layer 1",
    "MPC - MusicPack",
    "VOX - Dialogic ADPCM",
    "FLAC - Free Lossless Audio Codec",
};

bool isSeparator(QChar c) { return c == QLatin1Char('/') || c == platform::separator(); }

// Searches backwards from the given index, that one included. An empty string gives a start of -1,
// which skips the loop and returns -1.
int lastSeparator(const QString &s, int from) {
    for (int i = from; i >= 0; --i)
        if (isSeparator(s[i])) return i;
    return -1;
}

// A folder with no file of either name; the suffixes keep the mirror from replacing one.
QString freeFolder(const QString &folder, const QString &name, const QString &outputName) {
    // An empty name counts as no clash, and a folder that does not exist yet holds neither file,
    // so it is free.
    auto holds = [&](const QString &f) {
        return (!name.isEmpty() && QFileInfo::exists(platform::joinPath(f, name))) ||
               (!outputName.isEmpty() && QFileInfo::exists(platform::joinPath(f, outputName)));
    };
    if (!holds(folder)) return folder;
    QString candidate = folder + QStringLiteral(" M");
    // For a folder "Album" the names tried are "Album", "Album M", "Album M2", "Album M3" and so
    // on; the limit keeps the search from running endlessly.
    for (int n = 2; holds(candidate) && n < 10000; ++n)
        candidate = folder + QStringLiteral(" M") + QString::number(n);
    return candidate;
}

} // namespace

const FormatInfo *byNumber(int number) {
    // Numbers count from 1, so 0 and anything past the table give null, which the caller must
    // check for.
    if (number < 1 || number > Count) return nullptr;
    return &kFormats[number - 1];
}

const FormatInfo *byMenuItem(int item) {
    for (const auto &f : kFormats)
        if (f.menuItem == item) return &f;
    return nullptr;
}

const std::array<int, 20> &labelOrder() { return kLabelOrder; }
const std::array<const char *, 15> &fileTypeNames() { return kFileTypeNames; }

MirrorPlan mirrorPlan(const QString &outputFolder, const QString &sourcePath, const QString &sourceName,
                      const QString &outputName) {
    const QString &s = sourcePath;
    // From "/music/Artist Name/Album One/a.mp3" the parent is "Album One" and the grand "Artist
    // Name". A separator at index 0 has nothing before it, so the search stops there: "/a.mp3"
    // leaves both names empty.
    const int last = lastSeparator(s, s.size() - 1);
    const int second = last > 0 ? lastSeparator(s, last - 1) : -1;
    const int third = second > 0 ? lastSeparator(s, second - 1) : -1;
    // The folder holding the file, and the one above it (everything before it when
    // the path has no third separator from the end).
    const QString parent = last < 0 ? QString() : s.mid(second + 1, last - second - 1);
    const QString grand = second < 0 ? QString() : s.mid(third + 1, second - third - 1);

    MirrorPlan plan;
    // Only names of five characters or more count, which keeps out a drive: "C:/Music/a.mp3" has
    // the grand "C:", so the next branch uses "Music" alone. A short parent under a long grand is
    // still kept.
    if (grand.size() > 4) {
        // Set only in this branch. A clash suffix goes on the inner folder, never on this one.
        plan.grand = platform::joinPath(outputFolder, grand);
        plan.folder = freeFolder(platform::joinPath(plan.grand, parent), sourceName, outputName);
    } else if (parent.size() > 4) {
        plan.folder = freeFolder(platform::joinPath(outputFolder, parent), sourceName, outputName);
    } else {
        // Neither name is long enough, so the file goes straight into the output folder; on a
        // clash "/out" becomes "/out M", a folder beside it.
        plan.folder = freeFolder(outputFolder, sourceName, outputName);
    }
    return plan;
}

// 22000 becomes 22050, a standard AAC sampling rate; other rates, such as 44100, pass unchanged.
int aacRate(int hz) { return hz == 22000 ? 22050 : hz; }
int aacBitrate(int kbps) { return kbps == 252 ? 256 : kbps; }

} // namespace formats
