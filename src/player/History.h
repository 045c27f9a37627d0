#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "player/PlayerFiles.h"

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

    // Whether the pairs of both lists stand settled (no run that is gone left one half
    // replaced unseen), asked as they are read and at the close; unset, they are.
    // A list read while its pair may have stood half replaced is written at the
    // close only once the pair is settled, as it then stands with this run's
    // changes, and not at all when the run changed nothing of it.
    void setPairsSettled(std::function<bool()> settled) { m_pairsSettled = std::move(settled); }

    // The window's edits, for the rules of SaveFavs.
    void favouritesEmptied() { m_favsEmptied = true; }
    // History entries added so far in this run (the window keeps its rows
    // matched to their slots by it).
    int additions() const { return m_additions; }

    QString displayText(const QString &path) const;
    PlayerHost *host() const { return m_host; }

private:
    void openWindow();

    // The pair of first and second may stand half replaced.
    bool mayBeHalf(const char *first, const char *second) const;
    // For a list read so (asRead): false when it is not to be written now; else the
    // list in memory becomes the one on disk with this run's changes.
    bool takeChanges(const std::optional<playerfiles::ListRows> &asRead, bool history, const char *first,
                     const char *second);

    PlayerHost *m_host;
    std::function<bool()> m_pairsSettled;
    std::optional<playerfiles::ListRows> m_last100AsRead, m_favsAsRead;
    std::function<QString()> m_playingSong;
    int m_additions = 0;
    bool m_favsEmptied = false;
    bool m_favsUnreadable = false;
};
