/*
 * Keeps the samples of undo and redo steps, in memory up to a byte budget and beyond that in one
 * temporary file that grows at its end. A new edit empties the redo list; pushUndo and pushRedo
 * leave the other list alone, so an entry can travel between the two. m_memory counts the bytes of
 * listed entries whose fileOffset is -1, and has to be adjusted whenever such an entry enters or
 * leaves a list.
 */
#include "waveeditor/WaveUndoStore.h"

#include <QDir>
#include <QTemporaryFile>
#include <algorithm>

namespace {
constexpr int64_t kPieceSamples = int64_t(1) << 21;   // 4 MB a piece
}

WaveUndoStore::WaveUndoStore() = default;
WaveUndoStore::~WaveUndoStore() = default;

void WaveUndoStore::pushEdit(Entry e)
{
    // The redo steps no longer fit the document after a new edit; release takes their bytes off
    // m_memory before they go.
    for (Entry &r : m_redo)
        release(r);
    m_redo.clear();
    keep(m_undo, std::move(e));
}

// Creates the file at the first need. A failed open drops the object again, so a later call makes
// a fresh attempt.
bool WaveUndoStore::openFile()
{
    if (!m_file) {
        const QString folder = m_folder.isEmpty() ? QDir::tempPath() : m_folder;
        m_file = std::make_unique<QTemporaryFile>(QDir(folder).filePath(QStringLiteral("wlundo-XXXXXX.tmp")));
        if (!m_file->open())
            m_file.reset();
        m_fileEnd = 0;
    }
    return m_file != nullptr;
}

void WaveUndoStore::pushEditFrom(Entry e, const int16_t *from, int64_t count)
{
    for (Entry &r : m_redo)
        release(r);
    m_redo.clear();
    const int64_t bytes = count * int64_t(sizeof(int16_t));
    // With the default budget of 268435456 bytes, 200000000 in memory and 80000000 more make
    // 280000000, so the new samples go to the file.
    if (bytes > 0 && m_memory + bytes > m_budget && openFile() && m_file->seek(m_fileEnd)) {
        bool ok = true;
        for (int64_t at = 0; ok && at < count; at += kPieceSamples) {
            const int64_t n = std::min(kPieceSamples, count - at) * int64_t(sizeof(int16_t));
            ok = m_file->write(reinterpret_cast<const char *>(from + at), n) == n;
        }
        // m_fileEnd moves once all pieces are written. After a failure it stays, so the next write
        // starts over the partial data, and the samples are copied into memory below.
        if (ok) {
            e.samples.clear();
            e.sampleCount = count;
            e.fileOffset = m_fileEnd;
            m_fileEnd += bytes;
            m_undo.push_back(std::move(e));
            return;
        }
    }
    e.samples.assign(from, from + count);
    keep(m_undo, std::move(e));
}

void WaveUndoStore::keep(std::vector<Entry> &list, Entry e)
{
    if (e.fileOffset >= 0) {   // already on disk
        list.push_back(std::move(e));
        return;
    }
    e.sampleCount = int64_t(e.samples.size());
    const int64_t bytes = e.sampleCount * int64_t(sizeof(int16_t));
    if (bytes > 0 && m_memory + bytes > m_budget) {
        // Over the budget: the samples go to the file, so memory stays near the
        // document's own size however large the edits.
        if (openFile() && m_file->seek(m_fileEnd) &&
            m_file->write(reinterpret_cast<const char *>(e.samples.data()), bytes) == bytes) {
            e.fileOffset = m_fileEnd;
            m_fileEnd += bytes;
            // Swapping with an empty vector gives the buffer back, which clear() need not do.
            std::vector<int16_t>().swap(e.samples);
        }
    }
    // Also reached when the file failed: the entry then stays in memory, over the budget, rather
    // than being lost.
    if (e.fileOffset < 0)
        m_memory += bytes;
    list.push_back(std::move(e));
}

bool WaveUndoStore::take(std::vector<Entry> &list, Entry &e, bool loadSamples)
{
    if (list.empty())
        return false;
    e = std::move(list.back());
    list.pop_back();
    // The entry leaves the list, so its bytes leave the count; keep adds them again if it is
    // pushed back.
    if (e.fileOffset < 0) {
        m_memory -= e.sampleCount * int64_t(sizeof(int16_t));
        return true;
    }
    return !loadSamples || load(e);
}

bool WaveUndoStore::load(Entry &e)
{
    if (e.fileOffset < 0)
        return true;
    e.samples.resize(size_t(e.sampleCount));
    const int64_t bytes = e.sampleCount * int64_t(sizeof(int16_t));
    const bool ok = m_file && m_file->seek(e.fileOffset) &&
                    m_file->read(reinterpret_cast<char *>(e.samples.data()), bytes) == bytes;
    // The file space is reused only after clear(); entries are few and large.
    e.fileOffset = -1;
    return ok;
}

bool WaveUndoStore::swapOnDisk(const Entry &e, int16_t *data)
{
    if (!m_file || e.fileOffset < 0)
        return false;
    std::vector<int16_t> piece;
    // 5000000 samples go in pieces of 2097152, 2097152 and 805696. The old piece is read before it
    // is overwritten, and the second seek is needed because the read moved the file position.
    for (int64_t at = 0; at < e.sampleCount; at += kPieceSamples) {
        const int64_t n = std::min(kPieceSamples, e.sampleCount - at);
        const int64_t bytes = n * int64_t(sizeof(int16_t));
        const int64_t where = e.fileOffset + at * int64_t(sizeof(int16_t));
        piece.resize(size_t(n));
        if (!m_file->seek(where) || m_file->read(reinterpret_cast<char *>(piece.data()), bytes) != bytes ||
            !m_file->seek(where) || m_file->write(reinterpret_cast<const char *>(data + at), bytes) != bytes)
            return false;
        std::copy(piece.begin(), piece.end(), data + at);
    }
    return true;
}

void WaveUndoStore::release(Entry &e)
{
    if (e.fileOffset < 0)
        m_memory -= e.sampleCount * int64_t(sizeof(int16_t));
}

void WaveUndoStore::clear()
{
    m_undo.clear();
    m_redo.clear();
    m_memory = 0;
    // Destroying the QTemporaryFile also deletes it from disk; the next openFile starts again at
    // offset 0.
    m_file.reset();
    m_fileEnd = 0;
}
