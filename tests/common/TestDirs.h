#pragma once
#include <QString>
#include <QTemporaryDir>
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

// GoogleTest prints QString (and lists of them) as text in its failure messages.
void PrintTo(const QString &s, std::ostream *os);
