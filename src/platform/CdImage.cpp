/*
 * Opens a disc image (cue sheet, BIN, cdrdao TOC or Nero file) and gives its table of contents and
 * raw sectors. CdImage::open picks the way by suffix: a TOC goes to detail::openTocImage, the
 * other kinds to a CdioImage that owns a libcdio handle. readImageSheet loads and tidies the text
 * sheets, and a Nero file must pass nrgProblem before libcdio opens it. For a cue sheet libcdio
 * gets a rewritten copy in a temporary folder that lives as long as the image. readCdioTable comes
 * last, and open returns no CdioImage whose table it could not fill.
 */
#include "platform/CdImage.h"
#include "platform/CdTocImage.h"
#include "platform/FileRead.h"
#include "platform/Worker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <mutex>
#include <utility>

namespace platform {
namespace {

constexpr qint64 SheetLimit = 1 << 20;      // a cue sheet or TOC is text of a few KB
constexpr qint64 NrgChainLimit = 16 << 20;  // Nero's chunk chain: tables, CD-Text
constexpr int SectorBytes = CDIO_CD_FRAMESIZE_RAW;

void silentLog(cdio_log_level_t, const char *) {}

// The log handler belongs to the whole process, so call_once sets it a single time, even when two
// threads open their first images together.
void quiet()
{
    static std::once_flag once;
    std::call_once(once, [] { cdio_log_set_handler(silentLog); });
}

// The caller makes sure that at + bytes lies inside b. The cast to quint8 matters: a plain char of
// 0x80 or more may be negative and would set all the higher bits. The bytes 00 00 01 2C give 300.
quint64 bigEndian(const QByteArray &b, qsizetype at, int bytes)
{
    quint64 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | quint8(b[at + i]);
    return v;
}

} // namespace

namespace detail {

// error must not be null here; CdImage::open puts a string of its own in place of a null one.
bool readImageSheet(const QString &path, QByteArray &text, QString *error)
{
    QString why;
    FileReadDevice f(openRegularFile(path, &why));
    if (!f.isOpen()) {
        *error = QStringLiteral("The disc image %1 cannot be opened: %2").arg(path, why);
        return false;
    }
    if (f.size() > SheetLimit) {
        *error = QStringLiteral("The disc image %1 is too large for a cue sheet or TOC").arg(path);
        return false;
    }
    text = f.read(SheetLimit);
    // A text sheet has no zero bytes, so one that does is some binary file with a sheet's suffix.
    if (text.contains('\0')) {
        *error = QStringLiteral("The disc image %1 is not a text sheet").arg(path);
        return false;
    }
    // Sheets written on other systems end their lines with CR LF and may start with a
    // byte-order mark; every reader of a sheet (and libcdio, which gets a copy) sees LF.
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    // The pairs go first: were lone CRs replaced before them, each CR LF would become two line
    // ends.
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    return true;
}

// A data file named by a sheet, found beside the sheet when it is not absolute; a name
// written on Windows may carry its folders with backslashes.
QString resolveImageData(const QString &sheet, const QString &name)
{
    const QDir folder = QFileInfo(sheet).absoluteDir();
    const QString direct = QFileInfo(name).isAbsolute() ? name : folder.filePath(name);
    if (QFileInfo(direct).isFile())
        return direct;
    // For "C:\rips\disc.bin", which is no absolute path on a POSIX system, the last section is
    // "disc.bin", looked for beside the sheet.
    const QString bare = name.section(QRegularExpression(QStringLiteral("[\\\\/]")), -1);
    if (!bare.isEmpty() && QFileInfo(folder.filePath(bare)).isFile())
        return folder.filePath(bare);
    // Nothing was found: the first guess goes back all the same, so that the caller can name the
    // missing file in its message.
    return direct;
}

} // namespace detail

// Goes by the suffix alone, in either case, and never looks at the contents.
CdImageKind cdImageKind(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("cue"))
        return CdImageKind::Cue;
    if (suffix == QLatin1String("bin"))
        return CdImageKind::Bin;
    if (suffix == QLatin1String("toc"))
        return CdImageKind::Toc;
    if (suffix == QLatin1String("nrg"))
        return CdImageKind::Nrg;
    return CdImageKind::None;
}

// Returns the end of a sentence that open starts with the file's name, or an empty string when the
// file passes.
QString nrgProblem(const QString &path)
{
    QString why;
    FileReadDevice f(openRegularFile(path, &why));
    if (!f.isOpen())
        return QStringLiteral("cannot be opened: %1").arg(why);
    const qint64 size = f.size();
    // 16 bytes are the shorter footer (8) and one chunk header (8); the check also keeps the seek
    // to size - 12 from going negative.
    if (size < 16)
        return QStringLiteral("is too short for a Nero image");
    // The last 12 bytes cover both footers: "NER5" with an 8-byte offset fills them, "NERO" with a
    // 4-byte offset starts at the fifth.
    f.seek(size - 12);
    const QByteArray tail = f.read(12);
    qint64 chain = 0, footer = 0;
    bool v2 = false;
    if (tail.startsWith("NER5")) {
        v2 = true;
        footer = 12;
        // A value of 2^63 or more would turn negative as a qint64. Capped at the file's size, it
        // leaves a negative chainBytes and is refused below.
        chain = qint64(qMin<quint64>(bigEndian(tail, 4, 8), quint64(size)));
    } else if (tail.mid(4, 4) == "NERO") {
        footer = 8;
        chain = qint64(bigEndian(tail, 8, 4));
    } else {
        return QStringLiteral("has no Nero footer");
    }
    // The chain runs from its offset up to the footer: in a file of 1000 bytes with a "NERO"
    // footer and offset 900 it has 1000 - 8 - 900 = 92 bytes.
    const qint64 chainBytes = size - footer - chain;
    if (chain < 0 || chainBytes < 8 || chainBytes > NrgChainLimit)
        return QStringLiteral("has its chunk chain outside the file");
    f.seek(chain);
    const QByteArray c = f.read(chainBytes);
    if (c.size() != chainBytes)
        return QStringLiteral("cannot be read: %1").arg(f.errorString());

    // Every chunk inside the chain, its tables whole and pointing into the data
    // before the chain, ended by END!; one table of tracks and one DAO table at most,
    // the latter with an entry for every track of the former (libcdio indexes it so).
    const int offsetBytes = v2 ? 8 : 4;
    int trackTables = 0, daoTables = 0;
    quint64 tracks = 0, daoTracks = 0;
    for (qsizetype at = 0, chunks = 0; at + 8 <= c.size(); ++chunks) {
        // Chunks may be empty, so 16 MB could hold two million of them; the count bounds the walk.
        if (chunks > 4096)
            return QStringLiteral("has too many chunks");
        const QByteArray id = c.mid(at, 4);
        const quint64 n = bigEndian(c, at + 4, 4);
        // The loop's condition keeps the right side from going negative, and this check keeps at
        // from passing the end of c, so the tables below read within the chunk.
        if (n > quint64(c.size() - at - 8))
            return QStringLiteral("has a chunk that runs past the chain");
        const qsizetype body = at + 8;
        at = body + qsizetype(n);
        // The one way to pass. The tables may come in either order, so their track counts are
        // compared only here; bytes after this chunk are not looked at.
        if (id == "END!") {
            if (trackTables != 1 || tracks == 0)
                return QStringLiteral("describes no tracks");
            if (daoTables == 1 && daoTracks < tracks)
                return QStringLiteral("has a track table that does not match its cue table");
            return {};
        }
        if (id == "NERO" || id == "NER5")
            return QStringLiteral("has a footer inside its chunk chain");
        if (id == "CUES" || id == "CUEX") {
            if (n % 8 != 0 || n / 8 < 3)
                return QStringLiteral("has a broken cue table");
            const quint64 entries = n / 8;
            // A CUEX of 80 bytes has 10 entries and (10 - 2) / 2 = 4 tracks; a CUES of 72 bytes
            // has 9 and (9 - 1) / 2 = 4. A CUEX of three entries gives 0 and is refused at END!.
            tracks = id == "CUEX" ? (entries - 2) / 2 : (entries - 1) / 2;
            ++trackTables;
            for (quint64 i = 0; i < entries; ++i)
                if ((quint8(c[body + qsizetype(i) * 8 + 2]) >> 4) > 1)
                    return QStringLiteral("has a broken cue table");
        } else if (id == "ETNF" || id == "ETN2") {
            const int entry = id == "ETN2" ? 32 : 20;
            if (n == 0 || n % entry != 0)
                return QStringLiteral("has a broken track table");
            tracks = n / entry;
            ++trackTables;
            for (quint64 i = 0; i < tracks; ++i) {
                const qsizetype e = body + qsizetype(i) * entry;
                const quint64 offset = bigEndian(c, e, offsetBytes), length = bigEndian(c, e + offsetBytes, offsetBytes);
                // Comparing length with what is left after offset, rather than adding the two,
                // cannot overflow on huge values.
                if (offset > quint64(chain) || length > quint64(chain) - offset)
                    return QStringLiteral("has a track outside its data");
            }
        } else if (id == "DAOI" || id == "DAOX") {
            const int entry = id == "DAOX" ? 42 : 30;
            // The size is compared before 22 is taken off, as n is unsigned and would wrap. A DAOI
            // of 112 bytes has (112 - 22) / 30 = 3 entries.
            if (n < 22 + quint64(entry) || (n - 22) % entry != 0)
                return QStringLiteral("has a broken track table");
            daoTracks = (n - 22) / entry;
            ++daoTables;
            const int width = id == "DAOX" ? 8 : 4;
            for (quint64 i = 0; i < daoTracks; ++i) {
                const qsizetype e = body + 22 + qsizetype(i) * entry;
                const quint64 sector = bigEndian(c, e + 10, 4);
                const quint64 index0 = bigEndian(c, e + 18, width), index1 = bigEndian(c, e + 18 + width, width),
                              end = bigEndian(c, e + 18 + 2 * width, width);
                // The three offsets must not fall, so checking the last against the chain's start
                // bounds all of them. A sector size of 0 is refused too.
                if (sector == 0 || sector > 2448 || index0 > index1 || index1 > end || end > quint64(chain))
                    return QStringLiteral("has a track outside its data");
            }
        } else if (id == "SINF" || id == "MTYP") {
            if (n != 4)
                return QStringLiteral("has a broken chunk");
        } else if (id == "CDTX") {
            if (n % 18 != 0)
                return QStringLiteral("has broken CD-Text");
        }
        // Checked after each chunk, because a second table overwrites the count of the first.
        if (tracks > 99 || trackTables > 1 || daoTables > 1)
            return QStringLiteral("has too many tracks");
    }
    return QStringLiteral("has a chunk chain without its end");
}

// Fills table from an open libcdio handle. On failure the table is left empty, never half filled.
bool readCdioTable(CdIo_t *cdio, CdTable &table)
{
    table = CdTable();
    const track_t first = cdio_get_first_track_num(cdio), count = cdio_get_num_tracks(cdio);
    const lsn_t leadOut = cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0 || count > 99 ||
        leadOut == CDIO_INVALID_LSN)
        return false;
    for (int i = 0; i < count; ++i) {
        const track_t number = track_t(first + i);
        CdTableTrack t;
        t.number = number;
        t.start = cdio_get_track_lsn(cdio, number);
        // Starts must rise strictly: 0, 15000, 15000 fails at the third track.
        if (t.start == CDIO_INVALID_LSN || t.start < 0 || (!table.tracks.isEmpty() && t.start <= table.tracks.last().start)) {
            table = CdTable();
            return false;
        }
        t.audio = cdio_get_track_format(cdio, number) == TRACK_FORMAT_AUDIO;
        // libcdio can also answer with an error or unknown here; both count as not permitted, and
        // likewise as no pre-emphasis below.
        t.copyPermitted = cdio_get_track_copy_permit(cdio, number) == CDIO_TRACK_FLAG_TRUE;
        t.preemphasis = cdio_get_track_preemphasis(cdio, number) == CDIO_TRACK_FLAG_TRUE;
        table.tracks << t;
    }
    table.leadOut = leadOut;
    return true;
}

CdImage::~CdImage() = default;

namespace {

// A cue sheet, a bare BIN or a Nero image, read by libcdio's driver of its kind.
class CdioImage final : public CdImage {
public:
    CdioImage() = default;
    ~CdioImage() override
    {
        // This body runs before the members are destroyed, so libcdio closes its files before
        // m_dir removes the folder they are in.
        if (m_cdio)
            cdio_destroy(m_cdio);
    }

    // The caller now owns the handle and must destroy it, and must swap the samples itself when
    // bigEndian is set. The temporary folder stays with the image, and readSectors fails from here
    // on.
    CdIo_t *releaseCdio(bool *bigEndian) override
    {
        *bigEndian = m_bigEndian;
        return std::exchange(m_cdio, nullptr);
    }

    // destination must hold count sectors of 2352 bytes. Two sectors are 4704 bytes, which a
    // MOTOROLA file has swapped in 2352 pairs.
    bool readSectors(int lsn, int count, void *destination) override
    {
        if (!m_cdio || lsn < 0 || count <= 0 || cdio_read_audio_sectors(m_cdio, destination, lsn, unsigned(count)) != DRIVER_OP_SUCCESS)
            return false;
        // A cue sheet's MOTOROLA file holds its samples most significant byte first.
        if (m_bigEndian) {
            auto *p = static_cast<unsigned char *>(destination);
            for (qsizetype i = 0; i + 1 < qsizetype(count) * SectorBytes; i += 2)
                std::swap(p[i], p[i + 1]);
        }
        return true;
    }

    CdIo_t *m_cdio = nullptr;
    std::unique_ptr<QTemporaryDir> m_dir; // the copied sheet and its link, while open
    bool m_bigEndian = false;
};

} // namespace

std::unique_ptr<CdImage> CdImage::open(const QString &path, QString *error)
{
    quiet();
    QString ignored;
    if (!error)
        error = &ignored;
    error->clear();
    const CdImageKind kind = cdImageKind(path);
    if (!QFileInfo(path).isFile()) {
        *error = QStringLiteral("The disc image %1 is missing").arg(path);
        return nullptr;
    }
    QByteArray sheet;
    // A TOC does not go through libcdio's drivers here, so it leaves before a CdioImage is made.
    if (kind == CdImageKind::Toc) {
        if (!detail::readImageSheet(path, sheet, error))
            return nullptr;
        return detail::openTocImage(path, sheet, error);
    }
    std::unique_ptr<CdioImage> image(new CdioImage);
    switch (kind) {
    case CdImageKind::None:
    case CdImageKind::Toc:
        *error = QStringLiteral("%1 is not a disc image").arg(path);
        return nullptr;
    case CdImageKind::Bin:
        image->m_cdio = cdio_open_bincue(QFile::encodeName(path).constData());
        break;
    case CdImageKind::Nrg: {
        const QString problem = nrgProblem(path);
        if (!problem.isEmpty()) {
            *error = QStringLiteral("The disc image %1 %2").arg(path, problem);
            return nullptr;
        }
        image->m_cdio = cdio_open_nrg(QFile::encodeName(path).constData());
        break;
    }
    case CdImageKind::Cue: {
        if (!detail::readImageSheet(path, sheet, error))
            return nullptr;
        // libcdio reads one data file, named as the sheet: a copy of the sheet beside a
        // link of that name. MOTOROLA files hold big-endian samples.
        static const QRegularExpression fileLine(
            QStringLiteral("^([ \\t]*FILE[ \\t]+)(\"[^\"\\r\\n]*\"|[^ \\t\\r\\n]+)([ \\t]+([A-Za-z0-9]+))?[^\\r\\n]*$"),
            QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
        // Latin-1 maps each byte to one character and back, so the sheet's text survives the round
        // trip in whatever encoding it was written.
        QString text = QString::fromLatin1(sheet);
        QList<QRegularExpressionMatch> files;
        for (auto it = fileLine.globalMatch(text); it.hasNext();)
            files << it.next();
        if (files.isEmpty()) {
            *error = QStringLiteral("The disc image %1 names no data file").arg(path);
            return nullptr;
        }
        if (files.size() > 1) {
            *error = QStringLiteral("The disc image %1 names %2 data files; only one can be read").arg(path).arg(files.size());
            return nullptr;
        }
        const QRegularExpressionMatch &m = files.first();
        QString name = m.captured(2);
        // The captured name still has its quotes: "my disc.bin" becomes my disc.bin.
        if (name.startsWith('"'))
            name = name.mid(1, name.size() - 2);
        // A FILE line without a type gives an empty string and is read as BINARY; WAVE or MP3 is
        // refused.
        const QString type = m.captured(4).toUpper();
        if (!type.isEmpty() && type != QLatin1String("BINARY") && type != QLatin1String("MOTOROLA")) {
            *error = QStringLiteral("The disc image %1 names a %2 file; only raw data files can be read").arg(path, type);
            return nullptr;
        }
        // toLatin1 gives back the name's own bytes, which are then decoded in the system's
        // encoding, as file names are.
        const QString target = detail::resolveImageData(path, QString::fromLocal8Bit(name.toLatin1()));
        if (!QFileInfo(target).isFile()) {
            *error = QStringLiteral("The disc image %1 names the file %2, which is missing").arg(path, target);
            return nullptr;
        }
        // The image owns the folder, so each early return below removes it too.
        image->m_dir = std::make_unique<QTemporaryDir>();
        if (!image->m_dir->isValid()) {
            *error = QStringLiteral("No temporary folder for reading %1: %2").arg(path, image->m_dir->errorString());
            return nullptr;
        }
        // The link needs an absolute target, since a relative one would be looked up from the
        // temporary folder.
        if (!QFile::link(QFileInfo(target).absoluteFilePath(), image->m_dir->filePath(QStringLiteral("image.bin")))) {
            *error = QStringLiteral("The disc image %1 cannot be read").arg(path);
            return nullptr;
        }
        image->m_bigEndian = type == QLatin1String("MOTOROLA");
        // The whole match goes, type included: libcdio is told BINARY even for a MOTOROLA file,
        // and readSectors swaps the bytes. The match's positions still hold because text has not
        // changed since.
        text.replace(m.capturedStart(), m.capturedLength(), QStringLiteral("FILE \"image.bin\" BINARY"));
        const QString copy = image->m_dir->filePath(QStringLiteral("image.cue"));
        QFile out(copy);
        const QByteArray bytes = text.toLatin1();
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
            *error = QStringLiteral("No temporary copy of %1: %2").arg(path, out.errorString());
            return nullptr;
        }
        // QFile buffers what it writes; closing puts the sheet on disk before libcdio opens it by
        // name.
        out.close();
        image->m_cdio = cdio_open_bincue(QFile::encodeName(copy).constData());
        break;
    }
    }
    if (!image->m_cdio) {
        *error = QStringLiteral("The disc image %1 cannot be read").arg(path);
        return nullptr;
    }
    // On failure the image's destructor closes the handle and removes the folder.
    if (!readCdioTable(image->m_cdio, image->m_table)) {
        *error = QStringLiteral("The disc image %1 holds no readable table of contents").arg(path);
        return nullptr;
    }
    return image;
}

} // namespace platform
