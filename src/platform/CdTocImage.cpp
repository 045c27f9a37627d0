/*
 * Turns the text of a cdrdao TOC into a disc image whose audio is read straight from the files it
 * names. The lexer cuts the sheet into tokens, and the reader gathers them into one plan per
 * track, opening files as they are named. When the whole sheet has been accepted, the plans are
 * laid end to end on the disc, giving the table of contents and a sorted list of segments. Reads
 * then find their segments by position and leave silence where there is none. Lengths are counted
 * in stereo samples of 4 bytes until the layout rounds each track to whole sectors.
 */
#include "platform/CdTocImage.h"
#include "platform/WavLayout.h"
#include "platform/FileRead.h"
#include "platform/Worker.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <vector>

namespace platform::detail {
namespace {

constexpr int SectorBytes = 2352;
constexpr qint64 SectorSamples = SectorBytes / 4; // 588 stereo 16-bit samples
// 450000 sectors, or 264600000 samples. The limit also keeps sector numbers well inside an int,
// which the table and the track beginnings use.
constexpr qint64 MostSectors = 100LL * 60 * 75;   // more than any CD holds
// Added to a data track's bytes per sector when its mode is followed by RW or RW_RAW, since the
// file then holds these beside each sector.
constexpr int SubChannelBytes = 96;

// A sheet's words: a quoted text, a brace, or a word (a keyword, a time, "#offset").
struct Token {
    // End comes first so that a default token means the end of the sheet. Bad is a quoted text
    // that the sheet ends in the middle of.
    enum Kind { End, Word, Text, Open, Close, Bad } kind = End;
    QByteArray text;
};

// Gives the sheet's tokens one by one, with a single token of lookahead. It keeps a reference to
// the sheet, which must outlive it.
class Lexer {
public:
    explicit Lexer(const QByteArray &s) : m_s(s) {}
    Token take()
    {
        if (m_peeked) {
            m_peeked = false;
            return m_next;
        }
        return scan();
    }
    // The reference is to the stored lookahead, which a later peek may overwrite: use it before
    // taking the token, or copy it.
    const Token &peek()
    {
        if (!m_peeked) {
            m_next = scan();
            m_peeked = true;
        }
        return m_next;
    }

private:
    // Also asked in the middle of a word, so "00:02:00//note" gives the time and then skips the
    // note.
    bool commentAt(qsizetype at) const { return at + 1 < m_s.size() && m_s[at] == '/' && m_s[at + 1] == '/'; }
    static bool space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

    Token scan()
    {
        const qsizetype n = m_s.size();
        // Blanks and comments can alternate, so both are skipped until neither is found. A comment
        // stops at its newline, which the next round skips as a blank.
        for (;;) {
            while (m_at < n && space(m_s[m_at]))
                ++m_at;
            if (!commentAt(m_at))
                break;
            while (m_at < n && m_s[m_at] != '\n')
                ++m_at;
        }
        if (m_at >= n)
            return {};
        const char c = m_s[m_at];
        if (c == '{' || c == '}') {
            ++m_at;
            return {c == '{' ? Token::Open : Token::Close, {}};
        }
        if (c == '"') {
            QByteArray text;
            for (++m_at; m_at < n && m_s[m_at] != '"';) {
                char ch = m_s[m_at++];
                // With \101 the value is 65, the letter A. With fewer than three octal digits the
                // value is dropped and just the character after the backslash is taken, so \" puts
                // a quote in the text without ending it.
                if (ch == '\\' && m_at < n) {
                    // \ooo is a byte in octal; any other escaped character stands for itself.
                    int digits = 0, value = 0;
                    while (digits < 3 && m_at + digits < n && m_s[m_at + digits] >= '0' && m_s[m_at + digits] <= '7')
                        value = value * 8 + (m_s[m_at + digits++] - '0');
                    if (digits == 3) {
                        ch = char(value);
                        m_at += 3;
                    } else {
                        ch = m_s[m_at++];
                    }
                }
                text += ch;
            }
            if (m_at >= n)
                return {Token::Bad, {}};
            ++m_at;
            return {Token::Text, text};
        }
        const qsizetype from = m_at;
        // Braces and quotes end a word without a blank before them: CD_TEXT{ is a word and an
        // opening brace. At least one character is always taken here, so the scan moves on.
        while (m_at < n && !space(m_s[m_at]) && m_s[m_at] != '{' && m_s[m_at] != '}' && m_s[m_at] != '"' && !commentAt(m_at))
            ++m_at;
        return {Token::Word, m_s.mid(from, m_at - from)};
    }

    const QByteArray &m_s;
    qsizetype m_at = 0;
    Token m_next;
    bool m_peeked = false;
};

// The limit on the length keeps the number far inside 64 bits, also after the callers multiply it
// into bytes or samples.
bool digitsOnly(const QByteArray &w, int most)
{
    if (w.isEmpty() || w.size() > most)
        return false;
    return std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "mm:ss:ff" in sectors (75 a second), or -1.
qint64 msfSectors(const QByteArray &w)
{
    const QList<QByteArray> p = w.split(':');
    if (p.size() != 3 || !digitsOnly(p[0], 4) || !digitsOnly(p[1], 2) || !digitsOnly(p[2], 2))
        return -1;
    const qint64 s = p[1].toLongLong(), f = p[2].toLongLong();
    // Seconds and frames must be in range, so a time has one spelling: 00:02:00 is 150 sectors,
    // while 00:00:75 is refused.
    if (s >= 60 || f >= 75)
        return -1;
    return (p[0].toLongLong() * 60 + s) * 75 + f;
}

// An audio position or length: "mm:ss:ff", or a number of samples; -1 when it is neither.
qint64 audioTime(const QByteArray &w)
{
    // The colon decides the unit: 00:00:01 is one sector, 588 samples, while a plain 588 is that
    // many samples. A broken time with a colon is not tried as a number.
    if (w.contains(':')) {
        const qint64 sectors = msfSectors(w);
        return sectors < 0 ? -1 : sectors * SectorSamples;
    }
    return digitsOnly(w, 12) ? w.toLongLong() : -1;
}

struct Mode {
    const char *name;
    int fileSectorBytes; // what a data file holds of each sector
};
// AUDIO must stay first: a track is taken for audio when its mode is the first entry of this
// table.
constexpr Mode Modes[] = {{"AUDIO", SectorBytes},  {"MODE0", 2336},          {"MODE1", 2048},
                          {"MODE1_RAW", 2352},     {"MODE2", 2336},          {"MODE2_FORM1", 2048},
                          {"MODE2_FORM2", 2324},   {"MODE2_FORM_MIX", 2336}, {"MODE2_RAW", 2352}};

// The result points into the table itself, so it can be compared with an entry's address.
const Mode *modeNamed(const QByteArray &w)
{
    for (const Mode &m : Modes)
        if (w == m.name)
            return &m;
    return nullptr;
}

bool subChannelMode(const QByteArray &w) { return w == "RW" || w == "RW_RAW"; }

// A run of the disc's samples read from one file.
struct Segment {
    qint64 at = 0;      // the first sample, counted from the disc's start
    qint64 samples = 0;
    int file = 0;
    qint64 offset = 0;  // the byte of the first sample in the file
    bool bigEndian = false;
};

class TocImage final : public CdImage {
public:
    bool readSectors(int lsn, int count, void *destination) override
    {
        // The sum is made in 64 bits so that a large count cannot wrap around. Once this has
        // passed, lsn + count fits an int.
        if (lsn < 0 || count <= 0 || qint64(lsn) + count > m_table.leadOut)
            return false;
        // Only audio is read: a data track's file holds its sectors without their headers.
        for (int s = lsn; s < lsn + count;) {
            // The last track beginning at or before s holds it. With beginnings 0 and 1000, a read
            // of 20 sectors from 990 checks the first track at 990, then jumps to 1000 and checks
            // the second. A single data track in the range refuses the whole read.
            const auto next = std::upper_bound(m_begins.begin(), m_begins.end(), s);
            const qsizetype track = next - m_begins.begin() - 1;
            if (track < 0 || !m_table.tracks[track].audio)
                return false;
            s = next == m_begins.end() ? lsn + count : *next;
        }
        auto *out = static_cast<char *>(destination);
        // Pregaps, silence and the rest of a track's last sector have no segment, so what the loop
        // below does not fill must already be zero.
        std::memset(out, 0, size_t(count) * SectorBytes);
        const qint64 from = qint64(lsn) * SectorSamples, to = (qint64(lsn) + count) * SectorSamples;
        // Finds the first segment that ends after the read begins. This needs the segments sorted
        // and free of overlap, as the layout adds them.
        auto seg = std::partition_point(m_segments.begin(), m_segments.end(),
                                        [&](const Segment &g) { return g.at + g.samples <= from; });
        for (; seg != m_segments.end() && seg->at < to; ++seg) {
            // The part of the segment inside the read. A read from sample 5880 that meets a
            // segment at 6000 puts its first byte 480 bytes into the destination.
            const qint64 lo = std::max(from, seg->at), hi = std::min(to, seg->at + seg->samples);
            FileReadDevice &file = *m_files[size_t(seg->file)];
            char *p = out + (lo - from) * 4;
            const qint64 bytes = (hi - lo) * 4;
            // A short read fails the call, for instance when the file was cut after it was opened.
            // The destination may then be partly filled.
            if (!file.seek(seg->offset + (lo - seg->at) * 4) || file.read(p, bytes) != bytes)
                return false;
            // Callers are promised little-endian samples, so the two bytes of each 16-bit sample
            // change places.
            if (seg->bigEndian)
                for (qint64 i = 0; i + 1 < bytes; i += 2)
                    std::swap(p[i], p[i + 1]);
        }
        return true;
    }

    // Lets the reader fill the table, which is protected in the base class.
    CdTable &editTable() { return m_table; }

    // Indexed by a segment's file number. The image owns the open files, so they stay open as long
    // as it lives.
    std::vector<std::unique_ptr<FileReadDevice>> m_files;
    // In rising order of their place on the disc, which the search in readSectors relies on.
    std::vector<Segment> m_segments;
    QList<int> m_begins; // each track's first sector (its pregap's, when it has one)
};

// Reads the sheet into the tracks' plans, then lays them out on the disc.
class TocReader {
public:
    TocReader(const QString &path, const QByteArray &sheet, QString *error)
        : m_path(path), m_lexer(sheet), m_error(error)
    {
    }

    // Works once, as the finished image is moved out. The image is made before the sheet is parsed
    // because files are opened into it along the way; after a failure nothing of it is handed out.
    std::unique_ptr<CdImage> read()
    {
        m_image = std::make_unique<TocImage>();
        if (!statements() || !layOut())
            return nullptr;
        return std::move(m_image);
    }

private:
    struct Piece {
        qint64 samples = 0;
        int file = -1; // -1: silence (or a data track's sectors, which are not read)
        qint64 offset = 0;
        bool bigEndian = false;
    };
    // What the sheet says of one track. Positions are counted from the track's own first sample,
    // as its place on the disc is not known until the layout.
    struct Plan {
        bool audio = true;
        int fileSectorBytes = SectorBytes;
        bool copy = false, preemphasis = false;
        qint64 samples = 0;
        qint64 start = 0; // index 1, in samples from the track's first
        QList<Piece> pieces;
    };
    // The range of a file that holds its samples: the data chunk of a WAV file, or the whole of
    // another file.
    struct OpenFile {
        QString path;
        qint64 dataOffset = 0, dataBytes = 0;
        bool wav = false;
    };

    // Always false, so that a caller can report and leave in one statement. Both texts go in with
    // one arg call, so a "%2" inside the path is left as it is.
    bool fail(const QString &what)
    {
        *m_error = QStringLiteral("The disc image %1 %2").arg(m_path, what);
        return false;
    }
    bool unexpected(const Token &t)
    {
        const QString found = t.kind == Token::Word   ? QStringLiteral("\"%1\"").arg(QString::fromLatin1(t.text))
                              : t.kind == Token::Text ? QStringLiteral("a quoted text")
                              : t.kind == Token::End  ? QStringLiteral("its end")
                              : t.kind == Token::Bad  ? QStringLiteral("a quoted text without its end")
                                                      : QStringLiteral("a brace");
        return fail(QStringLiteral("is not a TOC that can be read: %1 where a statement belongs").arg(found));
    }
    bool text(QByteArray &out)
    {
        const Token t = m_lexer.take();
        if (t.kind != Token::Text)
            return unexpected(t);
        out = t.text;
        return true;
    }
    // Nested blocks are counted, and a brace within a quoted text does not count since the lexer
    // gives it as text. The end of the sheet must be caught here or the loop would never finish.
    bool skipBlock()
    {
        Token t = m_lexer.take();
        if (t.kind != Token::Open)
            return unexpected(t);
        for (int depth = 1; depth > 0;) {
            t = m_lexer.take();
            if (t.kind == Token::End || t.kind == Token::Bad)
                return unexpected(t);
            depth += t.kind == Token::Open ? 1 : t.kind == Token::Close ? -1 : 0;
        }
        return true;
    }
    // A time word that must come next: audio samples, or a data track's sectors as
    // samples (a plain number there counts the file's bytes).
    bool length(const Plan &plan, qint64 &samples)
    {
        const Token t = m_lexer.take();
        if (t.kind == Token::Word && timeWord(plan, t.text, samples))
            return true;
        return unexpected(t);
    }
    bool timeWord(const Plan &plan, const QByteArray &w, qint64 &samples) const
    {
        if (plan.audio) {
            samples = audioTime(w);
            return samples >= 0;
        }
        qint64 sectors = msfSectors(w);
        // A byte count is rounded up to whole sectors: 2049 bytes at 2048 a sector are 2 sectors,
        // 1176 samples.
        if (sectors < 0 && digitsOnly(w, 12))
            sectors = (w.toLongLong() + plan.fileSectorBytes - 1) / plan.fileSectorBytes;
        samples = sectors * SectorSamples;
        return sectors >= 0;
    }
    // Tells an optional time from the next statement without taking the word.
    bool nextIsTime(const Plan &plan)
    {
        qint64 ignored;
        return m_lexer.peek().kind == Token::Word && timeWord(plan, m_lexer.peek().text, ignored);
    }

    // The file a statement names, opened once however often it is named.
    int file(const QByteArray &name, bool audio)
    {
        const QString target = resolveImageData(m_path, QString::fromLocal8Bit(name));
        if (!QFileInfo(target).isFile()) {
            fail(QStringLiteral("names the file %1, which is missing").arg(target));
            return -1;
        }
        // The absolute path is the key, so a relative and an absolute name of the same place share
        // one handle.
        const QString key = QFileInfo(target).absoluteFilePath();
        for (size_t i = 0; i < m_opened.size(); ++i)
            if (m_opened[i].path == key)
                return int(i);
        OpenFile f;
        f.path = key;
        QString cannot;
        auto handle = std::make_unique<FileReadDevice>(openRegularFile(key, &cannot));
        if (!handle->isOpen()) {
            fail(QStringLiteral("names the file %1, which cannot be read: %2").arg(target, cannot));
            return -1;
        }
        f.dataBytes = handle->size();
        // cdrdao reads a .wav file's samples from its data chunk, wherever that lies.
        f.wav = audio && target.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive);
        if (f.wav) {
            WavLayout layout;
            QString why;
            if (!readWavLayout(key, layout, why)) {
                fail(QStringLiteral("names the file %1, which cannot be read as audio: %2").arg(target, why));
                return -1;
            }
            if (!isCdAudio(layout)) {
                fail(QStringLiteral("names the file %1, which does not hold CD audio (44100 Hz, 16 bits, stereo)").arg(target));
                return -1;
            }
            f.dataOffset = layout.dataOffset;
            f.dataBytes = layout.dataBytes;
        }
        // The two lists must grow together, and only after the checks have passed, or the file
        // numbers would no longer match.
        m_opened.push_back(f);
        m_image->m_files.push_back(std::move(handle));
        return int(m_opened.size() - 1);
    }

    // FILE / AUDIOFILE "name" [SWAP] [#offset] start [length]
    bool audioFile(Plan &plan)
    {
        QByteArray name;
        if (!text(name))
            return false;
        if (!plan.audio)
            return fail(QStringLiteral("names an audio file in a data track"));
        bool swap = false;
        qint64 skip = 0;
        // SWAP and the offset may come in either order. A broken offset ends the loop and is then
        // refused as a start time.
        for (;;) {
            const Token &t = m_lexer.peek();
            if (t.kind == Token::Word && t.text == "SWAP")
                swap = true;
            else if (t.kind == Token::Word && t.text.startsWith('#') && digitsOnly(t.text.mid(1), 12))
                skip = t.text.mid(1).toLongLong();
            else
                break;
            m_lexer.take();
        }
        qint64 start = 0, samples = -1;
        if (!length(plan, start))
            return false;
        if (nextIsTime(plan) && !length(plan, samples))
            return false;
        // The file is opened after the statement's words have been read, so a mistake in the sheet
        // is reported before a missing file.
        const int index = file(name, true);
        if (index < 0)
            return false;
        const OpenFile &f = m_opened[size_t(index)];
        // The offset is in bytes and the start in samples, hence the factor 4 on the start alone.
        const qint64 first = skip + start * 4; // from the start of the samples
        // Without a length the rest of the file is taken: 2352000 bytes from a start of 00:00:10
        // (23520 bytes) leave 582120 samples, 990 sectors.
        if (samples < 0)
            samples = (f.dataBytes - first) / 4;
        // Catches a start at or past the end of the file as well as a written length of zero, so
        // no audio segment is ever empty.
        if (samples <= 0)
            return fail(QStringLiteral("names no audio of the file %1").arg(f.path));
        // Past its samples a WAV file holds other chunks, a raw file nothing.
        if (first + samples * 4 > f.dataBytes)
            return fail(QStringLiteral("asks for more audio than the file %1 holds").arg(f.path));
        // Raw audio files hold big-endian samples unless marked SWAP; WAV files do not.
        plan.pieces << Piece{samples, index, f.dataOffset + first, !f.wav && !swap};
        plan.samples += samples;
        return true;
    }

    // DATAFILE "name" [#offset] [length]: only its length counts.
    bool dataFile(Plan &plan)
    {
        QByteArray name;
        if (!text(name))
            return false;
        if (plan.audio)
            return fail(QStringLiteral("names a data file in an audio track"));
        qint64 skip = 0;
        if (m_lexer.peek().kind == Token::Word && m_lexer.peek().text.startsWith('#')) {
            const QByteArray offset = m_lexer.take().text.mid(1);
            if (!digitsOnly(offset, 12))
                return fail(QStringLiteral("names a data file with a broken offset"));
            skip = offset.toLongLong();
        }
        qint64 samples = -1;
        if (nextIsTime(plan) && !length(plan, samples))
            return false;
        const int index = file(name, false);
        if (index < 0)
            return false;
        // Here an incomplete last sector is dropped: 5000 bytes at 2048 a sector give 2 sectors.
        // An offset past the end gives a length of 0 rather than a negative one.
        if (samples < 0)
            samples = std::max<qint64>(0, m_opened[size_t(index)].dataBytes - skip) / plan.fileSectorBytes * SectorSamples;
        // The piece names no file, as the sectors of a data track are not read; it just takes up
        // their room.
        plan.pieces << Piece{samples};
        plan.samples += samples;
        return true;
    }

    // One statement inside a track, its keyword already taken. False means that the reason has
    // been reported.
    bool trackStatement(Plan &plan, const QByteArray &w)
    {
        if (w == "NO") {
            const Token t = m_lexer.take();
            if (t.kind == Token::Word && t.text == "COPY")
                plan.copy = false;
            else if (t.kind == Token::Word && t.text == "PRE_EMPHASIS")
                plan.preemphasis = false;
            else
                return unexpected(t);
            return true;
        }
        if (w == "COPY")
            return plan.copy = true;
        if (w == "PRE_EMPHASIS")
            return plan.preemphasis = true;
        if (w == "TWO_CHANNEL_AUDIO" || w == "FOUR_CHANNEL_AUDIO")
            return true;
        if (w == "ISRC") {
            QByteArray ignored;
            return text(ignored);
        }
        if (w == "FILE" || w == "AUDIOFILE")
            return audioFile(plan);
        if (w == "DATAFILE")
            return dataFile(plan);
        if (w == "FIFO")
            return fail(QStringLiteral("names a FIFO, which cannot be read"));
        if (w == "SILENCE" || w == "ZERO") {
            // A mode and a sub-channel word may stand before the length. They change nothing about
            // silence and are passed over.
            while (m_lexer.peek().kind == Token::Word &&
                   (modeNamed(m_lexer.peek().text) || subChannelMode(m_lexer.peek().text)))
                m_lexer.take();
            qint64 samples = 0;
            if (!length(plan, samples))
                return false;
            plan.pieces << Piece{samples};
            plan.samples += samples;
            return true;
        }
        if (w == "PREGAP" || w == "START") {
            // PREGAP: silence before the track's start; START: the start within what came before.
            qint64 at = plan.samples;
            if ((w == "PREGAP" || nextIsTime(plan)) && !length(plan, at))
                return false;
            if (w == "PREGAP") {
                if (!plan.pieces.isEmpty())
                    return fail(QStringLiteral("has a PREGAP after the start of a track's audio"));
                // The pregap becomes the track's first piece, so its length and the position of
                // index 1 are the same number.
                plan.pieces << Piece{at};
                plan.samples = at;
            }
            plan.start = at;
            return true;
        }
        // The time must be well formed but is not kept, as the table holds just index 1 of each
        // track.
        if (w == "INDEX") {
            qint64 ignored;
            return length(plan, ignored);
        }
        return unexpected({Token::Word, w});
    }

    // Until the first TRACK only the disc's own statements are accepted; from then on each
    // statement belongs to the latest track. CD_TEXT is tested before that choice because it may
    // stand in both places.
    bool statements()
    {
        for (Token t = m_lexer.take(); t.kind != Token::End; t = m_lexer.take()) {
            if (t.kind != Token::Word)
                return unexpected(t);
            const QByteArray &w = t.text;
            if (w == "TRACK") {
                if (m_plans.size() == 99)
                    return fail(QStringLiteral("has more than 99 tracks"));
                const Token mode = m_lexer.take();
                const Mode *m = mode.kind == Token::Word ? modeNamed(mode.text) : nullptr;
                if (!m)
                    return unexpected(mode);
                Plan plan;
                plan.audio = m == &Modes[0];
                plan.fileSectorBytes = m->fileSectorBytes;
                if (m_lexer.peek().kind == Token::Word && subChannelMode(m_lexer.peek().text)) {
                    m_lexer.take();
                    if (plan.audio)
                        return fail(QStringLiteral("has sub-channel data beside its audio, which cannot be read"));
                    plan.fileSectorBytes += SubChannelBytes;
                }
                m_plans << plan;
            } else if (w == "CD_TEXT") {
                if (!skipBlock())
                    return false;
            } else if (m_plans.isEmpty()) {
                if (w == "CATALOG") {
                    QByteArray ignored;
                    if (!text(ignored))
                        return false;
                } else if (w != "CD_DA" && w != "CD_ROM" && w != "CD_ROM_XA" && w != "CD_I") {
                    return unexpected(t);
                }
            } else if (!trackStatement(m_plans.last(), w)) {
                return false;
            }
            // Checked after each statement, so a track's total stays small enough that adding the
            // next length cannot overflow.
            if (!m_plans.isEmpty() && m_plans.last().samples > MostSectors * SectorSamples)
                return fail(QStringLiteral("is longer than any CD"));
        }
        if (m_plans.isEmpty())
            return fail(QStringLiteral("has no track"));
        return true;
    }

    // Places the tracks one after the other from sector 0 and turns their pieces into segments
    // with positions on the disc.
    bool layOut()
    {
        CdTable &table = m_image->editTable();
        qint64 sector = 0;
        for (qsizetype i = 0; i < m_plans.size(); ++i) {
            const Plan &p = m_plans[i];
            const int number = int(i + 1);
            // A track ends on a whole sector: the rest of its last one is silence.
            const qint64 sectors = (p.samples + SectorSamples - 1) / SectorSamples;
            if (sectors == 0)
                return fail(QStringLiteral("has a track %1 that holds nothing").arg(number));
            // Index 1 is rounded down to a sector and must lie inside its track. That keeps the
            // starts of successive tracks rising.
            const qint64 start = p.start / SectorSamples;
            if (start >= sectors)
                return fail(QStringLiteral("starts track %1 past its end").arg(number));
            if (sector + sectors > MostSectors)
                return fail(QStringLiteral("is longer than any CD"));
            // The beginning includes the pregap, the table's start does not: a track laid at
            // sector 5000 with a pregap of 150 begins at 5000 and starts at 5150.
            m_image->m_begins << int(sector);
            table.tracks << CdTableTrack{number, int(sector + start), p.audio, p.copy, p.preemphasis};
            qint64 at = sector * SectorSamples;
            for (const Piece &piece : p.pieces) {
                if (piece.file >= 0 && p.audio)
                    m_image->m_segments.push_back({at, piece.samples, piece.file, piece.offset, piece.bigEndian});
                // Moves on for silence too, so that the pieces after it keep their place.
                at += piece.samples;
            }
            sector += sectors;
        }
        table.leadOut = int(sector);
        return true;
    }

    const QString m_path;
    Lexer m_lexer;
    QString *m_error;
    std::unique_ptr<TocImage> m_image;
    QList<Plan> m_plans;
    // One entry for each handle in the image's m_files, in the same order.
    std::vector<OpenFile> m_opened;
};

} // namespace

// The sheet is needed only during the call: the image keeps the open files and the layout, not the
// text.
std::unique_ptr<CdImage> openTocImage(const QString &path, const QByteArray &sheet, QString *error)
{
    return TocReader(path, sheet, error).read();
}

} // namespace platform::detail
