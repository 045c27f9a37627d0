/*
 * Answers the modal message window by script, so its tests run without a user. A ScriptedMessage
 * installs a handler through platform::setModalHandler; given the dialog, the handler notes its
 * layout, then clicks a button or sends a key. The answer comes back in the global G.flgMessageNo,
 * 0 for OK and 1 for Cancel, and the checks read it there. A ScriptedMessage has to be alive
 * before the Message() call it answers.
 */
#include "core/Globals.h"
#include "core/frmMessage.h"
#include "platform/Dialogs.h"
#include "widgets/PictureButton.h"
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Answers the next message by pressing and releasing one of its buttons.
struct ScriptedMessage {
    enum Answer { Ok, Cancel, Escape, Key } answer;
    Qt::Key key = Qt::Key_Return;
    int kind = -1;
    int okLeft = -1;
    bool cancelVisible = false;
    ScriptedMessage(Answer a) : answer(a)
    {
        // The lambda holds this, so the object must outlive the Message() call. The layout is read
        // before the click, while the window is still unanswered.
        platform::setModalHandler([this](QDialog *d) {
            auto *m = qobject_cast<frmMessage *>(d);
            okLeft = m->imgOK->x();
            cancelVisible = m->btnCancel->isVisibleTo(m);
            if (answer == Ok)
                QTest::mouseClick(m->imgOK, Qt::LeftButton);
            else if (answer == Cancel)
                QTest::mouseClick(m->btnCancel, Qt::LeftButton);
            else if (answer == Key)
                QTest::keyClick(m, key);
            else
                QTest::keyClick(m, Qt::Key_Escape);
            return m->result();
        });
    }
    ~ScriptedMessage() { platform::setModalHandler({}); }
};
} // namespace

TEST(MessageWindow, AnswersAndLayouts)
{
    {
        ScriptedMessage s(ScriptedMessage::Ok);
        // Set to 1 first, so the 0 expected below must be written during the call.
        G.flgMessageNo = 1;
        Message("Update", "Check for updates at startup?", 0);
        EXPECT_EQ(G.flgMessageNo, 0);
        // Integer division gives 93 here, against 23 for kind 1.
        EXPECT_EQ(s.okLeft, 1395 / 15);
        EXPECT_FALSE(s.cancelVisible);
    }
    {
        ScriptedMessage s(ScriptedMessage::Cancel);
        Message("Queue", "Clear Queue", 1);
        EXPECT_EQ(G.flgMessageNo, 1);
        EXPECT_EQ(s.okLeft, 345 / 15);
        EXPECT_TRUE(s.cancelVisible);
    }
    {
        // A stale OK never confirms: closing another way is Cancel.
        ScriptedMessage s(ScriptedMessage::Escape);
        G.flgMessageNo = 0;
        Message("Remove", "Remove selected song?", 1);
        EXPECT_EQ(G.flgMessageNo, 1);
    }
}

TEST(MessageWindow, ReturnEnterAndSpacePressTheDefaultButton)
{
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        for (int kind : {0, 1}) {
            SCOPED_TRACE(std::to_string(key) + " kind " + std::to_string(kind));
            ScriptedMessage s(ScriptedMessage::Key);
            s.key = key;
            Message("Queue", "Clear Queue", kind);
            EXPECT_EQ(G.flgMessageNo, 0);   // OK
        }
    }
}

TEST(MessageWindow, AddPlusSign)
{
    // Every blank gets its own plus, so two blanks give two.
    EXPECT_EQ(AddPlusSign("a b  c"), "a+b++c");
    EXPECT_EQ(AddPlusSign(""), "");
}
