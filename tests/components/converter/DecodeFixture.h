#pragma once
// A converter in batch mode, started from the built server, that decodes a source to a
// 16-bit stereo WAV file at 44100 Hz and says how the run ended.
#include "common/TestDirs.h"
#include "converter/AudioConvert.h"
#include "platform/Wait.h"

#include <gtest/gtest.h>

namespace convtest {

class DecodeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        conv.setServerPath(WL_BIN_DIR "/wavelorn-converter");
        conv.setBatchMode(true);
        QObject::connect(&conv, &AudioConverter::ConvertBlock, [this](int p) { done = p == 100; });
        QObject::connect(&conv, &AudioConverter::Error, [this](int c) { error = c; });
        conv.SetPCMFormat(44100, 2, 16);
    }

    // Decodes source to a WAV file; 0, the Error code, or -2 when the run does not end
    // within waitMs (a hang, never a slow machine).
    int decode(const QString &source, const QString &to, int waitMs = 300000)
    {
        done = false;
        error = -1;
        conv.DecodeToPCM(source, to);
        if (!platform::waitUntil([this] { return done || error >= 0; }, waitMs, 10)) return -2;
        return error >= 0 ? error : 0;
    }

    TestDir dir;
    AudioConverter conv;
    bool done = false;
    int error = -1;
};

} // namespace convtest
