#pragma once
#include "common/Deadlines.h"
#include "PictureFixtures.h"
#include "common/TestDirs.h"
#include "core/Globals.h"
#include "imageeditor/ImageEditorValues.h"
#include "imageeditor/frmImageEditor.h"
#include "pictureviewer/PictureViewer.h"
#include "platform/Dialogs.h"
#include "platform/Wait.h"

#include <QApplication>
#include <QClipboard>
#include <QMenuBar>
#include <QTest>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// An editor window of a known size on scratch folders: every modal window, message
// box and file dialog answered by the test.
struct Editor : ::testing::Test {
    TestDir dir;
    QImage imgCopy;
    std::unique_ptr<frmImageEditor> ed;
    std::deque<std::function<int(QDialog *)>> modal;    // the next modal windows' answers
    QStringList messages;                               // "title|text"
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    QStringList chosen;                                 // what the next file dialog returns
    QStringList fileDialogs;                            // "caption|folder|filter"
    std::deque<QColor> colours;                         // the next colour dialogs' answers (invalid: cancel)

    void SetUp() override
    {
        G = ProgramValues();
        IE = ImageEditorValues();
        IEFields = ImageEditorFields();
        QApplication::clipboard()->clear();
        platform::setModalHandler([this](QDialog *d) {
            if (modal.empty())
                return int(QDialog::Rejected);
            auto step = std::move(modal.front());
            modal.pop_front();
            return step(d);
        });
        platform::setMessageHandler([this](QMessageBox::Icon, const QString &title, const QString &text,
                                           QMessageBox::StandardButtons) {
            messages << title + '|' + text;
            return answer;
        });
        platform::setFileDialogHandler([this](platform::FileDialogKind, const QString &caption,
                                              const QString &folder, const QString &filter) {
            fileDialogs << caption + '|' + folder + '|' + filter;
            return chosen;
        });
        platform::setColourHandler([this](const QColor &, const QString &) {
            if (colours.empty())
                return QColor();
            const QColor c = colours.front();
            colours.pop_front();
            return c;
        });
    }
    void TearDown() override
    {
        ed.reset();
        platform::setModalHandler({});
        platform::setMessageHandler({});
        platform::setFileDialogHandler({});
        platform::setColourHandler({});
    }

    // The editor with its picture area pvSize pixels large.
    frmImageEditor *open(QSize pvSize = QSize(600, 400))
    {
        ed = std::make_unique<frmImageEditor>(&imgCopy);
        ed->show();
        ed->setWindowState(Qt::WindowNoState);
        ed->resize(pvSize.width() + 2355 / 15, pvSize.height() + ed->menuBar->sizeHint().height());
        ed->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(ed.get(), kHangMs));
        QApplication::processEvents();
        EXPECT_EQ(ed->PV->size(), pvSize);
        return ed.get();
    }

    // Opens a picture through File > Open.
    void openPicture(const QImage &img, const QString &name = "picture.png")
    {
        const QString path = dir.file(name);
        ASSERT_TRUE(img.save(path, "PNG"));
        chosen = {path};
        clickOpen();
        chosen.clear();
    }
    // File > Open, and the chosen picture's read in (it runs on a worker).
    void clickOpen()
    {
        ed->mnuOpen_Click();
        ASSERT_TRUE(platform::waitUntil([&] { return !ed->opening(); }, kHangMs));
    }

    // The control pixel that shows picture pixel p.
    QPoint at(QPoint p) const { return ed->PV->pictureRect().topLeft() + p; }

    // A left-button drag over the picture between two of its pixels.
    void drag(QPoint from, QPoint to)
    {
        QTest::mousePress(ed->PV, Qt::LeftButton, Qt::NoModifier, at(from));
        QTest::mouseMove(ed->PV, at((from + to) / 2));
        QTest::mouseMove(ed->PV, at(to));
        QTest::mouseRelease(ed->PV, Qt::LeftButton, Qt::NoModifier, at(to));
    }

    QImage picture() const { return ed->PV->image(); }

    // Saves a picture of w into $WAVELORN_SHOTS, when that is set.
    static void shot(QWidget *w, const QString &name)
    {
        const QString shots = qEnvironmentVariable("WAVELORN_SHOTS");
        if (shots.isEmpty())
            return;
        QApplication::processEvents();
        w->grab().save(shots + '/' + name);
    }
};
