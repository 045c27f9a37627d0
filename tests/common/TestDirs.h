#pragma once
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <ostream>

// A scratch folder per test; removed when the object goes.
class TestDir {
public:
    TestDir();
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }
    bool ok() const { return m_dir.isValid(); }
private:
    QTemporaryDir m_dir;
};

// Runs a command line tool (ffprobe, python3 ...) and returns its standard output.
// exitCode receives the process' exit code (-1 when it could not start).
QByteArray runTool(const QString &program, const QStringList &args, int *exitCode = nullptr,
                   int timeoutMs = 60000);

// While it lives, files may grow to `bytes` only: a write past that fails as on
// a full disk, for root too. Nothing else of the test may write files meanwhile.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
private:
    unsigned long long m_soft = 0;
};

// A folder on a small file system of its own, for writes that must meet a full
// disk, for root too: a tmpfs mounted there where the process may mount (root),
// else a plain folder, where limit() stands in for the free space with a file
// size limit. Unmounted when the object goes.
class SmallDisk {
public:
    explicit SmallDisk(qint64 capacity = 4 << 20);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
    bool mounted() const { return m_mounted; }
    QString path() const { return m_dir.path() + "/disk"; }
    QString file(const QString &name) const { return path() + '/' + name; }
    // Leaves about `bytes` free (to the page): a filler file takes the rest.
    // Call it once the disk holds what the test puts there first.
    void leaveFree(qint64 bytes);
    qint64 freeBytes() const;
    // While the answer lives, a write past the free space fails: nothing is
    // needed on a mounted disk; elsewhere, a size limit on every file.
    std::unique_ptr<FileSizeLimit> limit() const;
    // The system's text of a write that met the end of this disk.
    QString fullText() const;

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    qint64 m_free = 0;
};

// A run writing the file at path is under way: its new file beside it
// (".<name>.part-XXXXXX.<ext>") holds some bytes.
bool partWritten(const QString &path);

// GoogleTest prints QString (and lists of them) as text in its failure messages.
void PrintTo(const QString &s, std::ostream *os);
