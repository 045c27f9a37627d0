// The row the user moved to stays the current row when its file cannot be read, however
// the move came about: the highlight stays on it, the panel is empty and greyed, and
// Update File and Delete Tags refuse, naming that file and why; no other file is
// written or asked about.
#include "AdvTagsFixture.h"
#include "common/FailingFiles.h"
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <optional>

TEST_F(AdvTags, ARowThatCannotBeReadStaysTheCurrentRow)
{
    // b's tag announces an extended header that runs past the tag: no frame can be found.
    const QByteArray unwalkable = fx::tag(4, fx::syncsafe(4096) + fx::bytes({1, 0}) + fx::text(4, "TIT2", "B"), 64, 0x40)
                                  + fx::mpegFrames(12);
    const QByteArray readable = adv::mp3(3, fx::text(3, "TIT2", "B"));
    const QByteArray bytesA = adv::mp3(3, fx::text(3, "TIT2", "A"));
    const QByteArray bytesC = adv::mp3(3, fx::text(3, "TIT2", "C"));
    const QString a = file("a.mp3", bytesA);
    const QString b = music.file("b.mp3");
    const QString c = file("c.mp3", bytesC);
    // Another folder whose first row is b's file.
    TestDir second;
    const QString b2 = second.file("b.mp3");
    ASSERT_TRUE(fx::writeFile(second.file("c.mp3"), bytesC));

    struct Unreadable {
        const char *what;
        QByteArray bytes;
        bool failReads;   // its reads fail while it is read
        QString reason;
    };
    const Unreadable ways[] = {
        {"its tag cannot be read", unwalkable, false, "its tag cannot be read"},
        {"its reads fail", readable, true, "the file could not be read"},
    };
    auto key = [this](Qt::Key k, Qt::KeyboardModifiers mods = {}) {
        return [this, k, mods] {
            w->ListView1->setFocus();
            QTest::keyClick(w->ListView1, k, mods);
        };
    };
    auto clickRow = [this](const QString &name) {
        const QRect r = w->ListView1->visualRect(rows()->index(rowOf(name), 0));
        QTest::mouseClick(w->ListView1->viewport(), Qt::LeftButton, {}, r.center());
    };
    struct Move {
        const char *what;
        QString from;                    // the row selected before (none: the listing selects)
        std::function<void()> move;      // onto b's row
        bool otherFolder = false;
    };
    const Move moves[] = {
        {"a click", "a.mp3", [&] { clickRow("b.mp3"); }},
        {"the Down key", "a.mp3", key(Qt::Key_Down)},
        {"the Up key", "c.mp3", key(Qt::Key_Up)},
        {"Ctrl+Down, which moves the focus alone", "a.mp3", key(Qt::Key_Down, Qt::ControlModifier)},
        {"a click on b after a click on it", "b.mp3", [&] { clickRow("b.mp3"); }},
        {"another folder listed, b first", "a.mp3", [&] { w->LoadFolder(second.path()); }, true},
    };

    w.reset();
    open(music.path());
    w->show();
    for (const Unreadable &way : ways) {
        for (const Move &m : moves) {
            SCOPED_TRACE(std::string(way.what) + ", " + m.what);
            const QString path = m.otherFolder ? b2 : b;
            ASSERT_TRUE(fx::writeFile(path, way.bytes));
            w->LoadFolder(music.path());
            settle();
            if (m.from == "b.mp3") {
                std::optional<fx::FailingFile> failing;
                if (way.failReads)
                    failing.emplace(b);
                click("b.mp3");
            } else {
                click(m.from);
                ASSERT_FALSE(w->txtTitle->text().isEmpty());
            }
            messages.clear();
            {
                std::optional<fx::FailingFile> failing;
                if (way.failReads)
                    failing.emplace(path);
                m.move();
                settle();
            }
            ASSERT_EQ(messages, QStringList{"Read File|Could not read the tags of " + path + ": " + way.reason + "."});
            const int row = rowOf("b.mp3");
            EXPECT_EQ(w->ListView1->currentIndex().row(), row);
            EXPECT_EQ(w->ListView1->selectedRow(), row);
            EXPECT_EQ(w->ListView1->selectionModel()->selectedRows().size(), 1);
            EXPECT_EQ(w->rowPath(w->ListView1->selectedRow()), path);
            EXPECT_EQ(w->txtTitle->text(), "");
            EXPECT_FALSE(w->txtAlbum->isEnabled());

            // Both buttons refuse for b, by its name, and ask nothing.
            messages.clear();
            w->txtAlbum->setText("Typed album");
            w->Command2_Click();
            w->Command3_Click();
            settle();
            const QString refusal = "The tags of this file could not be written:\n" + path + "\n\nWhy: its tags could not "
                                    "be read (" + way.reason + "). The file is left as it was.";
            EXPECT_EQ(messages, QStringList({"Update File|" + refusal, "Delete Tags|" + refusal}));
            EXPECT_EQ(fx::sha1(fx::readFile(path)), fx::sha1(way.bytes));
            EXPECT_EQ(fx::sha1(fx::readFile(a)), fx::sha1(bytesA));
            EXPECT_EQ(fx::sha1(fx::readFile(c)), fx::sha1(bytesC));
            EXPECT_EQ(w->ListView1->selectedRow(), row);

            // A re-sort keeps b current, still refused.
            w->ListView1_ColumnClick(2);
            w->ListView1_ColumnClick(2);
            messages.clear();
            w->Command3_Click();
            EXPECT_EQ(messages, QStringList{"Delete Tags|" + refusal});
            EXPECT_EQ(w->rowPath(w->ListView1->selectedRow()), path);
            EXPECT_EQ(w->rowPath(w->ListView1->currentIndex().row()), path);
            w->ListView1_ColumnClick(1);
        }
    }
    // Back on a readable row, the question names it; Cancel leaves it.
    w->LoadFolder(music.path());
    settle();
    click("c.mp3");
    messages.clear();
    answer = QMessageBox::Cancel;
    w->Command3_Click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Remove Tags|Permanently remove the ID3 and Lyrics3 tags from this file?\n" + c
                                       + "\n"))
        << messages[0].toStdString();
    EXPECT_EQ(fx::sha1(fx::readFile(c)), fx::sha1(bytesC));
}
