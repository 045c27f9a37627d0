#pragma once
#include <QByteArray>
#include <QIODevice>
#include <QString>

// Reading a user's file on a worker. Every read goes through readAt: an
// interrupted read is taken up again only while the worker has not been given
// up, so a read of a share that never answers ends once its worker is
// cancelled. (QFile tries again for ever.)
namespace platform {

// A descriptor open for reading, as a random-access QIODevice for readers that
// take one (QImageReader, box walkers). It owns the descriptor.
class FileReadDevice : public QIODevice {
public:
    explicit FileReadDevice(int fd);
    ~FileReadDevice() override;
    FileReadDevice(const FileReadDevice &) = delete;
    FileReadDevice &operator=(const FileReadDevice &) = delete;
    // Open (unbuffered, read-only) when fd is a regular file.
    int handle() const { return m_fd; }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }
    bool seek(qint64 pos) override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    int m_fd;
    qint64 m_size = 0;
    qint64 m_at = 0;
};

// The whole of the regular file at path, when it holds at most limit bytes:
// false, with why in words, for anything else (a pipe, a folder, a file too
// large, a read that failed or was given up).
bool readRegularFile(const QString &path, qint64 limit, QByteArray *out, QString *why = nullptr);

} // namespace platform
