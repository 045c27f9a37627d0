/*
 * Reads and writes the settings files as plain lists of lines, where a value's place in the file
 * is its only identity. A read loads and splits the whole file in LineReader::fromFile, and each
 * get call then uses up one line; a write collects lines in a LineWriter and hands the bytes over
 * in one go. A reader and its writer must visit the same fields in the same order, and a new value
 * belongs at the end, or the later lines of existing files land in the wrong fields. A missing or
 * rejected file gives no lines, so defaults must be in place before a read.
 */
#include "core/Settings.h"
#include "platform/FileWrite.h"
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <limits>

namespace settings {
namespace {

// Settings files are small; anything larger is not ours and is not read whole.
constexpr qint64 MaxSettingsFile = 1 << 20;

QString decodeLine(const QByteArray &raw)
{
    // Stateless makes the decoder take each line as complete: a multi-byte character cut off at
    // the line's end counts as an error instead of waiting for more bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8.decode(raw);
    // Latin-1 has a character for each byte value, so this second attempt cannot fail: a lone byte
    // E9 is no valid UTF-8 and comes out as "é".
    if (utf8.hasError())
        s = QString::fromLatin1(raw); // written by the old program in an 8-bit code page
    return s;
}

template <typename T>
void getNumber(const QByteArray &line, T &value)
{
    // The range is checked in the wide type before the cast. For an int16_t, 40000 leaves the
    // value as it was, where a bare cast would store -25536.
    long long n = 0;
    if (parseNumber(line, n) && n >= std::numeric_limits<T>::min() && n <= std::numeric_limits<T>::max())
        value = static_cast<T>(n);
}

QString filePath(const QString &folder, const char *name) { return QDir(folder).filePath(QString::fromLatin1(name)); }

} // namespace

LineReader::LineReader(const QByteArray &content)
{
    // A NUL byte is never in a settings file: whatever this is, it is not ours,
    // and every value keeps its default.
    if (content.contains('\0'))
        m_rejected = true;
    // Splitting empty content would give one empty piece, which would count as a line and blank
    // the first string read.
    if (content.isEmpty() || m_rejected)
        return;
    // "a\r\nb\r\n" splits into "a\r", "b\r" and an empty piece; dropping the last and chopping the
    // CRs leaves the lines "a" and "b".
    m_lines = content.split('\n');
    // A final line ending leaves one empty piece that is no line of its own.
    if (content.endsWith('\n'))
        m_lines.removeLast();
    for (QByteArray &l : m_lines)
        if (l.endsWith('\r'))
            l.chop(1);
}

LineReader LineReader::fromFile(const QString &path, bool *exists)
{
    QFile f(path);
    // What is reported through exists is whether the file could be opened. If not, the reader is
    // merely empty, not rejected, so readable() stays true.
    const bool open = f.open(QIODevice::ReadOnly);
    if (exists)
        *exists = open;
    if (!open)
        return LineReader(QByteArray());
    // The size is tested before anything is read; a file of exactly 1048576 bytes is still
    // accepted.
    if (f.size() > MaxSettingsFile) {
        LineReader none{QByteArray()};
        none.m_rejected = true;
        return none;
    }
    return LineReader(f.readAll());
}

void LineReader::getString(QString &value)
{
    if (atEnd())
        return;
    // The line is used up before its text is checked, so a damaged line costs only its own value
    // and the following ones stay in step.
    const QString s = decodeLine(m_lines[m_pos++]);
    // Control characters make no folder name or tag text: the line is damaged.
    for (QChar c : s)
        if (c.unicode() < 0x20 && c != QLatin1Char('\t'))
            return;
    value = s;
}

void LineReader::getInt16(int16_t &value)
{
    if (atEnd())
        return;
    // The position moves on even when the number is refused, which keeps the later lines matched
    // to their fields.
    getNumber(m_lines[m_pos++], value);
}

void LineReader::getInt32(int32_t &value)
{
    if (atEnd())
        return;
    getNumber(m_lines[m_pos++], value);
}

bool LineReader::getLine(QByteArray &line)
{
    if (atEnd())
        return false;
    line = m_lines[m_pos++];
    return true;
}

bool parseNumber(const QByteArray &line, long long &out)
{
    // For " 128 " the first loop stops at i = 1 and the second at end = 4, so the three characters
    // "128" are converted. The whole piece must be a number: "12abc" fails, as does a line that
    // starts with a comma, and out then stays untouched.
    int i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    int end = i;
    while (end < line.size() && line[end] != ' ' && line[end] != ',' && line[end] != '\t')
        ++end;
    if (end == i)
        return false;
    bool ok = false;
    const long long n = line.mid(i, end - i).toLongLong(&ok);
    if (ok)
        out = n;
    return ok;
}

void LineWriter::putString(const QString &value)
{
    QString clean = value;
    clean.replace('\r', ' ').replace('\n', ' '); // one value a line, whatever the text holds
    m_data += clean.toUtf8();
    m_data += "\r\n";
}

void LineWriter::putInt(long value)
{
    // The leading blank takes the place of a minus sign. parseNumber skips it and stops at the
    // trailing one, so 5 is written as " 5 " and reads back as 5.
    m_data += (value < 0 ? QByteArray::number(value) : " " + QByteArray::number(value)) + " \r\n";
}

bool LineWriter::saveTo(const QString &path) const
{
    return platform::putFileInPlace(path, m_data);
}

void readAACConfig(ProgramValues &v, const QString &folder)
{
    LineReader r = LineReader::fromFile(filePath(folder, AACConfigFile));
    // ConvAACQuality is also a line of Config.dat, so when both files hold it, the one read later
    // decides.
    r.getInt16(v.ConvAACQuality);
    r.getInt32(v.ConvAACFreq);
    r.getInt32(v.ConvAACBitrate);
}

bool writeAACConfig(const ProgramValues &v, const QString &folder)
{
    LineWriter w;
    w.putInt(v.ConvAACQuality);
    w.putInt(v.ConvAACFreq);
    w.putInt(v.ConvAACBitrate);
    return w.saveTo(filePath(folder, AACConfigFile));
}

// Config.dat in line order; one list serves both directions so they cannot drift.
template <typename Io>
static void configLines(Io &io, auto &v)
{
    io.str(v.OutputFolder);
    // One line per element: the length of this array, like that of RipNameParts below, is part of
    // the file format, and changing it shifts the lines after it.
    for (auto &f : v.FileTypeFilter)
        io.i16(f);
    io.i16(v.OutputFormat);
    io.str(v.LastInputFolder);
    io.i16(v.flgNoWMAReminder);
    io.i16(v.MP2Bitrate);
    io.i16(v.flgDoneSound);
    io.i16(v.flgDate);
    io.i16(v.flgTime);
    io.i16(v.SetupFlag);
    io.i16(v.WindowHeight);
    io.i16(v.flgViewType);
    io.i16(v.ConvAACQuality);
    io.i16(v.flgSkipIDForm);
    io.i16(v.flgM4APhoto);
    io.str(v.LyricsFolder);
    // The width matters only when reading, where it sets the accepted range; putInt writes both
    // widths alike. Narrowing a field to i16 would make a stored 40000 be ignored.
    io.i32(v.NormValue);
    io.i32(v.AmpValue);
    io.i32(v.FadeInValue);
    io.i32(v.FadeOutValue);
    io.i16(v.flgNormalise);
    io.i16(v.flgAmplify);
    io.i16(v.flgFadeIn);
    io.i16(v.flgFadeOut);
    io.i16(v.flgCropEnd);
    io.i16(v.flgCropStart);
    io.i16(v.flgExtraEnable);
    io.i32(v.RipMP3Bitrate);
    io.i32(v.RipMP3MaxVBR);
    io.i16(v.RipMP3VBR);
    io.i32(v.RipMP3VBRQuality);
    io.i32(v.RipWMAFormat);
    io.i16(v.flgRipOGGQuality);
    io.i32(v.RipOGGMode);
    io.i32(v.RipOGGBitrate);
    io.i32(v.RipOGGQuality);
    io.i32(v.RipAPELevel);
    io.i16(v.flgDirectRipping);
    io.i32(v.RipWMACodec);
    io.i16(v.flgQuickRipperSeen);
    io.i16(v.RipFolderMode);
    for (auto &p : v.RipNameParts)
        io.i16(p);
    io.i16(v.flgAddPhoto);
    io.i32(v.CoverPicSize);
    io.str(v.DefaultAudioFolder);
    io.i16(v.flgContinuous);
    io.i16(v.flgBatch);
    io.i16(v.flgAutoFade);
    io.i16(v.LastWindowState);
    io.i16(v.EQBoost);
    io.str(v.SelectDrive);
    io.i16(v.IgnoreIndex);
    io.i16(v.flgMirror);
    io.i16(v.flgContinueOnError);
    io.i16(v.Volume);
    io.i16(v.flgLyricsOn);
    io.i16(v.LyricsSize);
    io.i16(v.BigLyricsSize);
    io.i16(v.flgLyricsBold);
    io.i16(v.flgBigLyricsBold);
    io.i16(v.flgCheckUpdates);
    io.i16(v.CDDriveIndex);
    io.i16(v.flgAutoScroll);
}

namespace {
// ReadIo and WriteIo offer the same three calls, so configLines compiles for both directions.
// Reading needs references it can change, while writing takes const or copied values, which lets v
// be const there.
struct ReadIo {
    LineReader &r;
    void str(QString &s) { r.getString(s); }
    void i16(int16_t &n) { r.getInt16(n); }
    void i32(int32_t &n) { r.getInt32(n); }
};
struct WriteIo {
    LineWriter &w;
    void str(const QString &s) { w.putString(s); }
    void i16(int16_t n) { w.putInt(n); }
    void i32(int32_t n) { w.putInt(n); }
};
} // namespace

void readConfig(ProgramValues &v, const QString &folder)
{
    LineReader r = LineReader::fromFile(filePath(folder, ConfigFile));
    ReadIo io{r};
    configLines(io, v);
}

bool writeConfig(const ProgramValues &v, const QString &folder)
{
    LineWriter w;
    WriteIo io{w};
    configLines(io, v);
    return w.saveTo(filePath(folder, ConfigFile));
}

std::array<int32_t *, 25> lameValues(ProgramValues &v)
{
    // The order is that of the file, not of the names: LameExtra3 comes before LameExtra2. The
    // array size must match the list, since a missing entry would be a null pointer that the loops
    // dereference. The pointers lead into v and last only as long as it does.
    return {&v.LameBitrate, &v.LameFrequency, &v.LameVbrMethod, &v.LameVbrQuality,
            &v.LameMaxVbrBitrate, &v.LameATHControl, &v.LameChannels, &v.LameAbrBitrate,
            &v.LameQuality, &v.LameISOCompliance, &v.LameShortBlocks, &v.LameBitReservoir,
            &v.LameBlockTypes, &v.LameCRC, &v.LameEmphasis, &v.LameExtra1, &v.LameExtra3,
            &v.LameVbrHeader, &v.LameISOCompliance2, &v.LameExtra2, &v.LameExtra4,
            &v.LameTab, &v.LamePreset, &v.LameAbrValue, &v.LameChannelMode};
}

void readMConfig(ProgramValues &v, const QString &folder)
{
    LineReader r = LineReader::fromFile(filePath(folder, MConfigFile));
    for (int32_t *p : lameValues(v))
        r.getInt32(*p);
    r.getInt16(v.flgSameFolder);
    r.getInt16(v.FreqIndex);
    r.getInt16(v.ChannelsIndex);
    r.getInt16(v.VistaAnswer);
}

bool writeMConfig(const ProgramValues &v, const QString &folder)
{
    LineWriter w;
    // The const is cast away only to share lameValues with the reader; the loop just reads through
    // the pointers, so v is not changed.
    for (int32_t *p : lameValues(const_cast<ProgramValues &>(v)))
        w.putInt(*p);
    w.putInt(v.flgSameFolder);
    w.putInt(v.FreqIndex);
    w.putInt(v.ChannelsIndex);
    w.putInt(v.VistaAnswer);
    return w.saveTo(filePath(folder, MConfigFile));
}

void readMoreInfo(ProgramValues &v, const QString &folder)
{
    LineReader r = LineReader::fromFile(filePath(folder, MoreInfoFile));
    for (QString &s : v.MoreInfoSaved)
        r.getString(s);
}

bool writeMoreInfo(const ProgramValues &v, const QString &folder)
{
    LineWriter w;
    // An empty string still writes its line, which keeps the later strings in their places.
    for (const QString &s : v.MoreInfoSaved)
        w.putString(s);
    return w.saveTo(filePath(folder, MoreInfoFile));
}

bool logMentionsVista(const QByteArray &logContent)
{
    for (const QByteArray &line : logContent.split('\n'))
        for (const QByteArray &value : line.split(','))
            if (value.contains("Vista"))
                return true;
    return false;
}

} // namespace settings
