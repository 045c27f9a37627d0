/*
 * Encodes one track at a time to an APE file and appends a tag. Init chooses the path: a
 * compressor made by the loaded library, or the own one when the library cannot be loaded; at most
 * one of the two is held, and Encode, DeInit and Abort act on whichever it is. Both write to the
 * file behind m_output, which DeInit commits once audio and tag are complete. The order is Init,
 * Encode for each block, then DeInit to keep the file or Abort to drop it.
 */
#include "discavel/encoders/EncoderAPE.h"
#include "discavel/cdaccess/modMultimediaAPI.h"
#include "discavel/modFileAccess.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace discavel {
namespace {

// The compressor's C face, as the library exports it.
using CreateFn = void *(int *errorCode);
using StartFn = int(void *compressor, const char *outputFile, const void *waveFormat, int maxAudioBytes, int level,
                    const void *headerData, int headerBytes);
using AddDataFn = int(void *compressor, unsigned char *data, int bytes);
using FinishFn = int(void *compressor, unsigned char *terminatingData, int terminatingBytes, int wavTerminatingBytes);
using DestroyFn = void(void *compressor);

// The source format record as the library reads it: 18 bytes, no padding.
QByteArray waveFormatBytes(const WAVEFORMATEX &f)
{
    // Each field goes to its fixed offset in little-endian order, so neither struct padding nor
    // the host's byte order shows: 44100 at offset 4 becomes 44 AC 00 00.
    QByteArray b(18, '\0');
    char *p = b.data();
    qToLittleEndian(f.wFormatTag, p), qToLittleEndian(f.nChannels, p + 2);
    qToLittleEndian(f.nSamplesPerSec, p + 4), qToLittleEndian(f.nAvgBytesPerSec, p + 8);
    qToLittleEndian(f.nBlockAlign, p + 12), qToLittleEndian(f.wBitsPerSample, p + 14);
    qToLittleEndian(f.cbSize, p + 16);
    return b;
}

void putLE32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

} // namespace

const char *const EncoderAPE::LibraryName = "libMAC.so";

EncoderAPE::~EncoderAPE()
{
    // Abort has to come first: releasing a compressor that is still open calls into the library
    // unloaded on the next line.
    Abort();
    m_dll.UnloadDLL();
}

bool EncoderAPE::ApplySettings(const EncoderSettings &s)
{
    if (s.CompressionLevel)
        m_level = *s.CompressionLevel;
    return true;
}

EncoderSettings EncoderAPE::CurrentSettings() const
{
    EncoderSettings s;
    s.CompressionLevel = m_level;
    return s;
}

qint32 EncoderAPE::Init(const QString &dstFilename, qint32 srcSampleRate, qint16 srcChannels, qint16 srcBitsPerSample,
                        qint32 &cbPCMData)
{
    // Refused arguments return before the earlier file is touched, so that file stays open.
    if (dstFilename.isEmpty() || srcSampleRate <= 0 || srcChannels <= 0 || srcBitsPerSample <= 0)
        return Enc_Refused;
    if (m_compressor || m_own)
        DeInit(); // an earlier file still open is finished under its own name
    if (!m_dll.IsLoaded() && !m_dll.LoadDLL(QString::fromLatin1(LibraryName))) {
        if (!ApeWriter::Supports(srcChannels, srcBitsPerSample))
            throw DiscavelError(LibraryMissing,
                                QStringLiteral("APE encoding of this format is not available: the Monkey's Audio "
                                               "library (%1) is not installed")
                                    .arg(QString::fromLatin1(LibraryName)));
        // Held in a local until Start succeeds, so that m_own is never set for an output that was
        // discarded.
        auto own = std::make_unique<ApeWriter>();
        if (!m_output.Create(dstFilename, true))
            return Enc_Refused;
        if (!own->Start(m_output.Descriptor(), QFileInfo(m_output.Path()).absolutePath(), srcSampleRate, srcChannels,
                        m_level)) {
            m_output.Discard();
            return Enc_Refused;
        }
        m_own = std::move(own);
        cbPCMData = BlockSize;
        return Enc_OK;
    }
    // The library takes a name; the descriptor kept here appends the tag, and the
    // commit puts in place only the file the library wrote through that name.
    if (!m_output.Create(dstFilename, true))
        return Enc_Refused;
    const QByteArray format = waveFormatBytes(CreatePCMWFX(srcSampleRate, srcChannels, srcBitsPerSample));
    int error = 0;
    m_compressor = m_dll.CallFunc<CreateFn>("c_APECompress_Create")(&error);
    // Either sign of failure counts; Abort also releases a compressor that came back together with
    // an error code.
    if (error != 0 || !m_compressor) {
        Abort();
        return Enc_Refused;
    }
    // -1, -1: length not known in advance, the library makes the WAV header itself.
    if (m_dll.CallFunc<StartFn>("c_APECompress_Start")(m_compressor, QFile::encodeName(m_output.Path()).constData(),
                                                          format.constData(), -1, m_level, nullptr, -1)
        != 0) {
        Abort();
        return Enc_Refused;
    }
    // Set only on success. 8192 bytes are 2048 sample pairs of 16-bit stereo.
    cbPCMData = BlockSize;
    return Enc_OK;
}

qint32 EncoderAPE::Encode(const void *pcm, qint32 length)
{
    if (length > BlockSize)
        return Enc_TooLong;
    if (m_own)
        return length < 0 ? Enc_Refused : m_own->Add(static_cast<const char *>(pcm), length) ? Enc_OK : Enc_NotWritten;
    if (!m_compressor)
        return Enc_Refused;
    auto *data = static_cast<unsigned char *>(const_cast<void *>(pcm));
    return m_dll.CallFunc<AddDataFn>("c_APECompress_AddData")(m_compressor, data, length) == 0 ? Enc_OK : Enc_Refused;
}

bool EncoderAPE::Release()
{
    if (!m_compressor)
        return true;
    // The member is cleared before the library is called, so a throw from a missing export cannot
    // lead to the same compressor being finished twice.
    void *compressor = m_compressor;
    m_compressor = nullptr;
    const int finished = m_dll.CallFunc<FinishFn>("c_APECompress_Finish")(compressor, nullptr, 0, 0);
    // Destroy runs whatever Finish returned; the result is kept for the caller.
    m_dll.CallFunc<DestroyFn>("c_APECompress_Destroy")(compressor);
    return finished == 0;
}

QByteArray EncoderAPE::TagBytes() const
{
    const std::pair<const char *, const QString *> items[] = {
        {"Artist", &Artist()}, {"Album", &Album()},       {"Title", &Title()},    {"Year", &SongYear()},
        {"Genre", &Genre()},   {"TrackNumber", &TrackNr()}, {"Comment", &Comment()},
    };
    QByteArray tag;
    // An item is value size, a zero word, key and value, with a zero byte after each text that the
    // size counts for the value only. Year "1999" gives size 5 and 4 + 4 + 5 + 5 = 18 bytes; an
    // empty text still gets its item, with size 1.
    for (const auto &[key, text] : items) {
        const QByteArray value = text->toUtf8();
        putLE32(tag, quint32(value.size() + 1));
        putLE32(tag, 0);
        tag.append(key).append('\0');
        tag.append(value).append('\0');
    }
    // Taken before the footer is appended, as the size field holds the items plus the 32 footer
    // bytes. With seven empty texts the items take 113 bytes and the field says 145.
    const quint32 itemBytes = quint32(tag.size());
    tag.append("APETAGEX", 8);
    putLE32(tag, 1000);
    putLE32(tag, itemBytes + 32);
    // Must equal the number of entries in the items array above.
    putLE32(tag, 7);
    putLE32(tag, 0);
    tag.append(QByteArray(8, '\0'));
    return tag;
}

qint32 EncoderAPE::DeInit()
{
    if (!m_output.IsOpen())
        return Enc_OK;
    // The audio has to be finished before the tag, which belongs at the very end of the file.
    bool ok = m_own ? m_own->Finish() : Release();
    m_own.reset();
    if (ok) {
        const FileHandle file {m_output.Descriptor(), m_output.Path()};
        const QByteArray tag = TagBytes();
        // The seek is needed because the own compressor leaves the position inside the file, and
        // the library wrote by name rather than through this descriptor. A short write counts as a
        // failure.
        ok = FileSeek(file, 0, 2) >= 0 && FileWrite(file, tag.constData(), tag.size()) == tag.size();
    }
    if (ok && m_output.Commit())
        return Enc_OK;
    m_output.Discard();
    return Enc_NotWritten;
}

void EncoderAPE::Abort()
{
    // The own compressor goes before the output whose descriptor it writes through.
    m_own.reset();
    if (m_compressor && m_dll.IsLoaded()) {
        try {
            Release();
        } catch (const DiscavelError &) {
            m_compressor = nullptr; // a library without these exports: nothing to release
        }
    }
    m_output.Discard();
}

} // namespace discavel
