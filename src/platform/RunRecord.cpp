#include "platform/RunRecord.h"
#include "platform/OpenRegular.h"
#include "platform/WriteAll.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <signal.h>
#include <system_error>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace runrecord {
namespace {

const char kHeading[] = "wavelorn run record\n";

// The record is made with room for its lines: zeros written and on disk, which the
// lines then overwrite. A flush of a line written into that room is a flush of data
// alone; a line that made the file longer would wait for the file system's journal
// as well (a commit of everything every program changed meanwhile: about ten times
// as long on a busy disk). The text ends at the first zero byte.
constexpr off_t kRoom = 64 * 1024;

// Paths are bytes: the few that would break a line are written as %XX; in a line
// of several paths, spaces too.
std::string escaped(const std::string &path, bool spaces = false)
{
    std::string out;
    for (unsigned char c : path) {
        if (c < 0x20 || c == '%' || c == 0x7f || (spaces && c == ' ')) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string unescaped(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const std::string hex = text.substr(i + 1, 2);
            char *end = nullptr;
            const long v = std::strtol(hex.c_str(), &end, 16);
            if (end == hex.c_str() + 2) {
                out += char(v);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string absolute(const std::string &path)
{
    if (path.empty() || path[0] == '/')
        return path;
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd))
        return path;
    return std::string(cwd) + "/" + path;
}

// Reads a regular file open as fd, up to a little past limit bytes. toZero: a
// record's text, up to and with the zero byte that ends it (the room after it is
// not read). False when a read failed, or, for a record, ended before the zero and
// before the file's size (a share that answered short): what was read is not the
// record.
bool readSmallFd(int fd, std::string &out, size_t limit, bool toZero = false)
{
    out.clear();
    char buffer[4096];
    for (long long at = 0;;) {
        const long long got = readAt(fd, buffer, sizeof buffer, at);
        if (got < 0)
            return false;
        if (got == 0) {
            struct stat st;
            return !toZero || (::fstat(fd, &st) == 0 && at >= (long long)st.st_size);
        }
        const void *zero = toZero ? std::memchr(buffer, 0, size_t(got)) : nullptr;
        out.append(buffer, zero ? size_t(static_cast<const char *>(zero) - buffer) + 1 : size_t(got));
        at += got;
        if (zero || out.size() > limit)
            return true;
    }
}

bool readSmallFile(const char *path, std::string &out, size_t limit)
{
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    const bool read = readSmallFd(fd, out, limit);
    ::close(fd);
    return read;
}

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

std::string bootId()
{
    std::string id;
    return readSmallFile("/proc/sys/kernel/random/boot_id", id, 256) ? trimmed(id) : std::string();
}

// The machine, the same in every namespace and boot of it; its name where it has no id.
std::string machineId()
{
    std::string id;
    for (const char *file : {"/etc/machine-id", "/var/lib/dbus/machine-id"})
        if (readSmallFile(file, id, 256) && !(id = trimmed(id)).empty() && id.find('\n') == std::string::npos)
            return id;
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0 && host[0])
        return std::string("host ") + host;
    return {};
}

// What stands at name in dir (dir itself with AT_EMPTY_PATH), never followed.
struct Look {
    uint64_t dev = 0, ino = 0;
    mode_t mode = 0;
    uid_t uid = 0;
    uint64_t links = 0;
    std::string birth, handle;
    // Its content's and its inode's last change, each with its size: an in-place
    // write within the clock's tick still shows where it changed the length.
    std::string modified, changed;
};

std::string timeText(const struct statx_timestamp &t) { return std::to_string(t.tv_sec) + "." + std::to_string(t.tv_nsec); }

// The file system's handle of it, in hex after its type: most file systems put
// in a generation number that a new file on a freed inode does not share.
std::string handleOf(int dir, const char *name, int flags)
{
    alignas(struct file_handle) unsigned char buffer[sizeof(struct file_handle) + MAX_HANDLE_SZ] = {};
    auto *handle = reinterpret_cast<struct file_handle *>(buffer);
    handle->handle_bytes = MAX_HANDLE_SZ;
    int mount = 0;
    if (::name_to_handle_at(dir, name, handle, &mount, flags & AT_EMPTY_PATH) != 0)
        return {};
    std::string out = std::to_string(handle->handle_type) + ":";
    static const char hex[] = "0123456789abcdef";
    const unsigned char *bytes = buffer + offsetof(struct file_handle, f_handle);
    for (unsigned i = 0; i < handle->handle_bytes && i < MAX_HANDLE_SZ; ++i) {
        out += hex[bytes[i] >> 4];
        out += hex[bytes[i] & 15];
    }
    return out;
}

bool look(int dir, const char *name, int flags, Look &out)
{
    struct statx sx {};
    if (::statx(dir, name, flags | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return false;
    out.dev = uint64_t(makedev(sx.stx_dev_major, sx.stx_dev_minor));
    out.ino = sx.stx_ino;
    out.mode = sx.stx_mode;
    out.uid = sx.stx_uid;
    out.links = sx.stx_nlink;
    out.birth.clear();
    if (sx.stx_mask & STATX_BTIME)
        out.birth = timeText(sx.stx_btime);
    out.modified = timeText(sx.stx_mtime) + "/" + std::to_string(sx.stx_size);
    out.changed = timeText(sx.stx_ctime) + "/" + std::to_string(sx.stx_size);
    out.handle = handleOf(dir, name, flags);
    return true;
}

Entry entryOf(const Look &l, bool folder, const std::string &path)
{
    Entry e;
    e.folder = folder;
    e.dev = l.dev;
    e.ino = l.ino;
    e.birth = l.birth;
    e.handle = l.handle;
    e.path = path;
    return e;
}

void syncFolder(const std::string &folder)
{
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

// The process' start from /proc/PID/stat: the 22nd field, counted after the
// name in brackets (which may hold spaces and brackets of its own). A process
// that has ended but is not yet reaped (a zombie) has none: it runs no more.
bool startOf(long pid, unsigned long long &start)
{
    std::string stat;
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    if (!readSmallFile(path.c_str(), stat, 8192))
        return false;
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return false;
    // After the name: state (field 3) ... starttime (field 22).
    size_t at = close + 1;
    for (int field = 3; field <= 22; ++field) {
        while (at < stat.size() && stat[at] == ' ')
            ++at;
        const size_t end = stat.find(' ', at);
        if (field == 3 && (stat.compare(at, 2, "Z ") == 0 || stat.compare(at, 2, "X ") == 0))
            return false;
        if (field == 22) {
            char *stop = nullptr;
            const std::string value = stat.substr(at, end == std::string::npos ? std::string::npos : end - at);
            start = std::strtoull(value.c_str(), &stop, 10);
            return !value.empty() && stop && *stop == '\0';
        }
        if (end == std::string::npos)
            return false;
        at = end;
    }
    return false;
}

// Two new files put in place one after the other (see notePair).
struct Pair {
    Entry keep;   // the old first file at its second name; no path when none stood there
    Entry newFirst, newSecond;   // paths: the destinations
    std::string secondPart;
    // When the pair was named: the file that stood at the second name (no path: none)
    // with the time its inode last changed, and the time the new first file was last
    // written. A name that holds anything else since is no longer the run's to change
    // (a user's own file, written over or in place). Not stamped: an older build's
    // record, which does not say.
    bool stamped = false;
    Entry oldSecond;
    std::string oldSecondChanged, firstWritten;
};

const char kPairKey[] = "pair:";

struct State {
    std::mutex lock;
    std::string folder, record;
    int fd = -1;
    off_t headingSize = 0;
    off_t end = 0;    // where the next line goes
    off_t room = 0;   // the file's size: zeros from end on
    std::map<std::string, Entry> live;
    std::map<std::string, Pair> pairs;   // by "pair:" and the first destination
    bool exitHook = false;
    bool dirty = false;   // entries written that are not on disk yet
    std::function<void(int)> onFailure;
    bool failureSaid = false;
    // The record's name less its ending, and whether the name says it names a pair.
    std::string stem;
    bool marked = false;
};

// A record's name ends so; one that names a pair ends in kPairEnding (see markRecord).
const char kRecordEnding[] = ".run";
const char kPairEnding[] = ".pair.run";

bool endsWith(const std::string &name, const char *ending)
{
    const size_t n = std::strlen(ending);
    return name.size() > n && name.compare(name.size() - n, n, ending) == 0;
}

State &state()
{
    static State *s = new State;   // outlives every static that may still write at exit
    return *s;
}

// With the mutex held: the record cannot be written; said once.
void failedLocked(State &s, int error)
{
    if (s.failureSaid)
        return;
    s.failureSaid = true;
    if (s.onFailure)
        s.onFailure(error ? error : EIO);
}

bool openRecordOnce(State &s);

// With the mutex held. Makes the record on the first note: locked before anything is
// written to it, and on disk, folder entry included, before it names anything.
bool openRecord(State &s)
{
    if (s.fd >= 0)
        return true;
    if (s.folder.empty())
        return false;
    if (openRecordOnce(s))
        return true;
    failedLocked(s, errno);
    return false;
}

bool openRecordOnce(State &s)
{
    if (s.fd >= 0)
        return true;
    if (s.folder.empty())
        return false;
    const bool made = ::mkdir(s.folder.c_str(), 0700) == 0;
    if (!made && errno != EEXIST)
        return false;
    struct stat st;
    if (::lstat(s.folder.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        errno = S_ISDIR(st.st_mode) ? EPERM : ENOTDIR;
        return false;
    }
    if (made) {
        const size_t slash = s.folder.rfind('/');
        syncFolder(slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : s.folder.substr(0, slash));
    }
    const RunId me = self();
    for (int attempt = 0; attempt < 16; ++attempt) {
        // A name of an earlier boot's run with the same id is kept: another name is taken.
        const std::string stem = s.folder + "/" + std::to_string(me.pid) + "-" + std::to_string(me.start) +
                                 (attempt ? "-" + std::to_string(attempt) : std::string());
        struct stat taken;
        if (::lstat((stem + kPairEnding).c_str(), &taken) == 0)
            continue;
        const std::string path = stem + kRecordEnding;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        // Held to the end of the run. A clean-up that took it first (and removed the
        // empty record) leaves this one without a name: another is made. Where the
        // file system keeps no locks, no clean-up can take one either.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            continue;
        }
        if (::fstat(fd, &st) != 0 || st.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        const std::string heading = recordText(me, {});
        std::string made = heading;
        made.resize(size_t(std::max<off_t>(kRoom, off_t(heading.size()) + 1)), '\0');
        if (!writeAll(fd, made.data(), made.size(), 0) || ::fsync(fd) != 0) {
            const int e = errno;
            ::unlink(path.c_str());
            ::close(fd);
            errno = e;
            return false;
        }
        syncFolder(s.folder);
        s.fd = fd;
        s.record = path;
        s.stem = stem;
        s.marked = false;
        s.headingSize = s.end = off_t(heading.size());
        s.room = off_t(made.size());
        return true;
    }
    errno = EEXIST;
    return false;
}

std::string entryLine(const Entry &e, bool locked = true)
{
    if (!locked)
        return std::string(e.folder ? "+D " : "+F ") + std::to_string(e.dev) + " " + std::to_string(e.ino) + " " +
               escaped(e.path) + "\n";
    return std::string(e.folder ? "+d " : "+f ") + std::to_string(e.dev) + " " + std::to_string(e.ino) + " " +
           (e.birth.empty() ? std::string("-") : e.birth) + " " + (e.handle.empty() ? std::string("-") : e.handle) +
           " " + escaped(e.path) + "\n";
}

// "dev,ino,birth,handle" ("-" for what the file system did not give).
std::string identityText(const Entry &e)
{
    return std::to_string(e.dev) + "," + std::to_string(e.ino) + "," + (e.birth.empty() ? std::string("-") : e.birth) +
           "," + (e.handle.empty() ? std::string("-") : e.handle);
}

bool parseIdentity(const std::string &text, Entry &e)
{
    unsigned long long dev = 0, ino = 0;
    char born[64] = {}, handle[2 * MAX_HANDLE_SZ + 16] = {};
    if (std::sscanf(text.c_str(), "%llu,%llu,%63[^,],%271s", &dev, &ino, born, handle) != 4)
        return false;
    e.dev = dev;
    e.ino = ino;
    e.birth = std::strcmp(born, "-") ? born : "";
    e.handle = std::strcmp(handle, "-") ? handle : "";
    return true;
}

// "+p keep-identity keep first new-first-identity second-part new-second-identity second",
// each path with its spaces escaped; "-" for a keep when none was made.
std::string pairLine(const Pair &p)
{
    const bool keep = !p.keep.path.empty();
    return "+p " + (keep ? identityText(p.keep) : std::string("-")) + " " + (keep ? escaped(p.keep.path, true) : "-") +
           " " + escaped(p.newFirst.path, true) + " " + identityText(p.newFirst) + " " + escaped(p.secondPart, true) +
           " " + identityText(p.newSecond) + " " + escaped(p.newSecond.path, true) + "\n";
}

// "+s first old-second-identity old-second-changed first-written", after the pair's
// line ("- -" where no second file stood). An older build passes over it.
std::string stampLine(const Pair &p)
{
    const bool stood = !p.oldSecond.path.empty();
    return "+s " + escaped(p.newFirst.path, true) + " " + (stood ? identityText(p.oldSecond) : std::string("-")) + " " +
           (stood ? p.oldSecondChanged : std::string("-")) + " " + p.firstWritten + "\n";
}

// With the mutex held: the line at the end of the record's text, and the zero
// byte that ends the text after it (over what an earlier line left there).
bool putLine(State &s, const std::string &line)
{
    std::string bytes = line;
    bytes += '\0';
    // Out of room: more zeros after it; the flush that follows waits for the journal once.
    if (s.end + off_t(bytes.size()) > s.room) {
        const off_t more = std::max<off_t>(kRoom, off_t(bytes.size()));
        const std::string zeros(size_t(more), '\0');
        if (!writeAll(s.fd, zeros.data(), zeros.size(), s.room))
            return false;
        s.room += more;
    }
    if (!writeAll(s.fd, bytes.data(), bytes.size(), s.end))
        return false;
    s.end += off_t(line.size());
    return true;
}

// With the mutex held: the record's name says whether it names a pair, so that a
// start reads the few records that do and passes the others by (see settlePairsIn).
// Not waited for on disk: a name that a power cut takes back leaves the pair to the
// sweep. A name taken (or a file system without the rename that keeps one) leaves
// the record as it is named.
void markRecord(State &s, bool pairs)
{
    if (s.fd < 0 || s.marked == pairs)
        return;
    const std::string to = s.stem + (pairs ? kPairEnding : kRecordEnding);
    if (::renameat2(AT_FDCWD, s.record.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
        return;
    s.record = to;
    s.marked = pairs;
}

// With the mutex held: a line in the record, on disk now or with the next flush.
bool writeLine(State &s, const std::string &line, bool flushNow)
{
    if (!openRecord(s))
        return false;
    if (!putLine(s, line)) {
        failedLocked(s, errno);
        return false;
    }
    s.dirty = true;
    if (flushNow) {
        if (::fdatasync(s.fd) != 0) {
            failedLocked(s, errno);
            return false;
        }
        s.dirty = false;
    }
    return true;
}

// With the mutex held: the entry in the record.
bool writeEntry(State &s, const Entry &e, bool flushNow = true)
{
    if (!writeLine(s, entryLine(e), flushNow))
        return false;
    s.live[e.path] = e;
    return true;
}

void note(const std::string &path, bool folder)
{
    State &s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.folder.empty())
        return;
    Entry e;
    if (identify(absolute(path), folder, e))
        writeEntry(s, e);
}

void closeRecord(State &s)
{
    if (s.fd < 0)
        return;
    // Removed while still locked: no clean-up reads it half gone.
    if (s.live.empty() && s.pairs.empty())
        ::unlink(s.record.c_str());
    ::close(s.fd);
    s.fd = -1;
    s.record.clear();
    s.stem.clear();
    s.marked = false;
    s.live.clear();
    s.pairs.clear();
    s.dirty = false;
}

void atExit()
{
    State &s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    closeRecord(s);
}

struct Record {
    RunId run;
    bool known = false;
    bool locked = false;   // written by a run that holds a lock on it
    std::map<std::string, Entry> entries;
    std::map<std::string, Pair> pairs;
};

// The words of a line, split at spaces.
std::vector<std::string> words(const std::string &text)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find(' ', at);
        out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return out;
}

bool parsePair(const std::string &fields, Pair &p)
{
    const std::vector<std::string> w = words(fields);
    if (w.size() != 7)
        return false;
    if (w[0] != "-" && (!parseIdentity(w[0], p.keep) || w[1] == "-"))
        return false;
    if (w[0] != "-")
        p.keep.path = unescaped(w[1]);
    p.newFirst.path = unescaped(w[2]);
    p.secondPart = unescaped(w[4]);
    p.newSecond.path = unescaped(w[6]);
    return parseIdentity(w[3], p.newFirst) && parseIdentity(w[5], p.newSecond) && !p.newFirst.path.empty()
           && !p.secondPart.empty() && !p.newSecond.path.empty();
}

Record parse(const std::string &whole)
{
    // The text ends at the first zero byte: the rest is room for lines to come.
    const std::string text = whole.substr(0, whole.find('\0'));
    Record r;
    size_t at = 0;
    bool heading = false, haveRun = false;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos)
            break;   // a line cut short by the end of the run
        const std::string line = text.substr(at, end - at + 1);
        at = end + 1;
        const std::string body = line.substr(0, line.size() - 1);
        if (line == kHeading) {
            heading = true;
        } else if (body.rfind("boot ", 0) == 0) {
            r.run.boot = body.substr(5);
        } else if (body.rfind("machine ", 0) == 0) {
            r.run.machine = body.substr(8);
        } else if (body == "locked") {
            r.locked = true;
        } else if (body.rfind("run ", 0) == 0) {
            haveRun = std::sscanf(body.c_str() + 4, "%ld %llu", &r.run.pid, &r.run.start) == 2;
        } else if (body.size() > 3 && body[0] == '+' && std::strchr("FDfd", body[1]) && body[2] == ' ') {
            // "+f dev ino birth handle path" ("-" for what the file system did not
            // give); an older build's "+F dev ino path" names neither.
            Entry e;
            e.folder = body[1] == 'D' || body[1] == 'd';
            const bool ids = body[1] == 'f' || body[1] == 'd';
            unsigned long long dev = 0, ino = 0;
            char born[64] = {}, handle[2 * MAX_HANDLE_SZ + 16] = {};
            int used = 0;
            const int got = ids ? std::sscanf(body.c_str() + 3, "%llu %llu %63s %271s %n", &dev, &ino, born, handle, &used)
                                : std::sscanf(body.c_str() + 3, "%llu %llu %n", &dev, &ino, &used);
            if (got < (ids ? 4 : 2) || used <= 0)
                continue;
            e.dev = dev;
            e.ino = ino;
            if (ids && std::strcmp(born, "-") != 0)
                e.birth = born;
            if (ids && std::strcmp(handle, "-") != 0)
                e.handle = handle;
            e.path = unescaped(body.substr(3 + size_t(used)));
            if (!e.path.empty())
                r.entries[e.path] = e;
        } else if (body.rfind("+p ", 0) == 0) {
            Pair p;
            if (parsePair(body.substr(3), p))
                r.pairs[kPairKey + p.newFirst.path] = p;
        } else if (body.rfind("+s ", 0) == 0) {
            const std::vector<std::string> w = words(body.substr(3));
            const auto pair = w.size() == 4 ? r.pairs.find(kPairKey + unescaped(w[0])) : r.pairs.end();
            Entry second;
            const bool stood = w.size() == 4 && w[1] != "-";
            if (pair != r.pairs.end() && w[3] != "-" && (!stood || (parseIdentity(w[1], second) && w[2] != "-"))) {
                Pair &p = pair->second;
                p.stamped = true;
                p.oldSecond = stood ? second : Entry();
                if (stood)
                    p.oldSecond.path = p.newSecond.path;
                p.oldSecondChanged = stood ? w[2] : std::string();
                p.firstWritten = w[3];
            }
        } else if (body.rfind("- ", 0) == 0) {
            r.entries.erase(unescaped(body.substr(2)));
            r.pairs.erase(unescaped(body.substr(2)));
        }
    }
    r.known = heading && haveRun && r.run.pid > 0;
    return r;
}

void splitPath(const std::string &path, std::string &folder, std::string &name)
{
    const size_t slash = path.rfind('/');
    folder = slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Still the very file or folder recorded. A new file may take a freed inode
// number at once, within the same tick of the clock that stamps birth times:
// the handle's generation tells it then. An entry with neither proves nothing.
bool sameAsRecorded(const Look &l, const Entry &e)
{
    return (!e.birth.empty() || !e.handle.empty()) && (e.birth.empty() || l.birth == e.birth) &&
           (e.handle.empty() || l.handle == e.handle) && l.dev == e.dev && l.ino == e.ino && l.uid == ::geteuid() &&
           (e.folder ? S_ISDIR(l.mode) : S_ISREG(l.mode) && l.links == 1);
}

// Empties a folder of ours: its entries are unlinked by name, never followed;
// folders inside (on the same device) are emptied the same way first.
void emptyFolder(int dir, dev_t dev, int depth)
{
    const int listFd = ::dup(dir);
    if (listFd < 0)
        return;
    DIR *list = ::fdopendir(listFd);
    if (!list) {
        ::close(listFd);
        return;
    }
    std::vector<std::string> names;
    while (dirent *d = ::readdir(list)) {
        if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0)
            names.emplace_back(d->d_name);
    }
    ::closedir(list);
    for (const std::string &name : names) {
        struct stat st;
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISDIR(st.st_mode)) {
            ::unlinkat(dir, name.c_str(), 0);
            continue;
        }
        if (st.st_dev != dev || depth > 16)
            continue;
        const int sub = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0)
            continue;
        emptyFolder(sub, dev, depth + 1);
        ::close(sub);
        ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
    }
}

enum class Outcome { Removed, LeftAlone, Unknown };

// Removes what an entry names while it is still what was recorded.
Outcome removeEntry(const Entry &e)
{
    std::string folder, name;
    splitPath(e.path, folder, name);
    if (name.empty() || name == "." || name == "..")
        return Outcome::LeftAlone;
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return errno == ENOENT || errno == ENOTDIR ? Outcome::LeftAlone : Outcome::Unknown;
    Outcome out = Outcome::LeftAlone;
    Look now;
    if (!look(dir, name.c_str(), 0, now)) {
        out = errno == ENOENT ? Outcome::LeftAlone : Outcome::Unknown;
    } else if (sameAsRecorded(now, e)) {
        if (!e.folder) {
            if (::unlinkat(dir, name.c_str(), 0) == 0)
                out = Outcome::Removed;
        } else {
            const int sub = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            Look opened;
            if (sub >= 0 && look(sub, "", AT_EMPTY_PATH, opened) && sameAsRecorded(opened, e)) {
                emptyFolder(sub, dev_t(opened.dev), 0);
                if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0)
                    out = Outcome::Removed;
            }
            if (sub >= 0)
                ::close(sub);
        }
    }
    ::close(dir);
    return out;
}

// What stands at path now is the recorded file (any number of names).
bool isRecorded(const std::string &path, const Entry &e, Look &now)
{
    return look(AT_FDCWD, path.c_str(), 0, now) && (!e.birth.empty() || !e.handle.empty()) &&
           (e.birth.empty() || now.birth == e.birth) && (e.handle.empty() || now.handle == e.handle) &&
           now.dev == e.dev && now.ino == e.ino && now.uid == ::geteuid() && !S_ISDIR(now.mode);
}

void syncFolderOf(const std::string &path)
{
    std::string folder, name;
    splitPath(path, folder, name);
    syncFolder(folder);
}

// The first name still holds the run's new first file, as it was written.
bool firstStillNew(const Pair &p)
{
    Look now;
    return isRecorded(p.newFirst.path, p.newFirst, now) && (!p.stamped || now.modified == p.firstWritten);
}

// The second name may take the second new file: it holds nothing, or still the very
// file that stood there when the pair was named, unchanged since. An older build's
// record does not say what stood there: only an empty name is taken then.
bool secondMayTake(const Pair &p)
{
    Look now;
    if (!look(AT_FDCWD, p.newSecond.path.c_str(), 0, now))
        return errno == ENOENT;
    const Entry &e = p.oldSecond;
    return p.stamped && !e.path.empty() && now.dev == e.dev && now.ino == e.ino && (e.birth.empty() || now.birth == e.birth)
           && (e.handle.empty() || now.handle == e.handle) && now.changed == p.oldSecondChanged;
}

// A pair a gone run left half in place: finished when its second new file is still
// there, else its old first file put back. Each step only while every name it
// touches holds what the record names (or nothing): a file the user put at either
// name since stays as it is. The old first file's second name goes whatever
// happens, unless it was put back: no name but that one holds it then, or another
// holds it still. The parts' own entries remove whatever is left of them afterwards.
// False when a step it took failed: the pair may still stand half in place.
bool settlePair(const Pair &p)
{
    Look now;
    const bool keepThere = !p.keep.path.empty() && isRecorded(p.keep.path, p.keep, now);
    const auto dropKeep = [&] { return !keepThere || ::unlink(p.keep.path.c_str()) == 0 || errno == ENOENT; };
    // Both renames were made: whole already.
    if (isRecorded(p.newSecond.path, p.newSecond, now))
        return dropKeep();
    // The first was not put in place (the old pair stands), or the user's file
    // stands there now, or nothing does.
    if (!firstStillNew(p))
        return dropKeep();
    if (secondMayTake(p) && isRecorded(p.secondPart, p.newSecond, now) && now.links == 1) {
        if (::rename(p.secondPart.c_str(), p.newSecond.path.c_str()) != 0)
            return false;
        syncFolderOf(p.newSecond.path);
        return dropKeep();
    }
    // The second new file is gone, or the second name holds a file the run did not
    // leave there: the old first goes back (or the new first goes, where no first
    // file stood).
    if (keepThere) {
        if (::rename(p.keep.path.c_str(), p.newFirst.path.c_str()) != 0)
            return false;
    } else if (p.keep.path.empty()) {
        if (::unlink(p.newFirst.path.c_str()) != 0)
            return errno == ENOENT;
    } else {
        return true;   // the old first file is gone: nothing to put back
    }
    syncFolderOf(p.newFirst.path);
    return true;
}

} // namespace

RunId self()
{
    RunId me;
    me.pid = long(::getpid());
    me.boot = bootId();
    me.machine = machineId();
    startOf(me.pid, me.start);
    return me;
}

bool runOf(long pid, RunId &id)
{
    id = RunId();
    id.pid = pid;
    id.boot = bootId();
    return pid > 0 && startOf(pid, id.start);
}

bool alive(const RunId &run)
{
    if (run.pid <= 0)
        return false;
    RunId now;
    if (runOf(run.pid, now))
        return (run.boot.empty() || now.boot.empty() || run.boot == now.boot) && now.start == run.start;
    // Without /proc only the id itself can be asked after.
    unsigned long long own = 0;
    if (!startOf(long(::getpid()), own))
        return ::kill(pid_t(run.pid), 0) == 0 || errno == EPERM;
    return false;
}

bool identify(const std::string &path, bool folder, Entry &out)
{
    Look l;
    if (!look(AT_FDCWD, path.c_str(), 0, l) || S_ISDIR(l.mode) != folder)
        return false;
    out = entryOf(l, folder, path);
    return true;
}

std::string recordText(const RunId &run, const std::vector<Entry> &entries, bool locked)
{
    std::string text = kHeading;
    text += "boot " + run.boot + "\n";
    text += "run " + std::to_string(run.pid) + " " + std::to_string(run.start) + "\n";
    if (locked)
        text += "machine " + run.machine + "\nlocked\n";
    for (const Entry &e : entries)
        text += entryLine(e, locked);
    return text;
}

void begin(const std::string &folder)
{
    State &s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.folder == folder)
        return;
    closeRecord(s);
    s.folder = folder;
    s.failureSaid = false;
    if (!s.exitHook) {
        s.exitHook = true;
        std::atexit(atExit);
    }
}

void end()
{
    State &s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    closeRecord(s);
    s.folder.clear();
}

std::string recordPath()
{
    State &s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.record;
}

std::string folder()
{
    State &s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.folder;
}

void onFailure(std::function<void(int)> said)
{
    State &s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    s.onFailure = std::move(said);
}

void failed(int error)
{
    State &s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.folder.empty())
        failedLocked(s, error);
}

void noteFile(const std::string &path) { note(path, false); }
void noteFolder(const std::string &path) { note(path, true); }

bool noteNewFile(const std::string &path, int fd, bool flushNow)
{
    State &s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.folder.empty())
        return false;
    Look l;
    if (!look(fd, "", AT_EMPTY_PATH, l) || !S_ISREG(l.mode)) {
        failedLocked(s, errno ? errno : EINVAL);
        return false;
    }
    return writeEntry(s, entryOf(l, false, absolute(path)), flushNow);
}

bool flush()
{
    State &s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.fd < 0 || !s.dirty)
        return s.fd >= 0;
    if (::fdatasync(s.fd) != 0) {
        failedLocked(s, errno);
        return false;
    }
    s.dirty = false;
    return true;
}

bool notePair(const std::string &keep, const std::string &first, const std::string &firstPart,
              const std::string &secondPart, const std::string &second)
{
    State &s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    const auto a = s.live.find(absolute(firstPart)), b = s.live.find(absolute(secondPart));
    if (s.fd < 0 || a == s.live.end() || b == s.live.end())
        return false;
    Pair p;
    if (!keep.empty()) {
        Look old;
        if (!look(AT_FDCWD, absolute(first).c_str(), 0, old))
            return false;
        p.keep = entryOf(old, false, absolute(keep));
    }
    p.newFirst = a->second;
    p.newFirst.path = absolute(first);
    p.newSecond = b->second;
    p.newSecond.path = absolute(second);
    p.secondPart = b->first;
    Look written, stood;
    if (!look(AT_FDCWD, a->first.c_str(), 0, written))
        return false;
    p.stamped = true;
    p.firstWritten = written.modified;
    if (look(AT_FDCWD, p.newSecond.path.c_str(), 0, stood)) {
        p.oldSecond = entryOf(stood, false, p.newSecond.path);
        p.oldSecondChanged = stood.changed;
    } else if (errno != ENOENT) {
        return false;
    }
    markRecord(s, true);
    if (!writeLine(s, pairLine(p) + stampLine(p), true))
        return false;
    s.pairs[kPairKey + p.newFirst.path] = p;
    return true;
}

namespace {

// With the mutex held: key no longer named (not waited for: a name left in the
// record of a file that is gone, or no longer the one made, is harmless).
void forgetKey(State &s, const std::string &key, bool pair)
{
    if (s.fd < 0 || (pair ? !s.pairs.erase(key) : !s.live.erase(key)))
        return;
    if (s.pairs.empty())
        markRecord(s, false);
    // A record that names nothing starts again after its heading, so that it stays small.
    if (s.live.empty() && s.pairs.empty()) {
        s.end = s.headingSize;
        (void)writeAll(s.fd, "", 1, s.end);
    } else {
        (void)putLine(s, "- " + escaped(key) + "\n");
    }
}

} // namespace

void forgetPair(const std::string &first)
{
    State &s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    forgetKey(s, kPairKey + absolute(first), true);
}

void forget(const std::string &path)
{
    State &s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    forgetKey(s, absolute(path), false);
}

namespace {

// Limit on what is read of a record.
constexpr size_t kRecordLimit = size_t(64) << 20;

// What settle made of a record: whether it is done with (removed then), and whether
// every pair of it that was settle's to settle now stands whole.
struct Settled {
    bool done = false;
    bool pairsWhole = true;
};
using Settle = std::function<Settled(int fd, const std::string &text, const Record &r)>;

// A record of a run of this boot or an earlier boot of this machine, whose lock
// reaches here; another machine's is left to that machine's starts, as whether its
// lock reaches here depends on the share.
bool ofThisMachine(const Record &r, const RunId &me)
{
    return r.run.boot == me.boot || (!r.run.machine.empty() && r.run.machine == me.machine);
}

// Whether a record belongs to a run that is gone, going by its text r and whether
// its lock was taken.
bool runIsGone(const Record &r, bool taken, const RunId &me)
{
    if (!r.locked)
        return !alive(r.run);   // an older build's record: the process id alone
    if (!taken)
        return false;   // a file system that keeps no locks shows nothing
    // The lock decides, in any namespace of this boot.
    return ofThisMachine(r, me);
}

// One record looked at (see eachGoneRecord). True when it answered, read whole, and
// leaves no pair it names half in place: settled now, or naming none. False when it
// did not answer (an open that failed other than for a name gone, a failed or short
// read: never taken for an empty record, never removed, so that a later look reads
// it), when another holds it (a live run whose pair may be under way, another start
// that settles it), when a pair it names stays unsettled, or when goOn no longer held.
bool visitRecord(const std::string &path, bool tidy, const RunId &me, const Settle &settle,
                 const std::function<bool()> &goOn, const std::function<void(bool)> &waitingOnLock)
{
    // Open for writing too: where a share takes the lock as a record lock, a write
    // lock needs it.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT;   // gone since the folder was listed: settled by another start
    struct stat st;
    if (::fstat(fd, &st) != 0 || openFailureOf(st) != 0) {
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return true;
    }
    // Read before its lock is asked for, so that a read that does not answer holds
    // no lock that a later look at the record (the sweep) would wait for.
    std::string text;
    if (!readSmallFd(fd, text, kRecordLimit, true) || (goOn && !goOn())) {
        ::close(fd);
        return false;
    }
    // Busy: its run goes on, or another start works on it. Taken: held until this
    // record is settled, and read again as it stands now.
    bool taken = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    const bool busy = !taken && errno == EWOULDBLOCK;
    if (taken && !readSmallFd(fd, text, kRecordLimit, true)) {
        ::close(fd);
        return false;
    }
    Record r = parse(text);
    if (busy) {
        // Its run goes on (a pair it names may be half in place now); or, where its run
        // is gone, another start works on it: a start that reads its pairs waits for
        // that (waitingOnLock is told); the sweep leaves it to that start, unsettled.
        const bool startHolds = r.known && r.locked && !alive(r.run) && ofThisMachine(r, me);
        if (!startHolds || !waitingOnLock) {
            ::close(fd);
            return !startHolds && r.known && r.pairs.empty();
        }
        // A thread of its own waits: the start waits only a little (PairGate::close).
        waitingOnLock(true);
        bool got;
        while (!(got = ::flock(fd, LOCK_EX) == 0) && errno == EINTR && (!goOn || goOn())) {
        }
        waitingOnLock(false);
        // Removed by the start that held it: settled.
        if (got && ::fstat(fd, &st) == 0 && st.st_nlink == 0) {
            ::close(fd);
            return true;
        }
        if (!got || !readSmallFd(fd, text, kRecordLimit, true)) {
            ::close(fd);
            return false;
        }
        taken = true;
        r = parse(text);
    }
    if (goOn && !goOn()) {
        ::close(fd);
        return false;
    }
    auto drop = [&] {
        struct stat named;
        if (::lstat(path.c_str(), &named) == 0 && named.st_dev == st.st_dev && named.st_ino == st.st_ino)
            ::unlink(path.c_str());
    };
    if (!r.known) {
        // One being made now is locked before it is written.
        if (tidy && r.entries.empty() && (taken || !r.locked))
            drop();
        ::close(fd);
        return true;
    }
    // A run that goes on, or one that is not this machine's to settle.
    if (!runIsGone(r, taken, me)) {
        ::close(fd);
        return r.pairs.empty();
    }
    const Settled out = settle(fd, text, r);
    if (out.done)
        drop();
    ::close(fd);
    return out.pairsWhole;
}

// A pass over the records of a folder, shared with the threads that read them.
struct Pass {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::string> queue;   // records not taken yet
    size_t left = 0;        // records not looked at yet
    size_t leftPairs = 0;   // of them, those whose names say they name a pair
    bool all = true;        // every record looked at so far answered (see visitRecord)
    bool allPairs = true;   // so far of those whose names say they name a pair
    // The threads that read them, each with the time it took its record (max: none).
    std::map<int, std::chrono::steady_clock::time_point> readers;
    int nextReader = 0;
    bool tidy = false;
    RunId me;
    Settle settle;
    std::function<bool()> goOn;
    std::function<void(bool)> waitingOnLock;
    std::function<void()> pairsDone;
};

// Readers at first; one more whenever every reader has been on its record for a
// while, up to a few: the records of a share that has stalled stall alike, and more
// threads would read none of them.
constexpr int kReaders = 4;
constexpr size_t kMaxReaders = 8;
constexpr auto kSlowRecord = std::chrono::milliseconds(100);

// One reader: takes records until none is left or the pass is given up.
void readRecords(const std::shared_ptr<Pass> &pass, int id)
{
    for (;;) {
        std::string path;
        {
            std::lock_guard<std::mutex> hold(pass->lock);
            if (pass->queue.empty() || (pass->goOn && !pass->goOn())) {
                pass->readers.erase(id);
                break;
            }
            path = pass->queue.front();
            pass->queue.pop_front();
            pass->readers[id] = std::chrono::steady_clock::now();
        }
        const bool done = visitRecord(path, pass->tidy, pass->me, pass->settle, pass->goOn, pass->waitingOnLock);
        bool lastPair = false;
        {
            std::lock_guard<std::mutex> hold(pass->lock);
            pass->readers[id] = std::chrono::steady_clock::time_point::max();
            pass->all = pass->all && done;
            --pass->left;
            if (endsWith(path, kPairEnding)) {
                pass->allPairs = pass->allPairs && done;
                lastPair = --pass->leftPairs == 0 && pass->allPairs;
            }
        }
        if (lastPair && pass->pairsDone)
            pass->pairsDone();
        pass->changed.notify_all();
    }
    pass->changed.notify_all();
}

// With the pass' mutex held: one more reader; false when no thread could be had, or
// the readers are as many as they may be.
bool addReader(const std::shared_ptr<Pass> &pass)
{
    if (pass->readers.size() >= kMaxReaders)
        return false;
    const int id = pass->nextReader++;
    pass->readers[id] = std::chrono::steady_clock::time_point::max();
    try {
        std::thread([pass, id] { readRecords(pass, id); }).detach();
        return true;
    } catch (const std::system_error &) {
        pass->readers.erase(id);
        return false;
    }
}

// The records in folder whose names end in `ending`, of runs that are gone (this
// run's own aside), read by a few threads, and by one more whenever every one of
// them has been on its record for a while (up to kMaxReaders), so that one whose
// read does not answer (a share that has stalled) holds no other; each held while
// settle works on it: open, its lock taken where the file system keeps locks, so
// that two starts at once do not both work on it (a record another start holds is
// waited for; waitingOnLock is told). settle gets the record, open for writing,
// with its text as read, and says whether the record is done with; it is removed
// then, only while its name still holds the record read. With tidy, a record cut
// short before it named its run (which names nothing either) is removed as well.
// Returns once every record has been looked at, true when each answered (see
// visitRecord), or once goOn no longer holds (false; a record read after that is
// closed unsettled). pairsDone is called once every record whose name says it
// names a pair has answered. What the threads use is their own.
bool eachGoneRecord(const std::string &folder, bool tidy, const char *ending, Settle settle,
                    std::function<bool()> goOn = {}, std::function<void(bool)> waitingOnLock = {},
                    std::function<void()> pairsDone = {})
{
    const auto pass = std::make_shared<Pass>();
    // A folder that did not list whole (an error, not its absence) may hold records
    // that name a pair: none of them counts as looked at.
    DIR *list = ::opendir(folder.c_str());
    bool listed = list || errno == ENOENT;
    if (list) {
        const std::string own = recordPath();
        for (;;) {
            errno = 0;
            const dirent *d = ::readdir(list);
            if (!d) {
                listed = errno == 0;
                break;
            }
            const std::string name = d->d_name;
            if (!endsWith(name, ending) || folder + "/" + name == own)
                continue;
            pass->queue.push_back(folder + "/" + name);
            if (endsWith(name, kPairEnding))
                ++pass->leftPairs;
        }
        ::closedir(list);
    }
    pass->left = pass->queue.size();
    pass->all = pass->allPairs = listed;
    if (pass->leftPairs == 0 && listed && pairsDone)
        pairsDone();
    if (pass->left == 0)
        return listed;
    pass->tidy = tidy;
    pass->me = self();
    pass->settle = std::move(settle);
    pass->goOn = std::move(goOn);
    pass->waitingOnLock = std::move(waitingOnLock);
    pass->pairsDone = std::move(pairsDone);
    std::unique_lock<std::mutex> hold(pass->lock);
    for (size_t i = 0; i < std::min<size_t>(kReaders, pass->left); ++i)
        addReader(pass);
    for (;;) {
        if (pass->left == 0)
            return pass->all;
        if (pass->goOn && !pass->goOn())
            return false;
        if (!pass->queue.empty()) {
            const auto now = std::chrono::steady_clock::now();
            bool allSlow = true;
            for (const auto &[id, since] : pass->readers)
                allSlow = allSlow && since != std::chrono::steady_clock::time_point::max() && now - since > kSlowRecord;
            if (allSlow && !addReader(pass) && pass->readers.empty()) {
                // No thread to be had: read here.
                hold.unlock();
                readRecords(pass, -1);
                hold.lock();
            }
        }
        // The gate does not wake this wait, nor a reader that stays: it looks again now and then.
        pass->changed.wait_for(hold, std::chrono::milliseconds(10));
    }
}

// Both files of the pair stand in folder (absolute, no separator at its end).
bool pairIn(const Pair &p, const std::string &folder)
{
    std::string first, second, name;
    splitPath(p.newFirst.path, first, name);
    splitPath(p.newSecond.path, second, name);
    return first == folder && second == folder;
}

} // namespace

std::vector<std::string> sweep(const std::string &folder, const std::shared_ptr<PairGate> &gate)
{
    struct Removed {
        std::mutex lock;
        std::vector<std::string> paths;
    };
    const auto removed = std::make_shared<Removed>();
    eachGoneRecord(
        folder, true, kRecordEnding,
        [removed](int, const std::string &, const Record &r) {
            // A pair first: its second new file may still be wanted. A pair left half
            // in place keeps everything the record names for a later start.
            bool whole = true;
            for (const auto &[key, pair] : r.pairs)
                whole = settlePair(pair) && whole;
            if (!whole)
                return Settled{false, false};
            bool settled = true;
            for (const auto &[at, entry] : r.entries) {
                switch (removeEntry(entry)) {
                case Outcome::Removed: {
                    std::lock_guard<std::mutex> hold(removed->lock);
                    removed->paths.push_back(at);
                    break;
                }
                case Outcome::Unknown:
                    settled = false;   // looked at again by a later start
                    break;
                case Outcome::LeftAlone:
                    break;
                }
            }
            return Settled{settled, true};
        },
        {}, {}, [gate] {
            if (gate)
                gate->swept();
        });
    std::lock_guard<std::mutex> hold(removed->lock);
    return removed->paths;
}

// How long a start waits for a record that another start holds.
constexpr auto kLockWait = std::chrono::seconds(2);

bool PairGate::close()
{
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait_for(hold, kLockWait, [this] { return m_lockWaits == 0 || m_ended; });
    m_closed = true;
    m_changed.wait(hold, [this] { return m_stepping == 0; });
    return m_ended;
}

bool PairGate::settled()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_ended || m_swept;
}

bool PairGate::open()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return !m_closed;
}

bool PairGate::beginStep()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_closed)
        return false;
    ++m_stepping;
    return true;
}

void PairGate::endStep()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        --m_stepping;
    }
    m_changed.notify_all();
}

void PairGate::waitOnLock(bool on)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_lockWaits += on ? 1 : -1;
    }
    m_changed.notify_all();
}

void PairGate::end()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_closed)
            m_ended = true;
    }
    m_changed.notify_all();
}

void PairGate::swept()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_swept = true;
}

void settlePairsIn(const std::string &folder, const std::string &within, const std::shared_ptr<PairGate> &gate)
{
    std::string in = absolute(within);
    while (in.size() > 1 && in.back() == '/')
        in.pop_back();
    std::function<bool()> goOn;
    std::function<void(bool)> waiting;
    if (gate) {
        goOn = [gate] { return gate->open(); };
        waiting = [gate](bool on) { gate->waitOnLock(on); };
    }
    const bool all = eachGoneRecord(folder, false, kPairEnding, [in, gate](int fd, const std::string &text, const Record &r) {
        std::string unnamed;
        bool whole = true;
        for (const auto &[key, pair] : r.pairs) {
            if (!pairIn(pair, in))
                continue;
            if (gate && !gate->beginStep()) {
                whole = false;
                break;
            }
            const bool settled = settlePair(pair);
            if (gate)
                gate->endStep();
            if (settled)
                unnamed += "- " + escaped(key) + "\n";
            whole = whole && settled;
        }
        // No longer named, so that the sweep does not settle them again from what it
        // finds later, when this run may have changed them. The lines go after the
        // last whole one (over a line cut short by the kill), with the zero that ends
        // the text.
        const size_t zero = text.find('\0');
        const size_t lineEnd = text.rfind('\n', zero);
        if (!unnamed.empty() && lineEnd != std::string::npos && (zero != std::string::npos || text.size() <= kRecordLimit)) {
            unnamed += '\0';
            if (writeAll(fd, unnamed.data(), unnamed.size(), (long long)(lineEnd + 1)))
                (void)::fdatasync(fd);
        }
        return Settled{false, whole};   // the rest is the sweep's
    }, goOn, waiting);
    if (gate && all)
        gate->end();
}

} // namespace runrecord
} // namespace platform
