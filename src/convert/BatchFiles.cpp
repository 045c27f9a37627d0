#include "convert/BatchFiles.h"

#include "converter/ConvertJob.h"
#include "platform/FileNames.h"
#include "platform/OwnFiles.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace batchfiles {

const QString kOwnOutput = QStringLiteral("is another file of this batch");
const QString kQueued = QStringLiteral("is a queued file and stays as it is");

bool fileId(const QString &path, FileId &id)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    id = {quint64(st.st_dev), quint64(st.st_ino)};
    return true;
}

void noteSources(Held &held, const QStringList &paths, const std::function<bool()> &cancelled)
{
    for (const QString &path : paths) {
        if (cancelled())
            return;
        held.sourcePaths.insert(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
        if (FileId id; fileId(path, id))
            held.sources.insert(id);
    }
}

QString heldBy(const Held &held, const QString &path)
{
    if (FileId id; fileId(path, id)) {
        if (held.written.contains(id))
            return kOwnOutput;
        if (held.sources.contains(id))
            return kQueued;
    }
    // A source that is not there (yet) is still a row's: nothing of the batch takes its name.
    if (held.sourcePaths.contains(QDir::cleanPath(path)))
        return kQueued;
    return {};
}

QString resolvedOutput(const QString &destination, const QString &source)
{
    // A bare name goes beside the source, as the converter puts it.
    return destination.contains(QLatin1Char('/')) ? QFileInfo(destination).absoluteFilePath()
                                                  : platform::joinPath(QFileInfo(source).absolutePath(), destination);
}

FreeName freeName(const Held &held, const QString &destination, const QString &source,
                  const std::function<bool()> &cancelled)
{
    FreeName found{destination, {}, {}};
    const QString why = heldBy(held, resolvedOutput(destination, source));
    if (why.isEmpty())
        return found;
    // "song.mp3" gives "song (2).mp3", then "song (3).mp3" ..., the first that is
    // neither there nor a queued row's.
    const qsizetype slash = destination.lastIndexOf(QLatin1Char('/'));
    const QString head = destination.left(slash + 1), name = destination.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name, ext = dot > 0 ? name.mid(dot) : QString();
    for (int n = 2; n < 10000 && !cancelled(); ++n) {
        const QString candidate = head + base + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + ext;
        const QString path = resolvedOutput(candidate, source);
        struct stat any;
        if (::lstat(QFile::encodeName(path).constData(), &any) != 0 && errno == ENOENT &&
            !held.sourcePaths.contains(QDir::cleanPath(path)))
            return {candidate, name, why};
    }
    // No free name: the row's own write says why it fails.
    return found;
}

NewFile makeNewFile(const Held &held, const QString &path, const QString &source)
{
    NewFile made;
    // Never the source itself: the new file would take its place.
    FileId a, b;
    if (fileId(source, a) && fileId(path, b) && a == b) {
        made.error = conv::OutputNotWritable;
        return made;
    }
    // Nor another row's source (where no free name was left).
    if (heldBy(held, path) == kQueued) {
        made.error = conv::OutputNotWritable;
        made.why = platform::displayName(path) + QLatin1Char(' ') + kQueued;
        return made;
    }
    auto out = std::make_unique<platform::FileReplacement>(QFile::encodeName(path).toStdString());
    if (!out->create() || !out->close()) {
        made.error = conv::OutputNotWritable;
        made.why = QString::fromLocal8Bit(out->reason().c_str());
        return made;
    }
    made.out = std::move(out);
    return made;
}

Placement::Placement(std::shared_ptr<platform::FileReplacement> out)
    : m_out(std::move(out)), m_output(QFile::decodeName(QByteArray::fromStdString(m_out->destination())))
{
}

void Placement::run(const std::function<void()> &onPlacing)
{
    int waiting = Waiting;
    if (m_out->finish() && !m_state.compare_exchange_strong(waiting, Placing)) {
        m_out->abandon();
        return;
    }
    if (onPlacing)
        onPlacing();
    // A failed finish() has removed the file; commit() gives its reason.
    if (!m_out->commit())
        m_why = QString::fromLocal8Bit(m_out->reason().c_str());
    else
        m_known = fileId(m_output, m_id);
    m_ended = true;
}

bool Placement::giveUp()
{
    int waiting = Waiting;
    return m_state.compare_exchange_strong(waiting, GivenUp);
}

} // namespace batchfiles
