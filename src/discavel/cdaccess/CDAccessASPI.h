#pragma once
#include "discavel/cdaccess/CDAccessBase.h"

namespace discavel {

// The ASPI layer of older systems does not exist here: this back end always declines
// to start (SG_IO sends the same command blocks), so the manager goes on without it.
class CDAccessASPI final : public CDAccessBase {
public:
    qint32 InitMe() override { return CD_Failed; }
    qint32 DeInitMe() override { return CD_OK; }
    qint32 GetTOC(CDTOC &) override { return CD_NoDevice; }
    qint32 ReadSectorsRAW(qint32, qint32, void *) override { return CD_ReadFailed; }
    qint32 OpenCD() override { return CD_NoDevice; }
    qint32 CloseCD() override { return CD_NoDevice; }
};

} // namespace discavel
