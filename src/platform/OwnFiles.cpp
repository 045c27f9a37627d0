#include "platform/OwnFiles.h"
#include "platform/RunRecord.h"
#include "platform/WriteAll.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <vector>
#include <unistd.h>
#include <utility>

namespace platform {

int openOwnOutput(const char *path)
{
    int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST)
        return fd;
    // Non-blocking, so that a FIFO at the name cannot hold the open.
    fd = ::open(path, O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != ::geteuid()) {
        ::close(fd);
        errno = EEXIST;
        return -1;
    }
    if (::fcntl(fd, F_SETFL, 0) != 0 || ::ftruncate(fd, 0) != 0) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

namespace {

thread_local int t_writeError = 0;
std::function<void(PairStep)> t_pairSteps;
thread_local const ScratchInPlace *t_scratch = nullptr;

// The folder and the name of a path ("." for a bare name).
void split(const std::string &path, std::string &folder, std::string &name)
{
    const size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Six letters no one can guess.
std::string randomLetters()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6];
    if (::getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) {
        const auto t = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^ uint64_t(::getpid());
        for (size_t i = 0; i < sizeof bytes; ++i)
            bytes[i] = static_cast<unsigned char>(t >> (8 * i));
    }
    std::string out;
    for (unsigned char b : bytes)
        out += letters[b % (sizeof letters - 1)];
    return out;
}

// ".name.part-XXXXXX.ext" (middle ".part-XXXXXX"): hidden, named after the file it
// becomes and of its type; the name is cut (on a character boundary) to the 255
// bytes a name holds.
std::string partName(const std::string &name, const std::string &middle)
{
    const size_t dot = name.rfind('.');
    const std::string ext = dot != std::string::npos && dot > 0 && name.size() - dot <= 16 ? name.substr(dot) : "";
    size_t room = 255 - 1 - middle.size() - ext.size();
    std::string kept = name;
    if (kept.size() > room) {
        while (room > 0 && (static_cast<unsigned char>(kept[room]) & 0xC0) == 0x80)
            --room;
        kept.resize(room);
    }
    return "." + kept + middle + ext;
}

// The name of descriptor fd in /proc: a file made without a name (O_TMPFILE) is
// linked by it, which needs no privilege and never replaces an entry at the name.
std::string procName(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool linkUnnamed(int fd, const std::string &part)
{
    return ::linkat(AT_FDCWD, procName(fd).c_str(), AT_FDCWD, part.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// A new file without a name in folder, where the file system makes one and /proc
// links it; -1 otherwise.
int makeUnnamed(const std::string &folder, mode_t mode)
{
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd >= 0 && ::access(procName(fd).c_str(), F_OK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Makes the new file part (-1 with errno, EEXIST when the name is taken). It is
// named in the run's record until it is in place or gone, so that the next start
// removes what a killed run left.
//
// The order that matters: the record's entry must be on disk before the file's
// name can be. Once linkat() has run, any flush of the file system's journal (a
// timer, another program's fsync) may put the name on disk, while the entry,
// plain data appended to the record, reaches the disk only with the record's own
// writeback; so the record is flushed before the link, never after it. A file
// without a name needs no entry at all: a crash leaves nothing of it. Hence the
// unnamed file (O_TMPFILE) named in the record first, and, for a file written
// through its descriptor alone (Naming::Late), the name given only when it is put
// in place, after one flush of the record for every file of a group. Without
// O_TMPFILE or /proc the file is made by name and recorded straight after.
int makePart(const std::string &folder, const std::string &part, mode_t mode)
{
    int fd = makeUnnamed(folder, mode);
    if (fd >= 0) {
        runrecord::noteNewFile(part, fd);
        if (linkUnnamed(fd, part))
            return fd;
        const int e = errno;
        runrecord::forget(part);
        ::close(fd);
        if (e == EEXIST) {
            errno = e;
            return -1;
        }
    }
    // No unnamed files here (or no /proc): made by name and named in the record at once.
    fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0)
        runrecord::noteFile(part);
    return fd;
}

} // namespace

ScratchInPlace::ScratchInPlace(const std::string &path) : m_outer(t_scratch)
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        m_dev = uint64_t(st.st_dev);
        m_ino = uint64_t(st.st_ino);
        m_known = true;
    }
    t_scratch = this;
}

ScratchInPlace::~ScratchInPlace() { t_scratch = m_outer; }

bool ScratchInPlace::covers(uint64_t dev, uint64_t ino)
{
    for (const ScratchInPlace *s = t_scratch; s; s = s->m_outer)
        if (s->m_known && s->m_dev == dev && s->m_ino == ino)
            return true;
    return false;
}

namespace {
bool isScratch(const struct stat &st) { return ScratchInPlace::covers(uint64_t(st.st_dev), uint64_t(st.st_ino)); }
} // namespace

FileReplacement::FileReplacement(std::string destination, Sync sync) : m_destination(std::move(destination)), m_sync(sync)
{
}

FileReplacement::~FileReplacement() { abandon(); }

bool FileReplacement::fail(int error)
{
    if (!m_error)
        m_error = error ? error : EIO;
    noteWriteError(m_error);
    abandon();
    return false;
}

bool FileReplacement::create(Naming naming)
{
    abandon();
    m_error = 0;
    m_finished = m_committed = m_inPlace = false;
    m_named = true;
    m_recorded = false;
    std::string folder, name;
    split(m_destination, folder, name);
    if (name.empty() || name == "." || name == "..")
        return fail(EISDIR);
    mode_t mode = 0666;
    struct stat old;
    if (::lstat(m_destination.c_str(), &old) == 0) {
        if (S_ISDIR(old.st_mode))
            return fail(EISDIR);
        // A device or a pipe is not a file to replace; a link is replaced itself.
        if (!S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode))
            return fail(EEXIST);
        // Writable to us until commit() gives it the old mode: a writer that
        // opens it by name (an encoder, a tag write) meets no read-only file.
        if (S_ISREG(old.st_mode))
            mode = (old.st_mode & 0777) | S_IRUSR | S_IWUSR;
        if (S_ISREG(old.st_mode) && old.st_size <= ScratchInPlace::MaxBytes && isScratch(old)) {
            const int fd = ::memfd_create("wavelorn-scratch", MFD_CLOEXEC);
            if (fd >= 0) {
                m_fd = fd;
                m_inPlace = true;
                return true;
            }
        }
    }
    const auto newName = [&] { return (folder == "/" ? std::string() : folder) + "/" + partName(name, ".part-" + randomLetters()); };
    if (naming == Naming::Late) {
        const int fd = makeUnnamed(folder, mode);
        if (fd >= 0) {
            m_fd = fd;
            m_part = newName();
            m_named = false;
            return true;
        }
    }
    for (int attempt = 0; attempt < 64; ++attempt) {
        const std::string part = newName();
        const int fd = makePart(folder, part, mode);
        if (fd >= 0) {
            m_fd = fd;
            m_part = part;
            return true;
        }
        if (errno != EEXIST)
            return fail(errno);
    }
    return fail(EEXIST);
}

bool FileReplacement::write(const void *data, size_t size)
{
    if (m_fd < 0)
        return fail(EBADF);
    return writeAll(m_fd, data, size) || fail(errno);
}

void FileReplacement::recordName(bool flushNow)
{
    if (m_named || m_recorded)
        return;
    runrecord::noteNewFile(m_part, m_fd, flushNow);
    m_recorded = true;
}

bool FileReplacement::takeName()
{
    for (int attempt = 0; attempt < 64; ++attempt) {
        recordName(true);
        if (linkUnnamed(m_fd, m_part)) {
            m_named = true;
            return true;
        }
        if (errno != EEXIST)
            return false;
        // Taken meanwhile: another name, recorded afresh.
        runrecord::forget(m_part);
        std::string folder, name;
        split(m_destination, folder, name);
        m_part = (folder == "/" ? std::string() : folder) + "/" + partName(name, ".part-" + randomLetters());
        m_recorded = false;
    }
    errno = EEXIST;
    return false;
}

bool FileReplacement::close()
{
    if (m_inPlace)
        return m_fd >= 0 || fail(EBADF);   // the content lives in the descriptor
    if (m_fd < 0)
        return !m_part.empty() || fail(EBADF);
    if (!m_named && !takeName())
        return fail(errno);
    const int fd = m_fd;
    m_fd = -1;
    return ::close(fd) == 0 || fail(errno);
}

int FileReplacement::takeFd()
{
    // A writer that opened the new file by name closed ours: it is opened again.
    const int fd = std::exchange(m_fd, -1);
    return fd >= 0 ? fd : ::open(m_part.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

bool FileReplacement::finish()
{
    if (m_finished)
        return true;
    if (m_inPlace) {
        if (!writeInPlace())
            return false;
        m_finished = true;
        return true;
    }
    if (m_part.empty())
        return fail(m_error ? m_error : EBADF);
    const int fd = takeFd();
    if (fd < 0)
        return fail(errno);
    struct stat now;
    bool ok = ::fstat(fd, &now) == 0;
    int e = ok ? 0 : errno;
    // Still the file made here: nothing put another in its place meanwhile. A
    // descriptor held since create() must still be the file at the new name, or the
    // rename would put another's file in place. One without a name has none yet.
    struct stat named;
    if (ok && (!S_ISREG(now.st_mode) || now.st_uid != ::geteuid()
               || (m_named ? now.st_nlink != 1 || ::lstat(m_part.c_str(), &named) != 0 || named.st_dev != now.st_dev
                                 || named.st_ino != now.st_ino
                           : now.st_nlink != 0))) {
        ok = false;
        e = EEXIST;
    }
    m_partDev = now.st_dev;
    m_partIno = now.st_ino;
    struct stat old;
    if (ok && ::lstat(m_destination.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        // The owner first: a change of owner may clear the set-id bits. Another's
        // file keeps our name where we may not give it theirs, but its rights.
        if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0
            && ::fchown(fd, uid_t(-1), old.st_gid) != 0 && errno != EPERM) {
            ok = false;
            e = errno;
        }
        if (ok && ::fchmod(fd, old.st_mode & 07777) != 0) {
            ok = false;
            e = errno;
        }
    }
    if (ok && m_sync == Sync::Group) {
        // The disk starts on it now; the group waits for it with the others.
        (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        m_fd = fd;
        m_finished = true;
        return true;
    }
    if (ok && m_sync == Sync::Disk && ::fsync(fd) != 0) {
        ok = false;
        e = errno;
    }
    // Without a name, the descriptor is the file's only hold until it takes one.
    if (ok && !m_named) {
        m_fd = fd;
        m_finished = true;
        return true;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (!ok)
        return fail(e);
    m_finished = true;
    return true;
}

bool FileReplacement::settle()
{
    if (m_inPlace || m_sync != Sync::Group)
        return true;
    if (!m_named)
        return ::fsync(m_fd) == 0 || fail(errno);
    const int fd = takeFd();
    if (fd < 0)
        return fail(errno);
    const bool synced = ::fsync(fd) == 0;
    const int e = errno;
    if (::close(fd) != 0 && synced)
        return fail(errno);
    return synced || fail(e);
}

bool FileReplacement::commit()
{
    if (m_committed)
        return true;
    return finish() && settle() && putInPlace(m_sync != Sync::None);
}

bool FileReplacement::putInPlace(bool syncFolder)
{
    // Written over the destination already: there is nothing to rename.
    if (m_inPlace) {
        m_committed = true;
        return true;
    }
    if (!m_named && !takeName())
        return fail(errno);
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // The name still holds the file finished here: nothing planted in its place
    // since (a link, another file) is put over the destination.
    struct stat part;
    if (::lstat(m_part.c_str(), &part) != 0)
        return fail(errno);
    if (!S_ISREG(part.st_mode) || part.st_dev != m_partDev || part.st_ino != m_partIno)
        return fail(EEXIST);
    // rename() replaces whatever entry stands at the name, a link included.
    if (::rename(m_part.c_str(), m_destination.c_str()) != 0)
        return fail(errno);
    m_committed = true;
    runrecord::forget(m_part);
    m_part.clear();
    if (syncFolder) {
        std::string folder, name;
        split(m_destination, folder, name);
        // The rename itself on disk; the file is in place whatever this says.
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            (void)::fsync(dir);
            ::close(dir);
        }
    }
    return true;
}

void FileReplacement::abandon()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_committed && !m_part.empty()) {
        // A file without a name goes with its descriptor; its name may be another's.
        if (m_named)
            ::unlink(m_part.c_str());
        runrecord::forget(m_part);
    }
    m_part.clear();
    m_named = true;
}

bool FileReplacement::writeInPlace()
{
    if (m_fd < 0)
        return fail(EBADF);
    const int out = ::open(m_destination.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (out < 0)
        return fail(errno);
    struct stat st;
    int e = 0;
    // Still the scratch file it was: nothing put another in its place meanwhile.
    if (::fstat(out, &st) != 0)
        e = errno;
    else if (!isScratch(st))
        e = EEXIST;
    const off_t size = e ? 0 : ::lseek(m_fd, 0, SEEK_END);
    if (!e && size < 0)
        e = errno;
    std::vector<char> block(size_t(1) << 20);
    for (off_t at = 0; !e && at < size;) {
        const ssize_t got = ::pread(m_fd, block.data(), block.size(), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            e = got < 0 ? errno : EIO;
            break;
        }
        if (!writeAll(out, block.data(), size_t(got), at))
            e = errno;
        at += got;
    }
    if (!e && ::ftruncate(out, size) != 0)
        e = errno;
    if (!e && m_sync != Sync::None && ::fsync(out) != 0)
        e = errno;
    if (::close(out) != 0 && !e)
        e = errno;
    if (e)
        return fail(e);
    ::close(m_fd);
    m_fd = -1;
    return true;
}

std::string FileReplacement::reason() const { return errorText(m_error); }

FileReplacementGroup::~FileReplacementGroup() { abandon(); }

void FileReplacementGroup::add(std::unique_ptr<FileReplacement> member)
{
    if (member)
        m_members.push_back(std::move(member));
}

std::vector<int> FileReplacementGroup::commit(const std::function<int(size_t)> &beforeRename)
{
    std::vector<int> errors(m_members.size(), 0);
    // Every new file on disk before any rename: a crash between two renames
    // leaves each destination old or new, never one waiting for its data.
    for (size_t i = 0; i < m_members.size(); ++i) {
        FileReplacement &m = *m_members[i];
        if (!m.finish() || !m.settle())
            errors[i] = m.error();
    }
    // The new files without a name yet are named in the record, all on disk with
    // one wait, before any of them takes its name (see makePart).
    bool unnamed = false;
    for (size_t i = 0; i < m_members.size(); ++i) {
        FileReplacement &m = *m_members[i];
        if (errors[i] == 0 && !m.m_inPlace && !m.m_named) {
            m.recordName(false);
            unnamed = true;
        }
    }
    if (unnamed)
        runrecord::flush();
    std::set<std::string> folders;
    for (size_t i = 0; i < m_members.size(); ++i) {
        FileReplacement &m = *m_members[i];
        if (errors[i] == 0 && beforeRename)
            errors[i] = beforeRename(i);
        if (errors[i] != 0) {
            m.fail(errors[i]);
            continue;
        }
        if (!m.putInPlace(false)) {
            errors[i] = m.error();
            continue;
        }
        std::string folder, name;
        split(m.destination(), folder, name);
        folders.insert(folder);
    }
    // The renames on disk, each folder once; the files are in place whatever this says.
    for (const std::string &folder : folders) {
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            (void)::fsync(dir);
            ::close(dir);
        }
    }
    m_members.clear();
    return errors;
}

void FileReplacementGroup::abandon() { m_members.clear(); }

bool commitPair(FileReplacement &first, FileReplacement &second, int *error)
{
    int e = 0;
    std::string keep;
    bool recorded = false;
    auto failed = [&](int why) {
        if (!keep.empty())
            ::unlink(keep.c_str());
        if (recorded)
            runrecord::forgetPair(first.destination());
        first.abandon();
        second.abandon();
        if (error)
            *error = why ? why : EIO;
        noteWriteError(why ? why : EIO);
        return false;
    };
    if (!first.finish())
        return failed(first.error());
    if (!second.finish())
        return failed(second.error());
    for (FileReplacement *f : {&first, &second})
        if (!f->m_inPlace && !f->m_named && !f->takeName()) {
            const int why = errno;
            return failed(why);
        }
    // What stands at the first name stays reachable under a second one (a hard link;
    // a link is linked, not followed) until both new files stand, so that a failed
    // second rename can put it back.
    // The pair is named in the record, on disk, before the second name of the old
    // first file is made and before either rename: a start after a run killed between
    // the two renames finishes the pair (see runrecord::notePair).
    const std::string &target = first.destination();
    struct stat st;
    const bool hadFirst = ::lstat(target.c_str(), &st) == 0;
    const bool paired = !first.m_inPlace && !second.m_inPlace;
    if (hadFirst) {
        std::string folder, name;
        split(target, folder, name);
        for (int attempt = 0; keep.empty() && attempt < 64; ++attempt) {
            const std::string candidate = (folder == "/" ? std::string() : folder) + "/" + partName(name, ".old-" + randomLetters());
            if (paired && !recorded)
                recorded = runrecord::notePair(candidate, target, first.partPath(), second.partPath(), second.destination());
            if (::link(target.c_str(), candidate.c_str()) == 0) {
                keep = candidate;
            } else if (errno != EEXIST) {
                return failed(errno);
            } else if (recorded) {
                // Taken: the pair is named again with the next name.
                runrecord::forgetPair(target);
                recorded = false;
            }
        }
        if (keep.empty())
            return failed(EEXIST);
    } else if (paired) {
        recorded = runrecord::notePair({}, target, first.partPath(), second.partPath(), second.destination());
    }
    if (t_pairSteps)
        t_pairSteps(PairStep::BeforeRenames);
    if (!first.commit())
        return failed(first.error());
    if (t_pairSteps)
        t_pairSteps(PairStep::BetweenRenames);
    if (!second.commit()) {
        e = second.error();
        if (hadFirst)
            ::rename(keep.c_str(), target.c_str());
        else
            ::unlink(target.c_str());
        keep.clear();
        return failed(e);
    }
    if (t_pairSteps)
        t_pairSteps(PairStep::AfterRenames);
    if (!keep.empty())
        ::unlink(keep.c_str());
    if (recorded)
        runrecord::forgetPair(target);
    return true;
}

namespace {

// name is one that partName(of, middle + six letters) gives.
bool isPartName(const std::string &name, const std::string &of, const std::string &middle)
{
    const std::string like = partName(of, middle + "XXXXXX");
    const size_t letters = like.rfind(middle) + middle.size();
    return name.size() == like.size() && name.compare(0, letters, like, 0, letters) == 0 &&
           name.compare(letters + 6, std::string::npos, like, letters + 6, std::string::npos) == 0;
}

} // namespace

bool pairUnderWay(const std::string &first, const std::string &second)
{
    std::string folder, firstName, secondFolder, secondName;
    split(first, folder, firstName);
    split(second, secondFolder, secondName);
    DIR *list = ::opendir(folder.c_str());
    if (!list)
        return false;
    bool found = false;
    while (dirent *d = ::readdir(list)) {
        const std::string name = d->d_name;
        if (name[0] == '.' && (isPartName(name, firstName, ".old-") || isPartName(name, firstName, ".part-") ||
                               (secondFolder == folder && isPartName(name, secondName, ".part-")))) {
            found = true;
            break;
        }
    }
    ::closedir(list);
    return found;
}

void setPairSteps(std::function<void(PairStep)> seam) { t_pairSteps = std::move(seam); }

bool replaceFileWith(const std::string &destination, const void *data, size_t size, int *error)
{
    FileReplacement file(destination);
    const bool ok = file.create(FileReplacement::Naming::Late) && file.write(data, size) && file.commit();
    if (error)
        *error = file.error();
    return ok;
}

int lastWriteError() { return t_writeError; }

void clearWriteError() { t_writeError = 0; }

void noteWriteError(int error) { t_writeError = error; }

std::string errorText(int error)
{
    char buffer[256];
    return std::string(::strerror_r(error, buffer, sizeof buffer));
}

} // namespace platform
