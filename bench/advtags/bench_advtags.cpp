// The advanced tag editor with 10,000 generated MP3 files, every column filled:
//  - listing the folder (frmMain::LoadFolder: read, rows, first sort, first row loaded)
//    beside TagLib reading the same fields of the same files, and Python's mutagen;
//  - re-sorting the rows by each column beside `sort -f -V` on that column's texts.
// Runs alternate between the sides; each time and the median of each side is printed.
//   build/bin/bench_advtags [files]
#include "advtags/FileListModel.h"
#include "advtags/FileListView.h"
#include "platform/Wait.h"
#include "advtags/frmMain.h"
#include "advtags/mLVSort.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <id3v2tag.h>
#include <mpegfile.h>
#include <vector>

namespace {

// Most significant byte first, whatever the machine's own byte order: 300 becomes 00 00 01 2C.
QByteArray be(quint32 v)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char(v >> (24 - 8 * i) & 0xFF);
    return out;
}

// Spreads the value over four bytes of seven bits each, so that no byte has its top bit set: 300
// is 2 * 128 + 44 and becomes 00 00 02 2C. Only 28 bits fit; higher ones are dropped.
QByteArray syncsafe(quint32 v)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char(v >> (21 - 7 * i) & 0x7F);
    return out;
}

// An ID3v2.3 frame: id, size, two zero flag bytes, body. The body opens with a zero byte that
// marks the text as Latin-1, and the size counts that byte. The size is plain big-endian here;
// only the tag header uses the syncsafe form. The id must have four characters, as nothing pads
// it.
QByteArray textFrame(const char *id, const QByteArray &text)
{
    const QByteArray body = QByteArray(1, '\0') + text;
    return QByteArray(id) + be(quint32(body.size())) + QByteArray(2, '\0') + body;
}

void writeMp3(const QString &path, int i)
{
    const QByteArray n = QByteArray::number(i);
    // The moduli make values repeat across files, so sorting by those columns meets many equal
    // texts. The comment frame needs a language and a zero-ended description, here empty, before
    // its text; the explicit length 4 keeps that zero byte.
    QByteArray f = textFrame("TIT2", "Title " + n) + textFrame("TPE1", "Artist " + QByteArray::number(i % 97))
                   + textFrame("TALB", "Album " + QByteArray::number(i % 501))
                   + textFrame("TCON", i % 3 ? "(17)" : "(12)Chillout")
                   + textFrame("TRCK", QByteArray::number(i % 20 + 1) + "/20")
                   + textFrame("TYER", QByteArray::number(1960 + i % 60))
                   + textFrame("COMM", QByteArray("eng\0", 4) + "Comment " + QByteArray::number(i % 13));
    // The size in the tag header covers the frames and the 512 bytes of padding, but not the ten
    // bytes of the header itself.
    QByteArray data = "ID3" + QByteArray("\x03\0\0", 3) + syncsafe(quint32(f.size() + 512)) + f + QByteArray(512, '\0');
    // The length is 144 * bit rate / sample rate, rounded down: 144 * 128000 / 44100 gives 417. It
    // must agree with the rate bits in byte 2 below, or a reader would not find the next frame
    // header where this frame ends.
    QByteArray frame(i % 2 ? 417 : 626, '\0');   // 128 or 192 kbit/s at 44.1 kHz
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(i % 2 ? 0x90 : 0xB0);
    frame[3] = char(0x40);
    // Between 8 and 37 frames, so the playing times differ from file to file.
    for (int k = 0; k < 8 + i % 30; ++k) {
        frame[100] = char(k);
        data += frame;
    }
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(data);
}

// Sorts its own copy, so the caller's run order stays. With an even count it takes the upper of
// the two middle values.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double taglibList(const QStringList &files)
{
    QElapsedTimer t;
    t.start();
    double sink = 0;
    for (const QString &path : files) {
        TagLib::MPEG::File f(QFile::encodeName(path).constData(), true, TagLib::AudioProperties::Average);
        if (TagLib::ID3v2::Tag *tag = f.ID3v2Tag()) {
            sink += tag->title().size() + tag->artist().size() + tag->album().size() + tag->genre().size()
                    + tag->track() + tag->year() + tag->comment().size();
            // track() yields only the number, so the frame is read as well for its full text, such
            // as "3/20".
            const auto &trck = tag->frameListMap()["TRCK"];
            if (!trck.isEmpty())
                sink += trck.front()->toString().size();
        }
        if (auto *p = f.audioProperties())
            sink += p->bitrate() + p->lengthInMilliseconds();
    }
    // Uses the sum, so that the compiler cannot drop the reads as unused.
    std::fprintf(stderr, "%s", sink < 0 ? "?" : "");
    return double(t.nsecsElapsed()) / 1e6;
}

// The script takes the time itself, after its imports, so starting Python is not counted. Returns
// -1 if no number comes back, for instance when mutagen is not installed.
double mutagenList(const QString &folder)
{
    static const char *script = R"PY(
import os, sys, time
from mutagen.mp3 import MP3
t = time.perf_counter()
n = 0
for name in os.listdir(sys.argv[1]):
    m = MP3(os.path.join(sys.argv[1], name))
    for k in ('TIT2', 'TPE1', 'TALB', 'TCON', 'TRCK', 'TYER'):
        n += len(str(m.tags.get(k, '')))
    n += len(m.tags.getall('COMM')) + int(m.info.length) + m.info.bitrate
print((time.perf_counter() - t) * 1000)
)PY";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), folder});
    p.waitForFinished(600000);
    bool ok = false;
    const double ms = p.readAllStandardOutput().trimmed().toDouble(&ok);
    if (!ok)
        std::fprintf(stderr, "mutagen: %s\n", p.readAllStandardError().constData());
    return ok ? ms : -1;
}

// Unlike the mutagen time, this one includes starting the process and reading the file.
double sortCommand(const QString &input)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("sort"), {QStringLiteral("-f"), QStringLiteral("-V"), input});
    p.waitForFinished(600000);
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before the QApplication is built, which picks its platform then.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/wavelorn-bench-advtags-XXXXXX"));
    const QString folder = work.filePath(QStringLiteral("music"));
    QDir().mkpath(folder);
    QDir().mkpath(work.filePath(QStringLiteral("home/Documents")));
    // Set before the editor exists, so that it works with the temporary home and settings instead
    // of the user's.
    qputenv("HOME", QFile::encodeName(work.filePath(QStringLiteral("home"))));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, work.filePath(QStringLiteral("settings")));
    QStringList files;
    for (int i = 0; i < count; ++i) {
        // The index keeps names unique while the leading number repeats: file 25 is "06 - Title
        // 25.mp3".
        files << folder + QStringLiteral("/%1 - Title %2.mp3").arg(i % 20 + 1, 2, 10, QLatin1Char('0')).arg(i);
        writeMp3(files.last(), i);
    }
    std::printf("%d files in %s\n\nlisting (ms)\n", count, qPrintable(folder));

    frmMain editor;
    editor.Timer1->stop();
    std::vector<double> ours, taglib;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer t;
        t.start();
        editor.LoadFolder(folder);
        // The folder is read on a worker: the listing ends when its rows are in.
        platform::waitUntil([&editor] { return !editor.reading(); }, -1, 1);
        ours.push_back(double(t.nsecsElapsed()) / 1e6);
        taglib.push_back(taglibList(files));
        std::printf("  run %d: wavelorn %.0f   taglib %.0f\n", run + 1, ours.back(), taglib.back());
    }
    const double mutagen = mutagenList(folder);
    std::printf("  median: wavelorn %.0f   taglib %.0f   (mutagen, one run: %.0f)\n\n", median(ours), median(taglib),
                mutagen);

    FileListModel *rows = editor.ListView1->rows();
    std::printf("sort of %d rows by each column (ms): first sort, re-sort, sort -f -V\n", rows->rowCount());
    for (int c = 0; c < FileListModel::ColumnCount; ++c) {
        QFile texts(work.filePath(QStringLiteral("column.txt")));
        texts.open(QIODevice::WriteOnly);
        for (int r = 0; r < rows->rowCount(); ++r)
            texts.write(rows->text(r, c).toUtf8() + '\n');
        // Closing flushes the texts, which sort then opens by name.
        texts.close();
        // A new model for each column, so that its first sort starts from the listed order, not
        // from the order the previous column left. The copying stays outside the time.
        FileListModel fresh;
        std::vector<FileListModel::Cells> copy;
        for (int r = 0; r < rows->rowCount(); ++r) {
            FileListModel::Cells cells;
            for (int k = 0; k < FileListModel::ColumnCount; ++k)
                cells[size_t(k)] = rows->text(r, k);
            copy.push_back(cells);
        }
        fresh.setRows(copy);
        QElapsedTimer t;
        t.start();
        fresh.sortRows(c, true);
        const double first = double(t.nsecsElapsed()) / 1e6;
        std::vector<double> again, peer;
        for (int run = 0; run < 3; ++run) {
            t.restart();
            // The flag runs false, true, false after the first sort's true, so each re-sort
            // reverses the direction.
            fresh.sortRows(c, run % 2 == 1);
            again.push_back(double(t.nsecsElapsed()) / 1e6);
            peer.push_back(sortCommand(texts.fileName()));
        }
        std::printf("  %-13s %7.1f %7.1f %7.1f\n", qPrintable(FileListModel::caption(c)), first, median(again),
                    median(peer));
    }
    return 0;
}
