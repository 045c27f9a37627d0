#include "recorder/CdRipJob.h"
#include "platform/OwnFiles.h"
#include "recorder/CdToc.h"
#include "platform/CdImage.h"

#include <QFile>
#include <QFileInfo>

#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int SectorBytes = CDIO_CD_FRAMESIZE_RAW; // 2352: 588 stereo 16-bit samples
constexpr int PlainChunk = 25;                     // sectors per read without paranoia

QByteArray wavHeader(quint32 dataBytes)
{
    QByteArray h(44, '\0');
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            h[at + i] = char((v >> (8 * i)) & 0xff);
    };
    auto put16 = [&](int at, quint16 v) {
        h[at] = char(v & 0xff);
        h[at + 1] = char(v >> 8);
    };
    std::memcpy(h.data(), "RIFF", 4);
    put32(4, 36 + dataBytes);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);            // PCM
    put16(22, 2);            // channels
    put32(24, 44100);
    put32(28, 44100 * 4);    // bytes per second
    put16(32, 4);            // block align
    put16(34, 16);           // bits
    std::memcpy(h.data() + 36, "data", 4);
    put32(40, dataBytes);
    return h;
}

// paranoia's callback carries no context: the running rip's state is per thread.
thread_local bool t_readFailed = false;

void paranoiaCallback(long, paranoia_cb_mode_t mode)
{
    if (mode == PARANOIA_CB_READERR || mode == PARANOIA_CB_SKIP)
        t_readFailed = true;
}

struct Drive {
    cdrom_drive_t *d = nullptr;
    cdrom_paranoia_t *p = nullptr;
    ~Drive()
    {
        if (p)
            cdio_paranoia_free(p);
        if (d)
            cdio_cddap_close(d);
    }
};

} // namespace

CdRipOutcome ripCdTrack(const CdRipRequest &r, const std::atomic<bool> &abort, const std::function<void(int)> &progress)
{
    quietCdio();
    const QString trackText = QStringLiteral("track %1").arg(r.track);
    if (r.sectors <= 0)
        return {CdRipOutcome::ReadFailed, QStringLiteral("Could not read %1: it holds no audio").arg(trackText)};

    // An image goes through libcdio's reader like a drive, unless it reads its own
    // sectors (a cdrdao TOC); it outlives the drive that reads it.
    QString why;
    std::unique_ptr<platform::CdImage> image;
    Drive drive;
    bool bigEndian = false, ownReads = false;
    if (r.image) {
        image = platform::CdImage::open(r.source, &why);
        CdIo_t *cdio = image ? image->releaseCdio(&bigEndian) : nullptr;
        ownReads = image && !cdio;
        if (cdio)
            drive.d = cdio_cddap_identify_cdio(cdio, CDDA_MESSAGE_FORGETIT, nullptr);
    } else {
        drive.d = cdio_cddap_identify(r.source.toLocal8Bit().constData(), CDDA_MESSAGE_FORGETIT, nullptr);
    }
    if (drive.d) {
        // The samples on a disc are little-endian, in a cue sheet's MOTOROLA file
        // big-endian; guessing the order from the music can get it wrong.
        drive.d->bigendianp = bigEndian ? 1 : 0;
        if (cdio_cddap_open(drive.d) != 0) {
            cdio_cddap_close(drive.d);
            drive.d = nullptr;
        }
    }
    if (!drive.d && !ownReads)
        return {CdRipOutcome::OpenFailed, why.isEmpty() ? QStringLiteral("Could not open the CD drive for %1").arg(trackText)
                                                        : why};

    // A new file beside the destination, put in its place only when whole.
    platform::FileReplacement out(QFile::encodeName(QFileInfo(r.destination).absoluteFilePath()).toStdString());
    auto reason = [&out] { return QString::fromLocal8Bit(out.reason().c_str()); };
    if (!out.create())
        return {CdRipOutcome::WriteFailed, QStringLiteral("Could not create %1: %2").arg(r.destination, reason())};
    auto fail = [&](int code, const QString &text) {
        out.abandon();
        return CdRipOutcome{code, text};
    };
    const quint32 dataBytes = quint32(r.sectors) * SectorBytes;
    const QByteArray header = wavHeader(dataBytes);
    if (!out.write(header.constData(), size_t(header.size())))
        return fail(CdRipOutcome::WriteFailed, QStringLiteral("Could not write %1: %2").arg(r.destination, reason()));

    if (r.paranoia && drive.d) {
        drive.p = cdio_paranoia_init(drive.d);
        cdio_paranoia_modeset(drive.p, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
        cdio_paranoia_set_range(drive.p, r.start, r.start + r.sectors - 1);
        cdio_paranoia_seek(drive.p, r.start, SEEK_SET);
    }
    t_readFailed = false;
    std::vector<char> buffer(size_t(PlainChunk) * SectorBytes);
    int lastPercent = -1;
    for (int done = 0; done < r.sectors;) {
        if (abort.load())
            return fail(CdRipOutcome::Cancelled, QStringLiteral("Ripping %1 was stopped").arg(trackText));
        if (r.beforeRead)
            r.beforeRead(r.start + done);
        int n = 1;
        const char *data = nullptr;
        if (drive.p) {
            const int16_t *s = cdio_paranoia_read_limited(drive.p, paranoiaCallback, r.retries);
            if (!s || t_readFailed)
                return fail(CdRipOutcome::ReadFailed, QStringLiteral("Could not read %1 (sector %2)").arg(trackText).arg(r.start + done));
            data = reinterpret_cast<const char *>(s);
        } else {
            // A drive may hand over fewer sectors than asked: take what came.
            const int want = qMin(PlainChunk, r.sectors - done);
            long got = -1;
            for (int attempt = 0; attempt <= qMin(r.retries, 3) && got <= 0; ++attempt)
                got = ownReads ? (image->readSectors(r.start + done, want, buffer.data()) ? want : -1)
                               : cdio_cddap_read(drive.d, buffer.data(), r.start + done, want);
            if (got <= 0 || got > want)
                return fail(CdRipOutcome::ReadFailed, QStringLiteral("Could not read %1 (sectors %2 to %3)")
                                                          .arg(trackText).arg(r.start + done).arg(r.start + done + want - 1));
            n = int(got);
            data = buffer.data();
        }
        if (!out.write(data, size_t(n) * SectorBytes))
            return fail(CdRipOutcome::WriteFailed, QStringLiteral("Could not write %1: %2").arg(r.destination, reason()));
        const int before = done;
        done += n;
        // A pulled disc: an image file that went away (its open file still reads).
        if (r.image && before / 75 != done / 75 && !QFileInfo::exists(r.source))
            return fail(CdRipOutcome::DiscRemoved, QStringLiteral("The disc was removed while %1 was ripped").arg(trackText));
        const int percent = int(qint64(done) * 100 / r.sectors);
        if (percent != lastPercent) {
            lastPercent = percent;
            progress(percent);
        }
    }
    if (r.image && !QFileInfo::exists(r.source))
        return fail(CdRipOutcome::DiscRemoved, QStringLiteral("The disc was removed while %1 was ripped").arg(trackText));
    // Renamed over an older file of the name: it stays whole until the new one stands.
    if (!out.commit())
        return {CdRipOutcome::WriteFailed, QStringLiteral("Could not write %1: %2").arg(r.destination, reason())};
    return {};
}
