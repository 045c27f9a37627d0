// The whole chain from the main window: a queued file, the Convert button, the
// converter server, and a file that an independent reader accepts.
#include "ShellFixture.h"
#include "convert/OutputFormats.h"
#include "queue/ConversionQueue.h"
#include "platform/Wait.h"
#include <QDir>

using ConvertWindow = Shell;

TEST_F(ConvertWindow, ConvertButtonConvertsTheQueue)
{
    const QString source = media.file("tone.wav");
    int rc = 0;
    runTool("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=1",
                       "-ar", "44100", "-ac", "2", source}, &rc);
    ASSERT_EQ(rc, 0);
    const QString out = QDir(media.path()).filePath("out");
    QDir().mkpath(out);
    writeFile(app.file("Config.dat"), out.toUtf8() + "\r\n");
    start();
    w->queue->AddOne(source, "tone.wav");
    ASSERT_EQ(G.OutputFolder, out);

    // One format of each road: the converter server, and the AAC encoder of the recorder.
    struct Case { int format; const char *file; const char *probe; };
    const Case cases[] = {
        {3, "tone.mp3", "mp3,44100"},
        {7, "tone.ogg", "vorbis,44100"},
        {6, "tone.m4a", "aac,44100"},
    };
    for (const Case &c : cases) {
        w->formats->SetFormat(c.format);
        // The end of the batch reports with a message; every message is answered OK.
        script.assign(4, ok);
        QTest::mouseClick(w->btnStart, Qt::LeftButton);
        ASSERT_TRUE(platform::waitUntil([] { return G.flgConverting == 0; }, 60000)) << c.file;

        const QString path = QDir(out).filePath(c.file);
        ASSERT_TRUE(QFile::exists(path)) << c.file << "\n" << shown.join('\n').toStdString();
        const QByteArray probe = runTool("ffprobe", {"-v", "error", "-select_streams", "a", "-show_entries",
                                                     "stream=codec_name,sample_rate", "-of", "csv=p=0", path}, &rc);
        EXPECT_EQ(rc, 0) << c.file;
        EXPECT_TRUE(probe.startsWith(c.probe)) << c.file << ": " << probe.constData();
    }
}
