// The format settings and the output folder a user chose, through two program runs and
// the restart that a failed row makes, on a desktop with a window manager: what the
// windows show is what the files get (read by ffprobe) and what the settings files keep.
#include "ShellFixture.h"
#include "common/MediaFixtures.h"
#include "convert/OutputFormats.h"
#include "convert/frmSetup.h"
#include "converter/AudioConvert.h"
#include "core/Settings.h"
#include "queue/ConversionQueue.h"
#include <QDir>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>

namespace {

enum Format { WMA = 1, MP2 = 2, WAV = 8, AIFC = 12, ULAW = 18 };

struct SettingsHold : Shell {
    QString out, src;

    void SetUp() override
    {
        Shell::SetUp();
        out = QDir(media.path()).filePath("chosen");
        src = QDir(media.path()).filePath("src");
        QDir().mkpath(out);
        QDir().mkpath(src);
        notFirstRun();
        answerBox = QMessageBox::Ok;
    }

    // One second of a stereo tone at 44100 Hz, as FLAC: no output type collides with it.
    QString tone(const QString &name)
    {
        const QString path = QDir(src).filePath(name + ".flac");
        EXPECT_TRUE(media::makeAudio(path, {"-ac", "2"}, 1.0));
        return path;
    }
    // Converts the files as one batch to the format with Convert, as a user does.
    void convert(int format, const QStringList &files)
    {
        w->queue->ClearAll();
        for (const QString &f : files)
            w->queue->AddOne(f, platform::displayName(f));
        w->queue->selectItem(0);
        w->formats->SetFormat(format);
        QTest::mouseClick(w->btnStart, Qt::LeftButton);
    }
    // In same-folder mode the output lies beside its source.
    static QString output(const QString &source, int format)
    {
        return QFileInfo(source).path() + '/' + QFileInfo(source).completeBaseName() + OutputFormats::extensionOf(format);
    }
    // MP2, AIFC, U-law and WAV converted now: mono at 22050 Hz each, MP2 at the highest
    // rate MPEG-2 layer II has (the stored 320 kbit/s is beyond it).
    void expectMonoAt22050(const QString &tag)
    {
        for (int format : {MP2, AIFC, ULAW, WAV}) {
            SCOPED_TRACE(OutputFormats::extensionOf(format).toStdString());
            const QString source = tone(tag + QString::number(format));
            convert(format, {source});
            const QStringList seen = media::probeStream(output(source, format)).split(' ');
            ASSERT_GE(seen.size(), 3) << seen.join(' ').toStdString();
            EXPECT_EQ(seen[1], "22050");
            EXPECT_EQ(seen[2], "1");
            if (format == MP2)
                EXPECT_EQ(seen.value(3), "160000");
        }
    }
    void expectStored()
    {
        ProgramValues saved;
        settings::readConfig(saved, app.path());
        settings::readMConfig(saved, app.path());
        EXPECT_EQ(saved.OutputFolder, out);
        EXPECT_EQ(saved.flgSameFolder, 1);
        EXPECT_EQ(saved.FreqIndex, 3);
        EXPECT_EQ(saved.ChannelsIndex, 1);
        // 320 is beyond MPEG-2 layer II: 160 is sent at 22050 Hz, and the choice is kept.
        EXPECT_EQ(saved.MP2Bitrate, 320);
    }
};

} // namespace

TEST_F(SettingsHold, ChosenValuesHoldThroughRestartsAndAFailedRow)
{
    // First run: Mono and 22050 Hz in Setup, a chosen output folder, same-folder mode.
    start();
    ASSERT_TRUE(w->isVisible());
    script.push_back([](QDialog *d) {
        auto *s = qobject_cast<frmSetup *>(d);
        EXPECT_NE(s, nullptr);
        QTest::mouseClick(s->opFreq[3], Qt::LeftButton);
        QTest::mouseClick(s->opChannels[1], Qt::LeftButton);
        QTest::mouseClick(s->cmdQuit, Qt::LeftButton);
        return d->result();
    });
    w->mnuSetupParams_Click();
    script.push_back(chooseFolder(out));
    QTest::mouseClick(w->formats->cmdChangeDir, Qt::LeftButton);
    QTest::mouseClick(w->formats->lblOutputTo[0], Qt::LeftButton);
    ASSERT_TRUE(script.empty());
    ASSERT_EQ(G.flgSameFolder, 1);
    w->close();
    expectStored();

    // Second run: the stored values are in force without Setup being opened.
    G = ProgramValues();
    start();
    ASSERT_EQ(w->formats->setupWindowIfMade(), nullptr);
    expectMonoAt22050("first");

    // WMA profile 10 (32000 Hz, 40 kbit/s), then a batch whose second row has gone.
    script.push_back([](QDialog *d) {
        auto *s = qobject_cast<frmSetup *>(d);
        EXPECT_NE(s, nullptr);
        s->txtWMAProfile->setFocus();
        s->txtWMAProfile->selectAll();
        QTest::keyClicks(s->txtWMAProfile, "10");
        QTest::mouseClick(s->cmdQuit, Qt::LeftButton);
        return d->result();
    });
    w->mnuSetupParams_Click();
    ASSERT_EQ(w->formats->wmaProfile(), 10);
    const QString kept = tone("kept"), gone = tone("gone");
    QFile::remove(gone);
    AudioConverter *before = w->AudioConvert1;
    questions.clear();
    convert(WMA, {kept, gone});
    ASSERT_NE(w->AudioConvert1.data(), before);   // the failed row restarted the window
    EXPECT_EQ(media::probeStream(output(kept, WMA)), "wmav2 32000 2 40000");

    // After the restart, still without opening Setup: the chosen values, everywhere.
    const QString again = tone("again");
    convert(WMA, {again});
    EXPECT_EQ(media::probeStream(output(again, WMA)), "wmav2 32000 2 40000");
    expectMonoAt22050("second");
    frmSetup *setup = w->formats->setupWindowIfMade();
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->txtWMAProfile->value(), 10);
    for (QLabel *line : {setup->txtULAWFormatString, setup->txtAIFCFormatString, setup->txtMP2FormatString,
                         setup->txtACMFormatString})
        EXPECT_TRUE(line->text().contains("22050 Hz") && line->text().contains("mono")) << line->text().toStdString();
    EXPECT_TRUE(setup->txtWMAFormatString->text().contains("32000")) << setup->txtWMAFormatString->text().toStdString();
    EXPECT_EQ(w->formats->lblSaveDir->text(), "Same as original audio file");
    QTest::mouseClick(w->formats->lblOutputTo[0], Qt::LeftButton);   // off: the chosen folder shows
    EXPECT_EQ(w->formats->lblSaveDir->text(), out);
    QTest::mouseClick(w->formats->lblOutputTo[0], Qt::LeftButton);   // and on again
    w->close();
    expectStored();
}

// Passing through a frequency that lowers the MP2 rate does not lower it for good: 320
// at 44100 Hz, 22050 Hz (160 shown and sent), back to 44100 Hz: 320 is shown, sent and
// saved.
TEST_F(SettingsHold, TheMp2RateComesBackAfterAFrequencyThatLoweredIt)
{
    start();
    QStringList lines;   // the MP2 list's choice and format line at each step
    script.push_back([&lines](QDialog *d) {
        auto *s = qobject_cast<frmSetup *>(d);
        EXPECT_NE(s, nullptr);
        if (!s)
            return int(QDialog::Rejected);
        auto note = [&] { lines << s->cbomp2bits->currentText() + " | " + s->txtMP2FormatString->text(); };
        note();
        QTest::mouseClick(s->opFreq[3], Qt::LeftButton);
        note();
        QTest::mouseClick(s->opFreq[6], Qt::LeftButton);
        note();
        QTest::mouseClick(s->cmdQuit, Qt::LeftButton);
        return d->result();
    });
    w->mnuSetupParams_Click();
    ASSERT_TRUE(script.empty());
    EXPECT_EQ(lines, QStringList({"320 bit | MPEG Layer-2, 320 kbit/s, 44100 Hz, stereo",
                                  "160 bit | MPEG Layer-2, 160 kbit/s, 22050 Hz, stereo",
                                  "320 bit | MPEG Layer-2, 320 kbit/s, 44100 Hz, stereo"}));
    const QString source = tone("round");
    convert(MP2, {source});
    const QString mp2 = QDir(media.path()).filePath("round.mp2");   // the stored output folder
    EXPECT_EQ(media::probeStream(mp2), "mp2 44100 2 320000");
    w->close();
    ProgramValues saved;
    settings::readConfig(saved, app.path());
    settings::readMConfig(saved, app.path());
    EXPECT_EQ(saved.MP2Bitrate, 320);
    EXPECT_EQ(saved.FreqIndex, 6);
}
