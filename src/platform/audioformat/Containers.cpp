// What a container states of its audio: RIFF (WAV, RF64, BW64) and AIFF chunks, Wave64,
// CAF and AU, MP4 boxes, ASF objects, Monkey's Audio's header and TTA's seek table.
#include "platform/audioformat/Finder.h"
#include "platform/RiffChunks.h"

#include <cstring>
#include <iterator>

namespace platform::audio::detail {

namespace {

bool printable4(const char *id)
{
    for (int i = 0; i < 4; ++i)
        if (uint8_t(id[i]) < 0x20 || uint8_t(id[i]) > 0x7E) return false;
    return true;
}

void riffShape(Reader &r, int64_t size, Shape &shape)
{
    RiffChunks chunks(r.fd, size);
    const bool aiff = chunks.form() == RiffChunks::Form::Form;
    if ((!aiff && !chunks.formIs("WAVE")) || (aiff && !chunks.formIs("AIFF") && !chunks.formIs("AIFC"))) return;
    int64_t dataStart = -1, dataEnd = -1, chainEnd = 12, blockAlign = 1;
    int64_t wide = -1;   // RF64: the data chunk's size, from its ds64 chunk
    bool unsized = false;
    RiffChunk c;
    while (chunks.next(c) && printable4(c.id)) {
        unsigned char b[16];
        const bool audio = c.is(aiff ? "SSND" : "data");
        if (chunks.form() == RiffChunks::Form::Rf64 && c.is("ds64") && c.size >= 16 && r.read(c.body(), b, 16)) {
            wide = int64_t(std::min<uint64_t>(le64(b + 8), uint64_t(INT64_MAX / 2)));
        } else if (chunks.form() == RiffChunks::Form::Rf64 && audio && c.size == 0xFFFFFFFFu && wide >= 0) {
            // Its size stands in the ds64 chunk; the chunks after it are walked no further.
            dataStart = c.body();
            dataEnd = chainEnd = c.body() + wide;
            break;
        } else if (!aiff && c.is("fmt ") && c.size >= 16 && r.read(c.body(), b, 16)) {
            blockAlign = std::max(1, b[12] | b[13] << 8);
        } else if (aiff && c.is("COMM") && c.size >= 8 && r.read(c.body(), b, 8)) {
            blockAlign = std::max(1, (b[0] << 8 | b[1]) * ((b[6] << 8 | b[7]) + 7) / 8);
        } else if (!aiff && c.is("data")) {
            dataStart = c.body();
            // Written to a pipe: the sizes were never filled in and the data runs to the end.
            unsized = c.size == 0 || c.size == 0xFFFFFFFFu;
            dataEnd = c.body() + int64_t(c.size);
        } else if (aiff && c.is("SSND") && c.size >= 8 && r.read(c.body(), b, 8)) {
            dataStart = c.body() + 8 + be32(b);
            dataEnd = c.body() + int64_t(c.size);
        }
        if (unsized) break;
        // A chunk that runs past the end ends the walk: the audio chunk cut short states
        // where the container ends; any other was never one (bytes of a tag after it).
        if (c.end() > size) {
            if (audio) chainEnd = c.end();
            break;
        }
        chainEnd = c.end();
    }
    if (dataStart < 0) return;
    if (unsized) {
        shape.stream = {Framing::Pcm, dataStart, 0, blockAlign};
        return;
    }
    shape.stream = {Framing::Chunks, dataStart, 0, blockAlign};
    shape.statedEnd = dataEnd;
    shape.chainEnd = chainEnd;
}

void boxShape(Reader &r, int64_t start, int64_t size, Shape &shape)
{
    int64_t pos = start, mediaEnd = -1;
    unsigned char b[16];
    for (int n = 0; n < 4096 && pos + 8 <= size && r.read(pos, b, 8); ++n) {
        int64_t bytes = be32(b);
        if (!printable4(reinterpret_cast<const char *>(b + 4))) break;
        if (bytes == 1) {
            if (!r.read(pos + 8, b + 8, 8)) break;
            bytes = int64_t(std::min<uint64_t>(be64(b + 8), uint64_t(INT64_MAX / 2)));
        } else if (bytes == 0) {
            return;   // runs to the end of the file, whatever follows it
        }
        if (bytes < 8) break;
        if (memcmp(b + 4, "mdat", 4) == 0) mediaEnd = pos + bytes;
        // A box that runs past the end and is of no type a file holds at its top is no box
        // (the bytes of a tag after the last): the walk ends before it.
        static const char *const top[] = {"ftyp", "moov", "mdat", "free", "skip", "wide", "udta", "meta",
                                           "uuid", "pdin", "moof", "mfra", "sidx", "styp", "mvex"};
        if (pos + bytes > size && std::none_of(std::begin(top), std::end(top), [&b](const char *t) { return memcmp(b + 4, t, 4) == 0; }))
            break;
        pos += bytes;
        if (pos > size) break;
    }
    shape.stream = {Framing::Boxes, start};
    shape.statedEnd = mediaEnd >= 0 ? mediaEnd : pos;
    shape.chainEnd = pos;
}

// ASF: objects of a GUID and a 64-bit size. The header object's file properties state the
// data packets (each of one size), the play duration and the preroll; the data object
// holds the packets, each opening with the same error correction flags.
void asfShape(Reader &r, int64_t size, Shape &shape)
{
    static const unsigned char data[16] = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                           0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    static const unsigned char header[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                             0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    static const unsigned char fileProperties[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                                     0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
    static const unsigned char streamProperties[16] = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                                       0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
    static const unsigned char audio[16] = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                                            0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
    // The objects that may follow the data object: the simple, media object, timecode and
    // plain indexes.
    static const unsigned char indexes[4][16] = {
        {0x90, 0x08, 0x00, 0x33, 0xB1, 0xE5, 0xCF, 0x11, 0x89, 0xF4, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xCB},
        {0xF8, 0x03, 0xB1, 0xFE, 0xAD, 0x12, 0x64, 0x4C, 0x84, 0x0F, 0x2A, 0x1D, 0x2F, 0x7A, 0xD4, 0x8C},
        {0xD0, 0x3F, 0xB7, 0x3C, 0x4A, 0x0C, 0x03, 0x48, 0x95, 0x3D, 0xED, 0xF7, 0xB6, 0x22, 0x8F, 0x0C},
        {0xD3, 0x29, 0xE2, 0xD6, 0xDA, 0x35, 0xD1, 0x11, 0x90, 0x34, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xBE},
    };
    int64_t pos = 0, dataStart = -1, dataEnd = -1;
    uint64_t packets = 0, packetBytes = 0, play = 0, preroll = 0;
    int rate = 0;
    unsigned char b[104];
    for (int n = 0; n < 4096 && pos + 24 <= size && r.read(pos, b, 24); ++n) {
        const uint64_t bytes = le64(b + 16);
        if (bytes < 24 || bytes > uint64_t(INT64_MAX / 2)) break;
        unsigned char id[16];
        memcpy(id, b, 16);
        // After the data object only its indexes follow: other bytes are no object (a tag,
        // or bytes after a file cut short).
        if (dataEnd >= 0 && std::none_of(std::begin(indexes), std::end(indexes), [&id](const unsigned char *g) {
                return memcmp(id, g, 16) == 0;
            }))
            break;
        if (memcmp(id, header, 16) == 0) {
            const int64_t end = std::min(size, pos + int64_t(bytes));
            int64_t sub = pos + 30;
            for (int k = 0; k < 256 && sub + 24 <= end && r.read(sub, b, 24); ++k) {
                const uint64_t subBytes = le64(b + 16);
                if (subBytes < 24 || subBytes > uint64_t(end - sub)) break;
                if (memcmp(b, fileProperties, 16) == 0 && subBytes >= 104 && r.read(sub, b, 104)) {
                    packets = le64(b + 56);
                    play = le64(b + 64);
                    preroll = le64(b + 80);
                    if (le32(b + 92) == le32(b + 96)) packetBytes = le32(b + 92);
                } else if (memcmp(b, streamProperties, 16) == 0 && rate == 0 && subBytes >= 86 && r.read(sub, b, 86)
                           && memcmp(b + 24, audio, 16) == 0) {
                    rate = int(std::min<uint32_t>(le32(b + 82), 10000000));
                }
                sub += int64_t(subBytes);
            }
        }
        if (memcmp(id, data, 16) == 0) {
            dataEnd = pos + int64_t(bytes);
            dataStart = pos + 50;
        }
        pos += int64_t(bytes);
        if (pos > size) break;
    }
    shape.stream = {Framing::Asf, 0};
    shape.statedEnd = dataEnd >= 0 ? dataEnd : pos;
    shape.chainEnd = pos;
    if (rate > 0 && play / 10000 > preroll) {
        shape.pcmRate = rate;
        shape.samples = int64_t((play / 10000 - preroll) * uint64_t(rate) / 1000);
    }
    // Packets of one size: where the last that opens as the first does is followed by
    // bytes that do not, the file was cut in it and those bytes fill the place of the
    // packets cut off: the audio ends before it.
    if (dataStart < 0 || packets == 0 || packetBytes < 8 || packets > uint64_t(INT64_MAX) / packetBytes
        || dataStart + int64_t(packets * packetBytes) > dataEnd)
        return;
    unsigned char first[3];
    if (!r.read(dataStart, first, 3)) return;
    const int flags = (first[0] & 0x80) ? std::min(3, 1 + (first[0] & 0x0F)) : 1;
    const int64_t stated = int64_t(packets);
    int64_t i = std::min<int64_t>(stated, (size - dataStart + int64_t(packetBytes) - 1) / int64_t(packetBytes)) - 1;
    for (; i > 0; --i) {
        if (!r.spend(FrameLook) || !r.read(dataStart + i * int64_t(packetBytes), b, size_t(flags))) return;
        if (memcmp(b, first, size_t(flags)) == 0) break;
    }
    if (i + 1 < stated) shape.packetsTo = dataStart + i * int64_t(packetBytes);
}

// Sony's Wave64: chunks named by GUIDs (the first four bytes a name, the rest shared),
// each stating its bytes with its 24-byte header, on 8-byte bounds.
void w64Shape(Reader &r, int64_t size, Shape &shape)
{
    static const unsigned char tail[12] = {0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
    int64_t pos = 40, dataStart = -1, dataEnd = -1, blockAlign = 1;
    unsigned char b[24 + 16];
    for (int n = 0; n < 4096 && pos + 24 <= size && r.read(pos, b, 24); ++n) {
        const uint64_t bytes = le64(b + 16);
        if (memcmp(b + 4, tail, 12) != 0 || bytes < 24 || bytes > uint64_t(INT64_MAX / 4)) break;
        if (memcmp(b, "fmt ", 4) == 0 && bytes >= 24 + 16 && r.read(pos + 24, b + 24, 16)) {
            blockAlign = std::max(1, b[24 + 12] | b[24 + 13] << 8);
            const int tag = b[24] | b[25] << 8;
            if (tag == 1 || tag == 3 || tag == 0xFFFE) shape.pcmRate = int(le32(b + 24 + 4));
        }
        if (memcmp(b, "data", 4) == 0) dataStart = pos + 24, dataEnd = pos + int64_t(bytes);
        pos += (int64_t(bytes) + 7) & ~int64_t(7);
        if (dataEnd >= 0) break;   // what follows it is not walked: a tag may stand there
    }
    if (dataStart < 0) return;
    shape.stream = {Framing::Chunks, dataStart, 0, blockAlign};
    shape.statedEnd = dataEnd;
    shape.chainEnd = pos;
}

// Apple's CAF: "caff", then chunks of a type and a 64-bit size; the data chunk's size is
// -1 where it was written to a pipe (it runs to the end).
void cafShape(Reader &r, int64_t size, Shape &shape)
{
    int64_t pos = 8, dataStart = -1, dataEnd = -1, blockAlign = 1, chainEnd = 8;
    unsigned char b[12 + 32];
    for (int n = 0; n < 4096 && pos + 12 <= size && r.read(pos, b, 12); ++n) {
        if (!printable4(reinterpret_cast<const char *>(b))) break;
        const int64_t bytes = int64_t(be64(b + 4));
        if (memcmp(b, "desc", 4) == 0 && bytes >= 32 && r.read(pos + 12, b + 12, 32)) {
            blockAlign = std::max<int64_t>(1, be32(b + 12 + 16));   // bytes a packet
            double rate = 0;
            const uint64_t bits = be64(b + 12);
            memcpy(&rate, &bits, sizeof rate);
            if (memcmp(b + 12 + 8, "lpcm", 4) == 0 && rate >= 1 && rate <= 1e7) shape.pcmRate = int(rate);
        }
        if (memcmp(b, "data", 4) == 0) {
            dataStart = pos + 12 + 4;   // after its count of edits
            if (bytes < 0) {
                shape.stream = {Framing::Pcm, dataStart, 0, blockAlign};
                return;
            }
            dataEnd = pos + 12 + bytes;
        }
        if (bytes < 0 || bytes > INT64_MAX / 4) break;
        pos += 12 + bytes;
        if (pos > size) break;
        chainEnd = pos;
    }
    if (dataStart < 0) return;
    shape.stream = {Framing::Chunks, dataStart, 0, blockAlign};
    shape.statedEnd = dataEnd;
    shape.chainEnd = std::max(chainEnd, dataEnd);
}

// Sun's AU: ".snd", where the samples start and their bytes (all ones when unknown).
void auShape(Reader &r, int64_t size, Shape &shape)
{
    unsigned char b[24];
    if (!r.read(0, b, sizeof b)) return;
    const int64_t start = be32(b + 4), bytes = be32(b + 8);
    static const int sampleBytes[] = {0, 1, 1, 2, 3, 4, 4, 8};
    const uint32_t encoding = be32(b + 12), channels = be32(b + 20);
    if (start < 24 || start > size) return;
    const int64_t align = std::max<int64_t>(1, int64_t(encoding < 8 ? sampleBytes[encoding] : 1)   // A-law: 1
                                                   * std::clamp<uint32_t>(channels, 1, 64));
    if (bytes == 0xFFFFFFFFll) {
        shape.stream = {Framing::Pcm, start, 0, align};
        return;
    }
    shape.stream = {Framing::Chunks, start, 0, align};
    shape.statedEnd = shape.chainEnd = start + bytes;
    if (encoding >= 2 && encoding <= 7) shape.pcmRate = int(std::min<uint32_t>(be32(b + 16), 10000000));
}

void apeShape(Reader &r, int64_t start, Shape &shape)
{
    unsigned char b[36];
    // Before version 3.98 the header does not state the bytes of the frames.
    if (!r.read(start, b, sizeof b) || (b[4] | b[5] << 8) < 3980) return;
    const int64_t end = start + int64_t(le32(b + 8)) + le32(b + 12) + le32(b + 16) + le32(b + 20)
                        + (int64_t(le32(b + 28)) << 32 | le32(b + 24)) + le32(b + 32);
    shape.stream = {Framing::Ape, start};
    shape.statedEnd = shape.chainEnd = end;
}

void ttaShape(Reader &r, int64_t start, Shape &shape)
{
    unsigned char b[22];
    if (!r.read(start, b, sizeof b)) return;
    const int64_t rate = le32(b + 10), samples = le32(b + 14);
    const int64_t frameSamples = rate * 256 / 245;
    if (frameSamples <= 0) return;
    const int64_t frames = (samples + frameSamples - 1) / frameSamples;
    if (frames > (int64_t(1) << 22)) return;
    // The seek table states each frame's bytes; a checksum follows it.
    const Reader::Bytes table = r.bytes(start + 22, start + 22 + frames * 4);
    if (int64_t(table.size()) != frames * 4) return;
    int64_t end = start + 22 + frames * 4 + 4;
    for (int64_t i = 0; i < frames; ++i) {
        shape.frameStarts.push_back(end);
        end += le32(table.data() + i * 4);
    }
    shape.stream = {Framing::Tta, start};
    shape.statedEnd = shape.chainEnd = end;
}

} // namespace

Shape shapeOf(Reader &r, int64_t start, int64_t size)
{
    Shape shape;
    unsigned char h[16] = {};
    if (!r.read(start, h, std::min<int64_t>(16, size - start))) return shape;
    static const unsigned char asf[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                          0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    auto at = [&h](int pos, const char *magic) { return memcmp(h + pos, magic, 4) == 0; };
    static const unsigned char w64[16] = {'r', 'i', 'f', 'f', 0x2E, 0x91, 0xCF, 0x11,
                                          0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
    if (start == 0 && (at(0, "RIFF") || at(0, "RIFX") || at(0, "FORM") || at(0, "RF64") || at(0, "BW64")))
        riffShape(r, size, shape);
    else if (start == 0 && memcmp(h, w64, 16) == 0) w64Shape(r, size, shape);
    else if (start == 0 && at(0, "caff")) cafShape(r, size, shape);
    else if (start == 0 && at(0, ".snd")) auShape(r, size, shape);
    else if (at(4, "ftyp")) boxShape(r, start, size, shape);
    else if (start == 0 && memcmp(h, asf, 16) == 0) asfShape(r, size, shape);
    else if (at(0, "MAC ")) apeShape(r, start, shape);
    else if (at(0, "TTA1")) ttaShape(r, start, shape);
    else shape.stream = frameStream(r, h, start, size);
    return shape;
}

} // namespace platform::audio::detail
