#pragma once
#include "discavel/cdaccess/CDTOC.h"
#include <QString>

namespace discavel {

// Statuses of the CD layer.
enum CDStatus : qint32 {
    CD_OK = 0,
    CD_OutOfRange = 3,  // device or track index outside the list
    CD_Failed = 4,      // the back end cannot start, or a command failed
    CD_ReadFailed = 5,  // a sector read failed
    CD_NoDevice = 9,    // no device selected
};

// One way of reaching CD drives. A back end lists the drives it can open (InitMe),
// keeps one selected and sends it commands.
class ICDAccess {
public:
    virtual ~ICDAccess() = default;
    virtual qint32 InitMe() = 0;            // 0 when at least one drive opened, else 4
    virtual qint32 DeInitMe() = 0;          // closes what InitMe opened; 0
    virtual qint32 SelectDevice(qint32 index) = 0; // 0, or 3 leaving the selection as it was
    virtual QString DeviceChar(qint32 index) const = 0; // letter; empty outside the list
    virtual QString DeviceName(qint32 index) const = 0; // "vendor product revision"; empty outside
    virtual qint32 DeviceCount() const = 0;
    virtual qint32 GetTOC(CDTOC &toc) = 0;  // fills toc only on 0
    // Why the last GetTOC failed, where the back end can tell (a disc image it
    // cannot read: the file and what is wrong with it); empty otherwise.
    virtual QString TocError() const { return {}; }
    // count sectors of 2352 bytes from start (an LBA) into destination.
    virtual qint32 ReadSectorsRAW(qint32 start, qint32 count, void *destination) = 0;
    virtual qint32 OpenCD() = 0;
    virtual qint32 CloseCD() = 0;

    // The selected index, -1 for none, and a way back to none: a reader that keeps its
    // own drive selects it for a read and puts the caller's selection back.
    virtual qint32 SelectedDevice() const = 0;
    virtual void ClearSelection() = 0;
};

} // namespace discavel
