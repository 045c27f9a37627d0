/*
 * Keeps the recently played songs and the favourites as parallel file and text lists in G, and
 * carries them between memory and disk. Songs enter through Update100 and UpdateFavs, and the two
 * list buttons open one modal window over them. Each load must come before its save: when a pair
 * of files may be half replaced, the load keeps a snapshot of the rows it read, and the save
 * merges against that snapshot instead of simply writing.
 */
#include "player/History.h"

#include "core/Globals.h"
#include "core/frmMessage.h"
#include "platform/Dialogs.h"
#include "platform/OwnFiles.h"
#include "player/PlayerFiles.h"
#include "player/PlayerHost.h"
#include "player/frmLast40.h"

#include <QFile>

// The callback is only stored here: Player passes it while still being constructed itself, so it
// must not be called before a button is clicked.
History::History(PlayerHost *host, std::function<QString()> playingSong, QObject *parent)
    : QObject(parent), m_host(host), m_playingSong(std::move(playingSong))
{
}

QString History::displayText(const QString &path) const
{
    if (m_host->panelFile() != path)
        return QString();
    const PlayerHost::PlayTags panel = m_host->panelTags();
    return panel.title + QStringLiteral(" - ") + panel.artist;
}

void History::Update100(const QString &LastFile)
{
    // Slot 100 is not searched, so a song that has slid down to it can enter again at the top.
    for (int i = 0; i <= 99; ++i)
        if (G.Last100Files[size_t(i)] == LastFile)
            return;
    // Runs from the end downwards so that each slot is copied before it is overwritten; the old
    // slot 100 drops out and slot 0 comes free.
    for (int i = 100; i >= 1; --i) {
        G.Last100Files[size_t(i)] = G.Last100Files[size_t(i - 1)];
        G.Last100Texts[size_t(i)] = G.Last100Texts[size_t(i - 1)];
    }
    G.Last100Files[0] = LastFile;
    G.Last100Texts[0] = displayText(LastFile);
    G.Last100Count = int16_t(std::min(G.Last100Count + 1, 99));
    ++m_additions;
}

void History::UpdateFavs(const QString &LastFile)
{
    if (G.FavCount > 0) {
        for (int i = 0; i <= G.FavCount; ++i) {
            if (G.FavFiles.value(i) == LastFile) {
                Message(QStringLiteral("Favourites"), QStringLiteral("Song already in favourites"), 0);
                return;
            }
        }
    }
    // Favourites sit in slots 1 to FavCount. For the first one the count becomes 1, the resize
    // leaves a blank slot 0, and the append lands in slot 1. Files and texts must grow together to
    // stay matched.
    ++G.FavCount;
    G.FavFiles.resize(G.FavCount);
    G.FavTexts.resize(G.FavCount);
    G.FavFiles << LastFile;
    G.FavTexts << displayText(LastFile);
    Message(QStringLiteral("Favourites"), QStringLiteral("Song added to favourites"), 0);
}

bool History::mayBeHalf(const char *first, const char *second) const
{
    if (!m_pairsSettled || m_pairsSettled())
        return false;
    return platform::pairUnderWay(QFile::encodeName(playerfiles::path(G.AppPath, first)).toStdString(),
                                  QFile::encodeName(playerfiles::path(G.AppPath, second)).toStdString());
}

// A three-way merge: the rows as read are the base, G holds this run's edits, and the disk is read
// again for what stands there now. With no snapshot the list in G is written as it is.
bool History::takeChanges(const std::optional<playerfiles::ListRows> &asRead, bool history, const char *first,
                          const char *second)
{
    if (!asRead)
        return true;
    const playerfiles::ListRows now = history ? playerfiles::last100Rows(G) : playerfiles::favRows(G);
    // Unchanged: what stands on disk is the list. Still half: left for a start that
    // settles it, so that neither of the killed run's new files is lost.
    if (now == *asRead || mayBeHalf(first, second))
        return false;
    // A scratch set of values, so a failed read leaves the list in G untouched.
    ProgramValues disk;
    const playerfiles::ListFile got =
        history ? playerfiles::readLast100(disk, G.AppPath) : playerfiles::readFavs(disk, G.AppPath);
    if (got == playerfiles::ListFile::Unreadable)
        return false;
    if (history)
        playerfiles::setLast100Rows(G, playerfiles::withChanges(*asRead, now, playerfiles::last100Rows(disk), true, 100));
    else
        playerfiles::setFavRows(G, playerfiles::withChanges(*asRead, now, playerfiles::favRows(disk), false, 32767));
    return true;
}

void History::LoadLast100()
{
    // Asked before the read: a pair settled between the two steps would otherwise pass as whole
    // although its half state was read.
    const bool half = mayBeHalf(playerfiles::Last100File, playerfiles::Last100DefFile);
    playerfiles::readLast100(G, G.AppPath);
    m_last100AsRead.reset();
    if (half)
        m_last100AsRead = playerfiles::last100Rows(G);
}

void History::SaveLast100()
{
    if (takeChanges(m_last100AsRead, true, playerfiles::Last100File, playerfiles::Last100DefFile))
        playerfiles::writeLast100(G, G.AppPath);
}

void History::LoadFavs()
{
    const bool half = mayBeHalf(playerfiles::FavsFile, playerfiles::FavsDefFile);
    m_favsUnreadable = playerfiles::readFavs(G, G.AppPath) == playerfiles::ListFile::Unreadable;
    m_favsAsRead.reset();
    if (half)
        m_favsAsRead = playerfiles::favRows(G);
}

void History::SaveFavs()
{
    // The merge may have replaced the list in G, so the count tested below is the merged one.
    if (!takeChanges(m_favsAsRead, false, playerfiles::FavsFile, playerfiles::FavsDefFile))
        return;
    if (G.FavCount > 0) {
        playerfiles::writeFavs(G, G.AppPath);
        return;
    }
    // Emptied by the user: the old favourites must not come back at the next
    // start. Files that could not be read were never shown, so they stay.
    if (m_favsEmptied && !m_favsUnreadable) {
        QFile::remove(playerfiles::path(G.AppPath, playerfiles::FavsFile));
        QFile::remove(playerfiles::path(G.AppPath, playerfiles::FavsDefFile));
    }
}

// Takes the file when clicked, from Player: the leading deck's song, or the playing row's when
// that deck has none.
void History::cmdFavourites_Click() { UpdateFavs(m_playingSong()); }

void History::btnLast40_Click()
{
    G.flgShowFavs = 0;
    if (G.flgConverting) {
        Message(QStringLiteral("Last 40"), QStringLiteral("Not available during conversion"), 0);
        return;
    }
    openWindow();
}

void History::btnFavs_Click()
{
    if (G.flgConverting) {
        Message(QStringLiteral("Favourites"), QStringLiteral("Not available during conversion"), 0);
        return;
    }
    if (G.FavCount == 0) {
        Message(QStringLiteral("Favourites"), QStringLiteral("No favourites added"), 0);
        return;
    }
    // Set before the window is built, and only once it is sure to open.
    G.flgShowFavs = 1;
    openWindow();
}

void History::openWindow()
{
    if (m_host->rowCount() == 0)
        G.flgQueueWasEmpty = -1;
    {
        // The inner scope destroys the window before the queue's selection is set up below.
        frmLast40 window(this, m_host->dialogParent());
        platform::execModal(&window);
    }
    if (G.flgQueueWasEmpty == -1) {
        // The first row added becomes the selected one, as a click would make it.
        if (m_host->rowCount() > 0)
            m_host->selectRow(0);
        m_host->setLstPosn(0);
        m_host->setPlayPosn(0);
        m_host->UpdateID();
    }
    G.flgQueueWasEmpty = 0;
}
