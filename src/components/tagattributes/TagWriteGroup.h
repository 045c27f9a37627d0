#pragma once
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

namespace platform {
class FileReplacement;
}

// Tag writes of this thread made durable together, for a run over many files
// (Update All). While a group lives, a tag write that needs a new file (the tag
// outgrew its room) leaves that file to be written beside the old one, by a few
// threads of the group's while the caller goes on, and started on its way to
// disk; every few files the group waits until all of them are on disk, renames
// each over its old file and flushes each folder once. A crash leaves each file
// old or new, whole. A write that fits its room is done at once, as always.
// A read or edit of a file whose new file still waits puts the group in place
// first. One group at a time (the user-interface thread's): a second one made
// while another lives leaves the work to the first.
class TagWriteGroup {
public:
    TagWriteGroup();
    ~TagWriteGroup();   // commits what still waits
    TagWriteGroup(const TagWriteGroup &) = delete;
    TagWriteGroup &operator=(const TagWriteGroup &) = delete;

    // The name the following writes are reported by (a queue row's file).
    void setLabel(const QString &label);
    // Puts every waiting file in place.
    void commit();

    // A write that did not reach its file: the label it was made under, a status
    // of TagStore (CannotWrite, Changed) and the system's reason (errno, 0 if none).
    struct Failure {
        QString label;
        int status = 0;
        int error = 0;
    };
    // The failures since the last call, in the order the writes were made.
    QList<Failure> takeFailures();

    // For the writers: the group of this thread, or null.
    static TagWriteGroup *current();
    // Takes a finished new file (platform::FileReplacement::Sync::Group) that
    // replaces a file whose stat was st when it was read; commits the group when
    // it has grown to its size.
    void add(std::unique_ptr<platform::FileReplacement> member, const struct stat &st);
    // The same, the new file written by write on one of the group's threads:
    // write owns what it uses (held: the bytes it keeps in memory meanwhile).
    // A write that meets a full disk is tried once more when the others are in place.
    void submit(const std::string &destination, const struct stat &st, std::function<bool(int fd)> write,
                qint64 held);
    bool waiting() const;
    // Commits the group when a new file waits for this file.
    void settle(dev_t dev, ino_t ino);

private:
    struct Inner;
    std::unique_ptr<Inner> d;
    bool m_owner = false;
};
