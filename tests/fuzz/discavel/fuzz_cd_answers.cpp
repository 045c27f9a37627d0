// Feeds arbitrary drive answers to the CD layer: the first byte splits the rest into
// an INQUIRY answer and a READ TOC answer, which a drive behind the pass-through seam
// gives back; the table is then read as the control reads it. The same bytes also go
// through the kernel back end's minute/second/frame table.
#include "discavel/cdaccess/CDAccessSPTI.h"
#include "discavel/cdaccess/CDTOC.h"
#include "platform/ScsiDevice.h"

#include <QTemporaryFile>
#include <cstring>

namespace {

QByteArray g_inquiry, g_toc;

class AnswerDevice final : public platform::ScsiDevice {
public:
    platform::ScsiReply send(const unsigned char *cdb, int, void *data, int dataLength, int) override
    {
        platform::ScsiReply r;
        r.sent = true;
        const QByteArray &answer = cdb[0] == 0x12 ? g_inquiry : g_toc;
        r.transferred = std::min(dataLength, int(answer.size()));
        if (r.transferred > 0)
            std::memcpy(data, answer.constData(), size_t(r.transferred));
        return r;
    }
};

void readTable(const discavel::CDTOC &toc)
{
    volatile qint64 sink = 0;
    for (int i = 1; i <= toc.TrackCount() - 1; ++i)
        sink = sink + toc.SectorCount(i) + toc.track(i).IsAudio();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryFile *drive = [] {
        auto *f = new QTemporaryFile;
        f->open();
        qputenv("WAVELORN_CD_DRIVES", f->fileName().toLocal8Bit());
        platform::setScsiOpener([](const QString &) { return std::make_unique<AnswerDevice>(); });
        return f;
    }();
    (void)drive;
    if (size < 1)
        return 0;
    const size_t split = std::min<size_t>(data[0], size - 1);
    g_inquiry = QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(split));
    g_toc = QByteArray(reinterpret_cast<const char *>(data + 1 + split), qsizetype(size - 1 - split));

    discavel::CDAccessSPTI spti;
    if (spti.InitMe() == discavel::CD_OK) {
        volatile qsizetype names = spti.DeviceName(0).size();
        (void)names;
        spti.SelectDevice(0);
        discavel::CDTOC toc;
        if (spti.GetTOC(toc) == discavel::CD_OK)
            readTable(toc);
    }
    if (auto toc = discavel::CDTOC::FromReadToc(reinterpret_cast<const quint8 *>(g_toc.constData()), int(g_toc.size()), true))
        readTable(*toc);
    return 0;
}
