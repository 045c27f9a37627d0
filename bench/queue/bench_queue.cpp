// Queue bulk paths against peers, at 1,000 and 10,000 rows (the growth should be linear).
#include "deckplayer/DeckPlayer.h"
#include "core/Globals.h"
#include "platform/Dialogs.h"
#include "queue/ConversionQueue.h"
#include "queue/frmSelectFiles.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <map>

namespace {

// One folder of n small audio files per size, made once.
QString folderOf(int n)
{
    // The static folder lives until the process exits and takes its files with it, so one set per
    // size serves the benchmarks that ask for it.
    static QTemporaryDir root(QDir::tempPath() + "/wavelorn-bench-XXXXXX");
    static std::map<int, QString> made;
    if (auto it = made.find(n); it != made.end())
        return it->second;
    const QString dir = root.filePath(QString::number(n));
    QDir().mkpath(dir);
    for (int i = 0; i < n; ++i) {
        // Padding to five digits makes name order equal number order: i = 42 gives "Track
        // 00042.mp3", and 10,000 files end at 09999.
        QFile f(dir + QStringLiteral("/Track %1.mp3").arg(i, 5, 10, QLatin1Char('0')));
        f.open(QIODevice::WriteOnly);
        f.write("x", 1);
    }
    made[n] = dir;
    return dir;
}

// Members are destroyed in reverse order, so the queue goes first, while the view and player it
// points to still exist. Keep it declared last.
struct QueueRig {
    QTreeWidget view;
    DeckPlayer player;
    ConversionQueue queue{&view, &player};
};

void BM_PickerDone(benchmark::State &state)
{
    const int n = int(state.range(0));
    G.IgnoreIndex = 0;
    G.FileTypeFilter.fill(1);
    G.LastInputFolder = folderOf(n);
    QueueRig rig;
    frmSelectFiles *picker = rig.queue.picker();
    // The handler answers for the dialog at once with its current result, so no user is needed. It
    // has to be in place before execModal.
    platform::setModalHandler([](QDialog *d) { return d->result(); });
    platform::execModal(picker); // activation lists the folder
    picker->AddAll();
    if (picker->selectedNames().size() != n)
        state.SkipWithError("selection incomplete");
    // Only Done is timed. Listing and selecting happen once above, and each pass repeats Done on
    // the same picker.
    for (auto _ : state)
        picker->Done();
    platform::setModalHandler({});
    state.SetComplexityN(n);
    // Read after the last pass, so it shows what the repeated Done calls left in the queue.
    state.counters["rows"] = rig.queue.count();
}

// Peer: measure every file and build its list row, nothing else.
void BM_PeerStatAndRows(benchmark::State &state)
{
    const int n = int(state.range(0));
    const QString dir = folderOf(n);
    // Names are listed before the timed loop, which leaves only the stat and the row building in
    // the measurement.
    const QStringList names = QDir(dir).entryList(QDir::Files, QDir::Name);
    QTreeWidget view;
    for (auto _ : state) {
        // The tree owns its items, so from the second pass on this also deletes the n rows of the
        // pass before, inside the timing.
        view.clear();
        QList<QTreeWidgetItem *> items;
        for (const QString &name : names) {
            const QFileInfo fi(dir + '/' + name);
            items << new QTreeWidgetItem(QStringList{QString(), name, dir, QString::number(fi.size())});
        }
        view.addTopLevelItems(items);
    }
    state.SetComplexityN(n);
}

void writeDefaultList(int n)
{
    QueueRig rig;
    const QString dir = folderOf(n);
    QStringList paths, names;
    for (const QString &name : QDir(dir).entryList(QDir::Files, QDir::Name)) {
        paths << dir + '/' + name;
        names << name;
    }
    rig.queue.replaceAll(paths, names);
    rig.queue.SaveDefaultPlayList();
}

void BM_LoadDefaultPlayList(benchmark::State &state)
{
    const int n = int(state.range(0));
    static QTemporaryDir app(QDir::tempPath() + "/wavelorn-bench-app-XXXXXX");
    // The folder is static, so the path stored in the global still exists after this function
    // returns.
    G.AppPath = app.path();
    writeDefaultList(n);
    QueueRig rig;
    for (auto _ : state)
        rig.queue.LoadPlayList(ConversionQueue::defaultPlayListPath());
    // Many loads must still leave exactly n rows: if a load appended instead of replacing, two
    // passes would give 2n and fail here.
    if (rig.queue.count() != n)
        state.SkipWithError("rows missing");
    state.SetComplexityN(n);
}

// Peer: read the same file and split it into lines.
void BM_PeerReadLines(benchmark::State &state)
{
    const int n = int(state.range(0));
    writeDefaultList(n);
    for (auto _ : state) {
        QFile f(ConversionQueue::defaultPlayListPath());
        f.open(QIODevice::ReadOnly);
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
        // Uses the result so that the optimizer can't drop the work that produced it.
        benchmark::DoNotOptimize(lines.size());
    }
    state.SetComplexityN(n);
}

} // namespace

// The fit uses the N each benchmark passes to SetComplexityN. Under oN, 10,000 rows should take
// about ten times as long as 1,000.
BENCHMARK(BM_PickerDone)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_PeerStatAndRows)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_LoadDefaultPlayList)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_PeerReadLines)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this must come first.
    // Offscreen lets the widgets work without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
