/*
 * Keeps an encoder's output in a part file until it is complete. Create makes that file, and then
 * either Commit puts it in place or Discard, which the destructor also calls, drops it. IsOpen
 * looks at m_path alone, so m_file and m_path are set together and cleared together.
 */
#include "discavel/encoders/EncoderOutput.h"
#include "platform/OwnFiles.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace discavel {

EncoderOutput::EncoderOutput() = default;

EncoderOutput::~EncoderOutput() { Discard(); }

bool EncoderOutput::Create(const QString &destination, bool keepDescriptor)
{
    Discard();
    if (destination.isEmpty() || destination.endsWith(QLatin1Char('/')))
        return false;
    const QString target = QFileInfo(destination).absoluteFilePath();
    const QByteArray native = QFile::encodeName(target);
    // lstat looks at a link itself, not at what it points to, so a link never counts as a
    // read-only regular file here.
    struct stat st {};
    // A read-only file stays as it is, also for a user who could replace it anyway.
    if (::lstat(native.constData(), &st) == 0 && S_ISREG(st.st_mode)
        && ((st.st_mode & 0222) == 0 || ::access(native.constData(), W_OK) != 0))
        return false;
    auto file = std::make_unique<platform::FileReplacement>(native.toStdString());
    if (!file->create() || (!keepDescriptor && !file->close())) {
        m_reason = QString::fromLocal8Bit(file->reason().c_str());
        return false;
    }
    m_file = std::move(file);
    m_path = QFile::decodeName(QByteArray::fromStdString(m_file->partPath()));
    m_destination = target;
    return true;
}

int EncoderOutput::Descriptor() const { return m_file ? m_file->fd() : -1; }

bool EncoderOutput::Commit()
{
    if (!IsOpen())
        return false;
    const bool ok = m_file->commit();
    // The reason lives in the file object, so it is copied before the reset.
    if (!ok)
        m_reason = QString::fromLocal8Bit(m_file->reason().c_str());
    m_file.reset();
    m_path.clear();
    return ok;
}

void EncoderOutput::Discard()
{
    m_file.reset();
    m_path.clear();
}

} // namespace discavel
