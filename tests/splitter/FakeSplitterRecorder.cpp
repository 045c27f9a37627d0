/*
 * Plays out one scripted export: the call is logged, may be refused at once, and otherwise writes
 * its file and reports the end later.
 */
#include "splitter/FakeSplitterRecorder.h"

#include <QFile>
#include <QTimer>

int FakeSplitterRecorder::ExportRange(int r, int c, int b, int f, int t, const QString &path)
{
    note("ExportRange(" + args(r, c, b, f, t, path) + ")");
    const int result = exportResults.isEmpty() ? 0 : exportResults.takeFirst();
    if (result != 0) return result;
    const int done = exportDoneResults.isEmpty() ? 0 : exportDoneResults.takeFirst();
    if (writeFiles && done == 0) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(fileBytes);
    }
    // The zero timer fires from the event loop, so ExportDone arrives only after the caller has
    // its return value.
    if (autoExportDone) QTimer::singleShot(0, this, [this, done] { emit ExportDone(done); });
    return 0;
}
