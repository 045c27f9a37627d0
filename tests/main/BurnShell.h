#pragma once
// The main window with an image-file drive as its burner, a converter on cue
// (or the real one) and every question answered by a table.
#include "ShellFixture.h"
#include "burner/AudioBurner.h"
#include "burner/DataBurner.h"
#include "common/CdWav.h"
#include "convert/ConversionBatch.h"
#include "convert/OutputFormats.h"
#include "convert/BatchFixture.h"
#include "platform/Wait.h"
#include "queue/ConversionQueue.h"
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QTimer>
#include <map>

struct BurnShell : Shell {
    TestDir discs;
    QString image, out, src;
    std::unique_ptr<batchtest::ScriptConverter> conv;
    // A question's answer by the start of its text; other questions get OK or Yes.
    std::map<QString, QMessageBox::StandardButton> reply;
    // Samples each scripted row writes, by the source's base name.
    std::map<QString, QByteArray> samples;

    void SetUp() override
    {
        Shell::SetUp();
        image = discs.file("disc.iso");
        useDrives({image});
        out = media.file("out");
        src = media.file("src");
        QDir().mkpath(out);
        QDir().mkpath(src);
        writeFile(app.file("Config.dat"), out.toUtf8() + "\r\n");
        platform::setMessageHandler([this](QMessageBox::Icon, const QString &title, const QString &text,
                                           QMessageBox::StandardButtons buttons) {
            questions << title + '|' + text;
            for (const auto &[start, answer] : reply)
                if (text.startsWith(start))
                    return answer;
            return buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
        });
    }
    void TearDown() override
    {
        if (w)
            w->batch->setConverterDevice(nullptr);
        Shell::TearDown();
        conv.reset();
    }

    static void useDrives(const QStringList &images)
    {
        QStringList adr;
        for (const QString &i : images)
            adr << "stdio:" + i;
        qputenv("WAVELORN_BURNER_DRIVES", adr.join(';').toLocal8Bit());
    }

    frmDialog *open()
    {
        start();
        w->AudioBurner1->setPollInterval(10);
        w->DataBurner1->setPollInterval(10);
        return w.get();
    }

    // The batch on a converter that writes a CD WAV of each row's samples.
    void scripted()
    {
        conv = std::make_unique<batchtest::ScriptConverter>(w->batch);
        conv->output = [this](const batchtest::ScriptConverter::Call &c) {
            return cdwav::wav(samples[QFileInfo(c.src).completeBaseName()]);
        };
        w->batch->setConverterDevice(conv.get());
        ConversionBatch::Timings t;
        t.watchdog99Ms = 60;
        t.stallMs = 200;
        t.settleMs = 500;
        w->batch->setTimings(t);
    }

    // Queued source files (their content does not matter to the scripted converter).
    void queueRows(const QStringList &names, qint64 pcmBytes = 176400)
    {
        quint32 seed = 1;
        for (const QString &n : names) {
            const QString path = QDir(src).filePath(n);
            QDir().mkpath(QFileInfo(path).path());
            writeFile(path, "source");
            samples[QFileInfo(path).completeBaseName()] = cdwav::pcm(pcmBytes, seed++);
            w->queue->AddOne(path, QFileInfo(path).fileName());
        }
    }

    bool waitForBurn()
    {
        return platform::waitUntil([this] { return !w->AudioBurner1->isBurning() && !w->DataBurner1->isBurning(); },
                                   60000);
    }
    QStringList tempCD() const
    {
        return QDir(app.file("TempCD")).entryList({"*.wav"}, QDir::Files, QDir::Name);
    }
    QByteArray bin() { return readFile(discs.file("disc.bin")); }
    bool indicatorShown() const
    {
        return w->lblBurningCD->isVisibleTo(w.get()) || w->imgCDSmall->isVisibleTo(w.get()) ||
               w->lblBurnPcnt->isVisibleTo(w.get());
    }
};
