#pragma once
// The CD windows on scratch folders with a scripted recorder and a host that records
// what the windows ask of the main window. The recorder's events reach the windows
// through the program's own handlers (RipEvents), called by the test.
#include "cd/RipEvents.h"
#include "cd/RipHost.h"
#include "cd/RipRecorder.h"
#include "cd/frmExtract.h"
#include "cd/frmRipCD.h"
#include "common/CdImages.h"
#include "common/TestDirs.h"
#include "core/Globals.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QFile>
#include <QImage>
#include <QMap>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

// A recorder that answers from a script and records every call.
struct ScriptedRecorder : RipRecorder {
    struct Disc {
        QList<int> lengths;      // seconds per track; 0 or less: data
        QStringList titles;      // CD-database titles
        QStringList info;        // CD-database album, artist, year, genre
    };
    QList<QString> driveNames{QStringLiteral("D: Test Drive")};
    QList<int> status{2};        // per drive
    QList<Disc> discs{Disc{}};   // per drive
    QList<int> trackCounts;      // per drive when set: CDTrackCount answers this instead
    QMap<int, QString> driveErrors;  // why a drive's disc cannot be read

    int connects = 0, cancels = 0;
    QList<int> queries;                          // drives
    QList<std::tuple<int, int, QString>> rips;   // drive, track, path
    QList<int> options;                          // SetCDOption
    int failNextRips = 0;                        // the next rips end with this result
    int lastResult = 0;

    int CDDriveCount() override { return int(driveNames.size()); }
    QString CDDriveName(int d) override { return driveNames.value(d); }
    int CDDriveStatus(int d) override { return status.value(d); }
    int CDTrackCount(int d) override
    {
        if (d < trackCounts.size())
            return trackCounts[d];
        if (status.value(d) != 2)
            return -36;
        return int(discs.value(d).lengths.size());
    }
    QString CDDriveError(int d) override { return driveErrors.value(d); }
    int CDTrackLength(int d, int t) override { return discs.value(d).lengths.value(t - 1); }
    QString FormatTime(qint64 ms, int, int) override
    {
        const qint64 s = ms / 1000;
        return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QChar('0')).arg(s % 60, 2, 10, QChar('0'));
    }
    void SetCDOption(int option) override { options << option; }
    void CDDBConnect() override { ++connects; }
    void CDDBQuery(int d, int) override { queries << d; }
    QString CDDBTrackTitle(int d, int t) override { return discs.value(d).titles.value(t - 1); }
    QString CDDBDiscInfo(int d, int field) override { return discs.value(d).info.value(field); }
    QMap<QPair<int, int>, QString> pictures;     // CDAlbumPicture's answers by index and type
    QString CDAlbumPicture(int index, int type) override { return pictures.value(qMakePair(index, type)); }
    int RipTrackToWav(int d, int t, const QString &path) override
    {
        rips << std::make_tuple(d, t, path);
        return 0;
    }
    void CancelRip() override { ++cancels; }
    int RipResult() override { return lastResult; }
    QString RipErrorText() override { return lastResult ? QStringLiteral("Could not read track") : QString(); }
};

struct TestHost : RipHost {
    explicit TestHost(RipRecorder &r) : rec(r) {}
    RipRecorder &recorder() override { return rec; }
    void hideReadingDisk() override { ++readingDiskHidden; }
    void ClearAll() override { ++queueCleared; }
    void UpdateSaveLable() override { ++saveLabels; }
    void setAlbumCover(const QImage &image) override { cover = image; }
    void showSplit() override
    {
        ++splitAsked;
        G.TitleSplitChoice = int16_t(splitAnswer);
    }
    void showCoverSearch() override { ++coverSearches; }
    void showMoreInfo() override { ++moreInfos; }

    RipRecorder &rec;
    int readingDiskHidden = 0, queueCleared = 0, saveLabels = 0, splitAsked = 0, coverSearches = 0, moreInfos = 0;
    int splitAnswer = 1;
    QImage cover;
};


struct CdWindows : ::testing::Test {
    TestDir app, media, priv, discs;
    // A drive for the Discavel control the extraction window prepares.
    std::optional<CdDriveList> drives{std::in_place, QStringList{CdDiscImage::audio(1, 2).write(discs.path(), "disc")}};
    ScriptedRecorder rec;
    TestHost host{rec};
    RipEvents events{host};
    std::deque<std::function<int(QDialog *)>> script;
    QStringList shown;       // modal windows by class name
    QStringList messages;    // "title|text"
    QMessageBox::StandardButton answer = QMessageBox::Ok;

    void SetUp() override
    {
        G = ProgramValues();
        G.AppPath = app.path();
        G.DefaultAudioFolder = media.path();
        G.OutputFolder = media.path();
        platform::setAppPath(app.path());
        platform::setPrivateFolder(priv.path());
        frmRipCD::CDDBFailCount = 0;
        platform::setModalHandler([this](QDialog *d) {
            shown << QString::fromLatin1(d->metaObject()->className());
            if (script.empty())
                return int(QDialog::Rejected);
            auto step = std::move(script.front());
            script.pop_front();
            return step(d);
        });
        platform::setMessageHandler([this](QMessageBox::Icon, const QString &title, const QString &text,
                                           QMessageBox::StandardButtons) {
            messages << title + '|' + text;
            return answer;
        });
    }
    void TearDown() override
    {
        platform::setModalHandler({});
        platform::setMessageHandler({});
        platform::setFileDialogHandler({});
        platform::setAppPath(QString());
        platform::setPrivateFolder(QString());
    }

    // A disc of n audio tracks of the given seconds.
    static ScriptedRecorder::Disc audioDisc(int n, int seconds = 200)
    {
        ScriptedRecorder::Disc d;
        for (int i = 0; i < n; ++i)
            d.lengths << seconds;
        return d;
    }
    std::unique_ptr<frmRipCD> openCd()
    {
        auto w = std::make_unique<frmRipCD>(host);
        w->show();
        return w;
    }
    // Ends the scripted rip that runs: the file appears (unless the rip fails) and
    // the recorder's events follow.
    void finishRip(int result = 0)
    {
        ASSERT_FALSE(rec.rips.isEmpty());
        rec.lastResult = result;
        if (result == 0) {
            QFile f(std::get<2>(rec.rips.last()));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << std::get<2>(rec.rips.last()).toStdString();
        }
        events.RipProgress(0, 0, 50);
        events.RipProgress(0, 0, 100);
        events.TrackRipped(0, 0, result);
    }
    // Script step: press Go in the extraction window and finish every rip it starts.
    std::function<int(QDialog *)> goAndRip(std::function<void(frmExtract &)> before = {},
                                           std::function<void(frmExtract &, int)> afterEach = {})
    {
        return [this, before, afterEach](QDialog *d) {
            auto *x = qobject_cast<frmExtract *>(d);
            if (before)
                before(*x);
            x->cmdGo_Click();
            int guard = 0;
            while (frmExtract::current() == x && x->isVisible() && ++guard < 200) {
                finishRip();
                if (afterEach)
                    afterEach(*x, guard);
            }
            return x->result();
        };
    }
};
