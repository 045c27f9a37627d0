#pragma once
// The track panel on its own: real labels, cover box, lyrics box and queue,
// with the main window's hooks recorded and every message answered.
#include "common/MediaFixtures.h"
#include "common/TestDirs.h"
#include "core/Globals.h"
#include "core/frmMessage.h"
#include "deckplayer/DeckPlayer.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/Wait.h"
#include "queue/ConversionQueue.h"
#include "tagattributes/TagAttributes.h"
#include "tagattributes/TagHolder.h"
#include "tags/TagFixtures.h"
#include "trackinfo/GenreList.h"
#include "trackinfo/TrackInfo.h"
#include "widgets/PictureButton.h"
#include <QAction>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

class TrackPanel : public ::testing::Test {
protected:
    TestDir app, priv, files;
    std::unique_ptr<QWidget> window;
    QLabel *title, *album, *artist, *genre, *comment, *cover;
    QTextEdit *lyricsBox;
    QMenu *popup;
    QAction *copy, *paste;
    QTreeWidget *view;
    std::unique_ptr<DeckPlayer> player;
    std::unique_ptr<ConversionQueue> queue;
    QString lyrics;   // the main window's WMALyrics
    std::unique_ptr<TrackInfo> info;
    std::unique_ptr<TagAttributes> tags;
    QStringList calls;     // hooks of the main window, in order
    QStringList messages;  // "title|text"
    std::function<void()> onAdvancedEditor, onTagInfo;

    void SetUp() override
    {
        G = ProgramValues();
        G.AppPath = app.path();
        platform::setAppPath(app.path());
        platform::setPrivateFolder(priv.path());
        InitGenre();
        TagHolder::instance()->Clear();
        window = std::make_unique<QWidget>();
        window->resize(600, 400);
        auto label = [this](int y) {
            auto *l = new QLabel(window.get());
            l->setGeometry(10, y, 128, 13);
            return l;
        };
        title = label(10);
        album = label(30);
        artist = label(50);
        genre = label(70);
        comment = label(90);
        auto *coverPanel = new QWidget(window.get());
        coverPanel->setGeometry(300, 0, 152, 152);
        cover = new QLabel(coverPanel);
        cover->setGeometry(0, 0, 152, 152);
        lyricsBox = new QTextEdit(window.get());
        popup = new QMenu(window.get());
        copy = popup->addAction("Copy Image");
        paste = popup->addAction("Paste Copied Image");
        view = new QTreeWidget(window.get());
        view->setColumnCount(4);
        player = std::make_unique<DeckPlayer>();
        queue = std::make_unique<ConversionQueue>(view, player.get());
        info = std::make_unique<TrackInfo>(queue.get(), lyrics);
        TrackInfo::Panel p;
        p.lblCurrentTitle = title;
        p.lblCurrentAlbum = album;
        p.lblCurrentArtist = artist;
        p.lblGenre = genre;
        p.lblComment = comment;
        p.imgAlbumCover = cover;
        p.txtLyrics = lyricsBox;
        p.mnuCopyPaste = popup;
        p.mnuCopy = copy;
        p.mnuPaste = paste;
        QPixmap cd(152, 152);
        cd.fill(Qt::darkBlue);
        p.imgCD = cd;
        info->setPanel(p);
        tags = std::make_unique<TagAttributes>();
        info->attachTags(tags.get());
        info->LyricsOnOff = [this](int v) {
            // A read slower than the panel's wait shows the empty panel first,
            // which already closed the lyrics: closing them again changes
            // nothing on screen, so a slow machine records the same calls.
            const QString call = QStringLiteral("LyricsOnOff(%1)").arg(v);
            if (v == 0 && !calls.isEmpty() && calls.last() == call)
                return;
            calls << call;
        };
        info->UpdateBigLyrics = [this] { calls << "UpdateBigLyrics"; };
        info->popUp = [this](QMenu *) {
            calls << QStringLiteral("popup copy=%1 paste=%2").arg(copy->isEnabled()).arg(paste->isEnabled());
        };
        info->showTagInfo = [this] {
            calls << "frmTagInfo";
            if (onTagInfo)
                onTagInfo();
        };
        info->showBrowser = [this] { calls << QStringLiteral("browser %1 %2").arg(G.BrowserPage).arg(G.SearchText); };
        info->showAdvancedTagEditor = [this] {
            calls << QStringLiteral("frmMain %1 %2").arg(G.CoverSearchMode).arg(G.TagEditorExtension);
            if (onAdvancedEditor)
                onAdvancedEditor();
        };
        info->showTagEditor = [this] { calls << "frmID3"; };
        info->showImageEditor = [this] { calls << "frmImageEditor"; };
        platform::setModalHandler([this](QDialog *d) {
            if (auto *m = qobject_cast<frmMessage *>(d))
                messages << m->lblCaption->text() + '|' + m->lblMessage->text();
            return int(QDialog::Accepted);
        });
    }

    void TearDown() override
    {
        info.reset();
        queue.reset();
        platform::setModalHandler({});
        platform::setAppPath(QString());
        platform::setPrivateFolder(QString());
    }

    // Puts the files in the queue, selects the row and refreshes the panel.
    void show(const QStringList &paths, int row = 0)
    {
        queue->clearLists();
        for (const QString &p : paths)
            queue->AddOne(p, platform::displayName(p));
        queue->selectItem(row);
        calls.clear();
        info->UpdateID();
        settle();
    }
    // The panel reads its file on a worker: this waits until the read is shown.
    void settle() { ASSERT_TRUE(platform::waitUntil([&] { return !info->panelPending(); }, 20000, 1)); }
    void show(const QString &path) { show(QStringList{path}); }

    QStringList labels() const
    {
        return {title->text(), album->text(), artist->text(), genre->text(), comment->text()};
    }
    // The colour in the middle of the cover box's picture (invalid when empty).
    QColor coverColour() const
    {
        const QImage c = info->coverPicture();
        return c.isNull() ? QColor() : c.pixelColor(c.width() / 2, c.height() / 2);
    }
    bool searchShown() const { return info->cmdCoverSearch && !info->cmdCoverSearch->isHidden(); }
    QString appFile(const QString &name) const { return app.file(name); }
    QString privFile(const QString &name) const { return priv.file(name); }
};

// Colours far apart, so that a JPEG's loss cannot mix them up.
inline bool near(QColor a, QColor b)
{
    return a.isValid() && b.isValid() && qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 &&
           qAbs(a.blue() - b.blue()) < 40;
}
