#include "tagattributes/TagWriteGroup.h"
#include "tagattributes/TagStore.h"
#include "platform/OwnFiles.h"

#include <cerrno>
#include <sys/stat.h>
#include <vector>

namespace {

// A group is put in place when it holds this many files or bytes: the open
// new files and the room they take beside their old ones stay bounded.
constexpr size_t MaxFiles = 64;
constexpr qint64 MaxBytes = qint64(128) << 20;

thread_local TagWriteGroup *t_group = nullptr;

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

} // namespace

struct TagWriteGroup::Inner {
    platform::FileReplacementGroup files;
    struct Waiting {
        QString label;
        struct stat before;
    };
    std::vector<Waiting> waiting;   // beside files, member by member
    qint64 bytes = 0;
    QString label;
    QList<Failure> failures;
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
    if (m_owner)
        t_group = nullptr;
}

TagWriteGroup *TagWriteGroup::current() { return t_group; }

void TagWriteGroup::setLabel(const QString &label) { (m_owner ? d : t_group ? t_group->d : d)->label = label; }

bool TagWriteGroup::waiting() const { return d->files.size() > 0; }

void TagWriteGroup::add(std::unique_ptr<platform::FileReplacement> member, const struct stat &st)
{
    struct stat now;
    if (member->fd() >= 0 && ::fstat(member->fd(), &now) == 0)
        d->bytes += now.st_size;
    d->files.add(std::move(member));
    d->waiting.push_back({d->label, st});
    if (d->files.size() >= MaxFiles || d->bytes >= MaxBytes)
        commit();
}

void TagWriteGroup::settle(dev_t dev, ino_t ino)
{
    for (const Inner::Waiting &w : d->waiting)
        if (w.before.st_dev == dev && w.before.st_ino == ino) {
            commit();
            return;
        }
}

void TagWriteGroup::commit()
{
    if (!m_owner || d->files.size() == 0)
        return;
    // A file another program changed since it was read keeps that change.
    const std::vector<int> errors = d->files.commit([this](size_t i) {
        struct stat now;
        const std::string &path = d->files.member(i).destination();
        if (::stat(path.c_str(), &now) != 0)
            return errno;
        return sameFile(now, d->waiting[i].before) ? 0 : ESTALE;
    });
    for (size_t i = 0; i < errors.size(); ++i) {
        if (errors[i] == 0)
            continue;
        Failure f;
        f.label = d->waiting[i].label;
        f.status = errors[i] == ESTALE ? TagStore::Changed : errors[i] == ENOENT ? TagStore::NotFound
                                                                                  : TagStore::CannotWrite;
        f.error = f.status == TagStore::CannotWrite ? errors[i] : 0;
        d->failures.append(f);
    }
    d->waiting.clear();
    d->bytes = 0;
    TagStore::forget();
}

QList<TagWriteGroup::Failure> TagWriteGroup::takeFailures() { return std::exchange(d->failures, {}); }
