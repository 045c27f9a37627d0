/*
 * Lets the splitter window run without an audio engine. Commands add a text to the call log, which
 * tests compare word for word, while queries answer from fields and leave no trace there. Some
 * commands also change what the queries return: setting the volume, the selection or the view
 * settings, and freeing the sound. Exports take their outcomes from two lists that are used up in
 * order, so a test fills these before it starts a save.
 */
#pragma once
// A scripted recorder for the splitter window: every call is written down as
// "Name(arg, ...)", getters answer from fields the test sets, and events are raised
// by the test (or by the scripted answers below).
#include "splitter/SplitterRecorder.h"

#include <QStringList>

class FakeSplitterRecorder : public SplitterRecorder {
    Q_OBJECT
public:
    QStringList calls;
    int duration = 0;
    int volume = 40;
    int lastError = 0;
    bool clipboard = false;
    int selFlag = 0, selBegin = 0, selEnd = 0;
    int convertResult = 0, pasteResult = 0;
    QString position = QStringLiteral("00:00:00.000");
    // Exports: the result of each call in turn (0 when the list runs out), and
    // whether ExportDone follows by itself (with `exportDoneResults`).
    QList<int> exportResults;
    bool autoExportDone = true;
    // Only exports that were not refused at once take an entry. With exportResults {0, 7} and
    // these {0, 4}, the first export ends with 0, the second takes nothing and the third ends with
    // 4.
    QList<int> exportDoneResults;
    // ExportRange writes a small file at the path, as the real one does: these
    // bytes (no sound, so that a tag write on them fails, unless a test gives some).
    bool writeFiles = true;
    QByteArray fileBytes = "sound";
    WaveformViewSettings settings;

    void note(const QString &c) { calls << c; }
    // Turns arguments of mixed types into text through QVariant, left to right: args(0, 0, 796,
    // 234) gives "0, 0, 796, 234".
    template <class... A> static QString args(A... a)
    {
        QStringList l;
        (l << ... << QVariant(a).toString());
        return l.join(", ");
    }

    // The two references are logged with the values they arrive with and left unchanged, so the
    // caller keeps its own.
    int InitRecorder(QWidget *, int &d, int &c) override { note(QString("InitRecorder(%1, %2)").arg(d).arg(c)); return 0; }
    void setTargetFormat(int f) override { note(QString("TargetFormat(%1)").arg(f)); }
    void setExportFormat(int f) override { note(QString("ExportFormat(%1)").arg(f)); }
    // The first argument is ignored here and in SetOutputVolume; one volume answers for whatever
    // is asked.
    int OutputVolume(int) override { return volume; }
    void SetOutputVolume(int, int v) override { volume = v; note(QString("SetOutputVolume(%1)").arg(v)); }
    QString FormatTime(int ms, int, int) override
    {
        // Negative times count as zero. 62345 ms gives 0 hours, 1 minute, 2 seconds and 345 ms, so
        // "00:01:02.345".
        ms = std::max(ms, 0);
        return QString("%1:%2:%3.%4").arg(ms / 3600000, 2, 10, QChar('0')).arg(ms / 60000 % 60, 2, 10, QChar('0'))
            .arg(ms / 1000 % 60, 2, 10, QChar('0')).arg(ms % 1000, 3, 10, QChar('0'));
    }
    int LastError() override { return lastError; }
    bool ClipboardHasSound() override { return clipboard; }
    void SetLoadMode(int m) override { note(QString("SetLoadMode(%1)").arg(m)); }
    void SetInsertPosition(int ms) override { note(QString("SetInsertPosition(%1)").arg(ms)); }
    void SetMixPosition(int ms) override { note(QString("SetMixPosition(%1)").arg(ms)); }
    int ConvertFile(int r, int c, int b, const QString &d, const QString &s) override
    {
        // Only logs and answers: duration stays as it was and no event is raised. A test that
        // wants a loaded sound sets duration and emits the events itself.
        note("ConvertFile(" + args(r, c, b, d, s) + ")");
        return convertResult;
    }
    int PasteSoundFromClipboard(int r, int c, int b, const QString &p) override
    {
        note("PasteSoundFromClipboard(" + args(r, c, b, p) + ")");
        return pasteResult;
    }
    int SoundDuration() override { return duration; }
    QString SoundDurationText(int, int) override { return FormatTime(duration, 1, 1); }
    QString SoundPositionText(int, int) override { return position; }
    // With duration at 0, the window finds the splitter empty the next time it asks.
    void FreeSound() override { duration = 0; note("FreeSound()"); }
    void PlayRange(int f, int t) override { note(QString("PlayRange(%1, %2)").arg(f).arg(t)); }
    void PauseSound() override { note("PauseSound()"); }
    void ResumeSound() override { note("ResumeSound()"); }
    void StopSound() override { note("StopSound()"); }
    int CopyRange(int f, int t) override { note(QString("CopyRange(%1, %2)").arg(f).arg(t)); return 0; }
    // Like the other edits, this reports success but changes neither the duration nor the
    // selection, and raises no event.
    int DeleteRange(int f, int t) override { note(QString("DeleteRange(%1, %2)").arg(f).arg(t)); return 0; }
    int ReduceToRange(int f, int t) override { note(QString("ReduceToRange(%1, %2)").arg(f).arg(t)); return 0; }
    int InsertSilenceAt(int p, int l) override { note(QString("InsertSilenceAt(%1, %2)").arg(p).arg(l)); return 0; }
    int ExportRange(int r, int c, int b, int f, int t, const QString &path) override;
    void CreateView(QWidget *, int l, int t, int w, int h) override { note("CreateView(" + args(l, t, w, h) + ")"); }
    void ReloadView() override { note("ReloadView()"); }
    void DisplayWaveform(int f, int t) override { note(QString("DisplayWaveform(%1, %2)").arg(f).arg(t)); }
    // Not logged, so the window may ask as often as it likes without disturbing the expected
    // calls.
    void GetSelection(int &f, int &b, int &e) override { f = selFlag, b = selBegin, e = selEnd; }
    void SetSelection(int f, int b, int e) override
    {
        note(QString("SetSelection(%1, %2, %3)").arg(f).arg(b).arg(e));
        // Kept for the next GetSelection. SelectionChanged is not emitted; the fixture's select()
        // does that.
        selFlag = f, selBegin = b, selEnd = e;
    }
    void ZoomIn() override { note("ZoomIn()"); }
    void ZoomOut() override { note("ZoomOut()"); }
    void ZoomToFullSound() override { note("ZoomToFullSound()"); }
    void ZoomToSelection(int o) override { note(QString("ZoomToSelection(%1)").arg(o)); }
    void GetViewSettings(WaveformViewSettings &s) override { s = settings; }
    void SetViewSettings(const WaveformViewSettings &s) override
    {
        settings = s;
        // Only the zoom code goes into the log; tests read the other values from settings.
        note(QString("SetViewSettings(%1)").arg(s.zoomCode));
    }
    void CreateSpectrum(QWidget *, int a, int b, int c) override { note("CreateSpectrum(" + args(a, b, c) + ")"); }
    void EnableSpectrum(int on) override { note(QString("EnableSpectrum(%1)").arg(on)); }
};
