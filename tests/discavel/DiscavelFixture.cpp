/*
 * Replaces the hardware and encoders around cDiscavel so that a rip can run in a test and be
 * checked byte for byte. CdImage computes disc contents from sector numbers; FakeMmc opens devices
 * that answer SCSI commands from such a disc, or fail as the FakeDrive's fields ask.
 * RecordingEncoders hands out encoders that write what they receive into an EncoderLog, and
 * EventLog turns the control's signals into text. FakeMmc and RecordingEncoders install
 * process-wide hooks and clear them on destruction, so they must live as long as the rip they
 * serve.
 */
#include "DiscavelFixture.h"
#include "discavel/cDiscavel.h"
#include "platform/Wait.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cstring>

using namespace discavel;

// --- the disc

CdImage::CdImage(QList<TrackSpec> tracks, qint32 firstStart) : m_tracks(std::move(tracks))
{
    // Tracks lie end to end without gaps: from 0, tracks of 100 and 50 sectors start at 0 and 100,
    // with the lead-out at 150. leadOut() takes the last track, so the list must not be empty.
    qint32 at = firstStart;
    for (const TrackSpec &t : m_tracks) {
        m_starts.append(at);
        at += t.sectors;
    }
}

// A sector has 1176 samples, fewer than 2^11, so the shifted sector number and the sample index
// share no bits. The odd multiplier keeps different inputs different, and the upper half of the
// product, where the bits are well mixed, becomes the sample. Nothing is stored, so a test can
// recompute any sector to compare.
void CdImage::fillSector(qint32 lba, quint8 *out)
{
    for (int i = 0; i < SectorBytes / 2; ++i) {
        quint32 x = (quint32(lba) << 11) ^ quint32(i);
        x *= 0x9E3779B1u;
        out[2 * i] = quint8(x >> 16);
        out[2 * i + 1] = quint8(x >> 24);
    }
}

QByteArray CdImage::sectorsBytes(qint32 lba, qint32 count) const
{
    QByteArray bytes(qsizetype(count) * SectorBytes, Qt::Uninitialized);
    for (qint32 s = 0; s < count; ++s)
        fillSector(lba + s, reinterpret_cast<quint8 *>(bytes.data()) + qsizetype(s) * SectorBytes);
    return bytes;
}

QByteArray CdImage::readToc() const
{
    QByteArray toc(4, 0);
    // Appends one eight-byte descriptor, with the address as a big-endian sector number in its
    // last four bytes.
    auto put = [&toc](int control, int number, qint32 lba) {
        const char d[8] = {0, char(0x10 | control), char(number), 0,
                           char(lba >> 24), char(lba >> 16), char(lba >> 8), char(lba)};
        toc.append(d, 8);
    };
    for (int t = 1; t <= trackCount(); ++t)
        put(isData(t) ? 0x04 : 0x00, t, start(t));
    // 0xAA is the track number that MMC reserves for the lead-out; a reader needs it to know where
    // the last track ends.
    put(0, 0xAA, leadOut());
    // The header is filled in last because its length depends on the descriptors. It leaves out
    // its own two bytes: two tracks and the lead-out make 4 + 3 * 8 = 28 bytes, so the field says
    // 26.
    const int length = int(toc.size()) - 2;
    toc[0] = char(length >> 8);
    toc[1] = char(length);
    toc[2] = 1;
    toc[3] = char(trackCount());
    return toc;
}

QString CdImage::write(const QString &dir, const QString &name, qint32 binSectors) const
{
    const qint32 total = binSectors < 0 ? leadOut() : binSectors;
    QFile bin(dir + '/' + name + ".bin");
    if (!bin.open(QIODevice::WriteOnly))
        return {};
    QByteArray chunk;
    // Writing starts at sector 0 even when the first track starts later, so a sector's offset in
    // the file is its number times 2352, as the cue positions expect. Chunks of 256 sectors keep a
    // whole disc out of memory.
    for (qint32 s = 0; s < total; s += 256) {
        chunk = sectorsBytes(s, std::min<qint32>(256, total - s));
        bin.write(chunk);
    }
    bin.close();
    QString cue = QStringLiteral("FILE \"%1.bin\" BINARY\n").arg(name);
    for (int t = 1; t <= trackCount(); ++t) {
        const qint32 at = start(t);
        cue += QStringLiteral("  TRACK %1 %2\n").arg(t, 2, 10, QChar('0')).arg(isData(t) ? "MODE1/2352" : "AUDIO");
        // Cue positions are minutes, seconds and frames, with 75 frames to a second. Sector 5000
        // becomes 01:06:50: one minute is 4500, six seconds are 450, and 50 frames remain.
        cue += QStringLiteral("    INDEX 01 %1:%2:%3\n")
                   .arg(at / 4500, 2, 10, QChar('0'))
                   .arg(at / 75 % 60, 2, 10, QChar('0'))
                   .arg(at % 75, 2, 10, QChar('0'));
    }
    QFile cueFile(dir + '/' + name + ".cue");
    if (!cueFile.open(QIODevice::WriteOnly))
        return {};
    cueFile.write(cue.toUtf8());
    return cueFile.fileName();
}

// --- the fake drive

QList<QByteArray> FakeDrive::commandsOf(quint8 opcode) const
{
    QList<QByteArray> found;
    for (const QByteArray &c : commands)
        if (!c.isEmpty() && quint8(c[0]) == opcode)
            found.append(c);
    return found;
}

namespace {

// Builds the reply of a drive that received the command but reports a problem. The sense data has
// the fixed format: key in byte 2, the two additional codes in bytes 12 and 13, and in byte 7 the
// 10 bytes that follow it.
platform::ScsiReply checkCondition(int key, int asc, int ascq)
{
    platform::ScsiReply r;
    r.sent = true;
    r.scsiStatus = 0x02;
    r.driverStatus = 0x08;
    QByteArray sense(18, 0);
    sense[0] = char(0x70);
    sense[2] = char(key);
    sense[7] = 10;
    sense[12] = char(asc);
    sense[13] = char(ascq);
    r.sense = sense;
    return r;
}

// Holds only a reference, so devices opened on one path share the drive's state and log, and a
// test may change the drive between commands.
class FakeDevice final : public platform::ScsiDevice {
public:
    explicit FakeDevice(FakeDrive &drive) : m_drive(drive) {}

    platform::ScsiReply send(const unsigned char *cdb, int cdbLength, void *data, int dataLength, int) override
    {
        // Logged before any failure is decided, so timed-out and refused commands are recorded
        // too.
        m_drive.commands.append(QByteArray(reinterpret_cast<const char *>(cdb), cdbLength));
        platform::ScsiReply good;
        good.sent = true;
        // Comes before the buffer is cleared, so a timeout leaves the caller's data untouched.
        if (m_drive.timeout) {
            platform::ScsiReply r;
            r.sent = true;
            r.hostStatus = 0x03;
            r.driverStatus = 0x06;
            return r;
        }
        auto *out = static_cast<quint8 *>(data);
        if (dataLength > 0)
            std::memset(out, 0, size_t(dataLength));
        switch (cdb[0]) {
        case 0x12: { // INQUIRY
            if (m_drive.inquiryFails)
                return checkCondition(0x05, 0x24, 0x00);
            QByteArray answer(96, 0);
            answer[0] = 0x05; // CD-ROM
            // Counts the bytes after this one: 96 - 5 = 91.
            answer[4] = char(answer.size() - 5);
            std::memcpy(answer.data() + 8, "WAVELORN", 8);
            std::memcpy(answer.data() + 16, "FAKE CD-ROM     ", 16);
            std::memcpy(answer.data() + 32, "1.0 ", 4);
            good.transferred = std::min(dataLength, int(answer.size()));
            std::memcpy(out, answer.constData(), size_t(good.transferred));
            return good;
        }
        case 0x1B: // START STOP UNIT
            // Bit 1 asks for the tray to move and bit 0 for the disc to start. Only 2 opens the
            // tray; 3 loads it, and other values also count as closed.
            m_drive.trayOpen = (cdb[4] & 0x03) == 0x02;
            return good;
        case 0x43: { // READ TOC
            // A prepared tocAnswer is given even when the drive has no disc.
            if (!m_drive.disc && m_drive.tocAnswer.isEmpty())
                return checkCondition(0x02, 0x3A, 0x00);
            const QByteArray toc = m_drive.tocAnswer.isEmpty() ? m_drive.disc->readToc() : m_drive.tocAnswer;
            good.transferred = std::min(dataLength, int(toc.size()));
            std::memcpy(out, toc.constData(), size_t(good.transferred));
            return good;
        }
        case 0xBE: { // READ CD
            if (!m_drive.disc)
                return checkCondition(0x02, 0x3A, 0x00);
            if (m_drive.delayMs > 0)
                QThread::msleep(unsigned(m_drive.delayMs));
            const qint32 lba = qint32(quint32(cdb[2]) << 24 | quint32(cdb[3]) << 16 | quint32(cdb[4]) << 8 | cdb[5]);
            const qint32 count = qint32(cdb[6]) << 16 | qint32(cdb[7]) << 8 | cdb[8];
            // One bad sector, or one outside the disc, fails the whole read and no audio is
            // copied. With the lead-out at 150, reading 10 sectors from 145 fails.
            for (qint32 s = lba; s < lba + count; ++s)
                if (m_drive.badSectors.contains(s) || s < 0 || s >= m_drive.disc->leadOut())
                    return checkCondition(0x03, 0x11, 0x00);
            qint32 moved = m_drive.shortTransfer ? count - 1 : count;
            // Only whole sectors that fit are moved: a buffer of 5000 bytes takes 2.
            moved = std::min(moved, dataLength / CdImage::SectorBytes);
            const QByteArray bytes = m_drive.disc->sectorsBytes(lba, moved);
            std::memcpy(out, bytes.constData(), size_t(bytes.size()));
            platform::ScsiReply r = good;
            for (qint32 s = lba; s < lba + count; ++s)
                if (m_drive.recoveredSectors.contains(s))
                    r = checkCondition(0x01, 0x17, 0x00);
            // Set after the loop, because a recovered error replaces the reply with a new one
            // although the data has already been copied.
            r.transferred = int(bytes.size());
            return r;
        }
        default:
            return checkCondition(0x05, 0x20, 0x00);
        }
    }

private:
    FakeDrive &m_drive;
};

} // namespace

FakeMmc::FakeMmc()
{
    // The opener keeps this, so it is valid only until the destructor clears it. A path that was
    // not added opens as null.
    platform::setScsiOpener([this](const QString &path) -> std::unique_ptr<platform::ScsiDevice> {
        for (FakeDrive &d : m_drives)
            if (d.path == path)
                return std::make_unique<FakeDevice>(d);
        return nullptr;
    });
}

FakeMmc::~FakeMmc() { platform::setScsiOpener({}); }

FakeDrive &FakeMmc::add(const QString &path, const CdImage *disc)
{
    if (!QFileInfo::exists(path)) { // the drive list wants something there
        QFile f(path);
        f.open(QIODevice::WriteOnly);
    }
    // A std::list never moves its elements, so the returned reference and those held by open
    // devices survive later calls to add().
    FakeDrive &d = m_drives.emplace_back();
    d.path = path;
    d.disc = disc;
    return d;
}

// The variable belongs to the whole process and is removed afterwards, not restored, so keep one
// DriveList at a time.
DriveList::DriveList(const QStringList &paths) { qputenv("WAVELORN_CD_DRIVES", paths.join(';').toLocal8Bit()); }
DriveList::~DriveList() { qunsetenv("WAVELORN_CD_DRIVES"); }

// --- the recording encoder

namespace {

// Writes to a log owned by RecordingEncoders, so the results can still be read after the rip has
// dropped its encoder.
class RecordingEncoder final : public IEncoder {
public:
    explicit RecordingEncoder(EncoderLog &log) : m_log(log) {}

    qint32 Init(const QString &file, qint32 rate, qint16 channels, qint16 bits, qint32 &cbPCMData) override
    {
        ++m_log.inits;
        m_log.file = file;
        m_log.pcmFormat = {rate, channels, bits};
        // Tags are read at this moment, so they must be set before Init. Tags, settings and
        // counters add up over several tracks, while file, format, data and blocks describe the
        // latest Init only.
        m_log.tags.append(QStringList {Title(), Album(), Artist(), SongYear(), Genre(), Comment(), TrackNr()}.join('|'));
        m_log.data.clear();
        m_log.blocks.clear();
        cbPCMData = m_log.blockSize;
        return m_log.initStatus;
    }
    qint32 Encode(const void *pcm, qint32 length) override
    {
        // Noted before the hook and the refusal, so a refused block appears in blocks but not in
        // data. The size is at least 1 from here on, which is why refuseBlock 0 refuses nothing.
        m_log.blocks.append(length);
        if (m_log.onEncode)
            m_log.onEncode(int(m_log.blocks.size()));
        if (m_log.refuseBlock == m_log.blocks.size() || (m_log.refuseLast && length < m_log.blockSize))
            return Enc_Refused;
        m_log.data.append(static_cast<const char *>(pcm), length);
        return Enc_OK;
    }
    qint32 DeInit() override
    {
        ++m_log.deinits;
        return m_log.deinitStatus;
    }
    void Abort() override { ++m_log.aborts; }
    bool ApplySettings(const EncoderSettings &s) override
    {
        m_log.settings.append(s);
        return m_log.acceptSettings;
    }
    EncoderSettings CurrentSettings() const override { return m_log.current; }
    QStringList Codecs() const override { return m_log.codecs; }
    QStringList CodecFormats(qint32 codec) const override
    {
        return codec >= 0 && codec < m_log.codecs.size() ? QStringList {m_log.codecs[codec] + " 128 kbit/s"} : QStringList();
    }

private:
    EncoderLog &m_log;
};

} // namespace

RecordingEncoders::RecordingEncoders(QList<EncoderKind> kinds)
{
    // Creating the entry is what enables a kind, since the maker only looks up. Calling log() for
    // another kind adds an entry and so enables that one as well.
    for (EncoderKind k : kinds)
        m_logs[k];
    SetEncoderMaker([this](EncoderKind kind) -> std::unique_ptr<IEncoder> {
        auto it = m_logs.find(kind);
        return it == m_logs.end() ? nullptr : std::make_unique<RecordingEncoder>(it->second);
    });
}

RecordingEncoders::~RecordingEncoders() { SetEncoderMaker({}); }

// --- events

EventLog::EventLog(cDiscavel &control)
{
    // The control is also the context object, so the connections end with it. The lambdas write to
    // this log, which must therefore exist whenever the control may signal.
    QObject::connect(&control, &cDiscavel::Progress, &control, [this](qint32 p) { events << QStringLiteral("Progress %1").arg(p); });
    QObject::connect(&control, &cDiscavel::Done, &control, [this] { events << QStringLiteral("Done"); });
    QObject::connect(&control, &cDiscavel::Stoped, &control, [this] { events << QStringLiteral("Stoped"); });
    QObject::connect(&control, &cDiscavel::Error, &control,
                     [this](qint32 n, const QString &text) { events << QStringLiteral("Error %1 %2").arg(n).arg(text); });
}

bool EventLog::ended() const
{
    // Whatever is not Progress ends a rip: Done, Stoped or Error.
    return !events.isEmpty() && !events.last().startsWith(QLatin1String("Progress"));
}

bool EventLog::waitEnd(int timeoutMs) const
{
    return platform::waitUntil([this] { return ended(); }, timeoutMs, 5);
}

bool EventLog::rip(cDiscavel &control, int timeoutMs)
{
    // Cleared before the start, as a Done left from an earlier rip would end the wait at once.
    events.clear();
    control.Rip();
    return waitEnd(timeoutMs);
}

QStringList EventLog::withoutProgress() const
{
    QStringList rest;
    for (const QString &e : events)
        if (!e.startsWith(QLatin1String("Progress")))
            rest << e;
    return rest;
}

int EventLog::progressCount() const { return int(events.size() - withoutProgress().size()); }
