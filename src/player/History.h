#pragma once
#include <QObject>
#include <QString>
#include <functional>

class PlayerHost;

// The last-100 history and the favourites: the main window's procedures over
// the lists in G (Last100Files/Texts/Count, FavFiles/Texts/Count), their four
// files, the favourites button, and the two buttons that open frmLast40.
//
// An entry's display text is "title - artist" from the track panel, taken
// only while the panel shows that very file; otherwise it is empty and the
// window shows the file's name.
class History : public QObject {
    Q_OBJECT
public:
    // playingSong: the file of the song the player is on (the favourites button adds it).
    History(PlayerHost *host, std::function<QString()> playingSong, QObject *parent = nullptr);

    // A song that played past half-way; a song already in slots 0..99 changes nothing.
    void Update100(const QString &LastFile);
    // Adds a favourite and says so (or that it is there already).
    void UpdateFavs(const QString &LastFile);
    void LoadLast100();
    void SaveLast100();
    void LoadFavs();
    // With no favourites nothing is written, and files already there stay,
    // unless the user emptied the list in this run: then both files go.
    void SaveFavs();

    // The main window's buttons.
    void cmdFavourites_Click();
    void btnLast40_Click();
    void btnFavs_Click();

    // The window's edits, for the rules of SaveFavs.
    void favouritesEmptied() { m_favsEmptied = true; }
    // History entries added so far in this run (the window keeps its rows
    // matched to their slots by it).
    int additions() const { return m_additions; }

    QString displayText(const QString &path) const;
    PlayerHost *host() const { return m_host; }

private:
    void openWindow();

    PlayerHost *m_host;
    std::function<QString()> m_playingSong;
    int m_additions = 0;
    bool m_favsEmptied = false;
    bool m_favsUnreadable = false;
};
