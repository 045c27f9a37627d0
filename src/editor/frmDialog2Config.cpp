// AEConfig.dat: the editor's settings, 79 lines in a fixed order (devices, the
// view's settings, the ten sliders, kept lines, the encoder settings). One list
// of the lines serves reading and writing, so the two cannot drift apart.
#include "core/Globals.h"
#include "core/Settings.h"
#include "editor/EditorSlider.h"
#include "editor/EditorValues.h"
#include "editor/frmDialog2.h"
#include "platform/Paths.h"
#include "waveeditor/WaveDocument.h"
#include "waveeditor/WaveView.h"

#include <QFileInfo>
#include <QProgressBar>
#include <functional>
#include <limits>

namespace {

// Loads and saves the editor's settings through one list, configLines, which is run with either a
// Reader or a Writer. Both offer the same method names, so the template compiles against each: the
// Reader hands values to the setters, the Writer takes them from the getters. The order of calls
// in the list is the file format. LoadConfig puts defaults in place before reading and makes
// corrections after it, while SaveConfig collects every line first and then writes the file.
QString configPath()
{
    return platform::joinPath(G.AppPath.isEmpty() ? platform::appPath() : G.AppPath, QStringLiteral("AEConfig.dat"));
}

// Parses into a wide integer and checks the range before narrowing, so a value too large for T is
// refused instead of wrapping: 40000 for an int16_t fails rather than becoming -25536. On failure
// out is untouched.
template <typename T> bool number(const QByteArray &line, T &out)
{
    long long n = 0;
    if (!settings::parseNumber(line, n) || n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max())
        return false;
    out = T(n);
    return true;
}

// Reading: each line is taken only while the file has one; a line that holds no
// value of its kind leaves that value as it was.
struct Reader {
    settings::LineReader &r;
    void i16(int16_t &v) { r.getInt16(v); }
    void i32(int32_t &v) { r.getInt32(v); }
    void str(QString &v) { r.getString(v); }
    // The line must still be consumed, or every later value would be read from the line before its
    // own.
    void blank()
    {
        QByteArray skip;
        r.getLine(skip);
    }
    void unusedText(const std::function<QString()> &) { blank(); }
    // The getter is there only to match the Writer's signature. The setter runs only for a line
    // that is present and fits 16 bits.
    void prop16(const std::function<int()> &, const std::function<void(int)> &set)
    {
        QByteArray line;
        int16_t v = 0;
        if (r.getLine(line) && number(line, v))
            set(v);
    }
    void prop32(const std::function<int32_t()> &, const std::function<void(int32_t)> &set)
    {
        QByteArray line;
        int32_t v = 0;
        if (r.getLine(line) && number(line, v))
            set(v);
    }
    // Accepts "True" and "False" in any case and with spaces around them. Any other word, even 1
    // or 0, leaves the setting alone.
    void flag(const std::function<bool()> &, const std::function<void(bool)> &set)
    {
        QByteArray line;
        if (!r.getLine(line))
            return;
        const QByteArray word = line.trimmed().toLower();
        if (word == "true")
            set(true);
        else if (word == "false")
            set(false);
    }
    void slider(EditorSlider *s)
    {
        QByteArray line;
        int32_t v = 0;
        if (r.getLine(line) && number(line, v))
            s->setSliderValue(QString::number(v));
    }
    // Line 44: 1 switches the view setting on once the file is read.
    bool flagOn = false;
    // Only remembers the answer; LoadConfig applies it. A missing line leaves v at 0, so the flag
    // stays off.
    void onFlag(const std::function<bool()> &)
    {
        int16_t v = 0;
        r.getInt16(v);
        flagOn = v == 1;
    }
};

// The parameters mirror the Reader's, references and unused setters included, because configLines
// calls both in the same way.
struct Writer {
    settings::LineWriter w;
    void i16(int16_t &v) { w.putInt(v); }
    void i32(int32_t &v) { w.putInt(v); }
    void str(QString &v) { w.putString(v); }
    void blank() { w.putString(QString()); }
    void unusedText(const std::function<QString()> &get) { w.putString(get()); }
    void prop16(const std::function<int()> &get, const std::function<void(int)> &) { w.putInt(get()); }
    void prop32(const std::function<int32_t()> &get, const std::function<void(int32_t)> &) { w.putInt(get()); }
    void flag(const std::function<bool()> &get, const std::function<void(bool)> &)
    {
        w.putString(get() ? QStringLiteral("True") : QStringLiteral("False"));
    }
    void slider(EditorSlider *s) { w.putInt(s->value()); }
    void onFlag(const std::function<bool()> &get) { w.putInt(get() ? 1 : 0); }
};

// A line's number is simply its place in this sequence. Adding, removing or moving a call shifts
// all the lines after it, and existing files would then be read into the wrong settings.
template <typename Io> void configLines(Io &io, frmDialog2 &e)
{
    WaveDocument *d = e.NCTWavPlayer1;
    WaveView *v = e.waveView;
    auto view32 = [&](int n) {
        io.prop32([v, n] { return v->ViewSetting(n); }, [v, n](int32_t x) { v->setViewSetting(n, x); });
    };
    auto viewFlag = [&](int n) {
        io.flag([v, n] { return v->ViewSetting(n) != 0; }, [v, n](bool x) { v->setViewSetting(n, x ? 1 : 0); });
    };
    io.prop16([d] { return d->RecordDevice(); }, [d](int x) { d->setRecordDevice(x); });   // 1
    io.prop16([d] { return d->PlayDevice(); }, [d](int x) { d->setPlayDevice(x); });       // 2
    viewFlag(19);
    viewFlag(18);
    // The folder is written out, but the Reader drops the line.
    io.unusedText([d] { return d->TempFolder; });   // 5: the start-up sets the folder itself
    viewFlag(22);
    // Settings 62, 54, 53 and 61 each fill two lines. Writing gives both the same value; in
    // reading, the later valid line wins.
    viewFlag(62);
    viewFlag(62);
    view32(3);
    view32(2);
    viewFlag(54);
    viewFlag(54);
    viewFlag(53);
    viewFlag(53);
    viewFlag(61);
    viewFlag(61);
    for (int n : {11, 7, 8, 9, 17, 14, 15, 16, 12, 10, 13})   // 17 to 27
        view32(n);
    for (EditorSlider *s : {e.SlAmpDec, e.SlAmpInc, e.SlEchoAmp, e.SlEchoDelay, e.slFadeEnd, e.SlFadeStart,
                            e.SlNormalize, e.SlStretch, e.Volume, e.Gain})   // 28 to 37
        io.slider(s);
    io.i32(ED.Kept38);
    io.i32(ED.Kept39);
    io.i16(ED.Kept40);
    io.str(ED.LastFolder);   // 41
    io.str(ED.Kept42);
    io.blank();              // 43
    io.onFlag([v] { return v->ViewSetting(38) != 0; });   // 44
    // The choice of i16 or i32 follows the field's type, which also sets the range accepted in
    // reading.
    io.i16(ED.flgEdFormatOnSave);
    io.i16(ED.Kept46);
    io.blank();              // 47
    io.i32(ED.Kept48);
    io.i16(ED.Kept49);
    io.i16(ED.Kept50);
    io.str(ED.Kept51);
    io.i16(ED.Kept52);
    io.i16(ED.Kept53);
    io.i16(ED.Kept54);
    io.i32(ED.EdAACQuality);   // 55
    io.i32(ED.EdAACBitRate);
    io.i32(ED.EdAACSampleRate);
    io.i32(ED.EdAACBits);
    io.i32(ED.EdAACChannels);
    io.i16(ED.EdAACUseOriginal);   // 60
    io.i16(ED.EdAACAddPhoto);
    io.i32(ED.EdMP3SampleRate);    // 62
    io.i32(ED.EdMP3Bits);
    io.i32(ED.EdMP3Channels);
    io.i32(ED.EdMP3BitRate);
    io.i16(ED.EdMP3Mode);
    io.i16(ED.EdMP3Preset);
    io.i32(ED.EdMP3UseOriginal);
    io.i32(ED.EdWMAMode);          // 69
    io.i32(ED.EdWMASampleRate);
    io.i32(ED.EdWMABits);
    io.i32(ED.EdWMAChannels);
    io.i32(ED.EdWMAVBRQuality);
    io.i32(ED.EdWMABitRate);
    io.i32(ED.EdWMAUseOriginal);   // 75
    io.i32(ED.EdWAVSampleRate);    // 76
    io.i32(ED.EdWAVBits);
    io.i32(ED.EdWAVChannels);
    io.i32(ED.EdWAVUseOriginal);   // 79
}

} // namespace

// The defaults come first because the Reader skips missing or unreadable lines, so a short file
// keeps them for whatever it lacks. Without a file they stand and nothing below the early return
// runs.
void frmDialog2::LoadConfig()
{
    ED.flgEdFormatOnSave = 1;
    ED.Kept54 = 1;
    ED.Kept46 = 1;
    ED.Kept48 = 128;
    ED.Kept49 = 1;
    ED.Kept50 = 1;
    ED.Kept53 = 1;
    waveView->setViewSetting(11, 0x00FF00);
    waveView->setViewSetting(7, 0x00FF00);
    waveView->setViewSetting(8, 0x008000);
    waveView->setViewSetting(9, 0x00C0FFFF);
    waveView->setViewSetting(12, 0x00555555);

    bool exists = false;
    settings::LineReader lines = settings::LineReader::fromFile(configPath(), &exists);
    if (!exists)
        return;
    // The Reader holds a reference to the lines, so they must outlive it.
    Reader r{lines};
    configLines(r, *this);
    ED.EdWMAUseOriginal = 0;
    ED.EdAACUseOriginal = 0;
    // Only ever switches the setting on; a 0 in the file leaves it as it was.
    if (r.flagOn)
        waveView->setViewSetting(38, 1);
    VUGain->setValue(Gain->value());
}

// The values are taken from the live document, view and sliders, so these must still exist when
// this is called.
void frmDialog2::SaveConfig()
{
    Writer w;
    configLines(w, *this);
    w.w.saveTo(configPath());
}
