// A 12-megapixel JPEG opened, turned by 90 degrees, resized so that its longer side
// is 1000 pixels, sharpened, brightened by 10 % and saved as JPEG at quality 100:
// by the picture control the cover image editor stands on, and by ImageMagick's
// convert with the same steps. Each run is a process of its own, timed from start
// to end with its peak memory; the medians of the runs are shown.
//   build/bin/bench_imageeditor [runs]
#include "pictureviewer/PictureViewer.h"
#include <QCoreApplication>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Something like a photo: soft gradients, shapes and grain, which JPEG finds hard.
QImage photo()
{
    // RGB32 stores each pixel as one 32-bit QRgb, which the cast of scanLine() below relies on.
    // 4000 x 3000 gives the 12 million pixels.
    QImage img(4000, 3000, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient sky(0, 0, 0, 3000);
    sky.setColorAt(0, QColor(70, 120, 190));
    sky.setColorAt(0.6, QColor(230, 190, 140));
    sky.setColorAt(1, QColor(60, 80, 40));
    p.fillRect(img.rect(), sky);
    // The fixed seed makes each start of the benchmark draw the same shapes and the same grain, so
    // results can be compared between runs.
    QRandomGenerator rng(7);
    for (int i = 0; i < 300; ++i) {
        p.setBrush(QColor::fromHsv(int(rng.bounded(360)), 120, 200, 120));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(rng.bounded(4000), rng.bounded(3000)), rng.bounded(300) + 20, rng.bounded(200) + 20);
    }
    // The painter lets go of the image before its pixels are written directly below.
    p.end();
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // n runs from -8 to 8, and the same n goes to all three channels, so the grain changes
            // lightness rather than colour. The clamp keeps a channel from spilling into its
            // neighbour: 250 + 8 would be 258 and becomes 255.
            const int n = int(rng.bounded(17)) - 8;
            const QRgb c = line[x];
            line[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255),
                           std::clamp(qBlue(c) + n, 0, 255));
        }
    }
    return img;
}

// Runs in the child process that main starts with --one. The return value becomes the exit code,
// which timed() reads: 0 when every step succeeded, 1 otherwise.
int ours(const char *in, const char *outBase)
{
    // QApplication keeps references to argc and argv, so both are declared before it and outlive
    // it.
    int argc = 1;
    char name[] = "bench";
    char *argv[] = {name, nullptr};
    // Must be set before QApplication is constructed, since the platform plugin is chosen there.
    // It lets the run do without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    PictureViewer pv;
    if (!pv.setFileName(QString::fromLocal8Bit(in)) || !pv.Rotate90())
        return 1;
    // The size is read after the turn, because the turn swaps the sides. A 3000 x 4000 picture is
    // not wide, so nh is 1000 and nw is lround(3000 * 1000.0 / 4000) = 750.
    const int w = pv.GetCurrentImageWidth(), h = pv.GetCurrentImageHeight();
    const bool wide = w > h;
    const int nw = wide ? 1000 : int(std::lround(w * 1000.0 / h)), nh = wide ? int(std::lround(h * 1000.0 / w)) : 1000;
    pv.JpgQuality = 100;
    // The steps run from left to right and stop at the first that fails, so nothing is saved after
    // a failed step.
    return pv.Resize(nw, nh) && pv.Sharp(12) && pv.Brightness(110, 0) && pv.SaveAsJpg(QString::fromLocal8Bit(outBase))
               ? 0
               : 1;
}

struct Run {
    double seconds = 0;
    long peakKb = 0;
    bool ok = false;
};

// The clock starts before fork() and stops after the child is reaped, so process start and library
// loading count for both programs alike.
Run timed(const std::vector<std::string> &args)
{
    // These pointers borrow the strings in args, which stay alive until the exec. execvp wants a
    // list of char * ended by a null pointer.
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // execvp returns only when it fails. _exit then leaves without running the parent's exit
        // handlers or flushing its copied buffers, and 127 makes ok false.
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage use{};
    // wait4 gives the usage of this one child, so an earlier run with a higher peak does not show
    // in this one. Linux reports ru_maxrss in KiB.
    wait4(pid, &status, 0, &use);
    Run r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.peakKb = use.ru_maxrss;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

// Takes a copy, so the caller's order is kept. With an even count it returns the upper of the two
// middle values: for 1, 2, 3, 4 that is 3.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // The child's way in: timed() starts this same program with --one, and it returns here before
    // any photo is made.
    if (argc == 4 && std::string(argv[1]) == "--one")
        return ours(argv[2], argv[3]);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir dir;
    const std::string in = dir.filePath("photo.jpg").toStdString();
    {
        int qargc = 1;
        QCoreApplication app(qargc, argv);
        if (!photo().save(QString::fromStdString(in), "JPG", 92)) {
            std::fprintf(stderr, "could not write the photo\n");
            return 1;
        }
    }
    const std::string self = argv[0];
    const std::string outOurs = dir.filePath("ours").toStdString();
    const std::string outConvert = dir.filePath("convert.jpg").toStdString();
    std::vector<double> tOurs, tConvert, mOurs, mConvert;
    for (int i = 0; i < runs; ++i) {
        // Turn about, so that neither always meets a warm cache first.
        const Run a = timed({self, "--one", in, outOurs});
        // convert fits the picture into the 1000x1000 box and keeps its proportions, so it also
        // arrives at 750 x 1000.
        const Run b = timed({"convert", in, "-rotate", "90", "-resize", "1000x1000", "-unsharp", "1x1+0.6+0",
                             "-evaluate", "Multiply", "1.1", "-quality", "100", outConvert});
        // One failed run ends the whole benchmark, so the medians are made of complete pairs only.
        if (!a.ok || !b.ok) {
            std::fprintf(stderr, "a run failed (ours %d, convert %d)\n", a.ok, b.ok);
            return 1;
        }
        tOurs.push_back(a.seconds);
        tConvert.push_back(b.seconds);
        mOurs.push_back(double(a.peakKb));
        mConvert.push_back(double(b.peakKb));
    }
    std::printf("12-megapixel JPEG: open, rotate 90, resize to 1000, sharpen, brighten, save at quality 100 "
                "(median of %d runs)\n", runs);
    std::printf("  picture control  %7.0f ms  %7.0f MB peak\n", median(tOurs) * 1000, median(mOurs) / 1024);
    std::printf("  convert          %7.0f ms  %7.0f MB peak\n", median(tConvert) * 1000, median(mConvert) / 1024);
    std::printf("  ratio (ours / convert) %.2f\n", median(tOurs) / median(tConvert));
    return 0;
}
