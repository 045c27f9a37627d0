#pragma once
#include "discavel/cdaccess/CDAccessBase.h"
#include <memory>
#include <vector>

namespace discavel {

// Drives reached by the kernel's CD-ROM requests on a read-only descriptor
// (CDROMREADTOCHDR/ENTRY, CDROMREADAUDIO, CDROMEJECT, CDROMCLOSETRAY), and disc
// images (BIN/CUE, cdrdao TOC, NRG) through the platform's image reader. It cannot ask a
// drive for its name: every drive is "Generic CD-ROM drive v1".
class CDAccessIOCTL final : public CDAccessBase {
public:
    // How one drive answers; a kernel device or an image.
    class Drive {
    public:
        virtual ~Drive() = default;
        // A CDROM_TOC-like answer: 4-byte header, then descriptors with minute,
        // second and frame in bytes 5-7, the lead-out last. Empty on failure.
        virtual QByteArray ReadToc() = 0;
        virtual bool ReadAudio(qint32 lba, qint32 count, void *destination) = 0;
        virtual bool Eject() = 0;
        virtual bool CloseTray() = 0;
        // Why the last ReadToc gave nothing, where the drive can tell.
        virtual QString Problem() const { return {}; }
    };

    CDAccessIOCTL();
    ~CDAccessIOCTL() override;

    qint32 InitMe() override;
    qint32 DeInitMe() override;
    qint32 GetTOC(CDTOC &toc) override;
    QString TocError() const override { return m_tocError; }
    qint32 ReadSectorsRAW(qint32 start, qint32 count, void *destination) override;
    qint32 OpenCD() override;
    qint32 CloseCD() override;

    static std::unique_ptr<Drive> OpenDrive(const QString &path, bool image);

private:
    Drive *selected() const;

    std::vector<std::unique_ptr<Drive>> m_drives;
    QString m_tocError;
};

} // namespace discavel
