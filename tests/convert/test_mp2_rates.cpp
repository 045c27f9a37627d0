// The MP2 bit rates the settings window offers, on the real converter: at every
// frequency and channel count each one offered converts, and ffprobe reads back the
// rate, channels and bit rate the format line names.
#include "ConvertFixture.h"
#include "common/MediaFixtures.h"
#include "convert/frmSetup.h"
#include "platform/Wait.h"
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>

namespace {

QList<int> offered(const QComboBox *box)
{
    QList<int> kbps;
    for (int i = 0; i < box->count(); ++i)
        kbps << box->itemText(i).section(' ', 0, 0).toInt();
    return kbps;
}

} // namespace

TEST_F(ConvertTest, EveryMp2RateSetupOffersConverts)
{
    TestDir out;
    const QString src = out.file("tone.wav");
    ASSERT_TRUE(media::makeAudio(src, {"-ac", "2"}, 0.3));

    AudioConverter conv;
    conv.setServerPath(WL_BIN_DIR "/wavelorn-converter");
    conv.SetBlockInterval(20);
    int percent = -1, error = -1;
    QObject::connect(&conv, &AudioConverter::ConvertBlock, [&](int p) { percent = p; });
    QObject::connect(&conv, &AudioConverter::Error, [&](int c) { error = c; });
    OutputFormats f(nullptr, &conv);
    frmSetup *s = f.setupWindow();

    // The default 320 at 22050 Hz: the nearest rate MPEG-2 layer II has is shown and
    // sent while 22050 Hz is in force; the chosen 320 is kept and comes back with 44100 Hz.
    ASSERT_EQ(G.MP2Bitrate, 320);
    s->opFreq[3]->setChecked(true);
    EXPECT_EQ(s->cbomp2bits->currentText(), "160 bit");
    EXPECT_TRUE(s->txtMP2FormatString->text().startsWith("MPEG Layer-2, 160 kbit/s, 22050 Hz"))
        << s->txtMP2FormatString->text().toStdString();
    EXPECT_EQ(G.MP2Bitrate, 320);
    s->opFreq[6]->setChecked(true);
    EXPECT_EQ(s->cbomp2bits->currentText(), "320 bit");
    EXPECT_TRUE(s->txtMP2FormatString->text().startsWith("MPEG Layer-2, 320 kbit/s, 44100 Hz"))
        << s->txtMP2FormatString->text().toStdString();
    // Picking the rate shown at 22050 Hz makes it the choice.
    s->opFreq[3]->setChecked(true);
    emit s->cbomp2bits->activated(s->cbomp2bits->currentIndex());
    EXPECT_EQ(G.MP2Bitrate, 160);
    s->opFreq[6]->setChecked(true);
    EXPECT_EQ(s->cbomp2bits->currentText(), "160 bit");

    const QList<int> all{112, 128, 160, 192, 256, 320}, mpeg2{112, 128, 160}, mono1{112, 128, 160, 192};
    struct Case {
        int index;       // opFreq
        int wroteRate;   // 8000 and 11025 Hz have no layer II: the nearest rate it has
        QList<int> stereo, mono;
    };
    const Case cases[] = {
        {0, 16000, mpeg2, mpeg2}, {1, 16000, mpeg2, mpeg2}, {2, 16000, mpeg2, mpeg2}, {3, 22050, mpeg2, mpeg2},
        {4, 24000, mpeg2, mpeg2}, {5, 32000, all, mono1},   {6, 44100, all, mono1},   {7, 48000, all, mono1},
    };
    for (int channels : {2, 1}) {
        s->opChannels[channels]->setChecked(true);
        for (const Case &c : cases) {
            s->opFreq[c.index]->setChecked(true);
            SCOPED_TRACE(QString("%1 Hz, %2 channel(s)").arg(G.Frequency).arg(channels).toStdString());
            EXPECT_EQ(offered(s->cbomp2bits), channels == 2 ? c.stereo : c.mono);
            for (int i = 0; i < s->cbomp2bits->count(); ++i) {
                s->cbomp2bits->setCurrentIndex(i);
                const int kbps = offered(s->cbomp2bits).value(i);
                EXPECT_EQ(G.MP2Bitrate, kbps);
                EXPECT_TRUE(s->txtMP2FormatString->text().startsWith(
                    QString("MPEG Layer-2, %1 kbit/s, %2 Hz").arg(kbps).arg(c.wroteRate)))
                    << s->txtMP2FormatString->text().toStdString();
                const QString mp2 = out.file(QString("%1-%2-%3.mp2").arg(G.Frequency).arg(channels).arg(kbps));
                percent = error = -1;
                conv.EncodeMP2(src, mp2);
                ASSERT_TRUE(platform::waitUntil([&] { return percent == 100 || error >= 0; }, 60000));
                ASSERT_EQ(error, -1) << kbps << " kbit/s: " << conv.lastErrorText().toStdString();
                EXPECT_EQ(media::probeStream(mp2), QString("mp2 %1 %2 %3").arg(c.wroteRate).arg(channels).arg(kbps * 1000));
            }
        }
    }
}
