/*
 * Holds one sound as interleaved 16-bit samples in m_data and edits, converts, saves and plays it.
 * Positions and lengths are in frames, one sample per channel, so an index into m_data is the
 * frame times m_channels. An edit such as Cut takes a Busy guard, stops playback because SDL's
 * audio callback reads m_data directly, hands the old samples to the undo store and then changes
 * m_data; the guard announces the change as it ends. Playback runs in the callback, while a timer
 * on the document's side reports its level and end.
 */
#include "waveeditor/WaveDocument.h"
#include "platform/FileRead.h"
#include "platform/Worker.h"
#include "waveeditor/WaveUndoStore.h"
#include "waveeditor/WaveFormatDialog.h"
#include "platform/Dialogs.h"
#include "platform/OwnFiles.h"
#include "platform/RiffChunks.h"
#include "platform/TimeStretch.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtEndian>
#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <sndfile.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

namespace {

// The clipboard every document shares.
struct Clip {
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> data;
};
// Returned by reference, so what one document writes here is what the next Paste in another
// document reads.
Clip &clipboard()
{
    static Clip clip;
    return clip;
}

// Rounds half away from zero and holds the result to 16 bits.
inline int16_t sat(double v)
{
    // Clamping first keeps the added half harmless: 32767.5 is cut back to 32767 and -32768.5 to
    // -32768.
    v = std::clamp(v, -32768.0, 32767.0);
    return int16_t(v < 0 ? v - 0.5 : v + 0.5);
}

// One gain on every sample: through a table of all 65536 results when the range
// is long enough to pay for it.
void scale(int16_t *p, int64_t n, double gain)
{
    if (n < 65536) {
        for (int64_t i = 0; i < n; ++i)
            p[i] = sat(p[i] * gain);
        return;
    }
    std::vector<int16_t> table(65536);
    // The counter is an int because an int16_t could not pass 32767, and the loop would not end.
    for (int v = -32768; v <= 32767; ++v)
        table[size_t(v + 32768)] = sat(v * gain);
    for (int64_t i = 0; i < n; ++i)
        p[i] = table[size_t(int(p[i]) + 32768)];
}

// Widened to int before the sign change, so -32768 gives 32768, which 16 bits cannot hold.
inline int magnitude(int16_t s) { return s < 0 ? -int(s) : int(s); }

constexpr int64_t kChunkFrames = 1 << 18;   // frames between Progress events

} // namespace

// Marks an operation as running; a second one is refused while it lasts.
class WaveDocument::Busy {
public:
    // A guard that finds the document busy leaves the flag alone, here and in its destructor. A
    // refused call from inside a Progress handler therefore cannot end the outer operation.
    explicit Busy(WaveDocument *d) : m_d(d), m_ok(!d->m_busy) { if (m_ok) d->m_busy = true; }
    ~Busy()
    {
        if (!m_ok)
            return;
        // Both flags are reset before the signal goes out, so a handler of documentChanged may
        // start another guarded operation. An operation that failed before setting m_changed ends
        // without a signal.
        m_d->m_busy = false;
        if (m_d->m_changed) {
            m_d->m_changed = false;
            emit m_d->documentChanged();
        }
    }
    bool ok() const { return m_ok; }
private:
    WaveDocument *m_d;
    bool m_ok;
};

WaveDocument::WaveDocument(QObject *parent) : QObject(parent), m_undo(std::make_unique<WaveUndoStore>())
{
    // The audio callback only leaves values behind; this timer picks them up every 20 ms and emits
    // the signals from the document's side.
    m_poll.setInterval(20);
    connect(&m_poll, &QTimer::timeout, this, &WaveDocument::pollPlayback);
}

WaveDocument::~WaveDocument()
{
    // The callback holds a pointer to this object and reads its samples, so the device must go
    // before the members do.
    closeDevice();
    if (m_sdl)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// --- document ----------------------------------------------------------------------

bool WaveDocument::readWav(const QString &path, std::vector<int16_t> &out, int &rate, int &channels, int *bits) const
{
    SF_INFO info{};
    SNDFILE *f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!f)
        return false;
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const bool wav = major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64 ||
                     major == SF_FORMAT_W64;
    if (!wav || info.channels < 1 || info.channels > 8 || info.samplerate < 1000 || info.samplerate > 384000) {
        sf_close(f);
        return false;
    }
    // Float samples are scaled to their peak; libsndfile finds it by reading the
    // whole file, so integer files are spared that extra pass.
    const int sub = info.format & SF_FORMAT_SUBMASK;
    if (sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE)
        sf_command(f, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
    // The header's frame count is only a hint: what the file holds decides.
    const int64_t fileBytes = QFileInfo(path).size();
    // The frame count is capped at the file's size in bytes, so a header claiming billions of
    // frames in a 10,000-byte file allocates for 10,000. Formats that pack more than one frame
    // into a byte go on in the growing branch below.
    const int64_t hint = std::min<int64_t>(info.frames, fileBytes) * info.channels;
    // Read straight into the samples; grown only when the header's count was short.
    out.assign(size_t(std::max<int64_t>(0, hint)), 0);
    size_t filled = 0;
    const size_t ch = size_t(info.channels);
    const sf_count_t blockFrames = 1 << 18;
    std::vector<int16_t> extra;
    for (;;) {
        if (filled < out.size()) {
            // Reads are counted in whole frames, so filled stays a multiple of the channel count
            // and the division is exact.
            const sf_count_t room = std::min<sf_count_t>(blockFrames, sf_count_t((out.size() - filled) / ch));
            const sf_count_t got = sf_readf_short(f, out.data() + filled, room);
            if (got <= 0)
                break;
            filled += size_t(got) * ch;
        } else {
            extra.resize(size_t(blockFrames) * ch);
            const sf_count_t got = sf_readf_short(f, extra.data(), blockFrames);
            if (got <= 0)
                break;
            out.insert(out.end(), extra.begin(), extra.begin() + got * sf_count_t(ch));
            filled = out.size();
        }
    }
    out.resize(filled);
    // A read error counts as failure only when nothing was read; a file damaged halfway still
    // gives the part before the damage.
    const bool failed = sf_error(f) != SF_ERR_NO_ERROR && out.empty();
    sf_close(f);
    if (failed)
        return false;
    rate = info.samplerate;
    channels = info.channels;
    // The samples are 16-bit in memory whatever the file held; this value only records the width
    // that saving will use.
    if (bits) {
        *bits = sub == SF_FORMAT_PCM_U8 || sub == SF_FORMAT_PCM_S8 ? 8 : 16;
    }
    return true;
}

bool WaveDocument::OpenFile(const QString &path)
{
    Busy busy(this);
    if (!busy.ok())
        return false;
    // The file is read into locals first, so a failed read leaves the present document, its undo
    // steps and its playback as they were.
    std::vector<int16_t> data;
    int rate = 0, channels = 0, bits = 16;
    if (!readWav(path, data, rate, channels, &bits))
        return false;
    StopPlayback();
    m_data = std::move(data);
    m_bits = bits;
    m_rate = rate;
    m_channels = channels;
    m_open = true;
    m_changed = true;
    m_edited = false;
    readInfo(path);
    m_selStart = m_selEnd = m_levelFrame = 0;
    m_selActive = false;
    m_playPos = 0;
    // The kept steps name positions in the old samples and would damage the new ones.
    clearUndo();
    return true;
}

bool WaveDocument::NewDocument(int sampleRate, int channels)
{
    Busy busy(this);
    if (!busy.ok() || sampleRate < 1000 || sampleRate > 384000 || channels < 1 || channels > 8)
        return false;
    StopPlayback();
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<int16_t>().swap(m_data);
    m_rate = sampleRate;
    m_channels = channels;
    m_bits = 16;
    m_info = {};
    m_open = true;
    m_changed = true;
    m_edited = false;
    m_selStart = m_selEnd = m_levelFrame = 0;
    m_selActive = false;
    m_playPos = 0;
    clearUndo();
    return true;
}

void WaveDocument::CloseDocument()
{
    if (m_busy)
        return;
    StopPlayback();
    // StopPlayback does nothing when playback has already ended by itself, yet the device is then
    // still open and paused, so it is closed here too.
    closeDevice();
    std::vector<int16_t>().swap(m_data);
    m_open = false;
    m_edited = false;
    m_selStart = m_selEnd = m_levelFrame = 0;
    m_selActive = false;
    m_playPos = 0;
    clearUndo();
    // There is no Busy guard in this method to send the signal, so it is sent directly.
    emit documentChanged();
}

bool WaveDocument::writeWav(const QString &path, int64_t start, int64_t count)
{
    const int bytesPerSample = m_bits == 8 ? 1 : 2;
    const int64_t dataBytes = count * m_channels * bytesPerSample;
    const QByteArray info = infoChunk();
    const int64_t pad = dataBytes & 1;
    m_saveError.clear();
    // The RIFF size leaves out its own first 8 bytes, so it counts 4 for WAVE, 24 for the fmt
    // chunk and 8 for the data header, 36 in total, plus texts, samples and pad. One second of
    // 16-bit stereo at 44100 Hz without texts gives 176400 + 36 = 176436. The sum must fit 32
    // bits.
    if (dataBytes + pad + info.size() > int64_t(0xFFFFFFFFu) - 36) {
        m_saveError = QStringLiteral("the sound is too long for a WAV file");
        return false;
    }
    // A new file beside the destination that takes its place only when whole; a
    // link at the destination is replaced, never written through.
    platform::FileReplacement file(QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString());
    auto failed = [&] {
        m_saveError = QString::fromLocal8Bit(file.reason().c_str());
        return false;
    };
    if (path.isEmpty()) {
        m_saveError = QStringLiteral("no file name");
        return false;
    }
    if (!file.create())
        return failed();
    QByteArray header(36, '\0');
    auto put32 = [&](int at, uint32_t v) { qToLittleEndian<uint32_t>(v, header.data() + at); };
    auto put16 = [&](int at, uint16_t v) { qToLittleEndian<uint16_t>(v, header.data() + at); };
    memcpy(header.data(), "RIFF", 4);
    put32(4, uint32_t(36 + info.size() + dataBytes + pad));
    memcpy(header.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, uint16_t(m_channels));
    put32(24, uint32_t(m_rate));
    put32(28, uint32_t(m_rate * m_channels * bytesPerSample));
    put16(32, uint16_t(m_channels * bytesPerSample));
    put16(34, uint16_t(m_bits == 8 ? 8 : 16));
    header += info;
    header += "data";
    header.resize(header.size() + 4);
    qToLittleEndian<uint32_t>(uint32_t(dataBytes), header.data() + header.size() - 4);
    bool ok = file.write(header.constData(), size_t(header.size()));
    int64_t shown = -1;
    std::vector<int16_t> le;
    std::vector<uint8_t> bytes8;
    for (int64_t f = 0; ok && f < count; f += kChunkFrames) {
        const int64_t n = std::min(kChunkFrames, count - f);
        const int16_t *src = m_data.data() + (start + f) * m_channels;
        const int64_t samples = n * m_channels;
        if (m_bits == 8) {
            // 8-bit WAV is unsigned: 128 is silence.
            bytes8.resize(size_t(samples));
            // Adding 128 rounds to the nearest step. Sample 0 becomes 32896 >> 8 = 128, and 32767
            // would become 256, which the clamp holds at 255.
            for (int64_t i = 0; i < samples; ++i)
                bytes8[size_t(i)] = uint8_t(std::clamp((int(src[i]) + 32768 + 128) >> 8, 0, 255));
            ok = file.write(bytes8.data(), size_t(samples));
        } else if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
            ok = file.write(src, size_t(samples) * 2);
        } else {
            le.resize(size_t(samples));
            qToLittleEndian<int16_t>(src, samples, le.data());
            ok = file.write(le.data(), size_t(samples) * 2);
        }
        progress(f + n, count, shown);
    }
    // RIFF chunks start at even offsets. The pad byte is counted in the RIFF size but not in the
    // data chunk's own size.
    if (ok && pad)
        ok = file.write("\0", 1);
    // commit() is reached only after every write succeeded, so a failed save does not put a
    // partial file in the destination's place.
    if (!ok || !file.commit())
        return failed();
    return true;
}

bool WaveDocument::SaveDocument(const QString &path)
{
    Busy busy(this);
    if (!busy.ok() || !m_open)
        return false;
    return writeWav(path, 0, SampleCount());
}

bool WaveDocument::SaveSelectionAs(const QString &path)
{
    Busy busy(this);
    if (!busy.ok() || !m_open)
        return false;
    // Without a usable selection range() gives the whole sound, and so the whole sound is saved.
    const Range r = range();
    return writeWav(path, r.start, r.count);
}

std::vector<int16_t> WaveDocument::mapChannels(const std::vector<int16_t> &in, int from) const
{
    if (from == m_channels)
        return in;
    // The division drops samples at the end that do not make up a whole frame.
    const int64_t frames = int64_t(in.size()) / from;
    std::vector<int16_t> out(size_t(frames * m_channels));
    for (int64_t f = 0; f < frames; ++f) {
        const int16_t *s = in.data() + f * from;
        int16_t *d = out.data() + f * m_channels;
        if (m_channels == 1) {
            // Down to mono: the channels' mean.
            int sum = 0;
            for (int c = 0; c < from; ++c)
                sum += s[c];
            // Integer division cuts toward zero: a pair of 3 and 4 gives 3, and -3 and -4 give -3.
            d[0] = int16_t(sum / from);
        } else {
            // Mono is copied to every channel. Otherwise a missing channel repeats the source's
            // last one, so stereo to four gives left, right, right, right; going from six to two
            // keeps the first two and drops the rest.
            for (int c = 0; c < m_channels; ++c)
                d[c] = s[from == 1 ? 0 : std::min(c, from - 1)];
        }
    }
    return out;
}

// Brings a file's sound into the open document, in place of the selection or at the insertion
// point, and leaves it selected. The document's rate, channels and width stay, and the file is
// converted to fit them.
bool WaveDocument::OpenFileReload(const QString &path)
{
    Busy busy(this);
    if (!busy.ok() || !m_open)
        return false;
    std::vector<int16_t> data;
    int rate = 0, channels = 0;
    if (!readWav(path, data, rate, channels))
        return false;
    if (rate != m_rate) {
        // Another rate is brought to the document's (its channels with it).
        std::vector<int16_t> at;
        if (!resample(data, rate, channels, m_rate, m_channels, at))
            return false;
        data = std::move(at);
        channels = m_channels;
    }
    // Resampled sound already has the document's channels and passes through unchanged; a file of
    // the same rate gets its channels mapped here.
    data = mapChannels(data, channels);
    const Range r = range();
    // range() means the whole sound when nothing is selected, so this test is what keeps an
    // insertion from replacing the entire document.
    const bool replaceSelection = hasSelection();
    const int64_t at = replaceSelection ? r.start : insertionPoint();
    const int64_t frames = int64_t(data.size()) / m_channels;
    replace(at, replaceSelection ? r.count : 0, std::move(data));
    afterEdit(at, frames, true);
    return true;
}

// Counts frames, not single values: 88200 stored values in stereo are 44100. Before a first
// document there are no channels, and the test avoids a division by zero.
int64_t WaveDocument::SampleCount() const
{
    return m_channels > 0 ? int64_t(m_data.size()) / m_channels : 0;
}

double WaveDocument::SamplesToSeconds(int64_t count) const
{
    return m_rate > 0 ? double(count) / double(m_rate) : 0.0;
}

// A negative count, or one reaching past the end, means up to the end: of 1000 frames, a start of
// 900 and a count of 500 give the last 100.
std::vector<int16_t> WaveDocument::samples(int64_t start, int64_t count) const
{
    const int64_t total = SampleCount();
    start = std::clamp<int64_t>(start, 0, total);
    if (count < 0 || start + count > total)
        count = total - start;
    return {m_data.begin() + start * m_channels, m_data.begin() + (start + count) * m_channels};
}

// --- selection ---------------------------------------------------------------------------

void WaveDocument::setSelectionStart(int64_t frame)
{
    // There is no upper limit here; the readers, such as range() and insertionPoint(), clamp to
    // the sound's length at the time of use.
    m_selStart = std::max<int64_t>(0, frame);
    m_levelFrame = frame;
    // A loop being played holds the old bounds, so changing the selection lets it run to its end
    // once more and then stop.
    m_looping = false;
}

void WaveDocument::setSelectionEnd(int64_t frame)
{
    m_selEnd = std::max<int64_t>(0, frame);
    m_looping = false;
}

void WaveDocument::setSelectionActive(bool active)
{
    m_selActive = active;
    if (!active)
        m_looping = false;
}

// Gives the selection if it is active and not empty, otherwise the whole sound. Callers that must
// tell the two apart ask hasSelection(). A start at or past the end counts as no selection, so the
// count is never negative.
WaveDocument::Range WaveDocument::range() const
{
    const int64_t total = SampleCount();
    const int64_t s = std::clamp<int64_t>(m_selStart, 0, total);
    const int64_t e = std::clamp<int64_t>(m_selEnd, 0, total);
    if (m_selActive && e > s)
        return {s, e - s};
    return {0, total};
}

bool WaveDocument::hasSelection() const
{
    const int64_t total = SampleCount();
    return m_selActive && std::clamp<int64_t>(m_selEnd, 0, total) > std::clamp<int64_t>(m_selStart, 0, total);
}

int64_t WaveDocument::insertionPoint() const
{
    return std::clamp<int64_t>(m_selStart, 0, SampleCount());
}

int WaveDocument::LevelAt() const
{
    const int64_t total = SampleCount();
    if (total == 0)
        return 0;
    // The marker may stand just past the last frame or lie outside the sound, so it is brought to
    // an existing frame; the loudest channel there gives the level.
    const int64_t f = std::clamp<int64_t>(m_levelFrame, 0, total - 1);
    int level = 0;
    for (int c = 0; c < m_channels; ++c)
        level = std::max(level, magnitude(m_data[size_t(f * m_channels + c)]));
    return level;
}

// --- editing machinery -------------------------------------------------------------------

void WaveDocument::progress(int64_t done, int64_t total, int64_t &shown)
{
    // Callers start shown at -1, so the first percentage is sent even when it is 0. After that a
    // signal goes out only when the whole number changes.
    const int64_t percent = total > 0 ? done * 100 / total : 100;
    if (percent != shown) {
        shown = percent;
        emit Progress(int(percent));
    }
}

// Has to be called before the samples change, as the store is given the range as it stands now. It
// suits edits that keep the length, because currentFrames equals the count saved. The two flags
// are set even with undo off.
void WaveDocument::keepForUndo(int64_t start, int64_t count)
{
    m_changed = true;
    m_edited = true;
    if (!m_undoOn)
        return;
    WaveUndoStore::Entry e;
    e.start = start;
    e.currentFrames = count;
    e.selection = {m_selStart, m_selEnd, m_selActive};
    m_undo->pushEditFrom(std::move(e), m_data.data() + start * m_channels, count * m_channels);
}

// Records an edit that can be worked backwards without its old samples. For an inversion, minima
// lists the places that a second inversion would not bring back.
void WaveDocument::keepStep(WaveUndoStore::Kind kind, int64_t start, int64_t count, std::vector<int64_t> minima)
{
    m_changed = true;
    m_edited = true;
    if (!m_undoOn)
        return;
    WaveUndoStore::Entry e;
    e.kind = kind;
    e.minima = std::move(minima);
    e.start = start;
    e.currentFrames = count;
    e.selection = {m_selStart, m_selEnd, m_selActive};
    m_undo->pushEdit(std::move(e));
}

// Swaps count frames at start for the given ones, which may be more, fewer or none. The range must
// lie inside the sound and the new samples must form whole frames, as nothing here checks it.
void WaveDocument::replace(int64_t start, int64_t count, std::vector<int16_t> with)
{
    m_changed = true;
    m_edited = true;
    const int64_t newFrames = int64_t(with.size()) / m_channels;
    if (m_undoOn) {
        WaveUndoStore::Entry e;
        e.start = start;
        // This is the length standing in the document after the edit, which an undo has to take
        // out; the saved samples may have another length.
        e.currentFrames = newFrames;
        e.selection = {m_selStart, m_selEnd, m_selActive};
        m_undo->pushEditFrom(std::move(e), m_data.data() + start * m_channels, count * m_channels);
    }
    const auto first = m_data.begin() + start * m_channels;
    // The shared length is overwritten in place, and only the difference moves the rest of the
    // sound. Putting 150 frames over 100 overwrites 100 and inserts 50; putting 40 over 100
    // overwrites 40 and erases 60.
    const int64_t common = std::min(count, newFrames);
    std::copy(with.begin(), with.begin() + common * m_channels, first);
    if (newFrames > count)
        m_data.insert(first + common * m_channels, with.begin() + common * m_channels, with.end());
    else if (newFrames < count)
        m_data.erase(first + common * m_channels, first + count * m_channels);
}

void WaveDocument::afterEdit(int64_t start, int64_t count, bool select)
{
    if (select) {
        m_selStart = m_levelFrame = start;
        m_selEnd = start + count;
        m_selActive = count > 0;
    }
}

void WaveDocument::clearUndo()
{
    m_undo->clear();
}

void WaveDocument::setUndoEnabled(bool on)
{
    m_undoOn = on;
    // Edits made while undo is off are not recorded and may shift the sound, so older steps would
    // no longer match their positions.
    if (!on)
        clearUndo();
}

void WaveDocument::setUndoMemoryBudget(int64_t bytes)
{
    m_undo->setBudget(bytes);
}

bool WaveDocument::WaveCanUndo() const
{
    return m_open && m_undo->canUndo();
}

bool WaveDocument::WaveCanRedo() const
{
    return m_open && m_undo->canRedo();
}

// Takes one step from the undo or redo list, applies it and puts its opposite on the other list.
// Inversions and reversals are applied again in place, a stored range of equal length on disk is
// exchanged there, and other steps go through replace().
bool WaveDocument::undoStep(bool redo)
{
    Busy busy(this);
    if (!busy.ok() || !m_open)
        return false;
    StopPlayback();
    m_undo->setFolder(TempFolder);
    WaveUndoStore::Entry e;
    if (!(redo ? m_undo->takeRedoEntry(e) : m_undo->takeUndoEntry(e)))
        return false;
    const int64_t total = SampleCount();
    if (e.start < 0 || e.start + e.currentFrames > total)
        return false;
    // The selection of this moment goes into the opposite step, so going back and forth also
    // restores what was selected.
    const WaveUndoStore::Selection now{m_selStart, m_selEnd, m_selActive};
    auto finish = [&](WaveUndoStore::Entry done) {
        m_changed = true;
        m_edited = true;
        m_selStart = m_levelFrame = e.selection.start;
        m_selEnd = e.selection.end;
        m_selActive = e.selection.active;
        done.selection = now;
        if (redo)
            m_undo->pushUndo(std::move(done));
        else
            m_undo->pushRedo(std::move(done));
        return true;
    };
    int16_t *first = m_data.data() + e.start * m_channels;
    const int64_t samples = e.currentFrames * m_channels;
    if (e.kind == WaveUndoStore::Kind::Invert) {
        for (int64_t i = 0; i < samples; ++i)
            first[i] = first[i] == -32768 ? int16_t(32767) : int16_t(-first[i]);
        // Inversion turns both -32767 and -32768 into 32767, and inverting again gives -32767 for
        // both. The listed places, counted in samples from the start of the range, are then set
        // back to -32768. A redo repeats the plain inversion and needs no correction.
        if (!redo)
            for (int64_t at : e.minima)
                first[at] = -32768;
        return finish(std::move(e));
    }
    if (e.kind == WaveUndoStore::Kind::Reverse) {
        reverseFrames(first, e.currentFrames);
        return finish(std::move(e));
    }
    // A range of the same length on disk trades places with the document's in pieces.
    if (e.fileOffset >= 0 && e.sampleCount == samples) {
        if (!m_undo->swapOnDisk(e, first))
            return false;
        return finish(std::move(e));
    }
    if (!m_undo->load(e))
        return false;
    // What stands there now goes to the other list, so the step can be reversed.
    WaveUndoStore::Entry back;
    // The opposite step swaps the two lengths. If a paste put 150 frames over 100, its undo step
    // has currentFrames 150 and 100 frames of samples; the redo step built here has currentFrames
    // 100 and 150 frames of samples.
    back.start = e.start;
    back.currentFrames = int64_t(e.samples.size()) / m_channels;
    back.selection = {m_selStart, m_selEnd, m_selActive};
    back.samples.assign(m_data.begin() + e.start * m_channels,
                        m_data.begin() + (e.start + e.currentFrames) * m_channels);
    // Recording is turned off around replace(), which would otherwise store this step as a new
    // edit on top of the opposite step pushed below.
    const bool on = m_undoOn;
    m_undoOn = false;
    replace(e.start, e.currentFrames, std::move(e.samples));
    m_undoOn = on;
    m_selStart = m_levelFrame = e.selection.start;
    m_selEnd = e.selection.end;
    m_selActive = e.selection.active;
    if (redo)
        m_undo->pushUndo(std::move(back));
    else
        m_undo->pushRedo(std::move(back));
    return true;
}

bool WaveDocument::WaveUndo()
{
    return undoStep(false);
}

bool WaveDocument::WaveRedo()
{
    return undoStep(true);
}

// --- clip edits ---------------------------------------------------------------------------

bool WaveDocument::Cut()
{
    Busy busy(this);
    if (!busy.ok() || !m_open)
        return false;
    StopPlayback();
    m_undo->setFolder(TempFolder);
    const Range r = range();
    Clip &clip = clipboard();
    clip.rate = m_rate;
    clip.channels = m_channels;
    clip.data.assign(m_data.begin() + r.start * m_channels, m_data.begin() + (r.start + r.count) * m_channels);
    // With no selection the range is the whole sound, so the document is left empty and all of it
    // is on the clipboard.
    replace(r.start, r.count, {});
    m_selStart = m_selEnd = m_levelFrame = r.start;
    m_selActive = false;
    return true;
}

bool WaveDocument::Copy()
{
    Busy busy(this);
    if (!busy.ok() || !m_open)
        return false;
    // Copying only reads the samples, so playback may go on and no undo step is made.
    const Range r = range();
    Clip &clip = clipboard();
    clip.rate = m_rate;
    clip.channels = m_channels;
    clip.data.assign(m_data.begin() + r.start * m_channels, m_data.begin() + (r.start + r.count) * m_channels);
    return true;
}

bool WaveDocument::Paste()
{
    Busy busy(this);
    const Clip &clip = clipboard();
    if (!busy.ok() || !m_open || clip.data.empty() || clip.rate != m_rate)
        return false;
    StopPlayback();
    m_undo->setFolder(TempFolder);
    // Only the channels are adapted here. A clip of another rate was refused above, since pasting
    // it unchanged would alter its pitch and length.
    std::vector<int16_t> data = mapChannels(clip.data, clip.channels);
    const bool replaceSelection = hasSelection();
    const Range r = range();
    const int64_t at = replaceSelection ? r.start : insertionPoint();
    const int64_t frames = int64_t(data.size()) / m_channels;
    replace(at, replaceSelection ? r.count : 0, std::move(data));
    afterEdit(at, frames, true);
    return true;
}

bool WaveDocument::MixPaste(int documentLevel, int clipLevel)
{
    Busy busy(this);
    const Clip &clip = clipboard();
    if (!busy.ok() || !m_open || clip.data.empty() || clip.rate != m_rate)
        return false;
    StopPlayback();
    m_undo->setFolder(TempFolder);
    std::vector<int16_t> mixed = mapChannels(clip.data, clip.channels);
    const int64_t at = insertionPoint();
    const int64_t frames = int64_t(mixed.size()) / m_channels;
    // Mixing starts at the selection's start and ignores its end. With 1000 frames, a start at 900
    // and a clip of 300, 100 frames are mixed and 200 are added, giving 1200; in the added part
    // the document counts as silence.
    const int64_t overlap = std::min(frames, SampleCount() - at);
    const double dl = documentLevel / 100.0, cl = clipLevel / 100.0;
    // The pointer stays valid through the loop because the result is built in mixed, and m_data is
    // not touched before replace().
    const int16_t *doc = m_data.data() + at * m_channels;
    for (int64_t i = 0; i < frames * m_channels; ++i) {
        const double d = i < overlap * m_channels ? doc[i] * dl : 0.0;
        mixed[size_t(i)] = sat(d + mixed[size_t(i)] * cl);
    }
    replace(at, overlap, std::move(mixed));
    afterEdit(at, frames, true);
    return true;
}

bool WaveDocument::InsertSilenceMs(int64_t milliseconds)
{
    Busy busy(this);
    if (!busy.ok() || !m_open || milliseconds < 0)
        return false;
    const int64_t frames = std::llround(double(milliseconds) * m_rate / 1000.0);
    // A time too short for one frame at this rate succeeds without leaving an undo step.
    if (frames == 0)
        return true;
    StopPlayback();
    m_undo->setFolder(TempFolder);
    const int64_t at = insertionPoint();
    replace(at, 0, std::vector<int16_t>(size_t(frames * m_channels), 0));
    afterEdit(at, frames, true);
    return true;
}

// --- hosts with jobs of their own ---------------------------------------------------------------

int64_t WaveDocument::msToFrames(int64_t ms, int rate)
{
    // 64-bit all the way: hours of sound at any rate stay exact.
    const int64_t num = ms * int64_t(rate);
    // Halves round away from zero in both directions. Integer division cuts toward zero, so
    // negative values are turned positive first: 5 ms at 44100 Hz is 220.5 frames and gives 221,
    // and -5 ms gives -221.
    return num >= 0 ? (num + 500) / 1000 : -((-num + 500) / 1000);
}

// Hands the sample buffer to the caller without copying it and leaves the document open but empty,
// with its rate and channels unchanged. restoreSamples() takes a buffer back; its samples must be
// in the document's channel layout.
std::vector<int16_t> WaveDocument::takeSamples()
{
    StopPlayback();
    clearUndo();
    std::vector<int16_t> out;
    out.swap(m_data);
    return out;
}

void WaveDocument::restoreSamples(std::vector<int16_t> data)
{
    StopPlayback();
    clearUndo();
    m_data = std::move(data);
    const int64_t n = SampleCount();
    // The returned sound may be shorter than the one taken, so the old marks are brought inside
    // it.
    m_selStart = std::clamp<int64_t>(m_selStart, 0, n);
    m_selEnd = std::clamp<int64_t>(m_selEnd, 0, n);
    m_levelFrame = std::clamp<int64_t>(m_levelFrame, 0, n);
    emit documentChanged();
}

void WaveDocument::reserveFrames(int64_t frames)
{
    const size_t want = size_t(std::max<int64_t>(frames, 0)) * size_t(std::max(m_channels, 1));
    // Reserving can move the buffer, and the audio callback reads from it, so nothing is done
    // unless playback is stopped.
    if (m_state != PlayState::Stopped || want <= m_data.capacity()) return;
    // Growing by at least half of the present size keeps a run of small requests from copying the
    // sound each time: 1000 full values with a request for 1001 reserve 1500.
    m_data.reserve(std::max(want, m_data.size() + m_data.size() / 2));
}

bool WaveDocument::clipboardHasSound() { return !clipboard().data.empty(); }

void WaveDocument::setClipboard(int rate, int channels, std::vector<int16_t> data)
{
    Clip &clip = clipboard();
    clip.rate = rate;
    clip.channels = channels;
    clip.data = std::move(data);
}

bool WaveDocument::clipboardSound(int rate, int channels, std::vector<int16_t> &out)
{
    const Clip &clip = clipboard();
    if (clip.data.empty() || clip.channels < 1)
        return false;
    if (clip.rate == rate && clip.channels == channels) {
        out = clip.data;
        return true;
    }
    // Another format: a scratch document converts it.
    WaveDocument scratch;
    // The scratch document takes the clip's own rate and channels, so Paste accepts it unchanged
    // and ConvertFormat does the real work. Its result is handed over at once, so undo copies
    // would be wasted.
    scratch.setUndoEnabled(false);
    if (!scratch.NewDocument(clip.rate, clip.channels) || !scratch.Paste()
        || !scratch.ConvertFormat(rate, channels, 16))
        return false;
    out = scratch.takeSamples();
    return !out.empty();
}

// --- effects ----------------------------------------------------------------------------------

bool WaveDocument::SilenceSelection()
{
    Busy busy(this);
    if (!busy.ok() || !m_open)
        return false;
    StopPlayback();
    m_undo->setFolder(TempFolder);
    const Range r = range();
    // The old samples must be stored before they are overwritten with zeros.
    keepForUndo(r.start, r.count);
    std::fill(m_data.begin() + r.start * m_channels, m_data.begin() + (r.start + r.count) * m_channels, 0);
    return true;
}

bool WaveDocument::Amplify(int percent)
{
    Busy busy(this);
    if (!busy.ok() || !m_open || percent < 0)
        return false;
    StopPlayback();
    m_undo->setFolder(TempFolder);
    const Range r = range();
    keepForUndo(r.start, r.count);
    const double g = percent / 100.0;
    int64_t shown = -1;
    for (int64_t f = 0; f < r.count; f += kChunkFrames) {
        const int64_t n = std::min(kChunkFrames, r.count - f);
        // The gain is a factor of the present level, so 100 changes nothing and 200 doubles;
        // results beyond 16 bits are held at the limits.
        scale(m_data.data() + (r.start + f) * m_channels, n * m_channels, g);
        progress(f + n, r.count, shown);
    }
    return true;
}

bool WaveDocument::Normalize(int percent)
{
    Busy busy(this);
    if (!busy.ok() || !m_open || percent < 0)
        return false;
    StopPlayback();
    m_undo->setFolder(TempFolder);
    const Range r = range();
    int peak = 0;
    const int16_t *first = m_data.data() + r.start * m_channels;
    // One peak is taken over all channels, so they get the same gain and keep their balance.
    for (int64_t i = 0; i < r.count * m_channels; ++i)
        peak = std::max(peak, magnitude(first[i]));
    // Leaving here avoids a division by zero below and an undo step that would change nothing.
    if (peak == 0)
        return true;   // silence stays silence
    keepForUndo(r.start, r.count);
    // Brings the peak to the given share of full scale: a peak of 8192 at 100 percent gives a gain
    // of 32767 / 8192, about 4, and the peak becomes 32767.
    const double g = percent / 100.0 * 32767.0 / peak;
    int64_t shown = -1;
    for (int64_t f = 0; f < r.count; f += kChunkFrames) {
        const int64_t n = std::min(kChunkFrames, r.count - f);
        scale(m_data.data() + (r.start + f) * m_channels, n * m_channels, g);
        progress(f + n, r.count, shown);
    }
    return true;
}

bool WaveDocument::Fade(int startPercent, int endPercent)
{
    Busy busy(this);
    if (!busy.ok() || !m_open)
        return false;
    StopPlayback();
    m_undo->setFolder(TempFolder);
    const Range r = range();
    keepForUndo(r.start, r.count);
    const double a = startPercent / 100.0, b = endPercent / 100.0;
    // Dividing by one less than the count puts the end level on the last frame: five frames from 0
    // to 100 get 0, 0.25, 0.5, 0.75 and 1. A single frame gets the start level.
    const double step = r.count > 1 ? (b - a) / double(r.count - 1) : 0.0;
    int16_t *p = m_data.data() + r.start * m_channels;
    int64_t shown = -1;
    for (int64_t f = 0; f < r.count; ++f) {
        // Worked out from the frame number instead of added up, so rounding errors do not build up
        // over a long range; the channels of a frame share the gain.
        const double g = a + step * double(f);
        for (int c = 0; c < m_channels; ++c, ++p)
            *p = sat(*p * g);
        if ((f + 1) % kChunkFrames == 0 || f + 1 == r.count)
            progress(f + 1, r.count, shown);
    }
    return true;
}

bool WaveDocument::Invert()
{
    Busy busy(this);
    if (!busy.ok() || !m_open)
        return false;
    StopPlayback();
    m_undo->setFolder(TempFolder);
    const Range r = range();
    int16_t *p = m_data.data() + r.start * m_channels;
    const int64_t n = r.count * m_channels;
    // Inverting again undoes it, but for full-scale -32768: where it stood is kept,
    // or the whole range when it is mostly that.
    std::vector<int64_t> minima;
    // A position takes 8 bytes and a sample 2, so a list for an eighth of the range is already
    // half as large as a copy of it. The search stops just beyond that point, and the range itself
    // is stored instead.
    for (int64_t i = 0; i < n && int64_t(minima.size()) <= n / 8; ++i)
        if (p[i] == -32768)
            minima.push_back(i);
    if (int64_t(minima.size()) > n / 8)
        keepForUndo(r.start, r.count);
    else
        keepStep(WaveUndoStore::Kind::Invert, r.start, r.count, std::move(minima));
    // The positive of -32768 does not fit 16 bits, so it becomes 32767.
    for (int64_t i = 0; i < n; ++i)
        p[i] = p[i] == -32768 ? int16_t(32767) : int16_t(-p[i]);
    return true;
}

bool WaveDocument::Reverse()
{
    Busy busy(this);
    if (!busy.ok() || !m_open)
        return false;
    StopPlayback();
    m_undo->setFolder(TempFolder);
    const Range r = range();
    if (r.count < 2)
        return true;   // nothing to turn round
    // Reversing twice gives the original back, so the range alone is enough for undo and no
    // samples are stored.
    keepStep(WaveUndoStore::Kind::Reverse, r.start, r.count, {});
    reverseFrames(m_data.data() + r.start * m_channels, r.count);
    return true;
}

void WaveDocument::reverseFrames(int16_t *first, int64_t frames) const
{
    if (frames < 2)
        return;
    int16_t *lo = first;
    // Whole frames change places from both ends, so left stays left: L1 R1 L2 R2 L3 R3 becomes L3
    // R3 L2 R2 L1 R1. The middle frame of an odd count stays where it is.
    int16_t *hi = first + (frames - 1) * m_channels;
    for (; lo < hi; lo += m_channels, hi -= m_channels)
        std::swap_ranges(lo, lo + m_channels, hi);
}

bool WaveDocument::Echo(int delayMs, int amplitudePercent)
{
    Busy busy(this);
    if (!busy.ok() || !m_open || delayMs <= 0 || amplitudePercent < 0 || amplitudePercent > 100)
        return false;
    StopPlayback();
    m_undo->setFolder(TempFolder);
    const Range r = range();
    const int64_t d = std::llround(double(delayMs) * m_rate / 1000.0);
    keepForUndo(r.start, r.count);
    if (d <= 0 || d >= r.count)
        return true;
    const double a = amplitudePercent / 100.0;
    int16_t *p = m_data.data() + r.start * m_channels;
    const int64_t back = d * m_channels;
    // From the end backwards, so every copy is of the sound before the echo.
    int64_t shown = -1;
    const int64_t total = r.count * m_channels;
    // With a delay of 2 over frames 0 to 4, frame 4 gets a share of 2, then 3 of 1, then 2 of 0.
    // Going forwards, frame 4 would take in a frame 2 that already has its echo, and the echo
    // would repeat. The range does not grow, so an echo past its end is lost.
    for (int64_t i = total - 1, n = 0; i >= back; --i, ++n) {
        p[i] = sat(p[i] + p[i - back] * a);
        if ((n + 1) % (kChunkFrames * m_channels) == 0)
            progress(n / m_channels, r.count - d, shown);
    }
    // The loop reports after whole chunks only, so the final 100 is sent here; progress() leaves
    // it out if it was already shown.
    progress(1, 1, shown);
    return true;
}

bool WaveDocument::Stretch(int percent)
{
    Busy busy(this);
    if (!busy.ok() || !m_open || percent < 10 || percent > 1000)
        return false;
    StopPlayback();
    m_undo->setFolder(TempFolder);
    const Range r = range();
    if (r.count == 0)
        return true;
    const std::unique_ptr<platform::TimeStretcher> stretcher = platform::newTimeStretcher();
    if (!stretcher)
        return false;
    platform::TimeStretcher &st = *stretcher;
    st.setSampleRate(uint(m_rate));
    st.setChannels(uint(m_channels));
    // The percentage is the new length, and tempo is its inverse: 200 gives half the tempo and
    // twice the frames.
    st.setTempo(100.0 / percent);
    std::vector<int16_t> out;
    out.reserve(size_t(double(r.count) * percent / 100.0 + 8192) * size_t(m_channels));
    std::vector<float> in(size_t(kChunkFrames) * size_t(m_channels));
    std::vector<float> got(size_t(16384) * size_t(m_channels));
    auto drain = [&] {
        // A call returns at most 16384 frames, so reading goes on until the stretcher has nothing
        // ready.
        for (;;) {
            const uint n = st.receiveSamples(got.data(), 16384);
            if (n == 0)
                break;
            // Full scale comes back as 1.0, which would be 32768; sat() holds it at 32767.
            for (size_t i = 0; i < size_t(n) * size_t(m_channels); ++i)
                out.push_back(sat(got[i] * 32768.0f));
        }
    };
    int64_t shown = -1;
    for (int64_t f = 0; f < r.count; f += kChunkFrames) {
        const int64_t n = std::min(kChunkFrames, r.count - f);
        const int16_t *s = m_data.data() + (r.start + f) * m_channels;
        for (int64_t i = 0; i < n * m_channels; ++i)
            in[size_t(i)] = s[i] / 32768.0f;
        st.putSamples(in.data(), uint(n));
        drain();
        progress(f + n, r.count, shown);
    }
    st.flush();
    drain();
    // flush() pads with silence; the result keeps the length asked for.
    const int64_t want = std::llround(double(r.count) * percent / 100.0);
    out.resize(size_t(want * m_channels), 0);
    replace(r.start, r.count, std::move(out));
    // An active selection is fitted to the new length; without one the marks stay as they are.
    afterEdit(r.start, want, m_selActive);
    return true;
}

// --- playback ----------------------------------------------------------------------------------

void WaveDocument::audioCallback(void *self, uint8_t *stream, int len)
{
    // SDL calls this on its own audio thread, so values shared with the document, such as the
    // position, gain and loop flag, are read through load(). The samples are read in place, which
    // is why edits stop playback before they touch the buffer.
    auto *d = static_cast<WaveDocument *>(self);
    auto *out = reinterpret_cast<int16_t *>(stream);
    const int ch = d->m_channels;
    const int64_t frames = len / int(sizeof(int16_t)) / ch;
    int64_t pos = d->m_playPos.load();
    const int gain = d->m_gain.load();
    int peak = 0;
    int64_t filled = 0;
    while (filled < frames) {
        // Takes what is left before the end or what the buffer still needs, whichever is less; the
        // lower bound gives zero if the position is already past the end.
        const int64_t n = std::clamp<int64_t>(d->m_playTo - pos, 0, frames - filled);
        const int16_t *src = d->m_data.data() + pos * ch;
        int16_t *dst = out + filled * ch;
        for (int64_t i = 0; i < n * ch; ++i) {
            // Volume runs from 0 to 65535. The largest product, 32768 * 65535 = 2147450880, still
            // fits an int, and full volume skips the calculation so samples pass unchanged.
            const int16_t s = gain >= 65535 ? src[i] : int16_t(int(src[i]) * gain / 65535);
            peak = std::max(peak, magnitude(s));
            dst[i] = s;
        }
        filled += n;
        pos += n;
        // A looped selection goes on at its start in the same buffer: no silence between.
        if (pos < d->m_playTo || !d->m_looping.load() || d->m_playTo <= d->m_playFrom)
            break;
        // With 500 frames left and a buffer of 2048, 500 come from the end and 1548 from the
        // start; a very short selection may go round several times in one buffer.
        pos = d->m_playFrom;
    }
    // SDL2 expects the callback to fill the whole buffer, so the part without sound is set to
    // silence.
    std::fill(out + filled * ch, out + frames * ch, int16_t(0));
    d->m_playPos = pos;
    d->m_peak = peak;
    // A loop has put pos back to the start by now and does not raise this flag. The rest of the
    // ending is left to pollPlayback(), as signals and device calls do not belong in the callback.
    if (pos >= d->m_playTo)
        d->m_playEnded = true;
}

void WaveDocument::openDevice()
{
    if (!ensureSdl())
        return;
    SDL_AudioSpec want{};
    want.freq = m_rate;
    want.format = AUDIO_S16SYS;
    want.channels = uint8_t(m_channels);
    want.samples = 2048;
    want.callback = &WaveDocument::audioCallback;
    want.userdata = this;
    // Choice 0 stands for the system's default device, which SDL takes as a null name; choice 1 is
    // SDL's device 0.
    const char *name = m_playDevice >= 1 ? SDL_GetAudioDeviceName(m_playDevice - 1, 0) : nullptr;
    // No format changes are allowed, so SDL converts for the hardware if need be and the callback
    // gets 16-bit frames in the document's layout. If opening fails m_device is 0, and playback
    // then runs silently by the clock.
    m_device = SDL_OpenAudioDevice(name, 0, &want, nullptr, 0);
    m_deviceRate = m_rate;
    m_deviceChannels = m_channels;
    m_deviceIndex = m_playDevice;
}

void WaveDocument::closeDevice()
{
    m_poll.stop();
    if (m_device) {
        SDL_CloseAudioDevice(m_device);
        m_device = 0;
    }
}

bool WaveDocument::StartPlayback()
{
    if (m_busy || !m_open || SampleCount() == 0)
        return false;
    // This closes the device of a sound still playing or paused. After a natural end the state is
    // already Stopped, so the device survives this call and may be used again.
    StopPlayback();
    const Range r = range();
    const bool selection = hasSelection();
    // A device left open by the last natural end is used again (a looped
    // selection plays on without a gap); another format needs a new one.
    if (m_device && (m_deviceRate != m_rate || m_deviceChannels != m_channels || m_deviceIndex != m_playDevice))
        closeDevice();
    // The lock keeps the callback from running between these assignments and seeing a new position
    // with an old end.
    if (m_device)
        SDL_LockAudioDevice(m_device);
    m_playPos = selection ? r.start : insertionPoint();
    m_playFrom = m_playPos;
    m_playTo = selection ? r.start + r.count : SampleCount();
    m_looping = selection && m_loopSelection;
    m_silentFrom = m_playPos;
    // Also clears the flag left by an earlier end, which would otherwise stop the new playback at
    // the first poll.
    m_playEnded = m_playPos >= m_playTo;
    m_gain = int(std::clamp(std::lround(PlayVolume), 0L, 65535L));
    if (m_device)
        SDL_UnlockAudioDevice(m_device);
    else
        openDevice();
    m_silentStartMs = QDateTime::currentMSecsSinceEpoch();
    if (m_device)
        SDL_PauseAudioDevice(m_device, 0);
    m_state = PlayState::Playing;
    m_poll.start();
    emit StateChanged();
    return true;
}

void WaveDocument::PausePlayback()
{
    if (m_state != PlayState::Playing)
        return;
    if (m_device)
        SDL_PauseAudioDevice(m_device, 1);
    else
        pollPlayback();
    m_state = PlayState::Paused;
    emit StateChanged();
}

void WaveDocument::ResumePlayback()
{
    if (m_state != PlayState::Paused)
        return;
    // The clock starts again from the paused position, so the time spent paused does not count as
    // played when there is no device.
    m_silentFrom = m_playPos;
    m_silentStartMs = QDateTime::currentMSecsSinceEpoch();
    if (m_device)
        SDL_PauseAudioDevice(m_device, 0);
    m_state = PlayState::Playing;
    emit StateChanged();
}

void WaveDocument::StopPlayback()
{
    // Leaves without a signal when already stopped, so callers may stop before an edit without
    // checking the state first.
    if (m_state == PlayState::Stopped)
        return;
    closeDevice();
    m_state = PlayState::Stopped;
    emit StateChanged();
}

int64_t WaveDocument::CurrentPosition() const
{
    return m_playPos.load();
}

void WaveDocument::pollPlayback()
{
    if (m_state != PlayState::Playing)
        return;
    if (!m_device) {
        // No sound device: the position follows the clock.
        const int64_t ms = QDateTime::currentMSecsSinceEpoch() - m_silentStartMs;
        // Starting at frame 44100, 500 ms at 44100 Hz add 22050 and give 66150; the end of the
        // range is the limit.
        const int64_t pos = std::min(m_playTo, m_silentFrom + ms * m_rate / 1000);
        m_playPos = pos;
        if (pos >= m_playTo)
            m_playEnded = true;
    }
    emit OutputLevel(m_peak.load());
    if (m_playEnded) {
        // Paused, not closed: the callback no longer runs, and a replay goes on at once.
        m_poll.stop();
        if (m_device)
            SDL_PauseAudioDevice(m_device, 1);
        // The state changes before the signals go out, so handlers see a stopped document and can
        // call StartPlayback().
        m_state = PlayState::Stopped;
        // The end first: a handler of WavePlaybackDone may start again.
        emit StateChanged();
        emit WavePlaybackDone();
    }
}

// --- the audio editor's members ------------------------------------------------------------

namespace {
// Entry i belongs to InfoText(i + 1), so changing the order would put the texts under other
// numbers. The fifth character is the ending null.
const char kInfoIds[15][5] = {"INAM", "IART", "IPRD", "ICMT", "ICRD", "IGNR", "ICOP", "ISFT",
                              "IENG", "ITCH", "ISBJ", "IKEY", "ISRC", "IMED", "ISRF"};
// Larger lists are skipped instead of being loaded into memory.
constexpr int64_t kMaxInfoBytes = 1 << 20;
} // namespace

QString WaveDocument::InfoText(int n) const { return n >= 1 && n <= 15 ? m_info[size_t(n - 1)] : QString(); }

void WaveDocument::setInfoText(int n, const QString &text)
{
    if (n >= 1 && n <= 15)
        m_info[size_t(n - 1)] = text;
}

bool WaveDocument::readInfo(const QString &path)
{
    // Cleared first, so a file whose texts cannot be read leaves none from the previous document.
    // OpenFile ignores the result: the sound counts as open without its texts.
    m_info = {};
    platform::FileReadDevice f(platform::openRegularFile(path));
    if (!f.isOpen())
        return false;
    platform::RiffChunks chunks(f.handle(), f.size());
    if (chunks.form() != platform::RiffChunks::Form::Riff || !chunks.formIs("WAVE"))
        return false;
    // Chunk by chunk; the samples are stepped over, not read.
    platform::RiffChunk c;
    while (chunks.next(c)) {
        const quint32 size = c.size;
        if (c.is("LIST") && size >= 4 && size <= kMaxInfoBytes && f.seek(c.body())) {
            const QByteArray body = f.read(size);
            if (!body.startsWith("INFO"))
                continue;
            auto fields = platform::RiffChunks::inside(body.constData(), 4, body.size(), false);
            for (platform::RiffChunk field; fields.next(field);) {
                // A field claiming more bytes than the list holds ends the search; texts found
                // before it are kept.
                if (field.body() + field.size > body.size())
                    break;
                QByteArray text = body.mid(field.body(), field.size);
                const qsizetype nul = text.indexOf('\0');
                if (nul >= 0)
                    text.truncate(nul);
                for (int i = 0; i < 15; ++i)
                    if (field.is(kInfoIds[i])) {
                        // The text is tried as UTF-8 first. Bytes that are not valid there, such
                        // as a lone 0xE9, are read as Latin-1 instead, where every byte has a
                        // character.
                        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                        QString t = utf8.decode(text);
                        m_info[size_t(i)] = utf8.hasError() ? QString::fromLatin1(text) : t;
                    }
            }
        }
    }
    return true;
}

QByteArray WaveDocument::infoChunk() const
{
    QByteArray body;
    for (int i = 0; i < 15; ++i) {
        if (m_info[size_t(i)].isEmpty())
            continue;
        // The ending null counts in the field's length, the pad byte does not. "Demo" has length 5
        // and one pad byte, so with its 8-byte header the field takes 14 bytes. The body thus
        // stays even, and writeWav() can append the chunk without padding it.
        const QByteArray text = m_info[size_t(i)].toUtf8() + '\0';
        QByteArray len(4, '\0');
        qToLittleEndian<quint32>(quint32(text.size()), len.data());
        body += QByteArray(kInfoIds[i], 4) + len + text;
        if (text.size() & 1)
            body += '\0';
    }
    // With no texts set the result is empty, and the saved file gets no LIST chunk.
    if (body.isEmpty())
        return {};
    body.prepend("INFO");
    QByteArray len(4, '\0');
    qToLittleEndian<quint32>(quint32(body.size()), len.data());
    return "LIST" + len + body;
}

// Converts rate and channel count together in chunks, leaving the document's own samples alone.
// The input must hold whole frames of inChannels; after a failure, out may hold part of a result.
bool WaveDocument::resample(const std::vector<int16_t> &in, int inRate, int inChannels, int rate, int channels,
                            std::vector<int16_t> &out)
{
    SwrContext *swr = nullptr;
    AVChannelLayout inLayout, outLayout;
    av_channel_layout_default(&inLayout, inChannels);
    av_channel_layout_default(&outLayout, channels);
    const int err = swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, rate, &inLayout, AV_SAMPLE_FMT_S16,
                                        inRate, 0, nullptr);
    if (err < 0 || !swr || swr_init(swr) < 0) {
        swr_free(&swr);
        return false;
    }
    const int64_t frames = int64_t(in.size()) / inChannels;
    out.clear();
    out.reserve(size_t(av_rescale(frames, rate, inRate) + 64) * size_t(channels));
    std::vector<int16_t> block(size_t(kChunkFrames + 4096) * size_t(channels) * 2);
    int64_t shown = -1;
    auto convert = [&](const int16_t *from, int n) {
        // The resampler holds back input between calls, so space is needed for that delay as well
        // as the new frames, both counted at the input rate, converted to the output rate and
        // rounded up, with 16 frames to spare.
        const int room = int(av_rescale_rnd(swr_get_delay(swr, inRate) + n, rate, inRate, AV_ROUND_UP)) + 16;
        if (size_t(room) * size_t(channels) > block.size())
            block.resize(size_t(room) * size_t(channels));
        uint8_t *o = reinterpret_cast<uint8_t *>(block.data());
        const uint8_t *i = reinterpret_cast<const uint8_t *>(from);
        const int got = swr_convert(swr, &o, room, from ? &i : nullptr, n);
        if (got > 0)
            out.insert(out.end(), block.begin(), block.begin() + int64_t(got) * channels);
        return got >= 0;
    };
    bool ok = true;
    for (int64_t f = 0; ok && f < frames; f += kChunkFrames) {
        const int64_t n = std::min(kChunkFrames, frames - f);
        ok = convert(in.data() + f * inChannels, int(n));
        progress(f + n, frames, shown);
    }
    // A null input makes the resampler give out the frames it still holds; without this the end of
    // the sound would be missing.
    ok = ok && convert(nullptr, 0);
    swr_free(&swr);
    if (!ok)
        return false;
    // The length the new rate gives, whatever the filter's delay left over.
    out.resize(size_t(av_rescale(frames, rate, inRate)) * size_t(channels), 0);
    return true;
}

bool WaveDocument::ConvertFormat(int sampleRate, int channels, int bits)
{
    Busy busy(this);
    if (!busy.ok() || !m_open || sampleRate < 1000 || sampleRate > 384000 || channels < 1 || channels > 8 ||
        (bits != 8 && bits != 16))
        return false;
    StopPlayback();
    std::vector<int16_t> out;
    if (sampleRate != m_rate || channels != m_channels) {
        // The result goes into a separate buffer, so if this fails the document keeps its samples
        // and format.
        if (!resample(m_data, m_rate, m_channels, sampleRate, channels, out))
            return false;
    } else {
        out = m_data;
    }
    // Puts each sample on one of the 256 levels an 8-bit file can hold: 300 gives 33196 >> 8 =
    // 129, then (129 - 128) * 256 = 256. What is heard then matches what saving writes.
    if (bits == 8)
        for (int16_t &v : out)
            v = int16_t((std::clamp((int(v) + 32768 + 128) >> 8, 0, 255) - 128) * 256);
    // Taken before m_rate is overwritten below. The marks are multiplied by it so they stay at the
    // same time in the sound.
    const double scale = double(sampleRate) / m_rate;
    m_data = std::move(out);
    m_rate = sampleRate;
    m_channels = channels;
    m_bits = bits;
    m_selStart = std::llround(double(m_selStart) * scale);
    m_selEnd = std::llround(double(m_selEnd) * scale);
    m_levelFrame = m_selStart;
    m_playPos = 0;
    // Older steps hold samples in the old rate and layout and cannot be applied any more, so a
    // conversion cannot be undone.
    clearUndo();
    m_changed = true;
    m_edited = true;
    return true;
}

// Returns 0 when the format was converted or left as it was, and 1 when the dialog was cancelled,
// no conversion was possible or no dialog could be shown. ConvertFormat() checks the document
// again, since its state may have changed while the dialog was open.
int WaveDocument::FormatDialog(QWidget *parent)
{
    if (!m_open || m_busy)
        return 1;
    WaveFormatDialog dlg(m_rate, m_channels, m_bits, parent);
    if (platform::execModal(&dlg) != QDialog::Accepted)
        return 1;
    if (dlg.rate() == m_rate && dlg.channels() == m_channels && dlg.bits() == m_bits)
        return 0;
    return ConvertFormat(dlg.rate(), dlg.channels(), dlg.bits()) ? 0 : 1;
}

QString WaveDocument::StatusText() const
{
    const char *state = m_state == PlayState::Playing ? "Playing" : m_state == PlayState::Paused ? "Paused" : "Stopped";
    if (!m_open)
        return tr("No document");
    // A typical result is "Playing - 44100 Hz, Stereo, 16 bits".
    return tr("%1 - %2 Hz, %3, %4 bits")
        .arg(tr(state))
        .arg(m_rate)
        .arg(m_channels == 1 ? tr("Mono") : m_channels == 2 ? tr("Stereo") : tr("%1 channels").arg(m_channels))
        .arg(m_bits);
}

bool WaveDocument::ensureSdl() const
{
    // Audio is started on first need and the success is remembered, so the destructor can match it
    // with one quit. A failed start is tried again at the next call.
    if (!m_sdl && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
        m_sdl = true;
    return m_sdl;
}

// The argument 1 asks SDL for recording devices, 0 for playback. SDL may answer -1 when it cannot
// list them, which counts as none here.
int WaveDocument::RecordDeviceCount() const { return ensureSdl() ? std::max(0, SDL_GetNumAudioDevices(1)) : 0; }
int WaveDocument::PlayDeviceCount() const { return ensureSdl() ? std::max(0, SDL_GetNumAudioDevices(0)) : 0; }

bool WaveDocument::RecordDeviceFound() const
{
    const int n = RecordDeviceCount();
    // Choice 0 is the default device and is found if there is at least one; other choices count
    // from 1, so with two devices 1 and 2 are found and 3 is not.
    return m_recordDevice == 0 ? n > 0 : m_recordDevice >= 1 && m_recordDevice <= n;
}

bool WaveDocument::PlayDeviceFound() const
{
    const int n = PlayDeviceCount();
    return m_playDevice == 0 ? n > 0 : m_playDevice >= 1 && m_playDevice <= n;
}

QString WaveDocument::RecordLineName() const
{
    if (m_recordLine < 0 || m_recordLine >= RecordLineCount())
        return {};
    // The line number counts from 0, as SDL does, unlike the device choice above, which counts
    // from 1.
    const char *name = SDL_GetAudioDeviceName(m_recordLine, 1);
    return name ? QString::fromUtf8(name) : QString();
}

void WaveDocument::setRecordGain(double gain)
{
    // Clamped before the comparison, so asking for 70000 when the gain is already 65535 changes
    // nothing and sends no signal.
    gain = std::clamp(gain, 0.0, 65535.0);
    if (gain == RecordGain)
        return;
    RecordGain = gain;
    emit GainChanged();
}

void WaveDocument::setAutoGainControl(bool on)
{
    // The signal goes out only on a real change, so a control that sets this value from its own
    // handler does not start an endless exchange.
    if (on == AutoGainControl)
        return;
    AutoGainControl = on;
    emit GainChanged();
}
