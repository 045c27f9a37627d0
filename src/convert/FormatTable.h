#pragma once
#include <QString>
#include <array>

// The 19 output formats, by their stored number (OutputFormat 1..19).
namespace formats {

struct FormatInfo {
    int number;            // OutputFormat
    int menuItem;          // f1..f19: position in the popup
    const char *option;    // name of the hidden option
    const char *caption;   // popup caption, shown in lblConversionFormat
    const char *formatName;     // FormatName
    const char *saveFormatName; // SaveFormatName (label word)
    const char *extension;      // what the conversion writes
};

constexpr int Count = 19;
// The number of the APE slot: an option with no number, no menu item, no extension.
constexpr int ApeSlot = 20;

// nullptr for numbers outside 1..19.
const FormatInfo *byNumber(int number);
// The format whose menu item is f<item>; nullptr outside 1..19.
const FormatInfo *byMenuItem(int item);

// Slot order in which the label word is chosen (the option numbers, APE last).
const std::array<int, 20> &labelOrder();

// FileTypeNames slots 1..14 (15..26 are empty).
const std::array<const char *, 15> &fileTypeNames();

// The mirror folder of one source under outputFolder: the source's last two folder
// levels when the upper one has more than 4 characters, else its own folder when that
// has more than 4, else outputFolder itself. A folder that already holds a file of
// the source's name (the source itself when the output lies inside the source tree)
// or of the output's name (an earlier output) gets " M", then " M2", " M3" ... until
// one holds neither, so a converted file never replaces another. Nothing is created here.
struct MirrorPlan {
    QString grand;        // to create before folder; empty when folder has one level
    QString folder;       // the mirror folder
};
MirrorPlan mirrorPlan(const QString &outputFolder, const QString &sourcePath,
                      const QString &sourceName, const QString &outputName = {});

// AAC values: the list offers "22050" and "256000"; older settings hold 22000 Hz and
// 252 kbit/s, which AAC has not, and mean the nearest rates it has.
int aacRate(int hz);
int aacBitrate(int kbps);

} // namespace formats
