#pragma once
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "waveeditor/WaveUndoStore.h"

class QWidget;

// The wave-editor document: one sound held in memory as 16-bit samples,
// edited, played and saved. The clean-up of ripped tracks, the audio editor and
// the splitter all work on it.
//
// Positions and lengths are sample frames (one sample of every channel), from 0.
//
// Selection. SelectionStart, SelectionEnd and SelectionActive describe the
// range that edits and effects work on: [SelectionStart, SelectionEnd) while
// SelectionActive is true and the end lies after the start, both clamped to the
// document. Otherwise the selection is empty and they work on the whole
// document. Paste, MixPaste, InsertSilenceMs and OpenFileReload put their sound
// at SelectionStart (clamped) when the selection is empty; Paste and
// OpenFileReload replace a non-empty selection. After an edit that inserts, the
// inserted range is the active selection.
//
// Operations are synchronous: each returns when it is done, true on success.
// Long ones raise Progress (0..100) on the way; a handler may serve the event
// loop, but an operation called while another runs is refused (false, nothing
// changes). Every operation refuses while no document is open, except OpenFile,
// NewDocument and CloseDocument.
//
// Effects saturate: a result beyond the 16-bit range is held at its limit.
//
// Undo. Each edit keeps the range it changed (the samples it replaced), not a
// copy of the document; WaveUndo and WaveRedo bring back the exact samples and
// the selection of before. Kept ranges beyond a memory budget go to a file in
// TempFolder (the system's temporary folder when empty). setUndoEnabled(false)
// keeps nothing, for work that never undoes.
//
// Playback through SDL2 (SDL_AUDIODRIVER chooses the driver; with no device it
// runs silently in real time). StartPlayback plays the selection, or from
// SelectionStart to the end when it is empty. Any edit stops playback first.
class WaveDocument : public QObject {
    Q_OBJECT
public:
    explicit WaveDocument(QObject *parent = nullptr);
    ~WaveDocument() override;

    // --- document -----------------------------------------------------------------
    // Loads a WAV file (PCM of 8 to 32 bits, float, 1 to 8 channels). False, and
    // the open document unchanged, when the file is missing or its header is not
    // that of such a WAV file.
    bool OpenFile(const QString &path);
    // An empty document of that rate (1000..384000) and channel count (1..8).
    bool NewDocument(int sampleRate, int channels);
    void CloseDocument();
    // Writes the document (SaveSelectionAs: the selection, or all of it when it
    // is empty) as a 16-bit PCM WAV file. The file at path is replaced only once
    // the new one is complete; on failure it stays as it was.
    bool SaveDocument(const QString &path);
    bool SaveSelectionAs(const QString &path);
    // Why the last save failed, with the system's reason ("No space left on device").
    QString saveErrorText() const { return m_saveError; }
    // Puts the sound of a WAV file into the document as Paste does, brought to
    // the document's rate and channels.
    bool OpenFileReload(const QString &path);

    bool isOpen() const { return m_open; }
    // The samples were edited since the document was opened or made (or since the owner
    // last said they were saved).
    bool isEdited() const { return m_edited; }
    void setEdited(bool edited) { m_edited = edited; }
    int SampleRate() const { return m_rate; }
    int Channels() const { return m_channels; }
    int64_t SampleCount() const;
    double SamplesToSeconds(int64_t count) const;
    // The samples of one frame range, interleaved (tests, the views).
    std::vector<int16_t> samples(int64_t start = 0, int64_t count = -1) const;

    // --- selection -------------------------------------------------------------------
    int64_t SelectionStart() const { return m_selStart; }
    int64_t SelectionEnd() const { return m_selEnd; }
    bool SelectionActive() const { return m_selActive; }
    void setSelectionStart(int64_t frame);
    void setSelectionEnd(int64_t frame);
    void setSelectionActive(bool active);
    // The larger magnitude of the channels, in 16-bit units (0..32768), at the
    // frame last given to setSelectionStart (clamped); 0 without samples.
    int LevelAt() const;
    // Kept for the audio editor's Select All; the document does not use them.
    int SilenceLevel = 0;
    int64_t SilenceLength = 0;

    // --- edits --------------------------------------------------------------------------
    // The clipboard is shared by every document of the program.
    bool Cut();
    bool Copy();
    bool Paste();
    // Mixes the clipboard into the document from SelectionStart: each
    // sample becomes document x documentLevel % + clipboard x clipLevel %
    // (50, 50 averages them). A clipboard running past the end lengthens the
    // document with the clipboard alone at its level.
    bool MixPaste(int documentLevel, int clipLevel);
    bool SilenceSelection();
    // Inserts round(milliseconds x rate / 1000) silent frames at SelectionStart.
    bool InsertSilenceMs(int64_t milliseconds);

    // --- effects (on the selection, or the whole document) --------------------------------
    bool Amplify(int percent);                       // 125 = a quarter louder
    bool Normalize(int percent);                     // the peak becomes percent of 32767
    // A straight gain ramp from startPercent on the first frame to endPercent on the last.
    bool Fade(int startPercent, int endPercent);
    bool Invert();
    bool Reverse();
    // Adds one copy of the range's own sound delayMs later at amplitudePercent
    // (no repeats); the first delayMs of the range stay as they were.
    bool Echo(int delayMs, int amplitudePercent);
    // Changes the length to percent of what it was (120 = slower), keeping the pitch.
    bool Stretch(int percent);

    // --- undo ------------------------------------------------------------------------------
    bool WaveUndo();
    bool WaveRedo();
    bool WaveCanUndo() const;
    bool WaveCanRedo() const;
    void setUndoEnabled(bool on);
    bool undoEnabled() const { return m_undoOn; }
    // Bytes of kept ranges held in memory before they go to disk.
    void setUndoMemoryBudget(int64_t bytes);
    QString TempFolder;

    // --- playback ---------------------------------------------------------------------------
    bool StartPlayback();
    void PausePlayback();
    void ResumePlayback();
    void StopPlayback();
    enum class PlayState { Stopped, Playing, Paused };
    PlayState playState() const { return m_state; }
    int64_t CurrentPosition() const;   // the frame playing now (the last one played when stopped)
    double PlayVolume = 65535;         // 0..65535
    // A selection that plays goes on from its start at its end, without a gap, for as
    // long as it stays selected; WavePlaybackDone then follows the pass that ends it.
    void setLoopSelection(bool on) { m_loopSelection = on; }

    // True while an operation runs (a second one is refused).
    bool busy() const { return m_busy; }

    // --- the audio editor's members -----------------------------------------------------
    // The samples, interleaved, for drawing; good until the document changes.
    const int16_t *sampleData() const { return m_data.data(); }
    // Bits per sample the saves write: 16, or 8 once ConvertFormat chose 8 (or an
    // 8-bit file was opened).
    int Bits() const { return m_bits; }
    // The document's RIFF INFO texts, 1 to 15: INAM, IART, IPRD, ICMT, ICRD, IGNR,
    // ICOP, ISFT, IENG, ITCH, ISBJ, IKEY, ISRC, IMED, ISRF. OpenFile reads them, the
    // saves write those that are set in a LIST chunk before the samples.
    QString InfoText(int n) const;
    void setInfoText(int n, const QString &text);
    // Converts the whole document to another rate, channel count and bits (8 keeps
    // 8-bit steps in the 16-bit samples). It cannot be undone: the undo lists are
    // emptied. False when nothing is open or the format is not one of NewDocument's.
    bool ConvertFormat(int sampleRate, int channels, int bits);
    // Asks for the rate, channels and bits (the document's own shown) and converts:
    // 0 when it went through, 1 when cancelled or refused.
    int FormatDialog(QWidget *parent = nullptr);
    // The state and format in a few words: "Stopped - 44100 Hz, Stereo, 16 bits".
    QString StatusText() const;

    // Devices on SDL2's lists: 1 to the count, 0 the system's default. A device
    // is found when it is on the list (the default when the list has any).
    int RecordDeviceCount() const;
    int RecordDevice() const { return m_recordDevice; }
    void setRecordDevice(int index) { m_recordDevice = index; }
    bool RecordDeviceFound() const;
    int PlayDeviceCount() const;
    int PlayDevice() const { return m_playDevice; }
    void setPlayDevice(int index) { m_playDevice = index; }
    bool PlayDeviceFound() const;
    // Record lines: the inputs on SDL2's capture list, from 0, named as SDL names them.
    int RecordLineCount() const { return RecordDeviceCount(); }
    int RecordLine() const { return m_recordLine; }
    void setRecordLine(int line) { m_recordLine = line; }
    QString RecordLineName() const;
    double RecordGain = 32767.5;   // 0..65535
    bool AutoGainControl = true;
    // Set through these, the two raise GainChanged.
    void setRecordGain(double gain);
    void setAutoGainControl(bool on);

    // --- hosts that run their own jobs on the samples (the splitter's recorder) ---------
    // Milliseconds to frames, rounded to the nearest frame: the one conversion such a
    // host uses, so ranges that meet at a time meet at the same frame.
    static int64_t msToFrames(int64_t ms, int rate);
    // Hands the samples out (the document stays open, empty) and takes them back;
    // the undo lists are emptied, documentChanged follows the return.
    std::vector<int16_t> takeSamples();
    void restoreSamples(std::vector<int16_t> data);
    // Room for frames, so that a coming append moves nothing; grows by half at least,
    // so appends in turn copy seldom. Nothing while a device may read the samples.
    void reserveFrames(int64_t frames);
    // The shared clipboard: whether it holds sound; its sound converted to a rate and
    // channel count (false when empty or not convertible); filling it.
    static bool clipboardHasSound();
    static bool clipboardSound(int rate, int channels, std::vector<int16_t> &out);
    static void setClipboard(int rate, int channels, std::vector<int16_t> data);

signals:
    void WavePlaybackDone();     // playback reached the end of what it played
    void StateChanged();         // playback started, paused, resumed or stopped
    void OutputLevel(int level); // the peak of what played last, 0..32768, while playing
    void Progress(int percent);  // during a long operation
    void GainChanged();          // the record gain or its automatic control changed
    void InputLevel(int level);  // the level of a recording input, 0..32768
    // Opened, created, closed, edited, undone or converted.
    void documentChanged();

private:
    struct Range { int64_t start, count; };
    class Busy;
    Range range() const;
    bool hasSelection() const;
    int64_t insertionPoint() const;
    // Replaces frames [start, start + count) by the given interleaved samples,
    // keeping the old ones for undo.
    void replace(int64_t start, int64_t count, std::vector<int16_t> with);
    // Keeps [start, start + count) for undo before it is changed in place.
    void keepForUndo(int64_t start, int64_t count);
    // Keeps a step that is undone by doing it again (Invert, Reverse).
    void keepStep(WaveUndoStore::Kind kind, int64_t start, int64_t count, std::vector<int64_t> minima);
    void reverseFrames(int16_t *first, int64_t frames) const;
    void afterEdit(int64_t start, int64_t count, bool select);
    void progress(int64_t done, int64_t total, int64_t &shown);
    bool readWav(const QString &path, std::vector<int16_t> &out, int &rate, int &channels, int *bits = nullptr) const;
    std::vector<int16_t> mapChannels(const std::vector<int16_t> &in, int from) const;
    // Interleaved samples to another rate and channel count (Progress on the way).
    bool resample(const std::vector<int16_t> &in, int inRate, int inChannels, int rate, int channels,
                  std::vector<int16_t> &out);
    bool writeWav(const QString &path, int64_t start, int64_t count);
    QString m_saveError;
    void clearUndo();
    bool undoStep(bool redo);
    void openDevice();
    void closeDevice();
    void pollPlayback();
    static void audioCallback(void *self, uint8_t *stream, int len);

    bool ensureSdl() const;
    bool readInfo(const QString &path);
    QByteArray infoChunk() const;

    bool m_open = false;
    int m_rate = 44100;
    int m_channels = 2;
    int m_bits = 16;
    bool m_edited = false;
    bool m_changed = false;   // an operation changed the samples: documentChanged follows
    std::array<QString, 15> m_info;
    int m_recordDevice = 0, m_playDevice = 0, m_recordLine = 0;
    std::vector<int16_t> m_data;
    int64_t m_selStart = 0, m_selEnd = 0;
    bool m_selActive = false;
    int64_t m_levelFrame = 0;
    bool m_busy = false;
    bool m_undoOn = true;
    std::unique_ptr<WaveUndoStore> m_undo;

    // Playback: the device thread reads m_data between m_playFrom and m_playTo.
    PlayState m_state = PlayState::Stopped;
    uint32_t m_device = 0;
    int m_deviceRate = 0, m_deviceChannels = 0, m_deviceIndex = 0;
    mutable bool m_sdl = false;
    std::atomic<int64_t> m_playPos{0};
    int64_t m_playFrom = 0;
    int64_t m_playTo = 0;
    bool m_loopSelection = false;
    std::atomic<bool> m_looping{false};   // the pass in hand starts again at its end
    std::atomic<bool> m_playEnded{false};
    std::atomic<int> m_peak{0};
    std::atomic<int> m_gain{65535};
    int64_t m_silentStartMs = 0;   // no device: playback follows the clock
    int64_t m_silentFrom = 0;
    QTimer m_poll;
};
