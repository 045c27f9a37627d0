// Every way a New box changes, each followed by Update File or Update Title, on
// MP3 (ID3v2.3, ID3v2.4, ID3v1 alone) and WMA files other programs wrote, read
// back by mutagen: a box is given while it holds a text (typed, pasted, picked,
// copied), an emptied box is left out again, Delete in an empty box clears its
// field, the wheel picks no genre in a box the user has not focused, Clear and a
// switch of the filter leave out every box but the track's, and another row
// selected keeps the New frame as it was.
#include "OtherProgramsFiles.h"
#include "TagEditorFixture.h"
#include <QApplication>
#include <algorithm>
#include <QClipboard>
#include <QJsonDocument>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

namespace {

using enum otherfiles::Kind;

enum Field { Title, Album, Year, Track, Artist, Comment, Genre };

// mutagen's key of a field, by kind of file.
QString keyOf(otherfiles::Kind kind, Field f)
{
    static const char *const id3[] = {"TIT2", "TALB", "TDRC", "TRCK", "TPE1", "COMM::eng", "TCON"};
    static const char *const asf[] = {"Title",  "WM/AlbumTitle", "WM/Year", "WM/TrackNumber",
                                      "Author", "Description",   "WM/Genre"};
    if (kind == Wma)
        return QLatin1String(asf[f]);
    if (kind == V1 && f == Comment)
        return QStringLiteral("COMM:ID3v1 Comment:eng");
    return QLatin1String(id3[f]);
}

// A field's bytes in an ID3v1 tag (the last 128 bytes of the file).
struct Span {
    int from, size;
};
Span v1Span(Field f)
{
    const Span spans[] = {{3, 30}, {63, 30}, {93, 4}, {126, 1}, {33, 30}, {97, 28}, {127, 1}};
    return spans[f];
}

// What an update does to one field: writes this text, or (none) removes it.
struct Change {
    Field field;
    const char *text;
};

// The wheel as the window system hands it to the window, over the middle of a
// widget: the window finds the widget under it, as it does for a real mouse.
void wheel(QWidget *over, int steps)
{
    QWidget *window = over->window();
    const QPoint at = over->mapTo(window, over->rect().center());
    QWheelEvent e(at, over->mapToGlobal(over->rect().center()), QPoint(), QPoint(0, steps * 120), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&e);
    static_cast<QObject *>(window->windowHandle())->event(&e);
}

const QString NothingGiven = "Nothing to update: type a New value, or copy one with \">\", first. A New box you "
                             "did not fill leaves the file's value as it is.";

} // namespace

class NewBoxes : public TagEditor {
protected:
    QString source, target;
    otherfiles::Kind kind = V23;

    // The queue: row 0 a file to copy from (title "Source Title", album "Source
    // Album", year 1984, track 8, nothing else), row 1 the file updated.
    void queueBoth()
    {
        queue({source, target});
        select(1);
    }
    // The filter the target's type goes with.
    QRadioButton *ownFilter() const { return w->OptFilter[kind == Wma ? 2 : 1]; }
};

TEST_F(NewBoxes, EveryWayABoxChangesWritesWhatTheHelpSays)
{
    media::Tags s;
    s.title = "Source Title";
    s.album = "Source Album";
    s.year = "1984";
    s.track = "8";
    source = writeMp3("source.mp3", 3, s);
    const QByteArray png = media::picture("PNG", Qt::darkCyan, 24);

    // What the user does to a New box (the album's for Update File, the title's
    // for Update Title), and what each button then changes: nothing given
    // ({}: the file stays byte for byte) or these fields alone.
    struct Case {
        const char *what;
        std::function<void(QLineEdit *)> act;
        QList<Change> file, title;
    };
    auto typeYear = [this] { QTest::keyClicks(w->txtYear[1], "1987"); };
    const Case cases[] = {
        {"typed", [](QLineEdit *box) { QTest::keyClicks(box, "Typed"); }, {{Album, "Typed"}},
         {{Title, "Typed"}}},
        {"pasted",
         [](QLineEdit *box) {
             QApplication::clipboard()->setText("Pasted");
             QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
             EXPECT_EQ(box->text(), "Pasted");
         },
         {{Album, "Pasted"}},
         {{Title, "Pasted"}}},
        // From the other row, then the target selected again.
        {"copied with >",
         [this](QLineEdit *) {
             select(0);
             w->cmdCopyTitleYear->click();
             w->cmdCopyAlbum->click();
             select(1);
         },
         {{Year, "1984"}, {Track, "8"}, {Album, "Source Album"}},
         {{Title, "Source Title"}}},
        // The source's empty fields are copied empty: left out, not cleared.
        {"copied with >>",
         [this](QLineEdit *) {
             select(0);
             w->cmdCopyAll->click();
             EXPECT_EQ(w->txtArtist[1]->placeholderText(), "");
             select(1);
         },
         {{Year, "1984"}, {Track, "8"}, {Album, "Source Album"}},
         {{Title, "Source Title"}}},
        {"genre picked",
         [this](QLineEdit *) {
             w->cboGenre[1]->setFocus();
             QTest::keyClick(w->cboGenre[1], Qt::Key_Down);
         },
         {{Genre, "Blues"}},
         {}},
        // The focus is in the queue: the wheel scrolls past the box.
        {"wheel over the genre box",
         [this](QLineEdit *) {
             ASSERT_TRUE(w->List1->hasFocus());
             wheel(w->cboGenre[1], -1);
             EXPECT_EQ(w->cboGenre[1]->currentText(), "");
             EXPECT_TRUE(w->List1->hasFocus());
         },
         {},
         {}},
        {"wheel in the focused genre box",
         [this](QLineEdit *) {
             w->cboGenre[1]->setFocus();
             ASSERT_TRUE(w->cboGenre[1]->hasFocus());
             wheel(w->cboGenre[1], -1);
             EXPECT_EQ(w->cboGenre[1]->currentText(), "Blues");
         },
         {{Genre, "Blues"}},
         {}},
        // Each brings the box back to empty, then a year is typed: the box is left
        // out, the year alone is written.
        {"undo",
         [typeYear](QLineEdit *box) {
             QTest::keyClicks(box, "x");
             QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
             EXPECT_EQ(box->text(), "");
             typeYear();
         },
         {{Year, "1987"}},
         {}},
        {"Backspace, twice",
         [typeYear](QLineEdit *box) {
             QTest::keyClicks(box, "x");
             QTest::keyClick(box, Qt::Key_Backspace);
             QTest::keyClick(box, Qt::Key_Backspace);
             EXPECT_EQ(box->placeholderText(), "");
             typeYear();
         },
         {{Year, "1987"}},
         {}},
        {"cut",
         [typeYear](QLineEdit *box) {
             QTest::keyClicks(box, "Xyz");
             QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(box, Qt::Key_X, Qt::ControlModifier);
             EXPECT_EQ(box->text(), "");
             EXPECT_EQ(QApplication::clipboard()->text(), "Xyz");
             typeYear();
         },
         {{Year, "1987"}},
         {}},
        {"Delete in the empty box",
         [](QLineEdit *box) {
             QTest::keyClick(box, Qt::Key_Delete);
             EXPECT_EQ(box->placeholderText(), "(cleared)");
         },
         {{Album, nullptr}},
         {{Title, nullptr}}},
        // Typed, an artist cleared, a track typed: Clear keeps the track alone.
        {"Clear",
         [this](QLineEdit *box) {
             QTest::keyClicks(box, "Typed");
             QTest::keyClick(w->txtArtist[1], Qt::Key_Delete);
             QTest::keyClicks(w->txtTrack[1], "5");
             w->cmdClear->click();
             EXPECT_EQ(w->txtArtist[1]->placeholderText(), "");
             EXPECT_EQ(w->txtTrack[1]->text(), "5");
         },
         {{Track, "5"}},
         {}},
        // The switch empties the queue: the file is queued and selected again.
        {"filter switched",
         [this](QLineEdit *box) {
             QTest::keyClicks(box, "Typed");
             QTest::keyClick(w->txtArtist[1], Qt::Key_Delete);
             QTest::keyClicks(w->txtTrack[1], "5");
             w->OptFilter[0]->click();
             ownFilter()->click();
             ASSERT_EQ(w->List1->count(), 0);
             selectFile(target);
         },
         {{Track, "5"}},
         {}},
        // Given on the other row, then the target selected: the New frame goes with it.
        {"another row selected",
         [this](QLineEdit *box) {
             select(0);
             QTest::keyClicks(box, "Typed");
             QTest::keyClick(w->txtComment[1], Qt::Key_Delete);
             select(1);
             EXPECT_EQ(w->txtComment[1]->placeholderText(), "(cleared)");
         },
         {{Album, "Typed"}, {Comment, nullptr}},
         {{Title, "Typed"}}},
    };

    const char *kinds[] = {"v2.3", "v2.4", "ID3v1 only", "WMA"};
    for (otherfiles::Kind k : {V23, V24, V1, Wma}) {
        kind = k;
        const QString made = file(k == Wma ? "made.wma" : "made.mp3");
        ASSERT_TRUE(otherfiles::make(k, made, png));
        const QByteArray original = fx::readFile(made);
        const QJsonObject before = media::mutagenFrames(made);
        target = file(k == Wma ? "target.wma" : "target.mp3");
        for (const Case &c : cases) {
            for (bool titleButton : {false, true}) {
                SCOPED_TRACE(std::string(kinds[k]) + ", " + c.what + ", " +
                             (titleButton ? "Update Title" : "Update File"));
                ASSERT_TRUE(fx::writeFile(target, original));
                messages.clear();
                open();
                w->show();
                w->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
                queueBoth();
                ASSERT_TRUE(w->List1->hasFocus());
                c.act(titleButton ? w->txtTitle[1] : w->txtAlbum[1]);
                (titleButton ? w->cmdUpdateTitle : w->cmdUpdate)->click();

                const QList<Change> &wanted = titleButton ? c.title : c.file;
                const QByteArray now = fx::readFile(target);
                EXPECT_EQ(media::audioPart(now), media::audioPart(original));
                if (wanted.isEmpty()) {
                    EXPECT_EQ(messages, QStringList{(titleButton ? "Update Title|" : "Update File|") + NothingGiven});
                    EXPECT_TRUE(now == original);
                    continue;
                }
                EXPECT_EQ(messages, QStringList());
                // Exactly these frames differ. An ID3v1-only file that gets a value
                // gains an ID3v2 tag holding what its ID3v1 tag holds: mutagen then
                // reads the comment from both.
                const QJsonObject after = media::mutagenFrames(target);
                QStringList expected;
                bool written = false;
                for (const Change &ch : wanted) {
                    expected << (ch.text ? "" : "-") + keyOf(k, ch.field);
                    written = written || ch.text;
                    if (ch.text) {
                        EXPECT_TRUE(QJsonDocument(QJsonArray{after[keyOf(k, ch.field)]})
                                        .toJson()
                                        .contains(QByteArray("'") + ch.text + "'"))
                            << keyOf(k, ch.field).toStdString() << " "
                            << QJsonDocument(after).toJson().toStdString();
                    }
                }
                if (k == V1 && written &&
                    std::none_of(wanted.begin(), wanted.end(), [](const Change &ch) { return ch.field == Comment; }))
                    expected << "COMM::eng";
                QStringList changes = otherfiles::changed(before, after);
                changes.sort();
                expected.sort();
                EXPECT_EQ(changes, expected) << QJsonDocument(after).toJson().toStdString();
                if (k == V1) {
                    // The ID3v1 tag changes in the given fields' bytes alone.
                    QByteArray v1Before = original.right(128), v1After = now.right(128);
                    ASSERT_TRUE(v1After.startsWith("TAG"));
                    for (const Change &ch : wanted) {
                        const Span sp = v1Span(ch.field);
                        v1Before.replace(sp.from, sp.size, QByteArray(sp.size, '?'));
                        v1After.replace(sp.from, sp.size, QByteArray(sp.size, '?'));
                    }
                    EXPECT_EQ(v1After, v1Before);
                }
            }
        }
    }
}
