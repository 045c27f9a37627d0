#include "waveeditor/WaveUndoStore.h"

#include <QDir>
#include <QTemporaryFile>

WaveUndoStore::WaveUndoStore() = default;
WaveUndoStore::~WaveUndoStore() = default;

void WaveUndoStore::pushEdit(Entry e)
{
    for (Entry &r : m_redo)
        release(r);
    m_redo.clear();
    keep(m_undo, std::move(e));
}

void WaveUndoStore::keep(std::vector<Entry> &list, Entry e)
{
    e.sampleCount = int64_t(e.samples.size());
    const int64_t bytes = e.sampleCount * int64_t(sizeof(int16_t));
    if (bytes > 0 && m_memory + bytes > m_budget) {
        // Over the budget: the samples go to the file, so memory stays near the
        // document's own size however large the edits.
        if (!m_file) {
            const QString folder = m_folder.isEmpty() ? QDir::tempPath() : m_folder;
            m_file = std::make_unique<QTemporaryFile>(QDir(folder).filePath(QStringLiteral("wlundo-XXXXXX.tmp")));
            if (!m_file->open())
                m_file.reset();
            m_fileEnd = 0;
        }
        if (m_file && m_file->seek(m_fileEnd) &&
            m_file->write(reinterpret_cast<const char *>(e.samples.data()), bytes) == bytes) {
            e.fileOffset = m_fileEnd;
            m_fileEnd += bytes;
            std::vector<int16_t>().swap(e.samples);
        }
    }
    if (e.fileOffset < 0)
        m_memory += bytes;
    list.push_back(std::move(e));
}

bool WaveUndoStore::take(std::vector<Entry> &list, Entry &e)
{
    if (list.empty())
        return false;
    e = std::move(list.back());
    list.pop_back();
    if (e.fileOffset < 0) {
        m_memory -= e.sampleCount * int64_t(sizeof(int16_t));
        return true;
    }
    e.samples.resize(size_t(e.sampleCount));
    const int64_t bytes = e.sampleCount * int64_t(sizeof(int16_t));
    const bool ok = m_file && m_file->seek(e.fileOffset) &&
                    m_file->read(reinterpret_cast<char *>(e.samples.data()), bytes) == bytes;
    // The file space is reused only after clear(); entries are few and large.
    e.fileOffset = -1;
    return ok;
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
    m_file.reset();
    m_fileEnd = 0;
}
