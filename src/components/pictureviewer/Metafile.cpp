#include "pictureviewer/Metafile.h"
#include <QPainter>
#include <QSvgRenderer>
#include <QtGlobal>
#include <cstdlib>
#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>
#include <memory>
#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WL_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(WL_SANITIZED)
#define WL_SANITIZED 1
#endif
#ifdef WL_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace metafile {
namespace {

quint32 le32(const QByteArray &d, int at)
{
    if (d.size() < at + 4)
        return 0;
    const auto *p = reinterpret_cast<const uchar *>(d.constData()) + at;
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
quint16 le16(const QByteArray &d, int at)
{
    if (d.size() < at + 2)
        return 0;
    const auto *p = reinterpret_cast<const uchar *>(d.constData()) + at;
    return quint16(p[0] | p[1] << 8);
}

// The metafile libraries trust the sizes a file gives: a record length or a largest
// record of gigabytes is allocated as it stands. Only a file whose records walk
// cleanly from its header to its end record goes to them.
bool wmfRecordsSound(const QByteArray &data)
{
    const int start = le32(data, 0) == 0x9AC6CDD7u ? 22 : 0;
    const qint64 maxRecord = le32(data, start + 12);
    const int headerWords = le16(data, start + 2);
    if (headerWords != 9 || maxRecord < 3 || maxRecord * 2 > data.size() - start)
        return false;
    for (qint64 at = start + 18; at + 6 <= data.size();) {
        const qint64 words = le32(data, int(at));
        if (words < 3 || words > maxRecord || at + words * 2 > data.size())
            return false;
        if (le16(data, int(at) + 4) == 0)   // the end record
            return true;
        at += words * 2;
    }
    return false;
}

bool emfRecordsSound(const QByteArray &data)
{
    if (le32(data, 48) > quint32(data.size()))
        return false;
    for (qint64 at = 0; at + 8 <= data.size();) {
        const quint32 type = le32(data, int(at)), size = le32(data, int(at) + 4);
        if (size < 8 || size % 4 != 0 || at + size > data.size() || type == 0 || type > 122)
            return false;
        if (type == 14)   // EMR_EOF
            return true;
        at += size;
    }
    return false;
}

QByteArray wmfToSvg(const QByteArray &data)
{
    if (!wmfRecordsSound(data))
        return {};
    wmfAPI *api = nullptr;
    wmfAPI_Options options{};
    options.function = wmf_svg_function;
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
        if (api)
            wmf_api_destroy(api);
        return {};
    }
    std::unique_ptr<wmfAPI, decltype(&wmf_api_destroy)> guard(api, &wmf_api_destroy);
    // libwmf reads but does not write through the pointer it is given.
    QByteArray copy = data;
    if (wmf_mem_open(api, reinterpret_cast<unsigned char *>(copy.data()), long(copy.size())) != wmf_E_None)
        return {};
    wmfD_Rect bbox{};
    if (wmf_scan(api, 0, &bbox) != wmf_E_None)
        return {};
    // The scan gives what is drawn; a placeable metafile names its own frame (in units
    // of 1/inch), which the picture keeps, margins included. The scan's units are points.
    if (le32(data, 0) == 0x9AC6CDD7u) {
        const double inch = le16(data, 14);
        const auto coord = [&](int at) { return qint16(le16(data, at)) * 72.0 / inch; };
        if (inch > 0 && coord(10) > coord(6) && coord(12) > coord(8)) {
            bbox.TL.x = float(coord(6));
            bbox.TL.y = float(coord(8));
            bbox.BR.x = float(coord(10));
            bbox.BR.y = float(coord(12));
        }
    }
    unsigned int width = 0, height = 0;
    if (wmf_display_size(api, &width, &height, 96, 96) != wmf_E_None || width == 0 || height == 0)
        return {};
    wmf_svg_t *svg = WMF_SVG_GetData(api);
    svg->out = wmf_stream_create(api, nullptr);
    if (!svg->out)
        return {};
    static char description[] = "picture";
    svg->Description = description;
    svg->bbox = bbox;
    svg->width = width;
    svg->height = height;
    svg->flags |= WMF_SVG_INLINE_IMAGES;
    const bool played = wmf_play(api, 0, &bbox) == wmf_E_None;
    char *text = nullptr;
    unsigned long length = 0;
    wmf_stream_destroy(api, svg->out, &text, &length);
    // The memory stream's text comes from libwmf's own allocator, freed with the API.
    return played && text ? QByteArray(text, qsizetype(length)) : QByteArray();
}

QByteArray emfToSvg(const QByteArray &data)
{
    if (!emfRecordsSound(data))
        return {};
    generatorOptions options{};
    options.nameSpace = nullptr;
    options.verbose = false;
    options.emfplus = true;
    options.svgDelimiter = true;
    char *text = nullptr;
    size_t length = 0;
    QByteArray copy = data;
    const int ok = emf2svg(copy.data(), size_t(copy.size()), &text, &length, &options);
    QByteArray out = ok && text ? QByteArray(text, qsizetype(length)) : QByteArray();
    std::free(text);
    return out;
}

constexpr qint64 MaxSvgBytes = 64LL * 1024 * 1024;

// The metafile libraries read outside their buffers on damaged files and trust the
// sizes they find, so they run in a child process with bounded memory and time: a
// crash or a runaway there costs only that picture.
QByteArray isolated(const QByteArray &data, QByteArray (*convert)(const QByteArray &))
{
#ifdef Q_OS_UNIX
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return {};
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return {};
    }
    if (pid == 0) {
        close(fds[0]);
        // A fault here ends the child and nothing else: no handler of the program runs.
        for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL})
            signal(sig, SIG_DFL);
        const rlimit cpu{10, 10};
        setrlimit(RLIMIT_CPU, &cpu);
#ifdef WL_SANITIZED
        // The sanitizers need the address space; what they find in the libraries is theirs.
        __sanitizer_set_death_callback(nullptr);
        static int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
        __sanitizer_set_report_fd(reinterpret_cast<void *>(intptr_t(quiet)));
#else
        const rlimit memory{1024UL * 1024 * 1024, 1024UL * 1024 * 1024};
        setrlimit(RLIMIT_AS, &memory);
#endif
        const QByteArray svg = convert(data);
        for (qint64 at = 0; at < svg.size();) {
            const ssize_t n = write(fds[1], svg.constData() + at, size_t(svg.size() - at));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                _exit(2);
            at += n;
        }
        _exit(svg.isEmpty() ? 1 : 0);
    }
    close(fds[1]);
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
    return convert(data);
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
    const QByteArray svg = isEmf(data) ? isolated(data, emfToSvg) : isWmf(data) ? isolated(data, wmfToSvg) : QByteArray();
    if (svg.isEmpty())
        return {};
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {};
    QSize size = renderer.defaultSize();
    if (size.isEmpty())
        return {};
    if (size.width() > maxSide || size.height() > maxSide)
        size = size.scaled(maxSide, maxSide, Qt::KeepAspectRatio);
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    if (image.isNull())
        return {};
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p);
    return image;
}

} // namespace metafile
