#pragma once
// The tag editor on its own, on files made in the test: every message and file
// dialog answered by the test, the program folders in temporary folders.
#include "common/Deadlines.h"
#include "common/MediaFixtures.h"
#include "common/TestDirs.h"
#include "core/Globals.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/Wait.h"
#include "queue/FolderList.h"
#include "tagattributes/TagHolder.h"
#include "tagattributes/TagStore.h"
#include "tageditor/PictureSlot.h"
#include "tageditor/frmID3.h"
#include "tags/TagFixtures.h"
#include "trackinfo/GenreList.h"
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

// A box's text replaced as a user does it (select all, then type or delete), so
// the window takes it for a typed value.
inline void type(QLineEdit *box, const QString &text)
{
    if (box->text() == text)
        return;
    box->selectAll();
    if (text.isEmpty())
        box->del();
    else
        box->insert(text);
}

class TagEditor : public ::testing::Test {
protected:
    TestDir app, priv, files;
    std::unique_ptr<frmID3> w;
    QStringList messages;   // "title|text" of every message box, in order
    QMessageBox::StandardButton answer = QMessageBox::Ok;   // how questions are answered
    QStringList dialogAnswer;                               // what a file dialog returns
    QStringList dialogs;                                    // "caption|folder|filter" of each file dialog
    std::function<int(QDialog *)> onModal;                  // the Update All picker, ...

    void SetUp() override
    {
        G = ProgramValues();
        G.AppPath = app.path();
        G.DefaultAudioFolder = files.path();
        platform::setAppPath(app.path());
        platform::setPrivateFolder(priv.path());
        InitGenre();
        TagHolder::instance()->Clear();
        TagStore::forget();
        platform::setMessageHandler([this](QMessageBox::Icon, const QString &title, const QString &text,
                                           QMessageBox::StandardButtons buttons) {
            messages << title + '|' + text;
            return buttons == QMessageBox::Ok ? QMessageBox::Ok : answer;
        });
        platform::setFileDialogHandler(
            [this](platform::FileDialogKind, const QString &caption, const QString &folder, const QString &filter) {
                dialogs << caption + '|' + folder + '|' + filter;
                return dialogAnswer;
            });
        platform::setModalHandler([this](QDialog *d) { return onModal ? onModal(d) : int(QDialog::Rejected); });
        open();
    }

    void TearDown() override
    {
        w.reset();
        platform::setMessageHandler({});
        platform::setFileDialogHandler({});
        platform::setModalHandler({});
        platform::setAppPath(QString());
        platform::setPrivateFolder(QString());
        TagHolder::instance()->Clear();
    }

    // A new window, as each opening makes one.
    void open()
    {
        w.reset();
        w = std::make_unique<frmID3>();
    }

    // Lists the folder again (after files were made) and queues these files.
    void queue(const QStringList &paths)
    {
        w->Dir1->setPath(files.path());
        w->Dir1_Change();
        for (const QString &p : paths)
            w->addToQueue(p);
    }
    // Selects a queue row, which reads its file (on a worker) into the frame.
    void select(int row)
    {
        w->List1->setCurrentRow(row);
        ASSERT_TRUE(platform::waitUntil([&] { return !w->reading(); }, kHangMs));
    }
    void selectFile(const QString &path)
    {
        queue({path});
        select(w->List1->count() - 1);
    }

    QString file(const QString &name) const { return files.file(name); }
    QString writeMp3(const QString &name, int revision, const media::Tags &t)
    {
        const QString p = file(name);
        EXPECT_TRUE(fx::writeFile(p, media::mp3(revision, t)));
        return p;
    }
    QString writeWma(const QString &name, const media::Tags &t)
    {
        const QString p = file(name);
        EXPECT_TRUE(media::makeAudio(p, {"-c:a", "wmav2"}));
        EXPECT_TRUE(media::tagFiles({{p, t}}));
        return p;
    }

    // The eleven current fields as shown, in the frame's order, genre last.
    QStringList current() const
    {
        return {w->txtTitle[0]->text(),     w->txtTrack[0]->text(),     w->txtAlbum[0]->text(),
                w->txtYear[0]->text(),      w->txtArtist[0]->text(),    w->txtComment[0]->text(),
                w->txtOrigArtist[0]->text(), w->txtEncodedBy[0]->text(), w->txtCopyright[0]->text(),
                w->txtComposer[0]->text(),  w->cboGenre[0]->currentText()};
    }
    // The New frame's fields in the same order, given as the user gives them:
    // each box whose text differs is typed over or emptied, the others are left.
    void setNew(const QStringList &v)
    {
        QLineEdit *boxes[] = {w->txtTitle[1],     w->txtTrack[1],      w->txtAlbum[1],     w->txtYear[1],
                              w->txtArtist[1],    w->txtComment[1],    w->txtOrigArtist[1], w->txtEncodedBy[1],
                              w->txtCopyright[1], w->txtComposer[1],   w->cboGenre[1]->lineEdit()};
        for (int i = 0; i < 11; ++i)
            type(boxes[i], v.value(i));
    }
    QStringList newFields() const
    {
        return {w->txtTitle[1]->text(),     w->txtTrack[1]->text(),     w->txtAlbum[1]->text(),
                w->txtYear[1]->text(),      w->txtArtist[1]->text(),    w->txtComment[1]->text(),
                w->txtOrigArtist[1]->text(), w->txtEncodedBy[1]->text(), w->txtCopyright[1]->text(),
                w->txtComposer[1]->text(),  w->cboGenre[1]->currentText()};
    }
    QStringList queueNames() const
    {
        QStringList out;
        for (int i = 0; i < w->List1->count(); ++i)
            out << w->List1->item(i)->text();
        return out;
    }
    QStringList listedFiles() const
    {
        QStringList out;
        for (int i = 0; i < w->File1->count(); ++i)
            out << w->File1->item(i)->text();
        return out;
    }
    // Which current thumbnails show a picture ("110000" ...).
    QString thumbs(bool newFrame = false) const
    {
        QString s;
        for (int n = 1; n <= 6; ++n)
            s += (newFrame ? w->Images2 : w->images)[size_t(n)]->filled() ? '1' : '0';
        return s;
    }
    // The colour in the middle of a place's picture (invalid when empty).
    static QColor colourOf(const PictureSlot *slot)
    {
        const QImage i = slot->shown();
        return i.isNull() ? QColor() : i.pixelColor(i.width() / 2, i.height() / 2);
    }
};

// Whether two colours are alike, as JPEG gives them back.
inline bool near(const QColor &a, const QColor &b)
{
    return a.isValid() && b.isValid() && std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
           std::abs(a.blue() - b.blue()) < 40;
}
