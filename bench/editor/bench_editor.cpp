// The audio editor at the work a user waits for, beside the ffmpeg command doing the
// same with the same settings, in interleaved runs (ours, then ffmpeg, then ours
// again ...) so that the machine's load touches both sides alike:
//   - opening a 10-minute MP3 (File > Open until the waveform is there) beside
//     ffmpeg decoding it to a WAV;
//   - saving that document as MP3 (CBR 128 kbit/s), WMA (128 kbit/s) and M4A
//     (128 kbit/s) with the tags, through the menu commands, beside ffmpeg encoding
//     the document's WAV with the same tags;
//   - the waveform's full redraw of a 1-hour document (44.1 kHz stereo), once the
//     peaks are built.
// Prints each run, then the medians and their ratios.
//   build/bin/bench_editor [--runs=N] [--filter=text]
#include "../common/BenchWav.h"
#include "core/Globals.h"
#include "editor/EditorValues.h"
#include "editor/frmDialog2.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/Wait.h"
#include "recorder/SoundRecorder.h"
#include "tagattributes/TagHolder.h"
#include "trackinfo/GenreList.h"
#include "waveeditor/WaveDocument.h"
#include "waveeditor/WaveView.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

QTemporaryDir *g_dir = nullptr;

QString path(const QString &name) { return g_dir->filePath(name); }

// A chord with some noise and a slow swell, so encoders and the drawing have real work.
bool writeMusic(const QString &file, int seconds)
{
    const int rate = 44100;
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(bench::wavHeader(rate, 2, quint32(qint64(rate) * seconds * 4)));
    std::vector<int16_t> block(size_t(rate) * 2);
    uint32_t noise = 1;
    for (int s = 0; s < seconds; ++s) {
        const double swell = 0.5 + 0.5 * std::sin(s * 0.05);
        for (int i = 0; i < rate; ++i) {
            const double t = double(s) + double(i) / rate;
            noise = noise * 1664525u + 1013904223u;
            const double n = (int(noise >> 16) - 32768) / 32768.0 * 0.02;
            const double v = swell * (0.3 * std::sin(2 * M_PI * 220 * t) + 0.2 * std::sin(2 * M_PI * 330 * t)
                                      + 0.1 * std::sin(2 * M_PI * 1760 * t)) + n;
            block[size_t(i) * 2] = int16_t(v * 32767 * 0.8);
            block[size_t(i) * 2 + 1] = int16_t(v * 32767 * 0.7);
        }
        f.write(reinterpret_cast<const char *>(block.data()), qint64(block.size() * 2));
    }
    return true;
}

bool runFfmpeg(const QStringList &args)
{
    QProcess p;
    p.start("ffmpeg", QStringList{"-v", "error", "-y"} + args);
    p.waitForFinished(-1);
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

double seconds(const std::function<bool()> &run, bool *ok)
{
    QElapsedTimer t;
    t.start();
    *ok = run() && *ok;
    return t.nsecsElapsed() / 1e9;
}

// The tags of every save, ours through the carried tags, ffmpeg's as -metadata.
const char *const kTitle = "Morning Light", *const kArtist = "The Paper Boats", *const kAlbum = "Harbour Songs",
                  *const kComment = "Live take", *const kGenre = "Rock";
const int kYear = 1999, kTrack = 7;

void carryTags()
{
    G.TagTitle = kTitle;
    G.TagArtist = kArtist;
    G.TagAlbum = kAlbum;
    G.TagComment = kComment;
    G.TagYear = QString::number(kYear);
    G.TagGenre = kGenre;
    G.TagTrack = QString::number(kTrack);
    TagHolder *h = TagHolder::instance();
    h->HolderTitle = kTitle;
    h->HolderArtist = kArtist;
    h->HolderAlbum = kAlbum;
    h->HolderComment = kComment;
    h->HolderYear = kYear;
    h->HolderTrackNumber = kTrack;
    h->HolderGenreIndex = 17;   // "Rock"
}

QStringList ffmpegTags()
{
    return {"-metadata", QString("title=") + kTitle, "-metadata", QString("artist=") + kArtist,
            "-metadata", QString("album=") + kAlbum, "-metadata", QString("comment=") + kComment,
            "-metadata", QString("date=%1").arg(kYear), "-metadata", QString("genre=") + kGenre,
            "-metadata", QString("track=%1").arg(kTrack)};
}

struct Pair {
    const char *name;
    std::function<bool()> ours;
    std::function<bool()> ffmpeg;
};

} // namespace

int main(int argc, char **argv)
{
    // The editor as the tests run it: no start-up wait, no sound card, no mixer.
    qputenv("WAVELORN_NO_INIT_DELAY", "1");
    qputenv("WAVELORN_MIXER_DEVICE", "none");
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 3;
    QString filter;
    for (const QString &a : app.arguments().mid(1)) {
        if (a.startsWith("--runs=")) runs = std::max(1, a.mid(7).toInt());
        else if (a.startsWith("--filter=")) filter = a.mid(9);
    }
    auto wanted = [&](const QString &name) { return filter.isEmpty() || name.contains(filter, Qt::CaseInsensitive); };

    QTemporaryDir dir;
    g_dir = &dir;
    QDir().mkpath(path("app"));
    QDir().mkpath(path("media"));
    platform::setAppPath(path("app"));
    platform::setMediaFolder(path("media"));
    G.AppPath = path("app");
    G.DefaultAudioFolder = path("media");
    InitGenre();

    // The user's answers: the file dialog names the next file, messages are kept,
    // modal windows (the tag fields before an MP3 or WMA save) are closed at once.
    QString nextFile;
    QStringList messages;
    platform::setFileDialogHandler([&](platform::FileDialogKind, const QString &, const QString &, const QString &) {
        return QStringList{nextFile};
    });
    platform::setMessageHandler([&](QMessageBox::Icon, const QString &title, const QString &text,
                                    QMessageBox::StandardButtons) {
        messages << title + ": " + text;
        return QMessageBox::Ok;
    });
    platform::setModalHandler([](QDialog *) { return int(QDialog::Rejected); });

    SoundRecorder mainRecorder;
    auto editor = std::make_unique<frmDialog2>([&] { return &mainRecorder; });
    frmDialog2 *e = editor.get();
    e->Form_Load();
    e->show();

    // A command of the editor, timed until its recorder job has ended; a message
    // other than the save's own is a failure.
    auto command = [&](const QString &file, const std::function<void()> &go, const QString &expected) {
        nextFile = file;
        messages.clear();
        go();
        platform::waitUntil([&] { return e->job() == frmDialog2::Job::None; }, 600000, 5);
        QApplication::processEvents();   // the waveform's paint
        const bool ok = messages == (expected.isEmpty() ? QStringList() : QStringList{expected});
        if (!ok) std::fprintf(stderr, "%s\n", qPrintable(messages.join('\n')));
        return ok;
    };

    const QString music = path("media/ten-minutes.wav"), mp3 = path("media/ten-minutes.mp3");
    std::vector<Pair> pairs;
    const QString document = path("document.wav");
    pairs.push_back({"open 10-min MP3", [&] { return command(mp3, [&] { e->OpenForEdit(); }, QString()); },
                     [&] { return runFfmpeg({"-i", mp3, path("ff-open.wav")}); }});
    auto save = [&](QAction *a, const QString &file) {
        return [&, a, file] {
            carryTags();
            e->NCTWavPlayer1->setSelectionActive(false);
            return command(file, [a] { a->trigger(); }, "File Save: File Saved as " + file);
        };
    };
    pairs.push_back({"save MP3 CBR 128k", save(e->mnuSaveAsMP3, path("ours.mp3")), [&] {
                         return runFfmpeg(QStringList{"-i", document, "-c:a", "libmp3lame", "-b:a", "128k",
                                                      "-compression_level", "5"} + ffmpegTags() << path("ff.mp3"));
                     }});
    pairs.push_back({"save WMA 128k", save(e->mnuSaveAsWMA, path("ours.wma")), [&] {
                         return runFfmpeg(QStringList{"-i", document, "-c:a", "wmav2", "-b:a", "128k"} + ffmpegTags()
                                          << path("ff.wma"));
                     }});
    pairs.push_back({"save M4A 128k", save(e->mnuSaveasM4A, path("ours.m4a")), [&] {
                         return runFfmpeg(QStringList{"-i", document, "-c:a", "aac", "-b:a", "128k"} + ffmpegTags()
                                          << path("ff.m4a"));
                     }});

    if (std::any_of(pairs.begin(), pairs.end(), [&](const Pair &p) { return wanted(p.name); })) {
        if (!writeMusic(music, 600) || !runFfmpeg({"-i", music, "-c:a", "libmp3lame", "-b:a", "192k", mp3})) {
            std::fprintf(stderr, "could not make the 10-minute MP3\n");
            return 1;
        }
        // The document the saves start from: the MP3 opened in the editor; ffmpeg
        // encodes the same samples from the editor's own WAV of it.
        if (!command(mp3, [&] { e->OpenForEdit(); }, QString())) return 1;
        QFile::copy(frmDialog2::tempNPath(), document);
    }
    std::printf("%-20s %4s %10s %10s %7s\n", "work", "run", "ours ms", "ffmpeg ms", "ratio");
    std::vector<QString> summary;
    for (const Pair &p : pairs) {
        if (!wanted(p.name)) continue;
        std::vector<double> ours, ff;
        bool ok = true;
        for (int i = 0; i < runs; ++i) {
            ours.push_back(seconds(p.ours, &ok));
            ff.push_back(seconds(p.ffmpeg, &ok));
            std::printf("%-20s %4d %10.0f %10.0f %7.2f\n", p.name, i + 1, ours.back() * 1000, ff.back() * 1000,
                        ours.back() / ff.back());
            std::fflush(stdout);
        }
        summary.push_back(QString::asprintf("%-20s %10.0f %10.0f %7.2f%s", p.name, bench::median(ours) * 1000,
                                            bench::median(ff) * 1000, bench::median(ours) / bench::median(ff), ok ? "" : "  (a run failed)"));
    }
    if (!summary.empty()) {
        std::printf("\nmedians of %d runs\n%-20s %10s %10s %7s\n", runs, "work", "ours ms", "ffmpeg ms", "ratio");
        for (const QString &line : summary) std::printf("%s\n", qPrintable(line));
    }

    if (wanted("redraw")) {
        // A 1-hour document, opened straight into the wave editor.
        const QString hour = path("one-hour.wav");
        QFile::remove(music);
        if (!writeMusic(hour, 3600) || !e->NCTWavPlayer1->OpenFile(hour)) {
            std::fprintf(stderr, "could not make the 1-hour document\n");
            return 1;
        }
        QFile::remove(hour);
        WaveView *v = e->waveView;
        v->refresh();
        v->setVisibleRange(0, 0);
        QImage canvas(v->size(), QImage::Format_ARGB32_Premultiplied);
        QElapsedTimer t;
        t.start();
        v->render(&canvas);
        const double first = t.nsecsElapsed() / 1e6;
        std::vector<double> redraws;
        for (int i = 0; i < std::max(runs, 20); ++i) {
            t.restart();
            v->render(&canvas);
            redraws.push_back(t.nsecsElapsed() / 1e6);
        }
        // With a selection over the middle third, as after a drag.
        const int64_t frames = e->NCTWavPlayer1->SampleCount();
        e->NCTWavPlayer1->setSelectionStart(frames / 3);
        e->NCTWavPlayer1->setSelectionEnd(frames * 2 / 3);
        e->NCTWavPlayer1->setSelectionActive(true);
        std::vector<double> selected;
        for (int i = 0; i < std::max(runs, 20); ++i) {
            t.restart();
            v->render(&canvas);
            selected.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("\n1-hour document (%lld frames), view %dx%d\n", (long long)frames, v->width(), v->height());
        std::printf("first draw (peaks built): %8.1f ms\n", first);
        std::printf("full redraw, median:      %8.2f ms (worst %.2f)\n", bench::median(redraws),
                    *std::max_element(redraws.begin(), redraws.end()));
        std::printf("with a selection, median: %8.2f ms (worst %.2f)\n", bench::median(selected),
                    *std::max_element(selected.begin(), selected.end()));
    }
    e->close();
    platform::setFileDialogHandler({});
    platform::setMessageHandler({});
    platform::setModalHandler({});
    return 0;
}
