#pragma once
// The batch with the real converter server and sound recorder.
#include "BatchFixture.h"
#include "converter/AudioConvert.h"
#include "recorder/SoundRecorder.h"

namespace batchtest {

class RealBatch : public BatchTestBase {
protected:
    QPointer<AudioConverter> converter;
    std::unique_ptr<SoundRecorder> recorder;
    // The converter server each new converter starts.
    QString server = QStringLiteral(WL_BIN_DIR "/wavelorn-converter");

    void SetUp() override
    {
        BatchTestBase::SetUp();
        recorder = std::make_unique<SoundRecorder>();
        batch->attachRecorder(recorder.get());
        host.onReplace = [this] { newConverter(); };
        newConverter();
    }
    void TearDown() override
    {
        BatchTestBase::TearDown();
        delete converter.data();
    }
    void newConverter()
    {
        if (converter)
            converter->deleteLater();
        converter = new AudioConverter();
        converter->setServerPath(server);
        converter->setBatchMode(true);
        converter->SetBlockInterval(100);
        batch->attachConverter(converter);
    }
    // Seconds of a tone (one unless told) in the given container, made by the ffmpeg command.
    QString make(const QString &name, int seconds = 1)
    {
        const QString path = platform::joinPath(src, name);
        int rc = -1;
        runTool("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                           QString("sine=frequency=440:duration=%1:sample_rate=44100").arg(seconds), "-ac", "2", path},
                &rc);
        EXPECT_EQ(rc, 0) << name.toStdString();
        return path;
    }
};

} // namespace batchtest
