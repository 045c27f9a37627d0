#include "pictureviewer/Metafile.h"
#include "pictureviewer/MetafileSvg.h"
#include "platform/WriteAll.h"
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtGlobal>
#include <cstring>
#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
extern char **environ;
#endif

namespace metafile {
namespace {

constexpr qint64 MaxSvgBytes = 64LL * 1024 * 1024;

// The helper beside the program (the tests' and fuzz targets' binaries lie beside it too).
QString helperPath()
{
    const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                     : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    return dir + QStringLiteral("/wavelorn-metafile");
}

// The metafile libraries read outside their buffers on damaged files and trust the
// sizes they find, so they run in a helper program with bounded memory and time: a
// crash or a runaway there costs only that picture. Spawned, never forked: a child
// forked from this many-threaded process may wait forever on a lock another thread held.
QByteArray isolated(const QByteArray &data, const char *kind)
{
#ifdef Q_OS_UNIX
    const QByteArray helper = QFile::encodeName(helperPath());
    const int in = memfd_create("metafile", MFD_CLOEXEC);
    if (in < 0)
        return {};
    if (!platform::writeAll(in, data.constData(), size_t(data.size()))) {
        close(in);
        return {};
    }
    lseek(in, 0, SEEK_SET);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        close(in);
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    char *argv[] = {const_cast<char *>(helper.constData()), const_cast<char *>(kind), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, helper.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return {};
    }
    QByteArray out;
    bool cut = false;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const qint64 leftMs = 15000 - ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000);
        pollfd p{fds[0], POLLIN, 0};
        const int ready = leftMs > 0 ? poll(&p, 1, int(leftMs)) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            cut = true;
            break;
        }
        char buffer[65536];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.append(buffer, n);
        if (out.size() > MaxSvgBytes) {
            cut = true;
            break;
        }
    }
    close(fds[0]);
    if (cut)
        kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return !cut && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : QByteArray();
#else
    return std::strcmp(kind, "emf") == 0 ? emfToSvg(data) : wmfToSvg(data);
#endif
}

} // namespace

bool isWmf(const QByteArray &head)
{
    if (le32(head, 0) == 0x9AC6CDD7u)   // placeable header
        return true;
    // A bare metafile header: memory or disk type, nine words long, version 1 or 3.
    const quint16 type = le16(head, 0), words = le16(head, 2), version = le16(head, 4);
    return (type == 1 || type == 2) && words == 9 && (version == 0x0100 || version == 0x0300);
}

bool isEmf(const QByteArray &head)
{
    return le32(head, 0) == 1 && le32(head, 40) == 0x464D4520u;   // EMR_HEADER, " EMF"
}

QImage render(const QByteArray &data, int maxSide)
{
    const QByteArray svg = isEmf(data) ? isolated(data, "emf") : isWmf(data) ? isolated(data, "wmf") : QByteArray();
    if (svg.isEmpty())
        return {};
    // Qt's SVG image reader draws it: a plugin opened on the first metafile, where the
    // SVG library itself would be mapped at every start of the program.
    QBuffer buffer;
    buffer.setData(svg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "svg");
    QSize size = reader.size();
    if (size.isEmpty())
        return {};
    if (size.width() > maxSide || size.height() > maxSide)
        size = size.scaled(maxSide, maxSide, Qt::KeepAspectRatio);
    reader.setScaledSize(size.expandedTo(QSize(1, 1)));
    reader.setBackgroundColor(Qt::white);
    const QImage image = reader.read();
    return image.isNull() ? QImage() : image.convertToFormat(QImage::Format_RGB32);
}

} // namespace metafile
