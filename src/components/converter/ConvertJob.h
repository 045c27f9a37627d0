#pragma once
// One conversion as the converter server runs it: what to read, what to write and
// how. Plain data shared by the converter object, the server process and the sound
// recorder (which runs the same pipeline in-process). No Qt types here except the
// JSON conversion used on the pipe.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QJsonObject;

namespace conv {

// Failure codes raised with the converter's Error event and the recorder's done
// events. Each distinct failure has its own number; 0 is success.
enum ErrorCode : int {
    NoError = 0,
    SourceUnreadable = 1,   // missing, no permission, zero length: nothing could be read
    UnsupportedSource = 2,  // readable, but not audio or no decoder for it
    SourceDamaged = 3,      // audio, but truncated or corrupt: less than it declares
    OutputNotWritable = 4,  // destination folder missing, no permission, disk full, same as source
    EncoderRefused = 5,     // the encoder or writer refused the settings (impossible rate/bit rate ...)
    Aborted = 6,            // AbortConversion / StopConversion ended the run
    ProtectedWma = 7,       // the source is DRM-protected Windows Media
    FormatUnavailable = 8,  // no writer for the chosen format in this build
    ServerFailed = 9,       // the server process could not start, died or stopped answering
    Busy = 10,              // a conversion was requested while one is running
    BadRange = 11,          // StartPercent/EndPercent select nothing
};

const char *errorName(int code);

// Standard ID3v1 genre name 0..79; empty outside.
const char *genreName(int index);

// What the output is. The converter object maps each Encode operation and its stored
// format settings onto one of these.
enum class OutKind : int {
    WavPcm = 1,      // WAV, integer PCM of `bits` (8, 16, 24, 32)
    WavFloat,        // WAV, IEEE float of `bits` (32, 64)
    WavMulaw,        // WAV, G.711 mu-law
    WavAlaw,         // WAV, G.711 A-law
    WavImaAdpcm,     // WAV, IMA ADPCM
    WavMsAdpcm,      // WAV, Microsoft ADPCM
    WavGsm,          // WAV, GSM 6.10 in Microsoft framing (mono, 8000 Hz)
    RawPcm,          // headerless little-endian PCM of `bits`
    Vox,             // headerless Dialogic/OKI 4-bit ADPCM, mono
    G726,            // headerless G.726 (RFC 3551 packing), mono 8000 Hz, `bits` per sample 2..5
    Aifc,            // AIFC, compression `aifcType` (1 none, 2 A-law, 3 mu-law, 4 GSM, 5 IMA4, 6 MS ADPCM)
    Mp3,             // LAME with `mp3`
    Mp2,             // MPEG-1/2 audio layer II, `bitrate` kbit/s
    Ogg,             // Ogg Vorbis: `quality` (hundredths, -1 = use bit rates) or nominal/min/max
    Wma,             // ASF with WMA version 2 at `bitrate` kbit/s
    Dsp,             // WAV with TrueSpeech (format tag 0x0022), mono 8000 Hz
    Aac,             // AAC-LC; container from `container`
};

// LAME settings as the MP3 settings object holds them (switches as bool).
struct Mp3Options {
    int bitrate = 128;        // kbit/s (CBR rate; minimum for VBR)
    int maxBitrate = 320;     // kbit/s, VBR maximum
    int sampleRate = 44100;   // Hz, 0 = follow the source
    int channels = 2;         // 1 mono, 2 otherwise; 0 = the output's channels (1 or 2)
    int channelMode = 2;      // 0 mono, 1 stereo, 2 joint, 3 forced joint, 4 dual channel
    int quality = 5;          // algorithm quality 0 best .. 9 fastest
    int vbrMethod = -1;       // -1 CBR, 0 default, 1 old (rh), 2 new (mtrh), 3 mtrh, 4 ABR
    int vbrQuality = 4;       // 0 best .. 9
    int abrBitrate = 128;     // kbit/s
    bool writeVbrHeader = true;
    bool enforceMinBitrate = false;
    bool errorProtection = false;
    bool strictIso = false;
    bool blockType = false;   // block types may differ between channels
    bool shortBlocks = true;
    bool bitReservoir = true;
    int athControl = 0;       // 0 default, 1 only, 2 disabled, 3 only for short blocks
    int emphasis = 0;         // 0 none, 1 50/15 us, 2 CCITT J.17
    // Header bits of every frame (LAME marks its output "original" unless told).
    bool original = true;
    bool copyright = false;
    bool privateBit = false;
};

struct OutputSpec {
    OutKind kind = OutKind::WavPcm;
    int rate = 44100;         // Hz; 0 = follow the source
    int channels = 2;         // 0 = follow the source
    int bits = 16;            // PCM bits, or G.726 bits per sample
    int bitrate = 128;        // kbit/s: MP2, WMA, Ogg nominal, AAC
    int minBitrate = 0;       // kbit/s, Ogg; 0 = unset
    int maxBitrate = 0;       // kbit/s, Ogg; 0 = unset
    int quality = -1;         // Ogg hundredths (0..1000), AAC VBR quality; -1 = unset
    int bandwidth = 0;        // AAC cut-off in Hz; 0 = encoder's choice
    int aifcType = 1;
    std::string container;    // AAC: "adts", "m4a" or "mp4"
    Mp3Options mp3;
    // LAME and Vorbis: write() takes signed 16-bit samples, channels interleaved in
    // data[0], instead of float planes.
    bool interleaved16 = false;
    // MP3: bytes put before the audio in place of the ID3v2 tag of the tags (the room
    // a tag written later takes without moving the audio).
    std::string lead;
};

// The WMA formats offered: sample rate, bit rate (kbit/s) and channels.
struct WmaProfile { int rate, kbps, channels; };
const std::array<WmaProfile, 34> &wmaProfiles();

// Whether an MPEG audio layer II stream can carry that rate, bit rate and channel count.
bool mp2PairValid(int rate, int kbps, int channels);
// The layer II sample rate nearest to rate (8000 and 11025 Hz have none: 16000).
int mp2Rate(int rate);
// The bit rate nearest to kbps (the lower of two as near) that layer II carries at
// mp2Rate(rate) with that channel count (1 or 2).
int mp2Bitrate(int rate, int kbps, int channels);

struct Tags {
    std::string title, artist, album, comment, genre;  // UTF-8
    int year = 0;
    int track = 0;
    int trackTotal = 0;       // the count of tracks beside the number (0: none)
    std::string coverPath;    // picture for containers that carry one (MP4)
    // When not empty, the Vorbis and FFmpeg writers store exactly these names and
    // values, in this order, in place of the fields above (Vorbis keeps empty values;
    // FFmpeg's containers drop them).
    std::vector<std::pair<std::string, std::string>> fields;
    bool empty() const;
};

struct Job {
    std::string src, dst;     // UTF-8 paths
    OutputSpec out;
    Tags tags;
    double startPercent = 0;  // part of the source to convert
    double endPercent = 100;
    int intervalMs = 500;     // progress report interval
    bool replaceOnSuccess = true;  // write beside the destination and rename at the end
    // When set: the new file the caller made beside dst (platform::FileReplacement)
    // to be written instead, and left there for the caller to finish and put in place.
    std::string part;
    // When set: a WAV file whose wave format the output takes (wavSampleFormat),
    // read where the job runs, not by the window that asked; out as given when
    // the file cannot be used.
    std::string formatSample;
};

struct Result {
    int code = NoError;
    std::string message;
    // A run that succeeded but left something out the user should hear of.
    std::string note;
};
// The notes of a source that converts up to the frame before its last, saying what is
// known of it. Where it states its length, which the rest holds: its last frame was cut
// short, or does not pass its checksum or does not decode. Where it states none, any end
// left out is one cut by an amount that cannot be told, however its last frame reads.
inline constexpr const char *LastFrameShort = "its last frame was cut short";
inline constexpr const char *LastFrameDamaged = "its last frame is damaged";
inline constexpr const char *EndCutShort = "its end was cut short, by how much is unknown";
// What a run with such a note left out, said after "<source> was converted" (opened,
// pasted): "without its last frame" or "without its end"; empty for any other note.
inline const char *leftOut(const std::string &note)
{
    if (note == LastFrameShort || note == LastFrameDamaged) return "without its last frame";
    if (note == EndCutShort) return "without its end";
    return "";
}

// Runs one conversion. progress(percent 0..99) is called at least every
// intervalMs while the run goes on (also when the percentage has not moved, so a
// caller can tell a live run from a stuck one). abort is polled between packets.
Result runJob(const Job &job, const std::function<void(int)> &progress,
              const std::atomic<bool> &abort);

// Where a job's output goes: a destination without a folder goes beside the source.
std::string destinationPath(const Job &job);

// A decoding kept in memory instead of written to a file: signed 16-bit samples,
// channels interleaved in FFmpeg's default order, at the job's rate and channels
// (0 follows the source).
struct PcmReceiver {
    // The source's declared length in output frames, before the first sample; not
    // called when the length is unknown. A hint only: the decoding may differ a little.
    std::function<void(int64_t frames)> expect;
    // 0, or an error code that ends the run with that code.
    std::function<int(const int16_t *samples, int frames)> take;
};

// Runs job with to in place of its output: job.dst, the tags and the output kind are
// not used. The same checks as runJob, so a failed result means the samples taken
// so far are to be dropped.
Result decodeJob(const Job &job, const PcmReceiver &to, const std::function<void(int)> &progress,
                 const std::atomic<bool> &abort);

// Pipe form of a job (see the protocol in AudioConvert.h).
QJsonObject toJson(const Job &job);
Job jobFromJson(const QJsonObject &o);

} // namespace conv
