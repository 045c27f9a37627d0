/*
 * Shows and edits the list of favourite pages, and hands the browser the address of the one
 * opened. The constructor reads the file into two list widgets, the visible titles and the hidden
 * addresses, in which the same row number means the same entry. Add and Remove change both lists
 * in step; Open and Close write them back. An empty list is stored as no file at all, so Remove
 * and Clear delete the file as soon as nothing is left.
 */
#include "net/frmFavourites.h"
#include "core/Globals.h"
#include "net/BrowserLook.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/FileWrite.h"
#include "platform/TextFiles.h"
#include "widgets/PictureButton.h"
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>

namespace {
// Larger files are not favourites lists; only their start is read.
constexpr qint64 MaxFileBytes = 4 * 1024 * 1024;
} // namespace

frmFavourites::frmFavourites(const QString &artist, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("frmFavourites");
    setWindowTitle(tr("Favourites"));
    setFixedSize(420, 400);
    const QString field = "background: white; color: black; border: 1px solid #6f8fc8; border-radius: 3px;";

    lstTitle = new QListWidget(this);
    lstTitle->setGeometry(12, 12, 396, 200);
    lstTitle->setStyleSheet("QListWidget { " + field + " } QListWidget::item:selected { background: #2f6bc4; color: white; }");
    lstFavs = new QListWidget(this);
    lstFavs->hide();

    lblCurrentPage = new QLabel(tr("Current Page"), this);
    lblCurrentPage->setGeometry(12, 220, 396, 18);
    txtFav = new QLineEdit(this);
    txtFav->setGeometry(12, 240, 396, 24);
    lblTitle = new QLabel(tr("Title"), this);
    lblTitle->setGeometry(12, 270, 396, 18);
    txtTitle = new QLineEdit(this);
    txtTitle->setGeometry(12, 290, 396, 24);
    for (QLabel *l : {lblCurrentPage, lblTitle})
        l->setStyleSheet("color: white; background: transparent;");
    for (QLineEdit *e : {txtFav, txtTitle})
        e->setStyleSheet("QLineEdit { " + field + " padding: 1px 4px; }");

    using browserlook::Glyph;
    const QSize tile(72, 52);
    cmdAdd = browserlook::button(this, Glyph::Add, tr("Add"), tr(" Add "), tile);
    cmdRemove = browserlook::button(this, Glyph::Remove, tr("Remove"), tr(" Remove "), tile);
    cmdClear = browserlook::button(this, Glyph::Clear, tr("Clear"), tr(" Clear All "), tile);
    Image3 = browserlook::button(this, Glyph::Open, tr("Open"), tr(" Open "), tile);
    bntQuit = browserlook::button(this, Glyph::Close, tr("Close"), tr(" Close "), tile);
    int x = 12;
    for (PictureButton *b : {cmdAdd, cmdRemove, cmdClear, Image3, bntQuit}) {
        // Five tiles of 72 with gaps of 9 start at x = 12, 93, 174, 255 and 336; the last ends at
        // 408, which leaves the same margin of 12 on the right of the 420 wide window.
        b->move(x, 334);
        x += 72 + 9;
    }
    connect(cmdAdd, &PictureButton::clicked, this, &frmFavourites::cmdAdd_Click);
    connect(cmdRemove, &PictureButton::clicked, this, &frmFavourites::cmdRemove_Click);
    connect(cmdClear, &PictureButton::clicked, this, &frmFavourites::cmdClear_Click);
    connect(Image3, &PictureButton::clicked, this, &frmFavourites::Image3_Click);
    connect(bntQuit, &PictureButton::clicked, this, &frmFavourites::bntQuit_Click);
    // A double click does the same as Open; the clicked item is not passed on, as Image3_Click
    // reads the current row.
    connect(lstTitle, &QListWidget::itemDoubleClicked, this, &frmFavourites::Image3_Click);

    // Load
    G.ChosenFavouriteURL.clear();
    QStringList urls, names;
    // Without a file both lists start empty. readFavourites returns lists of equal length, which
    // keeps the rows of the two widgets matched from the start.
    if (readFavourites(favouritesPath(), urls, names)) {
        lstFavs->addItems(urls);
        lstTitle->addItems(names);
    }
    // The page now open is offered as the next entry; nothing is added until Add is pressed.
    txtFav->setText(G.CurrentPageURL);
    txtTitle->setText(G.BrowserPage == 11 ? artist : QString());
}

QString frmFavourites::favouritesPath()
{
    return platform::joinPath(G.AppPath.isEmpty() ? platform::appPath() : G.AppPath, QStringLiteral("Favs.txt"));
}

bool frmFavourites::readFavourites(const QString &path, QStringList &addresses, QStringList &titles)
{
    // Emptied before the read, so a false return also leaves the caller with two empty lists.
    addresses.clear();
    titles.clear();
    QStringList lines;
    if (!platform::readTextLines(path, MaxFileBytes, lines))
        return false;
    for (qsizetype i = 0; i < lines.size(); i += 2) {
        addresses << lines[i];
        titles << (i + 1 < lines.size() ? lines[i + 1] : lines[i]);
    }
    return true;
}

bool frmFavourites::writeFavourites(const QString &path, const QStringList &addresses, const QStringList &titles)
{
    // A line break inside a value would split the entry and shift every pair after it.
    const auto line = [](QString s) {
        // Each of the two characters becomes a blank, so "A", CR, LF, "B" is stored as "A", two
        // blanks, "B".
        s.replace(QLatin1Char('\r'), QLatin1Char(' '));
        s.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return s.toUtf8() + "\r\n";
    };
    QByteArray content;
    // The addresses set the number of entries. value(i) gives an empty string past the end of a
    // shorter title list, so each address still gets its second line.
    for (qsizetype i = 0; i < addresses.size(); ++i)
        content += line(addresses[i]) + line(titles.value(i));
    // The whole content is built in memory first and handed over in one call, so the file is never
    // extended piece by piece.
    return platform::putFileInPlace(path, content);
}

QStringList frmFavourites::addresses() const
{
    QStringList list;
    for (int i = 0; i < lstFavs->count(); ++i)
        list << lstFavs->item(i)->text();
    return list;
}

QStringList frmFavourites::titles() const
{
    QStringList list;
    for (int i = 0; i < lstTitle->count(); ++i)
        list << lstTitle->item(i)->text();
    return list;
}

void frmFavourites::save() { writeFavourites(favouritesPath(), addresses(), titles()); }

void frmFavourites::cmdAdd_Click()
{
    // The title is the only thing the user sees in the list, so an entry without one could not be
    // recognised.
    if (txtTitle->text().isEmpty()) {
        platform::messageBox(this, QMessageBox::NoIcon, tr("Title"), tr("Enter a title for this page"));
        return;
    }
    // Both lists grow at the end, which keeps the row numbers equal. The entry reaches the file
    // only when Open or Close saves, and the same address may be added twice.
    lstFavs->addItem(txtFav->text());
    lstTitle->addItem(txtTitle->text());
}

void frmFavourites::cmdRemove_Click()
{
    const int row = lstTitle->currentRow();
    // A list can have a current row that is not selected, so both are checked; otherwise an entry
    // that is not highlighted could be removed.
    if (row < 0 || !lstTitle->currentItem()->isSelected()) {
        platform::messageBox(this, QMessageBox::NoIcon, QStringLiteral("Wavelorn"), tr("Select an item from the list"));
        return;
    }
    // takeItem hands the item's ownership to the caller, hence the delete. The same row must go
    // from both lists, or every later title would open its neighbour's address.
    delete lstTitle->takeItem(row);
    delete lstFavs->takeItem(row);
    // Close does not save an empty list, so without this the removed entry would be back the next
    // time. While entries remain, the removal reaches the file through Open or Close.
    if (lstTitle->count() == 0)
        QFile::remove(favouritesPath());
}

void frmFavourites::cmdClear_Click()
{
    // Clearing takes effect on the file at once and Close cannot undo it, so it goes ahead only on
    // OK.
    if (platform::messageBox(this, QMessageBox::Warning, QStringLiteral("Wavelorn"), tr("Clear Favourites?"),
                             QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    lstTitle->clear();
    lstFavs->clear();
    QFile::remove(favouritesPath());
}

void frmFavourites::Image3_Click()
{
    const int row = lstTitle->currentRow();
    if (row < 0 || !lstTitle->currentItem()->isSelected()) {
        platform::messageBox(this, QMessageBox::NoIcon, tr("Load"), tr("Select a title"));
        return;
    }
    // The row picked among the titles is used directly as the index into the hidden addresses.
    G.ChosenFavouriteURL = lstFavs->item(row)->text();
    // Opening also stores additions and removals made before it. The list cannot be empty here,
    // since a selected row exists.
    save();
    done(QDialog::Accepted);
}

void frmFavourites::bntQuit_Click()
{
    // An empty list is skipped because its file has already been deleted, or never existed, and
    // must not come back as an empty one.
    if (lstTitle->count() > 0)
        save();
    // done is called directly because reject is overridden to do nothing, which keeps the Escape
    // key from closing the window unsaved.
    done(QDialog::Rejected);
}

void frmFavourites::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Paints the window's face over its whole area; the two captions have transparent backgrounds
    // and let it show through.
    browserlook::paintFace(p, rect());
}
