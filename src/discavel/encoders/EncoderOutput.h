#pragma once
// The file an encoder writes: a new, uniquely named file in the destination's folder,
// put in place under the destination's name only when it is complete, so that a
// failed or dropped rip leaves no file and an earlier file of that name untouched
// (platform::FileReplacement: a link at the destination is replaced, not followed).
#include <QString>
#include <memory>

namespace platform {
class FileReplacement;
}

namespace discavel {

class EncoderOutput {
public:
    EncoderOutput();
    ~EncoderOutput();
    EncoderOutput(const EncoderOutput &) = delete;
    EncoderOutput &operator=(const EncoderOutput &) = delete;

    // Makes the new, empty file. False, with nothing made, when the destination is
    // empty, a folder or anything but a regular file or a link, an existing file
    // that is read-only, or in a folder that is missing or takes no new file.
    // With keepDescriptor the file stays open for writing (Descriptor()), so that
    // the writer never opens it again by name; else writers open it by name.
    bool Create(const QString &destination, bool keepDescriptor = false);
    bool IsOpen() const { return !m_path.isEmpty(); }
    // The new file.
    const QString &Path() const { return m_path; }
    // Its descriptor, open for writing, while kept; -1 otherwise. Commit and
    // Discard close it.
    int Descriptor() const;
    const QString &Destination() const { return m_destination; }
    // Flushes the new file to disk, gives it the permissions of a new file (or the
    // mode and owner of the file it replaces) and renames it to the destination.
    // False when it cannot: the new file is removed.
    bool Commit();
    // Removes the new file; harmless when there is none.
    void Discard();
    // The system's reason of the last Create or Commit that failed.
    const QString &Reason() const { return m_reason; }

private:
    std::unique_ptr<platform::FileReplacement> m_file;
    QString m_path;
    QString m_destination;
    QString m_reason;
};

} // namespace discavel
