#include "platform/RunRecord.h"
#include "platform/WriteAll.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace runrecord {
namespace {

const char kHeading[] = "wavelorn run record\n";

// Paths are bytes: the few that would break a line are written as %XX.
std::string escaped(const std::string &path)
{
    std::string out;
    for (unsigned char c : path) {
        if (c < 0x20 || c == '%' || c == 0x7f) {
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
    out.clear();
    char buffer[4096];
    for (;;) {
        const long long got = readAt(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        out.append(buffer, size_t(got));
        if (out.size() > limit)
            break;
    }
    ::close(fd);
    return true;
}

std::string bootId()
{
    std::string id;
    if (!readSmallFile("/proc/sys/kernel/random/boot_id", id, 256))
        return {};
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
        id.pop_back();
    return id;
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

struct State {
    std::mutex lock;
    std::string folder, record;
    int fd = -1;
    off_t headingSize = 0;
    std::map<std::string, Entry> live;
    bool exitHook = false;
};

State &state()
{
    static State *s = new State;   // outlives every static that may still write at exit
    return *s;
}

// With the lock held. Makes the record on the first note.
bool openRecord(State &s)
{
    if (s.fd >= 0)
        return true;
    if (s.folder.empty())
        return false;
    if (::mkdir(s.folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    if (::lstat(s.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    const RunId me = self();
    const std::string path = s.folder + "/" + std::to_string(me.pid) + "-" + std::to_string(me.start) + ".run";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const std::string heading = recordText(me, {});
    if (!writeAll(fd, heading.data(), heading.size())) {
        ::close(fd);
        ::unlink(path.c_str());
        return false;
    }
    s.fd = fd;
    s.record = path;
    s.headingSize = off_t(heading.size());
    return true;
}

std::string entryLine(const Entry &e)
{
    return std::string(e.folder ? "+D " : "+F ") + std::to_string(e.dev) + " " + std::to_string(e.ino) + " " +
           escaped(e.path) + "\n";
}

void note(const std::string &path, bool folder)
{
    State &s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.folder.empty())
        return;
    Entry e;
    e.folder = folder;
    e.path = absolute(path);
    struct stat st;
    if (::lstat(e.path.c_str(), &st) != 0 || S_ISDIR(st.st_mode) != folder)
        return;
    e.dev = uint64_t(st.st_dev);
    e.ino = uint64_t(st.st_ino);
    if (!openRecord(s))
        return;
    const std::string line = entryLine(e);
    if (writeAll(s.fd, line.data(), line.size()))
        s.live[e.path] = e;
}

void closeRecord(State &s)
{
    if (s.fd < 0)
        return;
    ::close(s.fd);
    s.fd = -1;
    if (s.live.empty())
        ::unlink(s.record.c_str());
    s.record.clear();
    s.live.clear();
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
    std::map<std::string, Entry> entries;
};

Record parse(const std::string &text)
{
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
        } else if (body.rfind("run ", 0) == 0) {
            haveRun = std::sscanf(body.c_str() + 4, "%ld %llu", &r.run.pid, &r.run.start) == 2;
        } else if (body.rfind("+F ", 0) == 0 || body.rfind("+D ", 0) == 0) {
            Entry e;
            e.folder = body[1] == 'D';
            unsigned long long dev = 0, ino = 0;
            int used = 0;
            if (std::sscanf(body.c_str() + 3, "%llu %llu %n", &dev, &ino, &used) < 2 || used <= 0)
                continue;
            e.dev = dev;
            e.ino = ino;
            e.path = unescaped(body.substr(3 + size_t(used)));
            if (!e.path.empty())
                r.entries[e.path] = e;
        } else if (body.rfind("- ", 0) == 0) {
            r.entries.erase(unescaped(body.substr(2)));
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

bool sameAsRecorded(const struct stat &st, const Entry &e)
{
    return uint64_t(st.st_dev) == e.dev && uint64_t(st.st_ino) == e.ino && st.st_uid == ::geteuid() &&
           (e.folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode) && st.st_nlink == 1);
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
    struct stat st;
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        out = errno == ENOENT ? Outcome::LeftAlone : Outcome::Unknown;
    } else if (sameAsRecorded(st, e)) {
        if (!e.folder) {
            if (::unlinkat(dir, name.c_str(), 0) == 0)
                out = Outcome::Removed;
        } else {
            const int sub = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            struct stat opened;
            if (sub >= 0 && ::fstat(sub, &opened) == 0 && sameAsRecorded(opened, e)) {
                emptyFolder(sub, opened.st_dev, 0);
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

} // namespace

RunId self()
{
    RunId me;
    me.pid = long(::getpid());
    me.boot = bootId();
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

std::string recordText(const RunId &run, const std::vector<Entry> &entries)
{
    std::string text = kHeading;
    text += "boot " + run.boot + "\n";
    text += "run " + std::to_string(run.pid) + " " + std::to_string(run.start) + "\n";
    for (const Entry &e : entries)
        text += entryLine(e);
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

void noteFile(const std::string &path) { note(path, false); }
void noteFolder(const std::string &path) { note(path, true); }

void forget(const std::string &path)
{
    State &s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.fd < 0)
        return;
    const auto it = s.live.find(absolute(path));
    if (it == s.live.end())
        return;
    const std::string line = "- " + escaped(it->first) + "\n";
    s.live.erase(it);
    // A record that names nothing is cut back to its heading, so that it stays small.
    if (s.live.empty())
        (void)::ftruncate(s.fd, s.headingSize);
    else
        (void)writeAll(s.fd, line.data(), line.size());
}

std::vector<std::string> sweep(const std::string &folder)
{
    std::vector<std::string> removed;
    DIR *list = ::opendir(folder.c_str());
    if (!list)
        return removed;
    std::vector<std::string> names;
    while (dirent *d = ::readdir(list)) {
        const std::string name = d->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".run") == 0)
            names.push_back(name);
    }
    ::closedir(list);
    const std::string own = recordPath();
    for (const std::string &name : names) {
        const std::string path = folder + "/" + name;
        if (path == own)
            continue;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        std::string text;
        if (!readSmallFile(path.c_str(), text, size_t(64) << 20))
            continue;
        const Record r = parse(text);
        // A record cut short before it named its run names nothing either.
        if (!r.known) {
            if (r.entries.empty())
                ::unlink(path.c_str());
            continue;
        }
        if (alive(r.run))
            continue;
        bool settled = true;
        for (const auto &[at, entry] : r.entries) {
            switch (removeEntry(entry)) {
            case Outcome::Removed:
                removed.push_back(at);
                break;
            case Outcome::Unknown:
                settled = false;   // looked at again by a later start
                break;
            case Outcome::LeftAlone:
                break;
            }
        }
        if (settled)
            ::unlink(path.c_str());
    }
    return removed;
}

} // namespace runrecord
} // namespace platform
