// The routines of the output formats: the sixteen the converter writes and the
// AAC, M4A and MP4 road through the sound recorder, with the AAC wait.
#include "convert/ConversionBatch.h"
#include "convert/RipRename.h"
#include "converter/ConvertJob.h"

#include "core/Globals.h"
#include "platform/Dialogs.h"
#include "platform/OwnFiles.h"
#include "platform/Paths.h"
#include "platform/Wait.h"
#include "platform/Worker.h"
#include "recorder/AacParameters.h"
#include "tagattributes/FieldValues.h"
#include "tagattributes/TagHolder.h"
#include "tagattributes/TagStore.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

using Op = BatchConverter::Op;

// One routine of the converter's family.
struct ConversionBatch::Member {
    int format;
    const char *routine;
    const char *ext;
    Op op;
    const char *backTag;   // nullptr: no convert-back
    const char *backWord;
};

namespace {

constexpr double kFull = 2805;

const ConversionBatch::Member *memberOf(int format);

} // namespace

// Kept outside the anonymous namespace: the batch's private struct names it.
static const ConversionBatch::Member kMembers[] = {
    {fmt::WAV, "ConvertToACM", ".wav", Op::ACM, "ACM", "ACM"},
    {fmt::WMA, "ConvertToWMA", ".wma", Op::WMA, "WMA", "WMA"},
    {fmt::MP3, "ConvertToMP3", ".mp3", Op::MP3, "MP3", "MP3"},
    {fmt::MP2, "ConvertToMP2", ".mp2", Op::MP2, "MP2", "MP2"},
    {fmt::OGG, "ConvertToOgg", ".ogg", Op::Ogg, "OGG", "Ogg"},
    {fmt::GSM, "ConvertToGSM", ".wav", Op::GSM, nullptr, nullptr},
    {fmt::DSP, "ConvertToDSP", ".wav", Op::DSP, nullptr, nullptr},
    {fmt::ADPCM, "ConvertToADPCM", ".wav", Op::ADPCM, nullptr, nullptr},
    {fmt::VOX, "ConvertToVOX", ".vox", Op::VOX, "VOX", "VOX"},
    {fmt::G726, "ConvertToG726", ".g726", Op::G726, "G726", "G726"},
    {fmt::G723, "ConvertToG723", ".g723", Op::G723, "G723", "G723"},
    {fmt::G721, "ConvertToG721", ".g721", Op::G721, "G721", "G721"},
    {fmt::ULAW, "ConvertToULAW", ".wav", Op::ULAW, nullptr, nullptr},
    {fmt::ALAW, "ConvertToALAW", ".wav", Op::ALAW, nullptr, nullptr},
    {fmt::AIFC, "ConvertToAIFC", ".aif", Op::AIFC, nullptr, nullptr},
    {fmt::PCM, "ConvertToRAW", ".raw", Op::RAW, nullptr, nullptr},
};

namespace {

const ConversionBatch::Member *memberOf(int format)
{
    for (const auto &m : kMembers)
        if (m.format == format)
            return &m;
    return nullptr;
}

} // namespace

QString ConversionBatch::outputPath(const QString &folder, const QString &base, const QString &ext)
{
    // No folder: a bare name, which the converter writes beside the source.
    if (folder.isEmpty())
        return base + ext;
    // A root folder ("/", "C:\") already ends in its separator.
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder + base + ext;
    return folder + platform::separator() + base + ext;
}

ConversionBatch::Next ConversionBatch::dispatch(int format)
{
    switch (format) {
    case fmt::AAC:
    case fmt::M4A:
    case fmt::MP4:
        return convertToAACFamily(format);
    default:
        break;
    }
    if (const Member *m = memberOf(format))
        return convertWith(*m);
    // No routine for the choice (CheckOK let the batch start, so this is a
    // format that has gone meanwhile): the batch ends.
    m_tails.push_back({nullptr, QString(), QString()});
    return Next::EndBatch;
}

ConversionBatch::Next ConversionBatch::convertWith(const Member &m)
{
    if (m.format == fmt::MP3)
        m_host->SetMP3Format();
    if (!G.flgConvert) {
        m_tails.push_back({nullptr, QString(), QString()});
        return Next::EndBatch;
    }
    QString base = FileString;
    if (m.format == fmt::WAV && G.BurnStage == 1) {
        // Audio-CD tracks take the wave format of the CD sample.
        m_conv->setACMSampleFile(platform::joinPath(G.AppPath, QStringLiteral("44000Hz 16Bit Stereo 172Kbs.WAV")));
        m_host->setBurnProgressText(QStringLiteral("Adding > ") + FileString);
        G.OutputFolder = platform::joinPath(G.AppPath, QStringLiteral("TempCD"));
        // The row number first: rows of one base name keep a track each, and the
        // tracks go to the disc in queue order.
        base = QString::number(m_host->lstPosn() + 1).rightJustified(3, QLatin1Char('0')) + QLatin1Char(' ') + FileString;
    }
    QString ext = QString::fromLatin1(m.ext);
    if (m.format == fmt::MP3 && FileString.endsWith(QLatin1Char('.')))
        ext = QStringLiteral("mp3");
    QString path = outputPath(G.OutputFolder, base, ext);
    OutputFile = path;
    const QString back = m.backTag ? FileString + QLatin1Char('_') + QLatin1String(m.backTag) + QStringLiteral("_BACK.wav")
                                   : QString();
    LogEvent(QStringLiteral("Start ") + QLatin1String(m.routine), 1);
    TagSourceFile = FileName;
    TagTargetFile = path;
    const bool burning = m.format == fmt::WAV && G.BurnStage != 0;
    if (G.flgMirror == 1 && G.flgRipConvert == 0 && !burning) {
        const QString outputName = FileString + QLatin1String(m.ext);
        if (DecodedSourceFile.isEmpty()) {
            MirrorFolder = m_host->GetFolders(TagSourceFile, FileName, outputName);
        } else {
            MirrorFolder = m_host->GetFolders(DecodedSourceFile, DecodedSourceFile, outputName);
        }
        path = outputPath(MirrorFolder, FileString, QString::fromLatin1(m.ext));
        OutputFile = path;
        TagTargetFile = path;
    }
    // Never over a file this batch wrote: such a row takes a free name.
    path = freeOutputName(path);
    OutputFile = path;
    TagTargetFile = path;
    // The converter writes a new file beside the output; it takes the output's
    // name only once the row has its tags (afterStep).
    if (beginOutput(path))
        m_conv->encode(m.op, FileName, path, stepPart());
    const Next next = WaitForEndConvert();
    m_tails.push_back({&m, path, back});
    return next;
}

void ConversionBatch::runTail(const Tail &tail)
{
    if (!tail.member)
        return;
    const Member &m = *tail.member;
    LogEvent(QStringLiteral("Stop ") + QLatin1String(m.routine), 1);
    // The convert-back runs only when the batch left this step still marked running.
    if (!m.backTag || !G.flgConvert || !G.flgBack)
        return;
    const QString word = QLatin1String(m.backWord);
    LogEvent(QStringLiteral("Start Convert") + word + QStringLiteral("toPCM"), 1);
    m_conv->encode(Op::DecodeToPCM, tail.output, tail.backFile, QString());
    nPercent = 0;
    ErrorCode = 0;
    platform::waitUntil([this] { return nPercent == 100 || ErrorCode != 0 || !G.flgConvert; });
    LogEvent(QStringLiteral("Stop Convert") + word + QStringLiteral("toPCM"), 1);
}

// ---------------------------------------------------------------------------
// AAC, M4A and MP4

QString ConversionBatch::aacParameterLine(int format, const AacLine &v)
{
    auto q = [](const QString &s) { return quoteArgument(s); };
    auto n = [](int x) { return QString::number(x); };
    const QString head = QStringLiteral("-q ") + n(v.quality) + QStringLiteral(" -b ") + n(v.bitrate) +
                         QStringLiteral(" -c ") + n(v.freq);
    if (format == fmt::AAC)
        return head;
    const QString cover = v.cover.isEmpty() ? QString() : QStringLiteral(" --cover-art ") + q(v.cover);
    const QString artist = QStringLiteral(" -w --artist ") + q(v.artist);
    const QString title = QStringLiteral(" --title ") + q(v.title);
    const QString album = QStringLiteral(" --album ") + q(v.album);
    // "2/9" where the count of tracks is known: MP4's track item holds both.
    const QString track = QStringLiteral(" --track ") +
                          q(v.trackTotal > 0 && v.track > 0 ? n(v.track) + QLatin1Char('/') + n(v.trackTotal) : n(v.track));
    const QString year = QStringLiteral(" --year ") + q(n(v.year));
    const QString comment = QStringLiteral(" --comment ") + q(v.comment);
    const QString genre = QStringLiteral(" --genre ") + q(v.genre);
    if (format == fmt::MP4 && !v.cover.isEmpty())
        return head + artist + title + genre + album + track + year + cover + comment;
    return head + cover + artist + title + album + track + year + comment + genre;
}

ConversionBatch::Next ConversionBatch::convertToAACFamily(int format)
{
    const bool tagged = format != fmt::AAC;
    m_rowUnread.clear();
    TagHolder *holder = TagHolder::instance();
    const QString rowSource = DecodedSourceFile.isEmpty() ? FileName : DecodedSourceFile;
    const int track = StepTrackNumber;
    const bool trackInRange = track >= 0 && track <= 100;
    if (tagged && G.flgRipConvert == 1) {
        // The album in hand of a CD rip; its names are one value each.
        holder->HolderAlbum.setValues(FieldValues::one(G.CurrentAlbum));
        holder->HolderArtist.setValues(FieldValues::one(
            trackInRange && !G.TrackArtists[size_t(track)].isEmpty() ? G.TrackArtists[size_t(track)] : G.CurrentArtist));
        holder->HolderComment = G.CurrentComment;
        holder->HolderGenreIndex = G.CurrentGenreID;
        holder->HolderTitle.setValues(FieldValues::one(
            trackInRange && !G.TrackNames[size_t(track)].isEmpty() ? G.TrackNames[size_t(track)] : m_conv->title()));
        holder->HolderTrackNumber = int16_t(track);
        bool isYear = false;
        const int year = G.CurrentYear.trimmed().toInt(&isYear);
        if (isYear)
            holder->HolderYear = year;
    }
    if (!G.flgConvert) {
        m_tails.push_back({nullptr, QString(), QString()});
        return Next::EndBatch;
    }
    const char *routine = format == fmt::AAC ? "ConvertToAAC" : format == fmt::M4A ? "ConvertToM4A" : "ConvertToMP4";
    const QString ext = format == fmt::AAC ? QStringLiteral(".aac") : format == fmt::M4A ? QStringLiteral(".m4a")
                                                                                        : QStringLiteral(".mp4");
    QString path = outputPath(G.OutputFolder, FileString, ext);
    OutputFile = path;
    LogEvent(QStringLiteral("Start ") + QLatin1String(routine), 1);
    TagSourceFile = FileName;
    TagTargetFile = path;
    if (G.flgMirror == 1 && G.flgRipConvert == 0) {
        const QString source = DecodedSourceFile.isEmpty() ? TagSourceFile : DecodedSourceFile;
        MirrorFolder = m_host->GetFolders(source, source, FileString + ext);
        path = outputPath(MirrorFolder, FileString, ext);
        OutputFile = path;
        TagTargetFile = path;
    }
    path = freeOutputName(path);
    OutputFile = path;
    TagTargetFile = path;
    m_rec->setTargetFormat(6);
    if (format == fmt::MP4) {
        m_rec->setExternalEncoder(1);
        m_rec->setExternalEncoderRawAAC(true);
    } else {
        m_rec->setExternalEncoderRawAAC(format == fmt::AAC);
        m_rec->setExternalEncoder(1);
    }

    AacLine v;
    QString coverWhy;   // why the row cannot have the cover it asks for
    v.quality = G.ConvAACQuality;
    v.bitrate = G.ConvAACBitrate;
    v.freq = G.ConvAACFreq;
    if (tagged) {
        // The row's own tags, read now: a source decoded first is read, not its WAV,
        // and nothing an earlier or failed row left in the holder stays.
        if (G.flgRipConvert != 1 && !readAside(m_host->readRowTags(rowSource))) {
            // Stop gave the read up: the row is not converted with tags it lacks.
            m_tails.push_back({nullptr, QString(), QString()});
            return Next::EndBatch;
        }
        // A read that failed: the row is converted without its tags, and the closing message says so.
        m_rowUnread = G.flgRipConvert != 1 ? m_host->sourceTagsUnread() : QString();
        if ((holder->HolderAlbum.isEmpty() || holder->HolderTitle.isEmpty() || holder->HolderArtist.isEmpty()) &&
            G.flgSkipIDForm == 0)
            m_host->askAACTags();
        if (G.flgM4APhoto != 0) {
            const QString picture = platform::joinPath(
                platform::privateFolder(),
                G.flgRipConvert == 1 ? QStringLiteral("CoverPhoto.jpg") : QStringLiteral("TempPic.jpg"));
            // The encoder reads the cover from a file: the source's cover goes there now
            // from memory, and a row that cannot have it fails instead of losing it. A
            // source without one gets none (what the file holds is an earlier row's).
            const bool ripped = G.flgRipConvert == 1;
            const QByteArray cover = ripped ? QByteArray() : m_host->sourceCoverJpeg();
            int e = 0;
            if (!cover.isEmpty()) {
                if (platform::replaceFileWith(QFile::encodeName(picture).toStdString(), cover.constData(),
                                              size_t(cover.size()), &e)) {
                    v.cover = picture;
                } else {
                    coverWhy = QString::fromLocal8Bit(platform::errorText(e ? e : EIO).c_str());
                    TagTargetFile = picture;   // the message names where the write failed
                }
            } else if (ripped && QFileInfo::exists(picture)) {
                v.cover = picture;
            } else if (ripped && G.flgCoverReady == 1) {
                // The album has a cover, but its file could not be saved there.
                coverWhy = QStringLiteral("the album cover could not be saved there");
                TagTargetFile = picture;
            }
        }
        const int gi = holder->HolderGenreIndex;
        v.genre = !holder->HolderGenreText.isEmpty() ? holder->HolderGenreText
                                                 : (gi >= 0 && gi <= 200 ? m_host->genreName(gi) : QString());
        // At most 40 characters, never half of one that takes two UTF-16 units.
        if (holder->HolderComment.size() > 40)
            holder->HolderComment = holder->HolderComment.left(holder->HolderComment.at(39).isHighSurrogate() ? 39 : 40);
        v.artist = holder->HolderArtist;
        v.title = holder->HolderTitle;
        v.album = holder->HolderAlbum;
        v.track = holder->HolderTrackNumber;
        if (G.flgRipConvert != 1)
            v.trackTotal = m_host->rowTrackTotal().toInt();
        v.year = holder->HolderYear;
        v.comment = holder->HolderComment;
    }
    m_rec->setExternalEncoderParameters(aacParameterLine(format, v));
    m_recorderResult = 0;
    m_recorderStopped = false;
    // The encoder writes a new file beside the output; it takes the output's name
    // once the lyrics are in too.
    if (!coverWhy.isEmpty()) {
        ErrorCode = conv::OutputNotWritable;
        m_stepReason = coverWhy;
    } else if (beginOutput(path)) {
        ErrorCode = m_rec->convertFile(G.ConvAACFreq, G.ConvAACChannels, G.ConvAACBits, path, FileName, stepPart());
        if (ErrorCode != 0)
            m_stepReason = systemReason(m_rec->lastErrorText());
    }
    const Next next = WaitForEndConvert3(format);
    m_tails.push_back({nullptr, QString(), QString()});
    return next;
}

bool ConversionBatch::readAside(const BatchHost::AsideRead &read)
{
    if (!read)
        return true;
    auto take = std::make_shared<BatchHost::TakeRead>();
    if (!aside([read, take](const platform::Worker &) { *take = read(); }))
        return false;
    if (*take)
        (*take)();
    return true;
}

std::shared_ptr<const TagSnapshot> ConversionBatch::readTagsAside(const QString &path)
{
    auto read = std::make_shared<std::shared_ptr<const TagSnapshot>>();
    const bool ended = readAside([read, path] {
        *read = TagStore::readWhole(path);
        return BatchHost::TakeRead();
    });
    return ended ? *read : nullptr;
}

ConversionBatch::Next ConversionBatch::WaitForEndConvert3(int format)
{
    nPercent = 0;
    flgRepeatStep = 0;
    m_host->setProgress(0, totalTwips());
    showBusy(true);
    m_wait = WaitKind::Aac;
    WaitExit exit = WaitExit::Done;
    const int convertedBefore = m_tally.converted;
    platform::waitUntil([&] {
        // An encoder that ended with a failure fails its row.
        if (nPercent == 100 && ErrorCode == 0 && m_recorderResult != 0 && !m_recorderStopped) {
            ErrorCode = m_recorderResult;
            m_stepReason = systemReason(m_rec->lastErrorText());
        }
        const auto e = waitExit(ErrorCode != 0, nPercent == 100 || G.flgStepDone == 1);
        if (!e) {
            m_host->setProgress(0, totalTwips());
            return false;
        }
        exit = *e;
        return true;
    });
    m_wait = WaitKind::None;
    if (exit == WaitExit::Abandon) {
        dropOutput();
        return Next::None;
    }
    showBusy(false);
    // A failed row ends the batch whatever the settings say; the one closing
    // message says why (a box of its own before it would be a second, bare one).
    auto failRow = [this] {
        ++m_tally.failed;
        const QString why = failureReason(ErrorCode, m_host->fullPath(m_host->lstPosn()), TagTargetFile, m_stepReason);
        m_tally.reasons << why;
        LogEvent(why, 1);
        ErrorCode = 0;
        m_stepReason.clear();
        G.flgStepDone = 1;
        m_host->setLstPosn(m_host->lstPosn() + 1);
        flgStepError = true;
        G.flgConvert = 0;
        m_host->setStartEnabled(true);
    };
    switch (exit) {
    case WaitExit::Failure:
        failRow();
        // The encoder may still be writing; it ends before the batch goes on.
        m_recorderStopped = true;
        m_rec->stopConversion();
        settleRecorder();
        dropOutput();
        break;
    case WaitExit::Done:
        m_host->setProgress(kFull, totalTwips());
        m_recorderStopped = true;
        m_rec->stopConversion();
        settleRecorder();
        if (nPercent == 100) {
            // The lyrics go in before the file takes the output's name; a file that
            // could not take them fails its row, and the older file stays.
            const QString why = finishRow(format);
            // A row whose end Stop gave up ends unconverted with the batch.
            if (!why.isEmpty() && !m_tally.stopped) {
                ErrorCode = conv::OutputNotWritable;
                m_stepReason = why;
                failRow();
            }
        } else {
            dropOutput();
        }
        break;
    case WaitExit::Repeat:
        flgRepeatStep = 0;
        m_host->setLstPosn(m_host->lstPosn() - 1);
        dropOutput();
        break;
    case WaitExit::Abandon:
        break;
    }

    // End of the step.
    deleteTempWav();
    // Only this row's own new file gets the ripped track's name, never an older one.
    if (G.flgRipConvert == 1 && m_tally.converted > convertedBefore)
        TagTargetFile = renameRipped(TagTargetFile, StepTrackNumber);
    m_host->setProgress(kFull, kFull);
    const int row = m_host->lstPosn() + 1;
    m_host->setLstPosn(row);
    if (row <= m_host->rowCount() - 1) {
        m_host->selectRow(row);
        // Given up by Stop: the next step ends the batch.
        readAside(m_host->readSelectedRow());
    }
    m_conv->setBatchMode(true);
    TagSourceFile.clear();
    TempWavFile.clear();
    DecodedSourceFile.clear();
    FileName = m_host->fullPath(row);

    // Tags of the next row.
    const QString type = FileName.right(3).toUpper();
    if (type == QLatin1String("MP3") || type == QLatin1String("WMA")) {
        TagHolder *holder = TagHolder::instance();
        const auto read = readTagsAside(FileName);
        holder->takeRead(read.get());
        if (type == QLatin1String("WMA") && read)
            m_host->readWmaAttributes(*read);
        if (!holder->HolderGenreText.isEmpty()) {
            G.CurrentGenreID = int16_t(m_host->genreNumber(holder->HolderGenreText));
            holder->HolderGenreIndex = G.CurrentGenreID;
        } else {
            const int gi = holder->HolderGenreIndex;
            holder->HolderGenreText = gi >= 0 && gi <= 200 ? m_host->genreName(gi) : QString();
        }
    }

    // A run of the selected row alone ends after it, decoded next row or not.
    const bool single = G.flgBatch == 0 && G.flgRipConvert == 0;
    const QString ext = platform::extension(FileName);
    if (!single && needsDecode(ext) && !prepareDecode(ext))
        return Next::EndBatch;
    if (flgStepError)
        return Next::CompleteError;
    if (!TempWavFile.isEmpty())
        return Next::Decode;
    if (single)
        G.flgStepDone = 1;
    return Next::DoConversion;
}
