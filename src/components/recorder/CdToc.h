#pragma once
// A disc's table of contents as the recorder's CD side reads it, through libcdio:
// real drives and disc images (BIN/CUE, cdrdao TOC, NRG) alike.
#include <QList>
#include <QString>

struct CdTocTrack {
    int number = 0;      // the disc's own track number
    int start = 0;       // first sector (LSN)
    int sectors = 0;     // up to the next track's start (or the lead-out)
    bool audio = false;
    bool cut = false;    // the lead-out comes before the next track: the end is missing
};

struct CdToc {
    QList<CdTocTrack> tracks;
    int leadOut = 0;     // LSN of the lead-out

    bool isEmpty() const { return tracks.isEmpty(); }
};

// The kinds of drive state the CD window tells apart.
enum class CdMedium { Unknown, NoDisc, Loaded };

// Reads the table of the disc at path (a device or, where image is set, an image
// file). False when there is no readable disc there, with the reason in *error where
// there is one to give (an image that names a missing file, a broken image).
bool readCdToc(const QString &path, bool image, CdToc &out, QString *error = nullptr);

// Whether a disc is in the drive, cheaply enough to be asked five times a second:
// an image is a disc while its file exists; a device is asked through the kernel.
CdMedium cdMedium(const QString &path, bool image);

// "Vendor Model" of a device; empty when it does not say.
QString cdDeviceModel(const QString &path);

// Silences libcdio's messages on standard error (once per process).
void quietCdio();
