// The multi-value URL fields: every transition of their state machine as one table,
// driven as a person would (the images' actions, typing into the box).
#include "AdvTagsFixture.h"
#include "tags/MultiFrameData.h"
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// The index counts from 1 and is 0 for an empty field. While add is set the box is an empty slot
// for a new value, which neither index nor count includes: after two steps forward from the first
// of two values both stay at 2. The last three are image keys, where a trailing "i" marks an image
// whose action has nothing to do. On the last value the next image is "add", since one step
// further leads to the slot.
struct Expect {
    QStringList values;
    int index, count;
    bool add;
    const char *text;
    const char *prev, *next, *del;
};

struct Transition {
    const char *what;
    QStringList loaded;
    QStringList steps;   // "next", "prev", "del", "type:<text>" (replaces the box's text), "clear"
    Expect expect;
};

} // namespace

TEST_F(AdvTags, UrlFieldsStepAddAndDeleteAsTheirStateMachineSays)
{
    const QString a = "http://a/", b = "http://b/", c = "http://c/";
    // The position decides what emptying does. A value with others after it stays as an empty
    // string, while the last one is removed and the box becomes the add slot: from {a, b}, "next"
    // and "clear" leave {a} at 1/1, and typing "c" then appends it as 2/2. Delete in the slot
    // removes no value and only returns to the last one.
    const Transition table[] = {
        {"load two", {a, b}, {}, {{a, b}, 1, 2, false, "http://a/", "previ", "next", "del"}},
        {"load one", {a}, {}, {{a}, 1, 1, false, "http://a/", "previ", "add", "del"}},
        {"load none", {}, {}, {{}, 0, 0, true, "", "previ", "addi", "deli"}},
        {"typing replaces a middle value whole", {a, b}, {"type:x"}, {{"x", b}, 1, 2, false, "x", "previ", "next", "del"}},
        {"a middle value emptied stays", {a, b}, {"clear"}, {{"", b}, 1, 2, false, "", "previ", "next", "del"}},
        {"next to the last", {a, b}, {"next"}, {{a, b}, 2, 2, false, "http://b/", "prev", "add", "del"}},
        {"the last emptied goes", {a, b}, {"next", "clear"}, {{a}, 1, 1, true, "", "prev", "addi", "del"}},
        {"then typed again", {a, b}, {"next", "clear", "type:c"}, {{a, "c"}, 2, 2, false, "c", "prev", "add", "del"}},
        {"next on the last gives the add slot", {a, b}, {"next", "next"}, {{a, b}, 2, 2, true, "", "prev", "addi", "del"}},
        {"next in the add slot: nothing", {a, b}, {"next", "next", "next"}, {{a, b}, 2, 2, true, "", "prev", "addi", "del"}},
        {"next when empty: nothing", {}, {"next"}, {{}, 0, 0, true, "", "previ", "addi", "deli"}},
        {"typing in the add slot adds", {a, b}, {"next", "next", "type:" + c}, {{a, b, c}, 3, 3, false, "http://c/", "prev", "add", "del"}},
        {"typing into an empty field", {}, {"type:x"}, {{"x"}, 1, 1, false, "x", "previ", "add", "del"}},
        {"delete in the add slot shows the last", {a, b}, {"next", "next", "del"}, {{a, b}, 2, 2, false, "http://b/", "prev", "add", "del"}},
        {"previous in the add slot shows the last", {a, b}, {"next", "next", "prev"}, {{a, b}, 2, 2, false, "http://b/", "prev", "add", "del"}},
        {"previous back to the first", {a, b}, {"next", "prev"}, {{a, b}, 1, 2, false, "http://a/", "previ", "next", "del"}},
        {"previous on the first: nothing", {a, b}, {"prev"}, {{a, b}, 1, 2, false, "http://a/", "previ", "next", "del"}},
        {"delete the only value", {a}, {"del"}, {{}, 0, 0, true, "", "previ", "addi", "deli"}},
        {"delete 2 of 3", {a, b, c}, {"next", "del"}, {{a, c}, 2, 2, false, "http://c/", "prev", "add", "del"}},
        {"delete when empty: nothing", {}, {"del", "prev"}, {{}, 0, 0, true, "", "previ", "addi", "deli"}},
        {"delete the first of two", {a, b}, {"del"}, {{b}, 1, 1, false, "http://b/", "previ", "add", "del"}},
    };
    // A tag without frames is enough to open the editor; the values come from the table.
    file("a.mp3", adv::mp3(3, {}));
    open(music.path());
    frmMain::MultiValueField &f = w->CommercialInfo;
    for (const Transition &t : table) {
        auto list = std::make_shared<MultiFrameData>();
        for (const QString &v : t.loaded)
            list->Add(v.toLatin1(), false);
        // Each row loads a fresh list, which resets the field, so no row depends on how the one
        // before it ended.
        w->LoadArtPictures(f, list);
        for (const QString &step : t.steps) {
            if (step == "next")
                w->ShowNextValue(f);
            else if (step == "prev")
                w->ShowPreviousValue(f, false);
            else if (step == "del")
                w->DeleteCurrentValue(f);
            else if (step == "clear") {
                w->txtCommercialInfo->selectAll();
                QTest::keyClick(w->txtCommercialInfo, Qt::Key_Backspace);
            } else {
                // With everything selected, the first key replaces the old value and the rest
                // arrive one by one, so the field passes through each partial text. In the add
                // slot the first character must append the value and the later ones change it, or
                // the count would end above 3. mid(5) drops "type:".
                w->txtCommercialInfo->selectAll();
                QTest::keyClicks(w->txtCommercialInfo, step.mid(5));
            }
        }
        const Expect &e = t.expect;
        EXPECT_EQ(f.urls, e.values) << t.what;
        EXPECT_EQ(f.index, e.index) << t.what;
        EXPECT_EQ(f.count, e.count) << t.what;
        EXPECT_EQ(f.add, e.add) << t.what;
        EXPECT_EQ(w->txtCommercialInfo->text(), QString::fromLatin1(e.text)) << t.what;
        EXPECT_EQ(frmMain::buttonKey(f.prev), QString::fromLatin1(e.prev)) << t.what;
        EXPECT_EQ(frmMain::buttonKey(f.next), QString::fromLatin1(e.next)) << t.what;
        EXPECT_EQ(frmMain::buttonKey(f.del), QString::fromLatin1(e.del)) << t.what;
        EXPECT_EQ(w->countCommercialInfo->text(), QStringLiteral("%1/%2").arg(e.index).arg(e.count)) << t.what;
    }
    // The tooltips name the field.
    EXPECT_EQ(w->nextCommercialInfo->toolTip(), QStringLiteral("Add Commercial Info URL"));
}

TEST_F(AdvTags, TheNavigationImagesActOnALeftReleaseInside)
{
    file("a.mp3", adv::mp3(3, adv::urlFrame(3, "WOAR", "http://one/") + adv::urlFrame(3, "WOAR", "http://two/")));
    open(music.path());
    QLabel *next = w->nextArtistURL;
    QTest::mouseClick(next, Qt::RightButton);
    EXPECT_EQ(w->ArtistURL.index, 1);
    // Only the release is sent, 5 pixels beyond the right edge, so its position alone has to rule
    // it out.
    QTest::mouseRelease(next, Qt::LeftButton, {}, QPoint(next->width() + 5, 2));   // let go outside
    EXPECT_EQ(w->ArtistURL.index, 1);
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(w->ArtistURL.index, 2);
    EXPECT_EQ(w->txtArtistURL->text(), QStringLiteral("http://two/"));
    QTest::mouseClick(w->delArtistURL, Qt::LeftButton);
    EXPECT_EQ(w->ArtistURL.urls, QStringList{"http://one/"});
    // The test takes fractional coordinates and counts the far edge as inside: x equal to the
    // width passes, although the last pixel column is width - 1.
    EXPECT_TRUE(frmMain::IsInsidePicture(next, next->width(), next->height()));   // both ends inside
    EXPECT_FALSE(frmMain::IsInsidePicture(next, -0.5, 0));
}
