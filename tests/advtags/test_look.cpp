// The editor as a person sees it: shown offscreen and captured to PNGs under the
// temporary folder (wavelorn-advtags-*.png) for a look by eye.
#include "AdvTagsFixture.h"
#include "advtags/frmSelection.h"
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QPainter>
#include <QPushButton>
#include <QLineEdit>
#include <QPixmap>
#include <QScrollBar>
#include <QTabBar>

namespace {
// Renders the widget through grab(), so nothing has to be on a real screen, and hands back the
// same pixels that went to disk. The name becomes part of the file name: a second capture under
// the same name in one run replaces the first.
QImage capture(QWidget *w, const QString &name)
{
    const QPixmap shot = w->grab();
    shot.save(QDir::temp().filePath("wavelorn-advtags-" + name + ".png"));
    return shot.toImage();
}

// A cover worth looking at: a gradient with a disc on it.
QImage cover()
{
    QImage img(300, 300, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 300, 300);
    g.setColorAt(0, QColor(20, 60, 120));
    g.setColorAt(1, QColor(230, 150, 40));
    p.fillRect(img.rect(), g);
    p.setBrush(QColor(250, 240, 220));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(150, 150), 80, 80);
    // Painting must end here, or the painter would still be active on the image when it is
    // returned.
    p.end();
    return img;
}

// Encodes in memory. The buffer writes into bytes through a pointer, so bytes is declared first
// and outlives it. JPEG is lossy: the result stands for the picture, not for its exact pixels.
QByteArray jpeg(const QImage &img)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG");
    return bytes;
}
} // namespace

TEST_F(AdvTags, WindowsLookFinished)
{
    // Zero-padded names keep the files in numeric order when sorted as text: i = 3 gives "03 -
    // Song 03.mp3" with the title "Song 3" and the track "3/14". The comment frame's data needs
    // its explicit length of 5, because the literal starts with a zero byte and would otherwise be
    // cut to nothing.
    for (int i = 1; i <= 14; ++i) {
        const QByteArray n = QByteArray::number(i);
        file(QStringLiteral("%1 - Song %1.mp3").arg(i, 2, 10, QLatin1Char('0')),
             adv::mp3(3, fx::text(3, "TIT2", "Song " + n) + fx::text(3, "TPE1", "The Examples")
                             + fx::text(3, "TALB", "Sample Album") + fx::text(3, "TCON", "(17)")
                             + fx::text(3, "TRCK", n + "/14") + fx::text(3, "TYER", "2004")
                             + fx::text(3, "TCOM", "A. Composer") + fx::text(3, "TPUB", "Label Records")
                             + adv::urlFrame(3, "WOAR", "http://artist.example/")
                             + fx::frame(3, "COMM", QByteArray("\0eng\0", 5) + "Recorded live " + n)
                             + adv::picFrame(3, "image/jpeg", 3, jpeg(cover())),
                      40 + i * 3));
    }
    // ID3v2.2 has three-letter frame names. This file also carries no picture, so it serves both
    // the v2.2 capture and the empty pictures page below.
    file("old.mp3", adv::mp3(2, fx::text(2, "TT2", "An old v2.2 tag") + fx::text(2, "TP1", "Someone")));
    open(music.path());
    w->show();
    w->ListView1->selectRow(2);
    // The click handler is called directly after the row is selected, and settle() runs before the
    // capture, so that the picture shows the row's values.
    w->ListView1_ItemClick();
    settle();
    const QImage basic = capture(w.get(), "basic");
    // Holds at a device pixel ratio of 1, since the image counts device pixels and the widget
    // logical ones.
    EXPECT_EQ(basic.width(), w->width());

    w->TabStrip1->setCurrentIndex(1);
    w->VScroll1->setValue(6);
    capture(w.get(), "advanced");
    w->VScroll1->setValue(w->VScroll1->maximum());
    capture(w.get(), "advanced-bottom");

    w->ListView1->selectRow(rowOf("old.mp3"));
    w->ListView1_ItemClick();
    settle();
    w->VScroll1->setValue(8);
    capture(w.get(), "advanced-v22");

    w->ListView1->selectRow(2);
    w->ListView1_ItemClick();
    settle();
    w->TabStrip1->setCurrentIndex(2);
    capture(w.get(), "pictures");
    w->ListView1->selectRow(rowOf("old.mp3"));
    w->ListView1_ItemClick();
    settle();
    capture(w.get(), "pictures-empty");
    // Back to a file with a picture, as the page just captured had none for the cover panel to
    // show.
    w->ListView1->selectRow(2);
    w->ListView1_ItemClick();
    settle();
    w->showCoverPanel();
    capture(w.get(), "cover-panel");
    w->cmdClose->click();

    // The answer is put in place by hand, so the chooser needs no exchange. Only the second track
    // has a trackRequestID, which makes its row the preselected one.
    G.LookupResult = "<METADATA><albumTitle>Sample Album</albumTitle><albumArtist>The Examples</albumArtist>"
                     "<releaseDate>2004-05-01</releaseDate><genre>Pop</genre>"
                     "<track><trackTitle>Song 3</trackTitle><trackNumber>3</trackNumber>"
                     "<trackPerformer>The Examples; Guest</trackPerformer></track>"
                     "<track><trackRequestID>1</trackRequestID><trackTitle>Song 3 (Live)</trackTitle>"
                     "<trackNumber>3</trackNumber><trackPerformer>The Examples</trackPerformer></track>"
                     "<track><trackTitle>Song 3 (Remix)</trackTitle><trackNumber>13</trackNumber>"
                     "<trackPerformer>The Examples</trackPerformer></track></METADATA>";
    {
        // The chooser is built on the editor, so its block ends before the editor is reset.
        frmSelection chooser(*w);
        chooser.show();
        capture(&chooser, "chooser");
    }
    w.reset();

    coverSearch(12, QStringLiteral("The Examples"), QStringLiteral("Sample Album"), QStringLiteral("Track title %1"));
    open(music.path());
    w->show();
    capture(w.get(), "cover-search");
    // DoPaste() takes its picture from the clipboard, which therefore has to be filled first.
    QGuiApplication::clipboard()->setImage(cover());
    w->DoPaste();
    w->showCoverPanel();
    capture(w.get(), "cover-search-panel");
}
