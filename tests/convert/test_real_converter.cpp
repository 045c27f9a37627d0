// The windows on the program's real converter object: what they set is what the
// converter then holds and describes (no conversion runs here).
#include "ConvertFixture.h"
#include "convert/frmOgg.h"
#include "convert/frmSetup.h"
#include "core/Settings.h"
#include "platform/Wait.h"
#include <QFile>
#include <sys/stat.h>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>

TEST_F(ConvertTest, SettingsReachTheRealConverter) {
    AudioConverter first, second;
    OutputFormats f(nullptr, &first);
    frmSetup *s = f.setupWindow();

    s->cmbG723Bits->setCurrentIndex(s->cmbG723Bits->findText("5 bit"));
    EXPECT_TRUE(s->txtG723FormatString->text().contains("5 bit")) << s->txtG723FormatString->text().toStdString();
    s->cbomp2bits->setCurrentIndex(s->cbomp2bits->findText("128 bit"));
    EXPECT_TRUE(s->txtMP2FormatString->text().contains("128 kbit/s"));
    s->cmbAIFCType->setCurrentIndex(s->cmbAIFCType->findText("ULAW"));
    EXPECT_EQ(s->txtAIFCFormatString->text(), first.AIFCFormatText());
    EXPECT_TRUE(first.AIFCFormatText().contains("u-Law"));
    s->sldrStartPos->setValue(25);
    s->sldrEndPos->setValue(75);
    EXPECT_EQ(first.StartPercent(), 25.0);
    EXPECT_EQ(first.EndPercent(), 75.0);

    // Ogg quality through its window.
    platform::setModalHandler([](QDialog *d) {
        auto *w = qobject_cast<frmOgg *>(d);
        w->chQuality->click();
        w->sldrQuality->setValue(450);
        w->cmdOK_Click();
        return d->result();
    });
    s->cmdOGG_Click();
    EXPECT_TRUE(first.OggFormatText().contains("quality 4.5")) << first.OggFormatText().toStdString();
    EXPECT_EQ(s->txtOGGFormatString->text(), first.OggFormatText());

    // Stored MP3 values reach the object of the converter in use, also after it is replaced.
    G.LameBitrate = 256;
    G.LameFrequency = 32000;
    G.LameChannelMode = 1;
    ASSERT_TRUE(settings::writeMConfig(G, app.path()));
    f.SetMP3Format();
    EXPECT_EQ(first.MP3Settings()->EncoderBitrate, 256);
    f.setConverter(&second);
    f.SetMP3Format();
    EXPECT_EQ(second.MP3Settings()->EncoderSampleRate, 32000);
    EXPECT_EQ(second.MP3Settings()->EncoderChannelMode, 1);
    f.SetOthersFormats();
    EXPECT_TRUE(second.G723FormatText().contains("5 bit"));
}

// The WAV line shows the chosen sample's format once the converter has read it aside.
TEST_F(ConvertTest, WavSampleFormatReachesTheSetupWindow) {
    AudioConverter conv;
    OutputFormats f(nullptr, &conv);
    frmSetup *s = f.setupWindow();
    const QString sample = app.file("ulaw.wav");
    {
        QFile file(sample);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x07\0\x01\0\x40\x1f\0\0\x40\x1f\0\0\x01\0\x08\0data\0\0\0\0", 44));
    }
    // A named pipe nobody writes: the window goes on, and the line falls back to PCM.
    const QString pipe = app.file("pipe.wav");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QString chosen;
    platform::setFileDialogHandler([&](platform::FileDialogKind, const QString &, const QString &, const QString &) {
        return QStringList{chosen};
    });
    const struct { QString file, text; } cases[] = {
        {sample, "CCITT u-Law, 8000 Hz, 8 bit, mono"},
        {pipe, conv.PCMFormatText()},
    };
    for (const auto &c : cases) {
        chosen = c.file;
        s->cmdACM_Click();
        EXPECT_TRUE(platform::waitUntil([&] { return s->txtACMFormatString->text() == c.text; }, 20000, 5))
            << s->txtACMFormatString->text().toStdString();
    }
}
