#pragma once
// A recorder with its CD events recorded, on disc images in a scratch folder.
#include "common/CdImages.h"
#include "common/TestDirs.h"
#include "platform/Wait.h"
#include "recorder/SoundRecorder.h"

#include <QList>
#include <QObject>
#include <gtest/gtest.h>

struct RecorderEvents {
    explicit RecorderEvents(SoundRecorder &rec)
    {
        QObject::connect(&rec, &SoundRecorder::RipProgress, [this](int, int, int p) { progress << p; });
        QObject::connect(&rec, &SoundRecorder::TrackRipped, [this](int d, int t, int r) { ripped << QList<int>{d, t, r}; });
        QObject::connect(&rec, &SoundRecorder::CDDBConnectDone, [this](int r) { connects << r; });
        QObject::connect(&rec, &SoundRecorder::CDDBQueryDone, [this](int d, int r) { queries << QList<int>{d, r}; });
    }
    QList<int> progress;
    QList<QList<int>> ripped;   // drive, track, result
    QList<int> connects;
    QList<QList<int>> queries;  // drive, result
};

// Rips one track and waits for its TrackRipped; the result code, or -1 when none came.
inline int ripAndWait(SoundRecorder &rec, RecorderEvents &ev, int drive, int track, const QString &dst,
                      int timeoutMs = 60000)
{
    ev.ripped.clear();
    ev.progress.clear();
    if (rec.RipTrackToWav(drive, track, dst) != 0)
        return -2;
    if (!platform::waitUntil([&] { return !ev.ripped.isEmpty(); }, timeoutMs, 10))
        return -1;
    return ev.ripped.first().value(2);
}
