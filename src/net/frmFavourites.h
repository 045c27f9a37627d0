#pragma once
#include <QDialog>
#include <QStringList>

class PictureButton;
class QLabel;
class QLineEdit;
class QListWidget;

// The browser's favourites (caption "Favourites"): a title for each web address, kept in
// Favs.txt in the program folder. Opened modally by the browser, which has set
// G.CurrentPageURL; it gives back G.ChosenFavouriteURL, the address of the favourite
// opened, or empty. It closes only through its own Close and Open buttons.
//
// Favs.txt: two lines an entry (address, then title), CR LF line ends, UTF-8 (an older
// file that is not UTF-8 is read as Latin-1). A last address without a title line takes
// the address as its title. It is written in full to a new file that replaces the old
// one only once complete; an empty list is never written, the file is deleted instead.
class frmFavourites : public QDialog {
    Q_OBJECT
public:
    // artist is the main window's artist caption, the title offered after the browser
    // opened on the official-website search (G.BrowserPage 11).
    explicit frmFavourites(const QString &artist, QWidget *parent = nullptr);

    static QString favouritesPath();
    // Reads the file into two lists of the same length; false when there is none.
    static bool readFavourites(const QString &path, QStringList &addresses, QStringList &titles);
    static bool writeFavourites(const QString &path, const QStringList &addresses, const QStringList &titles);

    void cmdAdd_Click();
    void cmdRemove_Click();
    void cmdClear_Click();
    void Image3_Click();   // open the selected favourite
    void bntQuit_Click();

    QListWidget *lstTitle;  // the titles shown
    QListWidget *lstFavs;   // the addresses, hidden, in step with the titles
    QLineEdit *txtFav, *txtTitle;
    QLabel *lblCurrentPage, *lblTitle;
    PictureButton *cmdAdd, *cmdRemove, *cmdClear, *Image3, *bntQuit;

protected:
    void reject() override {}
    void paintEvent(QPaintEvent *e) override;

private:
    QStringList addresses() const;
    QStringList titles() const;
    void save();
};
