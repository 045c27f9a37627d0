#pragma once
// What a run of the program leaves when it is killed (kill -9, a power cut): the new
// files on their way into place beside outputs and images, and its scratch folders.
// While they exist, a record of this run names them, in a folder of the program's
// own; a later start removes what the records of runs that are gone name, and
// nothing else. A run shows it goes on by a lock it holds on its record from the
// record's making to its end; a file or folder named is removed only while it is
// provably the one the run made (the same device, inode, birth time and handle). Plain
// POSIX, so that the file writers use it without Qt.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
namespace runrecord {

// From now on this process keeps its record in folder (made owner-only when
// missing); the record file itself is made with the first note. Until then every
// note is dropped: helper programs and tests keep none. At a normal exit the
// record goes once it names nothing.
void begin(const std::string &folder);
// Stops keeping a record and removes this run's record when it names nothing (tests).
void end();
// The record file of this run, empty while none was made.
std::string recordPath();
// The folder given to begin(), empty while this process keeps no record: a helper
// program this run starts keeps its own record there.
std::string folder();

// Called once a run, on the thread that met it, the first time the record cannot
// be written (errno): from then on a killed run may leave the new files it makes.
// It must not call back into the record.
void onFailure(std::function<void(int error)> said);
// A failure met by a helper program's record, said as this run's own (once).
void failed(int error);

// A file or folder this run made at path: named in the record, on disk, until
// forgotten. The path is taken as given when absolute, else from the working folder.
void noteFile(const std::string &path);
void noteFolder(const std::string &path);
// A new file of this run, open as fd and not yet given its name: named in the
// record under the name path it is about to take, on disk at once, or with the
// next flush() (several new files named with one wait on the disk). False when
// the record could not name it.
bool noteNewFile(const std::string &path, int fd, bool flushNow = true);
// Puts what the record says so far on disk; false when it could not.
bool flush();
void forget(const std::string &path);

// Two new files put in place one after the other (firstPart renamed over first,
// then secondPart over second), the old first file reachable at keep until both
// stand (empty: none stood there). Named on disk before keep is made, so that a
// start after a run killed between the two renames finishes the pair, or, where
// the second new file is no longer there, puts the old first file back. Both new
// files must be named in the record already; false when it names no pair.
bool notePair(const std::string &keep, const std::string &first, const std::string &firstPart,
              const std::string &secondPart, const std::string &second);
void forgetPair(const std::string &first);

// Who a record belongs to: the boot of the machine, the process id and the
// process' start (clock ticks since that boot), so that a reused process id
// is not taken for the run, and the machine (runs on several machines may
// share a home).
struct RunId {
    std::string boot;
    long pid = 0;
    unsigned long long start = 0;
    std::string machine;
};
// This process.
RunId self();
// Another process, as the system knows it now; false when no process has that id.
bool runOf(long pid, RunId &id);
// True while the run is still going.
bool alive(const RunId &run);

// One file or folder a record names, as recorded. birth is its birth time
// ("seconds.nanoseconds") and handle the file system's handle of it (with a
// generation number on most), each empty where the file system gives none; an
// entry with neither is never removed, as nothing shows that a file at its name
// is still the one made.
struct Entry {
    bool folder = false;
    uint64_t dev = 0, ino = 0;
    std::string birth, handle;
    std::string path;
};
// The entry of what stands at path now (not followed when a link); false when nothing does.
bool identify(const std::string &path, bool folder, Entry &out);
// The text of a record: the run and the entries still named. locked: as this
// build writes it (its run holds a lock on it while it goes on); else as an
// older build did, with no lock and no birth times.
std::string recordText(const RunId &run, const std::vector<Entry> &entries, bool locked = true);

class PairGate;

// Removes what the records in folder of runs that are gone name, each only while
// it is still what was recorded (the same file or folder, ours, not a link), and
// then those records. A run is gone when the lock on its record can be taken (an
// older build's record, which has none: when its process id no longer shows it);
// a record of another machine is left to that machine's starts. Each record is
// read on a thread of its own: one whose read does not answer holds no other. A
// record whose run is gone but whose lock another start holds is taken once that
// start lets it go. A record that does not answer (an open or a read that fails,
// a read cut short) is never taken for an empty one: it stays for a later look, as
// does one another start holds, and its pairs stay unsettled. Gives the paths it
// removed, once every record has been looked at. With a gate, tells it once every
// record that names a pair has answered and its pairs stand whole.
std::vector<std::string> sweep(const std::string &folder, const std::shared_ptr<PairGate> &gate = nullptr);

// What a start that must not wait on its records shares with settlePairsIn and the
// sweep after it: the pairs are taken as they stand once it reads them.
class PairGate {
public:
    // The pairs are read now: no step on them begins from here on, and one under way
    // (renames in the folder of the pairs, which the start reads itself) is waited
    // for; never a read of a record. A record another start holds (it settles that
    // record's pairs now) is waited for a little first. True when every record had
    // answered by then and its pairs stood whole; false: what did not is left to sweep().
    bool close();
    // Every record that names a pair has answered and its pairs stand whole: before
    // close(), or by a sweep since. What was read before that may have been a pair
    // half in place.
    bool settled();

    // For settlePairsIn: whether to go on; a step on a pair's files (false: closed).
    bool open();
    bool beginStep();
    void endStep();
    // A record another start holds is waited for (on), or no longer (off).
    void waitOnLock(bool on);
    void end();
    // For sweep(): every record that names a pair has answered, its pairs whole.
    void swept();

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_closed = false, m_ended = false, m_swept = false;
    int m_stepping = 0, m_lockWaits = 0;
};

// The pairs (see notePair) that runs that are gone left half in place with both
// files in folder `within`, settled as sweep() settles them and then no longer
// named in their records; the rest is left to sweep(). For a start that reads such
// a pair before its sweep runs: it reads only the records in folder whose names say
// they name a pair, each on a thread of its own and only up to the end of its
// text, and, only where the record of a gone run names a pair in `within`, looks at
// that pair's files. With a gate, it stops once the gate is closed (a record whose
// read has not answered by then is left as it is), and ends it (settled) only when
// every such record answered and its pairs in `within` stand whole.
void settlePairsIn(const std::string &folder, const std::string &within, const std::shared_ptr<PairGate> &gate = nullptr);

} // namespace runrecord
} // namespace platform
