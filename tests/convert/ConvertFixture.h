/*
 * Captures what OutputFormats asks of its converter as plain text, so a test can compare strings
 * in call order. The setters append to one list, while text requests only advance a counter and
 * the MP3 settings are handed out as a shared object. The fixture resets the program-wide state
 * before each test, and a test then calls make() to get an OutputFormats wired to a fresh recorder
 * that it reads through port.
 */
#pragma once
// Shared set-up of the output-format tests: fresh program-wide values, a scratch
// program folder, and a converter double that records every call it receives.
#include "common/TestDirs.h"
#include "convert/ConverterPort.h"
#include "convert/OutputFormats.h"
#include "converter/AudioConvert.h"
#include "core/Globals.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

class RecordingPort : public ConverterPort {
public:
    QStringList calls;
    int texts = 0;   // description texts handed out so far
    // MP3Settings() hands out this same object each time, so a test sees changes made through it
    // here, not in calls.
    std::shared_ptr<MP3EncoderSettings> mp3 = std::make_shared<MP3EncoderSettings>();

    void SetACMSampleFile(const QString &p) override { calls << QStringLiteral("SetACMSampleFile(%1)").arg(p); }
    void SetPCMFormat(int f, int c, int b) override { rec("SetPCMFormat", {f, c, b}); }
    void SetRAWFormat(int t, int f, int c, int b) override { rec("SetRAWFormat", {t, f, c, b}); }
    void SetALAWFormat(int f, int c) override { rec("SetALAWFormat", {f, c}); }
    void SetULAWFormat(int f, int c) override { rec("SetULAWFormat", {f, c}); }
    void SetADPCMFormat(int f, int c) override { rec("SetADPCMFormat", {f, c}); }
    void SetGSMFormat(int f) override { rec("SetGSMFormat", {f}); }
    void SetVOXFormat(int f) override { rec("SetVOXFormat", {f}); }
    void SetMP2Format(int f, int k, int c) override { rec("SetMP2Format", {f, k, c}); }
    void SetOggFormat(int f, int c, int k, int mn, int mx, int q) override { rec("SetOggFormat", {f, c, k, mn, mx, q}); }
    void SetWMAProfile(int p) override { rec("SetWMAProfile", {p}); }
    void SetG721Format(int f) override { rec("SetG721Format", {f}); }
    void SetG723Format(int f, int b) override { rec("SetG723Format", {f, b}); }
    void SetG726Format(int f, int b) override { rec("SetG726Format", {f, b}); }
    void SetAIFCFormat(int t, int f, int c, int b) override { rec("SetAIFCFormat", {t, f, c, b}); }
    // Logged without the "set": 50.0 becomes "StartPercent(50)", which is the prefix named() has
    // to be given.
    void setStartPercent(double p) override { calls << QStringLiteral("StartPercent(%1)").arg(p); }
    void setEndPercent(double p) override { calls << QStringLiteral("EndPercent(%1)").arg(p); }
    QString formatText(Text which) const override {
        // The running number makes each answer differ, so a text fetched again can be told from
        // one kept: which = 2 gives "text 2 #1", then "text 2 #2". The cast lets this const
        // override count.
        return QStringLiteral("text %1 #%2").arg(int(which)).arg(++const_cast<RecordingPort *>(this)->texts);
    }
    std::shared_ptr<MP3EncoderSettings> MP3Settings() const override { return mp3; }

    // The calls whose name starts with prefix.
    QStringList named(const QString &prefix) const { return calls.filter(QRegularExpression("^" + prefix + "\\(")); }

private:
    // Joins the values with bare commas: {8000, 16, 1} under SetMP2Format is logged as
    // "SetMP2Format(8000,16,1)".
    void rec(const char *name, std::initializer_list<int> args) {
        QStringList a;
        for (int v : args) a << QString::number(v);
        calls << QStringLiteral("%1(%2)").arg(QLatin1String(name), a.join(','));
    }
};

class ConvertTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before the AppPath line, since it replaces the whole of G.
        G = ProgramValues{};
        G.AppPath = app.path();
        platform::setAppPath(app.path());
        platform::setMediaFolder(media.path());
    }
    void TearDown() override {
        // The handlers are set through free functions, not on the fixture, so one left in place
        // could outlive the test objects it captured.
        platform::setModalHandler({});
        platform::setMessageHandler({});
        platform::setFileDialogHandler({});
        formats.reset();
    }
    // An OutputFormats on the recording double, menus filled as start-up leaves them.
    OutputFormats &make() {
        formats = std::make_unique<OutputFormats>(nullptr, nullptr);
        auto p = std::make_unique<RecordingPort>();
        // Taken before the move, after which p no longer holds the recorder.
        port = p.get();
        formats->setPort(std::move(p));
        formats->FillcboFormats();
        return *formats;
    }

    TestDir app, media;
    std::unique_ptr<OutputFormats> formats;
    // Not owned; null until make() runs, and not to be used once formats is reset or make() is
    // called again.
    RecordingPort *port = nullptr;
};
