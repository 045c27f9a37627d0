/*
 * Gives each queue test a fresh view, player and queue, and answers dialogs without user input.
 * SetUp resets the global values and installs three handlers in the platform layer; these record
 * what was shown in the fixture's members and take their answers from there. A test fills those
 * members first, runs the queue or a dialog, then checks the records and the rows. TearDown
 * removes the handlers and the objects again.
 */
#pragma once
// A queue over a real list view, with every dialog answered by a script.
#include "common/TestDirs.h"
#include "deckplayer/DeckPlayer.h"
#include "core/Globals.h"
#include "core/frmMessage.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "queue/ConversionQueue.h"
#include <QDialog>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLocale>
#include <QTreeWidget>
#include <deque>
#include <gtest/gtest.h>
#include <memory>

struct Shown {
    QString title, text;
};

class QueueFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale::c());
        // G outlives a single test, so it is reset before the paths are set; otherwise values left
        // by one test would reach the next.
        G = ProgramValues{};
        G.AppPath = app.path();
        platform::setAppPath(app.path());
        view = std::make_unique<QTreeWidget>();
        player = std::make_unique<DeckPlayer>();
        queue = std::make_unique<ConversionQueue>(view.get(), player.get());
        platform::setMessageHandler([this](QMessageBox::Icon, const QString &title, const QString &text,
                                           QMessageBox::StandardButtons) {
            boxes.push_back({title, text});
            return boxAnswer;
        });
        platform::setFileDialogHandler([this](platform::FileDialogKind kind, const QString &, const QString &folder,
                                              const QString &filter) {
            lastDialogKind = kind;
            lastDialogFolder = folder;
            lastDialogFilter = filter;
            // With no scripted answer left, the result is an empty list, as if nothing was chosen.
            if (fileAnswers.empty())
                return QStringList{};
            QStringList a = fileAnswers.front();
            fileAnswers.pop_front();
            return a;
        });
        platform::setModalHandler([this](QDialog *dlg) {
            if (auto *m = qobject_cast<frmMessage *>(dlg)) {
                messages.push_back({m->lblCaption->text(), m->lblMessage->text()});
                // Answers are used up front first, and an empty script means 0. With {1}, the
                // first message stores 1 and returns Rejected, the second stores 0 and returns
                // Accepted.
                const int answer = messageAnswers.empty() ? 0 : messageAnswers.front();
                if (!messageAnswers.empty())
                    messageAnswers.pop_front();
                G.flgMessageNo = int16_t(answer);
                return answer == 0 ? int(QDialog::Accepted) : int(QDialog::Rejected);
            }
            // Dialogs other than frmMessage go to the test's own callback.
            if (modal)
                return modal(dlg);
            return int(QDialog::Rejected);
        });
    }

    void TearDown() override
    {
        // The handlers capture this fixture, so they must be gone before it is destroyed.
        platform::setMessageHandler({});
        platform::setFileDialogHandler({});
        platform::setModalHandler({});
        // The queue was built on raw pointers to the player and view, so it goes first.
        queue.reset();
        player.reset();
        view.reset();
    }

    // A file of the given size in the scratch folder.
    QString makeFile(const QString &relative, qint64 size = 10)
    {
        const QString path = files.file(relative);
        QDir().mkpath(platform::folderOf(path));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // Opening for writing already truncates, so size 0 leaves an empty file.
        if (size > 0)
            f.resize(size);
        return path;
    }

    QString header() const { return view->headerItem()->text(1); }
    QStringList titles() const
    {
        QStringList out;
        for (int i = 0; i < view->topLevelItemCount(); ++i)
            out << view->topLevelItem(i)->text(1);
        return out;
    }
    // Rows the view, the names and the paths agree on.
    void expectInStep() const
    {
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(queue->lstQueue().size(), queue->lstFullFileName().size());
        ASSERT_EQ(view->topLevelItemCount(), queue->count());
    }

    TestDir app, files;
    std::unique_ptr<QTreeWidget> view;
    std::unique_ptr<DeckPlayer> player;
    std::unique_ptr<ConversionQueue> queue;

    std::vector<Shown> boxes, messages;
    QMessageBox::StandardButton boxAnswer = QMessageBox::Ok;
    std::deque<int> messageAnswers;          // 0 OK, 1 Cancel
    std::deque<QStringList> fileAnswers;
    platform::FileDialogKind lastDialogKind{};
    QString lastDialogFolder, lastDialogFilter;
    std::function<int(QDialog *)> modal;
};
