#pragma once
// Stand-ins for the batch tests: a host with a plain queue, a converter and a
// recorder that raise their events on cue, and answers for every message box.
#include "convert/ConversionBatch.h"
#include "converter/ConvertJob.h"
#include "core/Globals.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/WriteAll.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "common/TestDirs.h"

namespace batchtest {

inline void touch(const QString &path, const QByteArray &bytes = "data")
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

class TestHost : public BatchHost {
public:
    QStringList paths, names;
    int selected = -1, posn = 0, playPosn = 0;
    int format = fmt::MP3;
    bool ape = false;
    bool queueEnabled = true, startEnabled = true;
    int startPicture = 29;
    QString caption, lyrics, mirrorRoot;
    bool aborting = false, scroller = false;
    QStringList log, nowPlaying, events;
    int restarts = 0, saves = 0, replaced = 0, notices = 0, updates = 0, carried = 0, cleaned = 0, stops = 0;
    std::vector<StepTagInfo> carry;
    QStringList lyricsAdded;   // AddLyricsM4A: path and the lyrics it had then
    struct MirrorCall { QString src, second, outputName; };
    std::vector<MirrorCall> mirrorCalls;
    std::function<void()> onReplace;
    std::function<void()> onRestart;

    void setRows(const QStringList &files)
    {
        paths = files;
        names.clear();
        for (const QString &f : files)
            names << platform::displayName(f);
    }
    int rowCount() const override { return int(paths.size()); }
    QString displayName(int r) const override { return r >= 0 && r < names.size() ? names[r] : QString(); }
    QString fullPath(int r) const override { return r >= 0 && r < paths.size() ? paths[r] : QString(); }
    int selectedRow() const override { return selected; }
    void selectRow(int r) override { selected = r < paths.size() ? r : selected; }
    int lstPosn() const override { return posn; }
    void setLstPosn(int r) override { posn = r; }
    void setPlayPosn(int r) override { playPosn = r; }
    void setQueueEnabled(bool on) override { queueEnabled = on; }
    void clearQueue() override { paths.clear(); names.clear(); selected = -1; }
    int chosenFormat() const override { return ape ? 0 : format; }
    bool apeChosen() const override { return ape; }
    QString GetFolders(const QString &src, const QString &second, const QString &outputName) override
    {
        mirrorCalls.push_back({src, second, outputName});
        const QString folder = platform::joinPath(mirrorRoot, platform::displayName(platform::folderOf(src)));
        QDir().mkpath(folder);
        return folder;
    }
    // What the panel does for the selected row, where a test joins the real one.
    std::function<AsideRead()> onUpdate;
    void UpdateID() override
    {
        ++updates;
        panel << "update";
    }
    AsideRead readSelectedRow() override
    {
        ++updates;
        panel << "read";
        return onUpdate ? onUpdate() : AsideRead();
    }
    void showSelectedRow() override { panel << "show"; }
    QStringList panel;   // the panel's reads the batch asked for, in order
    std::function<QByteArray()> onRowCover;
    QByteArray sourceCoverJpeg() const override { return onRowCover ? onRowCover() : QByteArray(); }
    QString WMALyrics() const override { return lyrics; }
    void setWMALyrics(const QString &t) override { lyrics = t; }
    // What the real tag carry-over, clean-up and M4A reader do, where a test joins them.
    std::function<QString(const StepTagInfo &)> onCarry;
    std::function<void(const QString &)> onCleanUp, onM4A;
    // What the carry-over answers: empty, or why a tag could not be written.
    QString carryOverTags(const StepTagInfo &info) override
    {
        carry.push_back(info);
        return onCarry ? onCarry(info) : QString();
    }
    // The reads go through a worker as the window's do; what a test joins runs
    // where the read is put in place.
    AsideRead GetM4AID3(const QString &path) override { return joined(onM4A, path); }
    bool lyricsFail = false;   // AddLyricsM4A fails, as on a full disk
    std::function<AsideWrite(const QString &)> onLyrics;   // the real writer, where a test joins it
    AsideWrite AddLyricsM4A(const QString &path) override
    {
        lyricsAdded << path + '|' + lyrics;
        if (onLyrics) return onLyrics(path);
        return [fail = lyricsFail] { return !fail; };
    }
    std::function<AsideWrite(const QString &)> onPictures;   // the real writer, where a test joins it
    AsideWrite AddPicturesM4A(const QString &path) override { return onPictures ? onPictures(path) : AsideWrite(); }
    std::function<void(const QString &)> onRowTags;
    AsideRead readRowTags(const QString &path) override { return joined(onRowTags, path); }
    std::function<QString()> onUnread;
    QString sourceTagsUnread() const override { return onUnread ? onUnread() : QString(); }
    std::function<QString()> onTrackTotal;
    QString rowTrackTotal() const override { return onTrackTotal ? onTrackTotal() : QString(); }
    // While set, these reads (M4A rows, a row's own tags) stand for reads that never
    // end: each waits on its worker until the worker is given up.
    // stalling counts those that wait now.
    bool stallReads = false;
    std::shared_ptr<std::atomic<int>> stalling = std::make_shared<std::atomic<int>>(0);
    AsideRead joined(const std::function<void(const QString &)> &on, const QString &path)
    {
        return [on, path, stall = stallReads, stalling = stalling] {
            if (stall) {
                ++*stalling;
                while (!platform::readCancelled())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                --*stalling;
            }
            return TakeRead([on, path] { if (on) on(path); });
        };
    }
    void cleanUpRippedTrack(const QString &path) override
    {
        ++cleaned;
        if (onCleanUp) onCleanUp(path);
    }
    void stopDecks() override { ++stops; }
    void showProtectedNotice() override { ++notices; }
    void saveConfig() override { ++saves; }
    void restartUp() override
    {
        ++restarts;
        if (onRestart) onRestart();
    }
    void replaceConverter() override
    {
        ++replaced;
        if (onReplace) onReplace();
    }
    void setStartPicture(int p) override { startPicture = p; }
    void setStartEnabled(bool e) override { startEnabled = e; }
    void setConvertCaption(const QString &c) override { caption = c; }
    void setAborting(bool s) override { aborting = s; if (s) events << "aborting"; }
    void setNowPlaying(const QString &l, const QString &) override { nowPlaying << l; }
    void showScroller(bool on) override { scroller = on; }
    void logLine(const QString &line) override { log << line; }
};

// The converter on cue. Each encode runs a script: a list of (delay, event),
// event >= 0 a percentage (Working: the converter says the run makes headway), < 0 an error
// -event. The output file (the batch's new file beside it) is written just before
// 100 is raised.
class ScriptConverter : public BatchConverter {
public:
    static constexpr int Working = 1000;
    struct Step { int delayMs; int event; };
    using Script = std::vector<Step>;
    struct Call { Op op; QString src, dst, part; };

    explicit ScriptConverter(ConversionBatch *b) : m_b(b) {}

    std::function<Script(const Call &)> script = [](const Call &) { return Script{{1, 50}, {1, 100}}; };
    // What a finished run writes to its destination.
    std::function<QByteArray(const Call &)> output = [](const Call &) { return QByteArray("data"); };
    std::vector<Call> calls;
    QString errorText;   // what a failed run says
    QString lastErrorText() const override { return errorText; }
    int aborts = 0;
    int generation = 0;   // replace() makes a fresh object: earlier cues go quiet
    QString m_title;
    int track = 0;

    void replace() { ++generation; m_busy = false; m_aborting = false; }

    void encode(Op op, const QString &src, const QString &dst, const QString &part) override
    {
        calls.push_back({op, src, dst, part});
        const QString written = part.isEmpty() ? dst : part;
        m_busy = true;
        const Script s = script(calls.back());
        int at = 0;
        const int gen = generation;
        const size_t callNo = calls.size();
        for (const Step &st : s) {
            at += st.delayMs;
            QTimer::singleShot(at, m_b, [this, st, gen, written, callNo] {
                if (gen != generation || callNo != calls.size() || !m_busy || m_aborting) return;
                if (st.event == Working) {
                    m_b->ConvertWorking();
                } else if (st.event < 0) {
                    m_busy = false;
                    m_b->ConvertError(-st.event);
                } else {
                    if (st.event == 100) {
                        touch(written, output(calls[callNo - 1]));
                        m_busy = false;
                    }
                    m_b->ConvertBlock(st.event);
                }
            });
        }
    }
    // As the real one: the run ends, and Error(Aborted) is raised, a moment later.
    void abortConversion() override
    {
        ++aborts;
        if (!m_busy || m_aborting) return;
        m_aborting = true;
        const int gen = generation;
        QTimer::singleShot(1, m_b, [this, gen] {
            if (gen != generation) return;
            m_busy = false;
            m_aborting = false;
            m_b->ConvertError(conv::Aborted);
        });
    }
    bool isConverting() const override { return m_busy; }
    void setStartPercent(double) override {}
    void setEndPercent(double) override {}
    void setBatchMode(bool) override {}
    void setACMSampleFile(const QString &) override {}
    void setTrackNumber(int n) override { track = n; }
    void setTitle(const QString &t) override { m_title = t; }
    QString title() const override { return m_title; }

private:
    ConversionBatch *m_b;
    bool m_busy = false, m_aborting = false;
};

// The recorder on cue: a run ends after doneAfterMs (never when < 0) with
// result; the destination (or the batch's new file beside it) is written first.
class ScriptRecorder : public BatchRecorder {
public:
    explicit ScriptRecorder(ConversionBatch *b) : m_b(b) {}
    struct Call { int target, rate, channels, bits; QString dst, src, params; bool raw; QString part; };
    std::vector<Call> calls;
    int startStatus = 0;
    int doneAfterMs = 5;
    std::function<int(const Call &)> result = [](const Call &) { return 0; };
    int stops = 0;

    void setTargetFormat(int t) override { m_target = t; }
    void setExternalEncoder(int) override {}
    void setExternalEncoderRawAAC(bool raw) override { m_raw = raw; }
    void setExternalEncoderParameters(const QString &line) override { m_params = line; }
    int convertFile(int rate, int channels, int bits, const QString &dst, const QString &src,
                    const QString &part) override
    {
        calls.push_back({m_target, rate, channels, bits, dst, src, m_params, m_raw, part});
        if (startStatus != 0) return startStatus;
        m_running = true;
        const int run = ++m_run;
        const Call c = calls.back();
        if (doneAfterMs >= 0)
            QTimer::singleShot(doneAfterMs, m_b, [this, run, c] {
                if (run != m_run || !m_running) return;
                const int r = result(c);
                if (r == 0) touch(c.part.isEmpty() ? c.dst : c.part);
                m_running = false;
                m_b->ConversionDone(r);
            });
        return 0;
    }
    void stopConversion() override
    {
        ++stops;
        if (!m_running) return;
        ++m_run;
        QTimer::singleShot(1, m_b, [this] {
            m_running = false;
            m_b->ConversionDone(conv::Aborted);
        });
    }
    bool isConverting() const override { return m_running; }

private:
    ConversionBatch *m_b;
    int m_target = 1, m_run = 0;
    bool m_raw = false, m_running = false;
    QString m_params;
};

// Message boxes, the message window and modal windows answered at once and recorded.
struct Answers {
    QStringList boxes;     // "title|text"
    QStringList messages;  // the message window's texts
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    int messageAnswer = 0; // G.flgMessageNo after the message window
    Answers()
    {
        platform::setMessageHandler([this](QMessageBox::Icon, const QString &t, const QString &x,
                                           QMessageBox::StandardButtons) {
            boxes << t + "|" + x;
            return answer;
        });
        platform::setModalHandler([this](QDialog *) {
            messages << "message";
            G.flgMessageNo = int16_t(messageAnswer);
            return int(QDialog::Accepted);
        });
    }
    ~Answers()
    {
        platform::setMessageHandler({});
        platform::setModalHandler({});
    }
};

// Program-wide values as start-up leaves them, with the folders in a scratch dir.
inline void resetGlobals(const QString &appPath, const QString &outputFolder)
{
    G = ProgramValues();
    G.AppPath = appPath;
    G.OutputFolder = outputFolder;
    G.SavedOutputFolder = outputFolder;
    G.flgDoneSound = 0;
}

// What every batch test starts from: scratch folders for the program, the outputs
// and the sources, a host, answered message boxes and a batch on that host.
class BatchTestBase : public ::testing::Test {
protected:
    TestDir dir;
    TestHost host;
    Answers answers;
    std::unique_ptr<ConversionBatch> batch;
    QString app, out, src;

    void SetUp() override
    {
        app = dir.file("app");
        out = dir.file("out");
        src = dir.file("src");
        for (const QString &d : {app, out, src})
            QDir().mkpath(d);
        resetGlobals(app, out);
        batch = std::make_unique<ConversionBatch>(&host);
    }
    void TearDown() override { batch.reset(); }

    // A decoded source goes to Temp.wav in a folder of the batch's own in the
    // system's temporary folder, never into the program folder, and that folder
    // is gone once the batch has ended.
    void expectScratch(const QString &decoded)
    {
        EXPECT_EQ(platform::displayName(decoded), "Temp.wav");
        EXPECT_TRUE(decoded.startsWith(QDir::tempPath() + "/wavelorn-batch-")) << decoded.toStdString();
        EXPECT_FALSE(QFileInfo::exists(platform::folderOf(decoded))) << decoded.toStdString();
        EXPECT_EQ(QDir(app).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
};

} // namespace batchtest
