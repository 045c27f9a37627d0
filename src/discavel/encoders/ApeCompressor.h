#pragma once
// Discavel's own Monkey's Audio compressor (file version 3990), used where the Monkey's
// Audio library is missing: signed 16-bit mono or stereo PCM at levels 1000 (fast) to
// 5000 (insane). Frames are compressed as the PCM arrives, so no call holds the rip for
// longer than its own block.
//
// A level's filters are fixed by the format, and on noise-like sound the longer ones
// cost more than they gain. So every level up to the one asked for is compressed side by
// side from the same prediction, and the smallest is kept (a tie goes to the higher
// level, and the file says which it is): a higher level never gives a larger file than a
// lower one. The frames of all of them go to an unnamed spool file beside the output (up
// to five times the file) until the length is known; the header, seek table and the kept
// frames are then written in order.
#include <QString>
#include <memory>

namespace discavel {

class ApeWriter {
public:
    static constexpr int Version = 3990;
    static constexpr unsigned BlocksPerFrame = 73728 * 4;

    ApeWriter();
    ~ApeWriter();
    ApeWriter(const ApeWriter &) = delete;
    ApeWriter &operator=(const ApeWriter &) = delete;

    // The level asked of the compressor: 1000 .. 5000 in steps of 1000; below 1000 (a
    // level never set) normal, above 5000 insane.
    static int FileLevel(int level);
    static bool Supports(qint16 channels, qint16 bitsPerSample)
    {
        return (channels == 1 || channels == 2) && bitsPerSample == 16;
    }

    // Writes through fd (an empty file open for writing, which stays the caller's to
    // close); false when fd is -1 or the spool in folder, beside the file, cannot be made.
    bool Start(int fd, const QString &folder, int sampleRate, int channels, int level);
    // False when the spool cannot take a frame (a full disk).
    bool Add(const char *pcm, qint64 bytes);
    // Last frame, header, seek table and the kept frames into the file (its
    // descriptor left open, its position somewhere inside); false when a write fails.
    bool Finish();
    // Closes everything without finishing; the caller removes the file.
    void Drop();

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace discavel
