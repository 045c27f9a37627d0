#pragma once
// Outputs written beside their destination, safe in folders others may write:
// plain POSIX so that the converter server and the encoders use them without Qt.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Opens path for writing, empty, as a file of this process' own: created afresh
// (O_EXCL, so a link planted at the name is never followed), or, where a file of
// ours already stands there (a FileReplacement's new file, an earlier run's part
// file), that file when it is a regular one owned by us with no other name. -1
// with errno set otherwise.
int openOwnOutput(const char *path);

// The one way a user's file is replaced. A new file is made beside the
// destination (O_CREAT|O_EXCL|O_NOFOLLOW|O_CLOEXEC: nothing planted at its name
// is ever followed or reused) and written whole, by this object or by writers
// that open it by name; commit() flushes it to disk, gives it the old file's mode
// and owner and renames it over the destination, so that a reader sees the old
// file or the new one, never part of either. A link at the destination is
// replaced, never followed. On any failure the destination is left as it was,
// the new file is removed, and error() holds the system's reason.
class FileReplacementGroup;
class FileReplacement {
public:
    // Disk: commit() waits until the new file and the rename are on disk.
    // Group: a member of a FileReplacementGroup: finish() starts the new file on
    // its way to disk and keeps it open; the group waits for it (a commit() of
    // the member alone still waits as Disk does).
    // None: only for a scratch file (one that something else puts in place, or
    // that the program removes soon).
    enum class Sync { Disk, None, Group };
    explicit FileReplacement(std::string destination, Sync sync = Sync::Disk);
    ~FileReplacement();   // abandons what was not committed
    FileReplacement(const FileReplacement &) = delete;
    FileReplacement &operator=(const FileReplacement &) = delete;

    // Now: the new file takes its hidden name at once, for writers that open it
    // by name. Late: for a file written through fd() alone; where the file system
    // can, it has no name until it is put in place (a group names all its files
    // with one wait on the disk), and a crash before leaves nothing.
    enum class Naming { Now, Late };
    // Makes the new, empty file: a hidden name beside the destination that ends
    // in the destination's extension, so that readers that go by the name know
    // its type. Its rights are the old file's, with reading and writing for us
    // added until finish() gives it the old file's exactly.
    bool create(Naming naming = Naming::Now);
    // The open descriptor of the new file (-1 once closed).
    int fd() const { return m_fd; }
    // The new file's name (with Naming::Late, the one it takes when put in place).
    const std::string &partPath() const { return m_part; }
    const std::string &destination() const { return m_destination; }
    // Appends all of data (short writes and interruptions taken care of).
    bool write(const void *data, size_t size);
    // Closes the descriptor, for a writer that opens the file by name (the file
    // takes its name first).
    bool close();
    // Flushes the new file to disk and gives it the old file's mode and owner,
    // without renaming it yet.
    bool finish();
    // finish(), then renames the new file over the destination.
    bool commit();
    // Removes the new file; harmless when there is none or it was committed.
    void abandon();
    bool committed() const { return m_committed; }

    // errno of the first failure; 0 while none.
    int error() const { return m_error; }
    // Its text ("No space left on device").
    std::string reason() const;

private:
    friend class FileReplacementGroup;
    friend bool commitPair(FileReplacement &, FileReplacement &, int *);
    // A new file without a name yet: named in the run's record (on disk now, or
    // with the caller's flush of the record), once.
    void recordName(bool flushNow);
    // Gives a new file without a name its name (another one where that is taken).
    bool takeName();
    bool fail(int error);
    bool writeInPlace();
    // The open descriptor of the new file, given up by this object.
    int takeFd();
    // A finished Group member: waits until its new file is on disk, and closes it.
    bool settle();
    // Renames the finished new file over the destination.
    bool putInPlace(bool syncFolder);
    std::string m_destination, m_part;
    Sync m_sync;
    unsigned long long m_partDev = 0, m_partIno = 0;   // the new file as made
    int m_fd = -1;
    int m_error = 0;
    bool m_finished = false, m_committed = false;
    bool m_named = true;   // the new file has its name on disk's way (see Naming)
    bool m_recorded = false;   // an unnamed new file is named in the run's record
    bool m_inPlace = false;   // a ScratchInPlace file: the new content waits in memory
};

// A new file of ours that nothing reads yet (an output before it takes its
// name). While one names it, a FileReplacement of that file on this thread
// builds the new content in memory and writes it over the file's own bytes
// when finished, without a second file beside it: a change of its tags needs
// room for what it adds, not for a copy. A failure partway leaves the file
// spoilt, for its owner to drop. A file above MaxBytes is replaced as any other.
class ScratchInPlace {
public:
    explicit ScratchInPlace(const std::string &path);
    ~ScratchInPlace();
    ScratchInPlace(const ScratchInPlace &) = delete;
    ScratchInPlace &operator=(const ScratchInPlace &) = delete;
    static constexpr int64_t MaxBytes = int64_t(256) << 20;
    // True while one names the file of that device and inode on this thread.
    static bool covers(uint64_t dev, uint64_t ino);

private:
    const ScratchInPlace *m_outer;
    uint64_t m_dev = 0, m_ino = 0;
    bool m_known = false;
};

// Replacements put in place together, so that a run over many files waits on
// the disk once per group rather than twice per file. Each member is made with
// Sync::Group, written and finished (its data already on their way to disk);
// commit() waits until every member's new file is on disk, then renames each
// over its destination and flushes each folder once. Whatever the moment of a
// crash, each destination holds its old file or its new one, whole.
class FileReplacementGroup {
public:
    FileReplacementGroup() = default;
    ~FileReplacementGroup();   // abandons the members not committed
    FileReplacementGroup(const FileReplacementGroup &) = delete;
    FileReplacementGroup &operator=(const FileReplacementGroup &) = delete;

    // Takes a finished member (Sync::Group); its new file stays open until commit().
    void add(std::unique_ptr<FileReplacement> member);
    size_t size() const { return m_members.size(); }
    const FileReplacement &member(size_t i) const { return *m_members[i]; }

    // Puts the members in place; per member, in the order added, 0 or the errno
    // that kept it out (its destination then stays as it was). beforeRename,
    // when given, may keep a member out with an errno of its own, after its new
    // file is on disk and just before its rename. The group is empty afterwards.
    std::vector<int> commit(const std::function<int(size_t)> &beforeRename = {});
    // Drops every member: no destination changes.
    void abandon();

private:
    std::vector<std::unique_ptr<FileReplacement>> m_members;
};

// Puts two new files in place as a pair (a BIN image and its cue sheet, two lists
// that name the same rows): both are finished first, and if either cannot take its
// name neither destination changes. Both are abandoned on failure; false with
// *error (when given) the errno of it.
bool commitPair(FileReplacement &first, FileReplacement &second, int *error = nullptr);
// Whether what commitPair leaves beside the pair while it puts it in place (the
// old first file's second name, a new file not yet at its name) lies in their
// folder: the pair may stand half replaced, by a run that goes on or by one killed
// midway whose record was not looked at yet.
bool pairUnderWay(const std::string &first, const std::string &second);
// Tests: the points of a pair's replacement where a test may end the process, as a
// crash would: the pair named in the record and the old first file kept, nothing
// renamed yet; the first new file in place, the second not; both in place, the old
// first file's second name not gone yet.
enum class PairStep { BeforeRenames, BetweenRenames, AfterRenames };
void setPairSteps(std::function<void(PairStep)> seam);

// The whole of a small file put in place through a FileReplacement. False with
// *error (when given) set to the system's reason.
bool replaceFileWith(const std::string &destination, const void *data, size_t size, int *error = nullptr);

// The system's reason of the last failed write of a user's file on this thread
// (a FileReplacement, an in-place tag write), 0 when none since it was cleared:
// for callers whose writers answer only yes or no.
int lastWriteError();
void clearWriteError();
void noteWriteError(int error);
// The system's text of an errno value.
std::string errorText(int error);

} // namespace platform
