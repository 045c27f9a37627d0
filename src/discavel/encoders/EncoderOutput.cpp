#include "discavel/encoders/EncoderOutput.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace discavel {
namespace {

// The process' umask without changing it (umask() would, for every thread at once).
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("Umask:"))
                return mode_t(strtoul(line.mid(6).trimmed().constData(), nullptr, 8));
    return 022;
}

} // namespace

bool EncoderOutput::Create(const QString &destination)
{
    Discard();
    if (destination.isEmpty() || destination.endsWith(QLatin1Char('/')))
        return false;
    QString target = QFileInfo(destination).absoluteFilePath();
    struct stat st {};
    mode_t mode = 0666 & ~currentUmask();
    if (::stat(QFile::encodeName(target).constData(), &st) == 0) {
        // An existing file is replaced where it lies (through a link, the file it names).
        if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0
            || ::access(QFile::encodeName(target).constData(), W_OK) != 0)
            return false;
        target = QFileInfo(target).canonicalFilePath();
        mode = st.st_mode & 07777;
    }
    const QFileInfo info(target);
    QByteArray pattern = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName().left(200)
                                           + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return false;
    ::close(fd);
    m_path = QFile::decodeName(pattern);
    m_destination = target;
    m_mode = mode;
    return true;
}

bool EncoderOutput::Commit()
{
    if (!IsOpen())
        return false;
    const QByteArray from = QFile::encodeName(m_path), to = QFile::encodeName(m_destination);
    const bool ok = ::chmod(from.constData(), mode_t(m_mode)) == 0 && ::rename(from.constData(), to.constData()) == 0;
    if (!ok)
        Discard();
    m_path.clear();
    return ok;
}

void EncoderOutput::Discard()
{
    if (IsOpen())
        ::unlink(QFile::encodeName(m_path).constData());
    m_path.clear();
}

} // namespace discavel
