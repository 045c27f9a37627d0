#pragma once
#include <QList>
#include <QString>

// The CD drives of the machine, in one order for every program part that reads CDs
// (Discavel and the sound recorder give the same drive the same index).
namespace platform {

struct CdDrive {
    QString path;       // /dev/srN, or a disc image file standing in for a drive
    QChar letter;       // 'D' + position: /dev/sr0 is D, /dev/sr1 is E ...
    bool image = false; // a regular file (BIN/CUE, cdrdao TOC, NRG), not a device
};

// /dev/sr0, /dev/sr1 ... in kernel order, only block devices of the kernel's CD-ROM
// driver. WAVELORN_CD_DRIVES (';'-separated paths) replaces the scan: each block
// device or regular file it names becomes a drive, lettered in list order; folders,
// character devices and missing paths are left out, except a missing disc image
// (.cue, .bin, .toc, .nrg), which is a drive without a disc. Letters run out after Z.
// Every reader keeps every entry, in this order, so that an index names the same
// drive everywhere: one it cannot open or read is a drive without a readable disc.
QList<CdDrive> cdDrives();

} // namespace platform
