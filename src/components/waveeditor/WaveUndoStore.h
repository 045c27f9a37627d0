#pragma once
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class QTemporaryFile;

// The kept ranges of a document's undo and redo: each entry holds the samples
// that an edit replaced and where they go back. Entries beyond the memory
// budget are written to one temporary file and read back when needed.
class WaveUndoStore {
public:
    struct Selection { int64_t start = 0, end = 0; bool active = false; };
    // Replace: the samples come back. Invert and Reverse keep no samples: the
    // step is done again (Invert keeps where full-scale -32768 stood, which
    // inverting twice cannot give back).
    enum class Kind { Replace, Invert, Reverse };
    struct Entry {
        Kind kind = Kind::Replace;
        std::vector<int64_t> minima;    // Invert: samples of the range that were -32768
        int64_t start = 0;          // first frame of the range
        int64_t currentFrames = 0;  // frames that stand there now and go out again
        Selection selection;        // the selection to bring back
        std::vector<int16_t> samples;   // the frames that come back (empty when on disk)
        int64_t fileOffset = -1;    // where they lie in the file, or -1
        int64_t sampleCount = 0;    // how many samples (all channels) come back
    };

    WaveUndoStore();
    ~WaveUndoStore();

    void setFolder(const QString &folder) { m_folder = folder; }
    void setBudget(int64_t bytes) { m_budget = bytes; }

    // A new edit: its entry goes on the undo list and the redo list is emptied.
    void pushEdit(Entry e);
    // The same, its samples read from `from` (count samples): beyond the budget
    // they go to the file in pieces, never copied whole into memory.
    void pushEditFrom(Entry e, const int16_t *from, int64_t count);
    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    // Takes the last entry of a list, its samples loaded; false when it is
    // empty or its samples cannot be read back (the entry is dropped then).
    bool takeUndo(Entry &e) { return take(m_undo, e, true); }
    bool takeRedo(Entry &e) { return take(m_redo, e, true); }
    // Takes the last entry as it is: samples on disk stay there.
    bool takeUndoEntry(Entry &e) { return take(m_undo, e, false); }
    bool takeRedoEntry(Entry &e) { return take(m_redo, e, false); }
    // Reads the samples of an entry taken from disk.
    bool load(Entry &e);
    // Exchanges an entry's samples on disk with `data` (as many samples), piece by
    // piece: the entry then holds what `data` held.
    bool swapOnDisk(const Entry &e, int16_t *data);
    void pushUndo(Entry e) { keep(m_undo, std::move(e)); }
    void pushRedo(Entry e) { keep(m_redo, std::move(e)); }
    void clear();
    int64_t bytesInMemory() const { return m_memory; }
    int64_t bytesOnDisk() const { return m_fileEnd; }

private:
    void keep(std::vector<Entry> &list, Entry e);
    bool take(std::vector<Entry> &list, Entry &e, bool loadSamples = true);
    bool openFile();
    void release(Entry &e);

    std::vector<Entry> m_undo, m_redo;
    QString m_folder;
    int64_t m_budget = 256ll << 20;
    int64_t m_memory = 0;
    std::unique_ptr<QTemporaryFile> m_file;
    int64_t m_fileEnd = 0;
};
