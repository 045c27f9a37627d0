#include "tagattributes/TagWriteGroup.h"
#include "tagattributes/TagStore.h"
#include "platform/OwnFiles.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// A group is put in place when it holds this many files, or its writes hold
// this much memory: the open new files, the room they take beside their old
// ones and what waits in memory stay bounded.
constexpr size_t MaxFiles = 64;
constexpr qint64 MaxHeld = qint64(64) << 20;

thread_local TagWriteGroup *t_group = nullptr;

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool diskFull(int error) { return error == ENOSPC || error == EDQUOT; }

} // namespace

// The files wait in batches: the caller fills one while the group's threads
// write its files; a full batch is put in place by one of the threads while the
// caller fills the next. At most one batch is being put in place at a time.
struct TagWriteGroup::Inner {
    // One new file: written by the caller (add) or by one of the group's threads.
    struct Job {
        QString label;
        struct stat before {};
        std::string destination;
        std::function<bool(int)> write;   // holds the old file open until let go
        std::unique_ptr<platform::FileReplacement> member;   // written and finished
        int error = 0;
        bool done = false;
    };
    struct Batch {
        std::vector<std::unique_ptr<Job>> jobs;
        bool inPlace = false;
    };

    std::mutex lock;
    std::condition_variable work, finished;
    std::deque<std::function<void()>> tasks;
    std::vector<std::thread> threads;
    bool stopping = false;
    std::unique_ptr<Batch> filling = std::make_unique<Batch>();
    std::unique_ptr<Batch> placing;   // sealed, being put in place
    qint64 held = 0;
    QString label;
    QList<Failure> failures;

    // Writes and finishes the job's new file (on any thread).
    static void perform(Job &job)
    {
        using platform::FileReplacement;
        auto out = std::make_unique<FileReplacement>(job.destination, FileReplacement::Sync::Group);
        if (!out->create(FileReplacement::Naming::Late)) {
            job.error = out->error();
            return;
        }
        errno = 0;
        if (!job.write(out->fd())) {
            job.error = errno ? errno : EIO;
            return;
        }
        if (!out->finish()) {
            job.error = out->error();
            return;
        }
        job.error = 0;
        job.member = std::move(out);
    }

    void run()
    {
        std::unique_lock<std::mutex> l(lock);
        for (;;) {
            work.wait(l, [this] { return stopping || !tasks.empty(); });
            if (tasks.empty())
                return;
            std::function<void()> task = std::move(tasks.front());
            tasks.pop_front();
            l.unlock();
            task();
            l.lock();
        }
    }

    void post(std::function<void()> task)
    {
        if (threads.empty()) {
            // The copies run in the kernel: a few threads keep it and the disk
            // busy while the caller goes on with the next file.
            const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
            const unsigned count = std::clamp(cores - 1, 1u, 3u);
            for (unsigned i = 0; i < count; ++i)
                threads.emplace_back([this] { run(); });
        }
        {
            std::lock_guard<std::mutex> l(lock);
            tasks.push_back(std::move(task));
        }
        work.notify_one();
    }

    void stopThreads()
    {
        {
            std::lock_guard<std::mutex> l(lock);
            stopping = true;
        }
        work.notify_all();
        for (std::thread &t : threads)
            t.join();
        threads.clear();
    }

    void fail(const Job &job, int error)
    {
        Failure f;
        f.label = job.label;
        f.status = error == ESTALE ? TagStore::Changed : error == ENOENT ? TagStore::NotFound : TagStore::CannotWrite;
        f.error = f.status == TagStore::CannotWrite ? error : 0;
        std::lock_guard<std::mutex> l(lock);
        failures.append(f);
    }

    // Puts the written jobs in place; a file another program changed since it
    // was read keeps that change. The jobs that met a full disk are given back.
    std::vector<Job *> putInPlace(const std::vector<Job *> &list)
    {
        platform::FileReplacementGroup files;
        std::vector<Job *> members, again;
        for (Job *job : list) {
            if (job->member) {
                files.add(std::move(job->member));
                members.push_back(job);
            } else if (diskFull(job->error) && job->write) {
                again.push_back(job);
            } else {
                fail(*job, job->error);
            }
        }
        const std::vector<int> errors = files.commit([&](size_t i) {
            struct stat now;
            if (::stat(files.member(i).destination().c_str(), &now) != 0)
                return errno;
            return sameFile(now, members[i]->before) ? 0 : ESTALE;
        });
        for (size_t i = 0; i < errors.size(); ++i)
            if (errors[i] != 0)
                fail(*members[i], errors[i]);
        // The last hold on each replaced file: it gives back its room.
        for (Job *job : members)
            job->write = nullptr;
        return again;
    }

    // Waits until the batch's files are written, then puts them in place (on
    // one of the threads). The files that met a full disk are written again
    // once the others are in place and their old files have given back their
    // room, one at a time.
    void place(Batch &batch)
    {
        {
            std::unique_lock<std::mutex> l(lock);
            finished.wait(l, [&] {
                return std::all_of(batch.jobs.begin(), batch.jobs.end(), [](const auto &j) { return j->done; });
            });
        }
        std::vector<Job *> list;
        for (const auto &j : batch.jobs)
            list.push_back(j.get());
        for (Job *job : putInPlace(list)) {
            perform(*job);
            job->write = nullptr;
            putInPlace({job});
        }
        std::lock_guard<std::mutex> l(lock);
        batch.jobs.clear();
        batch.inPlace = true;
        finished.notify_all();
    }

    // Waits until the batch being put in place is.
    void waitPlaced()
    {
        std::unique_lock<std::mutex> l(lock);
        finished.wait(l, [this] { return !placing || placing->inPlace; });
        placing.reset();
    }

    // Hands the filling batch to be put in place and starts another.
    void seal()
    {
        if (filling->jobs.empty())
            return;
        waitPlaced();
        placing = std::exchange(filling, std::make_unique<Batch>());
        held = 0;
        Batch *batch = placing.get();
        post([this, batch] { place(*batch); });
    }
};

TagWriteGroup::TagWriteGroup() : d(std::make_unique<Inner>())
{
    if (t_group)
        return;
    t_group = this;
    m_owner = true;
}

TagWriteGroup::~TagWriteGroup()
{
    commit();
    d->stopThreads();
    if (m_owner)
        t_group = nullptr;
}

TagWriteGroup *TagWriteGroup::current() { return t_group; }

void TagWriteGroup::setLabel(const QString &label)
{
    TagWriteGroup *owner = m_owner ? this : t_group;
    if (owner)
        owner->d->label = label;
}

bool TagWriteGroup::waiting() const { return !d->filling->jobs.empty() || d->placing; }

void TagWriteGroup::add(std::unique_ptr<platform::FileReplacement> member, const struct stat &st)
{
    auto job = std::make_unique<Inner::Job>();
    job->label = d->label;
    job->before = st;
    job->destination = member->destination();
    job->member = std::move(member);
    job->done = true;
    d->filling->jobs.push_back(std::move(job));
    if (d->filling->jobs.size() >= MaxFiles)
        d->seal();
}

void TagWriteGroup::submit(const std::string &destination, const struct stat &st, std::function<bool(int)> write,
                           qint64 held)
{
    auto job = std::make_unique<Inner::Job>();
    job->label = d->label;
    job->before = st;
    job->destination = destination;
    job->write = std::move(write);
    Inner::Job *taken = job.get();
    d->filling->jobs.push_back(std::move(job));
    d->post([this, taken] {
        Inner::perform(*taken);
        std::lock_guard<std::mutex> l(d->lock);
        taken->done = true;
        d->finished.notify_all();
    });
    d->held += held;
    if (d->filling->jobs.size() >= MaxFiles || d->held >= MaxHeld)
        d->seal();
}

void TagWriteGroup::settle(dev_t dev, ino_t ino)
{
    auto waits = [&](const Inner::Batch *batch) {
        std::lock_guard<std::mutex> l(d->lock);
        return batch && !batch->inPlace &&
               std::any_of(batch->jobs.begin(), batch->jobs.end(), [&](const std::unique_ptr<Inner::Job> &j) {
                   return j->before.st_dev == dev && j->before.st_ino == ino;
               });
    };
    if (waits(d->filling.get()) || waits(d->placing.get()))
        commit();
}

void TagWriteGroup::commit()
{
    if (!m_owner)
        return;
    d->seal();
    d->waitPlaced();
    TagStore::forget();
}

QList<TagWriteGroup::Failure> TagWriteGroup::takeFailures()
{
    std::lock_guard<std::mutex> l(d->lock);
    return std::exchange(d->failures, {});
}
