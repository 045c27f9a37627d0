#pragma once
#include <QString>
#include <cstdint>

// The audio editor's values that outlive its window: the encoder settings its
// four option windows edit and AEConfig.dat keeps, the lines of that file the
// editor only carries, and the names and state of the document it edits. The
// window is made anew at every opening; these stay for the run. One instance, ED.
struct EditorValues {
    // MP3 saves (frmMP3Setup)
    int16_t EdMP3Mode = 1;          // 0 presets, 1 constant bit rate, 2 average (settings file only)
    int16_t EdMP3Preset = 1;        // 0 Medium, 1 Standard, 2 High, 3 Extreme
    int32_t EdMP3BitRate = 128000;  // bit/s
    int32_t EdMP3SampleRate = 44100, EdMP3Channels = 2, EdMP3Bits = 16;
    int32_t EdMP3UseOriginal = 0;   // non-zero: keep the document's own format

    // WAV saves (frmWAVSetup)
    int32_t EdWAVSampleRate = 44100, EdWAVChannels = 2, EdWAVBits = 16;
    int32_t EdWAVUseOriginal = 0;

    // WMA saves (frmWMASetup)
    int32_t EdWMAMode = 1;          // 0 by quality, 1 constant bit rate
    int32_t EdWMASampleRate = 44100, EdWMAChannels = 2, EdWMABits = 16;
    int32_t EdWMABitRate = 128000;  // bit/s
    int32_t EdWMAVBRQuality = 90;
    int32_t EdWMAUseOriginal = 0;   // 1: keep the document's own format

    // AAC, M4A and MP4 saves (frmAACSetup)
    int32_t EdAACQuality = 100;
    int32_t EdAACBitRate = 128;     // kbit/s
    int32_t EdAACSampleRate = 44100, EdAACChannels = 2, EdAACBits = 16;
    int16_t EdAACAddPhoto = 0;      // 1: M4A and MP4 saves carry the cover
    int16_t EdAACUseOriginal = 0;

    // AEConfig.dat lines the editor keeps without using them (by line number)
    int32_t Kept38 = 0, Kept39 = 0;
    int16_t Kept40 = 0;
    QString Kept42;
    int16_t Kept46 = 1;
    int32_t Kept48 = 128;
    int16_t Kept49 = 1, Kept50 = 1;
    QString Kept51;
    int16_t Kept52 = 0, Kept53 = 1, Kept54 = 1;
    int16_t flgEdFormatOnSave = 1;  // the toolbar's Save asks for the document's format first

    // The document
    QString EditFileName;   // the user's name for it: the file opened, then the file saved
    QString WorkFile;       // the file the document was read from or last written to
    QString LastFolder;     // folder of the file last opened, with its final separator
    QString OutputFile;     // the file opened, shown in the caption
    QString EdSourceFolder; // folder of the file last chosen in an open dialog
    QString EdWorkFolder;   // where the editor puts its pasted files
    QString EdCoverFile;    // the cover picture found beside the opened file
    int16_t EdSaveFormat = 0;   // 0 WAV, 1 MP3, 2 WMA, 3 AAC, 4 M4A, 5 MP4
    QString EdSavedFile;        // the destination of the save in hand

    // The busy animation goes on from the frame where the last showing stopped.
    int LoadAnimIndex = 0;
};

extern EditorValues ED;
