#pragma once
// One track read from a CD drive (or disc image) into a 44100 Hz 16-bit stereo WAV
// file. Runs on the recorder's worker thread; nothing in here touches Qt objects.
#include <QString>
#include <atomic>
#include <functional>

struct CdRipRequest {
    QString source;          // the drive's device or image path
    bool image = false;      // an image: the rip fails when its file goes away
    int track = 0;           // the disc's track number
    int start = 0;           // first sector (LSN)
    int sectors = 0;
    QString destination;
    bool paranoia = false;   // verify and repair with libcdio-paranoia
    int retries = 20;        // re-reads of one sector before it counts as unreadable
    std::function<void(int lsn)> beforeRead; // tests: runs on the rip's thread before each read
};

struct CdRipOutcome {
    enum Code { Done = 0, Cancelled = 1, OpenFailed = 2, ReadFailed = 3, WriteFailed = 4, DiscRemoved = 5 };
    int code = Done;
    QString text;            // what went wrong, for a message
};

// Reads the track and writes the WAV file. The file appears under its own name only
// when every sector was read and written; anything less leaves no file behind.
// progress(percent) is called as the percentage grows; abort stops within a sector.
CdRipOutcome ripCdTrack(const CdRipRequest &request, const std::atomic<bool> &abort,
                        const std::function<void(int)> &progress);
