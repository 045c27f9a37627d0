#include "player/Player.h"

#include "core/Globals.h"
#include "core/frmMessage.h"
#include "deckplayer/DeckPlayer.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "player/Equaliser.h"
#include "player/History.h"
#include "player/PlayerHost.h"
#include "player/Scope.h"
#include "player/SpeedPitch.h"
#include "tagattributes/TagHolder.h"

#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {
QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }
constexpr int16_t True = -1;

// The minutes and seconds at the start of a length text, whole: a song of
// 100 minutes or more has more than five characters of them.
QString lengthPart(const QString &duration)
{
    int n = 0;
    while (n < duration.size() && (duration[n].isDigit() || duration[n] == QLatin1Char(':')))
        ++n;
    return n >= 5 ? duration.left(n) : duration.left(5);
}

// The types the player reads the tags of itself when it starts a song.
bool hasTagReader(const QString &path)
{
    const QString type = path.right(3).toUpper();
    return type == QLatin1String("MP4") || type == QLatin1String("M4A") || type == QLatin1String("MP3")
           || type == QLatin1String("WMA");
}

// A file's name without its extension.
QString songName(const QString &path)
{
    QString name = platform::displayName(path);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    return name;
}

// The parts a line gets anew; a caption kept for want of a title loses them
// first, so they are never there twice.
const QString NowPlayingParts[] = {QStringLiteral("  -  Album > "), QStringLiteral("  -  Artist > "),
                                   QStringLiteral("  -  Duration > ")};
} // namespace

Player::Player(PlayerHost *host, DeckPlayer *decks, QObject *parent)
    : QObject(parent),
      tmrDuration(new QTimer(this)),
      equaliser(new Equaliser(host, decks, this)),
      speedPitch(new SpeedPitch(this, host, decks, this)),
      scope(new Scope(host, decks, this)),
      history(new History(host, [this] { return playingFile(); }, this)),
      m_host(host),
      m_decks(decks),
      m_lineHold(new QTimer(this))
{
    m_lineHold->setSingleShot(true);
    m_lineHold->setInterval(5000);
    connect(m_lineHold, &QTimer::timeout, this, [this] {
        if (!m_heldLine.isEmpty())
            m_host->setPlayingInfo(std::exchange(m_heldLine, QString()));
    });
    tmrDuration->setInterval(500);
    connect(tmrDuration, &QTimer::timeout, this, &Player::tmrDuration_Timer);
    connect(decks, &DeckPlayer::SongDone, this, &Player::Amp3dj1_SongDone);
    connect(decks, &DeckPlayer::SongPlaying, this, &Player::Amp3dj1_SongPlaying);
    connect(decks, &DeckPlayer::SongStopped, this, &Player::Amp3dj1_SongStopped);
    connect(decks, &DeckPlayer::ActivePlayerChanged, this, &Player::Amp3dj1_ActivePlayerChanged);
    connect(decks, &DeckPlayer::MixStarted, this, &Player::Amp3dj1_MixStarted);
    connect(decks, &DeckPlayer::CrossFadeStarted, this, &Player::Amp3dj1_CrossFadeStarted);
    connect(decks, &DeckPlayer::CrossFadeDone, this, &Player::Amp3dj1_CrossFadeDone);
    connect(decks, &DeckPlayer::FadePointReached, this, &Player::Amp3dj1_FadePointReached);
}

Player::~Player() = default;

bool Player::aDeckPlays() const
{
    // A paused deck still holds the song that plays: Play resumes it.
    return m_decks->PlayerStatus(0) != DeckPlayer::StatusIdle || m_decks->PlayerStatus(1) != DeckPlayer::StatusIdle;
}

QString Player::playingFile() const
{
    // While a mix waits for its song to open, PlayPosn is already that song's row.
    const QString path = m_decks->SongPath(CurrentDeck);
    return path.isEmpty() ? m_host->fullPath(m_host->playPosn()) : path;
}

// --- the now-playing line ----------------------------------------------------------

void Player::showNowPlaying(const QString &title, const QString &album, const QString &artist,
                            const QString &duration)
{
    // Parts that are empty are left out with their separator; without a title
    // the caption is not cleared first, and with nothing at all it stays whole.
    if (title.isEmpty() && album.isEmpty() && artist.isEmpty() && duration.isEmpty())
        return;
    const bool held = m_lineHold->isActive();
    QString caption = held ? m_heldLine : m_host->playingInfo();
    if (!title.isEmpty()) {
        caption = QStringLiteral("Title > ") + title;
    } else {
        for (const QString &part : NowPlayingParts) {
            const int at = caption.indexOf(part);
            if (at >= 0)
                caption.truncate(at);
        }
    }
    if (!album.isEmpty())
        caption += QStringLiteral("  -  Album > ") + album;
    if (!artist.isEmpty())
        caption += QStringLiteral("  -  Artist > ") + artist;
    if (!duration.isEmpty())
        caption += QStringLiteral("  -  Duration > ") + lengthPart(duration);
    if (held)
        m_heldLine = caption;
    else
        m_host->setPlayingInfo(caption);
}

void Player::lineForNewSong()
{
    // Nothing of the song before stays on the line (its length above all) while
    // this one opens and its tags are read, however long that takes. A reason
    // held on the line stays its few seconds; what waits behind it goes.
    m_lineWaits.clear();
    if (m_lineHold->isActive())
        m_heldLine.clear();
    else
        m_host->setPlayingInfo(QString());
}

void Player::lineLengthFollows(const QString &duration)
{
    // The deck learns a song's length after it starts where the file does not state
    // it (it is counted), and exactly once the song's end is decoded. Only a length
    // the line already shows is brought up to date; a mix still waiting for its song
    // has the new song's line while the old song leads.
    if (m_mixInto >= 0 || duration.isEmpty())
        return;
    const bool held = m_lineHold->isActive();
    QString line = held ? m_heldLine : m_host->playingInfo();
    const QString &part = NowPlayingParts[2];
    const int at = int(line.lastIndexOf(part));
    if (at < 0)
        return;
    const QString now = lengthPart(duration);
    if (line.mid(at + part.size()) == now)
        return;
    line = line.left(at + part.size()) + now;
    if (held)
        m_heldLine = line;
    else
        m_host->setPlayingInfo(line);
}

void Player::releaseLine()
{
    m_lineHold->stop();
    m_heldLine.clear();
}

void Player::showPanelLine(const QString &duration)
{
    // The panel's labels are the playing song's only once the panel shows its
    // file (it reads the file off this thread; panelShown follows): until then
    // the line keeps what the song itself gave it, never an earlier song's.
    if (m_host->panelFile() != m_host->fullPath(m_host->playPosn())) {
        const QString line = m_lineHold->isActive() ? m_heldLine : m_host->playingInfo();
        if (!line.isEmpty())
            showNowPlaying(QString(), QString(), QString(), duration);
        return;
    }
    const PlayerHost::PlayTags panel = m_host->panelTags();
    showNowPlaying(panel.title, panel.album, panel.artist, duration);
}

// --- transport ------------------------------------------------------------------------

void Player::btnPlay_Click()
{
    if (flgPaused) {
        btnPause_Click();
        return;
    }
    if (G.flgConverting) {
        Message(QStringLiteral("Play"), QStringLiteral("Not available during conversion"), 0);
        return;
    }
    // A mix still waiting for its song to open is given up too.
    if (G.flgPlaying || m_mixInto >= 0) {
        btnStopPlay_Click();
        G.flgPlaying = 0;
    }
    if (m_host->rowCount() == 0)
        return;
    if (m_host->selectedRow() < 0) {
        m_host->selectRow(0);
        m_host->setLstPosn(0);
        m_host->setPlayPosn(0);
        // The panel shows the row now chosen, as a click on it would; the line
        // below is built from it.
        m_host->UpdateID();
    }
    const int row = m_host->selectedRow();
    lineForNewSong();
    m_passOver.clear();
    m_decks->LoadSong(0, m_host->fullPath(row));
    m_host->setPlayPosn(row);
    // Deck 0 leads from now on, whichever deck played last.
    CurrentDeck = 0;
    songLoaded(0);
    m_decks->PlaySong(0);
    // The panel's labels are another row's until its read of this one lands;
    // panelShown then fills the line.
    if (m_host->panelFile() == m_host->fullPath(row))
        showPanelLine(m_decks->DurationText(0));
    else
        m_lineWaits = m_host->fullPath(row);
}

bool Player::wentOnByItself() const
{
    const QString path = m_host->fullPath(m_host->playPosn());
    return !m_queued.isEmpty() && m_queued == path && m_decks->PlayerStatus(m_queuedDeck) == 1
           && m_decks->SongPath(m_queuedDeck) == path;
}

void Player::Play()
{
    const int row = m_host->playPosn();
    const QString path = m_host->fullPath(row);
    const bool queued = wentOnByItself();
    // The deck that went on by itself leads on; any other start is deck 0's.
    CurrentDeck = queued ? m_queuedDeck : 0;
    m_queued.clear();
    lineForNewSong();
    m_passOver.clear();
    if (queued) {
        // The deck went on to this song by itself, without a gap, at the song's
        // memorised speed and pitch; the button shows them.
        songLoaded(CurrentDeck);
    } else {
        m_decks->LoadSong(0, path);
        // Every song loaded gets its own memorised speed and pitch (or 0 and
        // 0), not what the deck played before.
        songLoaded(0);
        m_decks->PlaySong(0);
    }
    const int deck = CurrentDeck;
    const unsigned serial = ++m_playSerial;
    if (G.flgRipConvert == 1) {
        const PlayerHost::PlayTags panel = m_host->panelTags();
        showNowPlaying(m_host->displayName(row), panel.album, panel.artist, m_decks->DurationText(deck));
        return;
    }
    if (hasTagReader(path)) {
        // Read off this thread; the line follows once the tags are in, unless
        // another song started meanwhile.
        m_host->readPlayTags(path, [this, serial, deck](const PlayerHost::PlayTags &tags) {
            if (serial != m_playSerial)
                return;
            m_host->setPlayTags(tags);
            showNowPlaying(tags.title, tags.album, tags.artist, m_decks->DurationText(deck));
        });
        return;
    }
    // No tag reader for the type: the file's name, so the line never shows an
    // earlier song's title.
    const QString name = songName(path);
    m_host->setPlayTags({name, QString(), QString()});
    showNowPlaying(name, QString(), QString(), m_decks->DurationText(deck));
}

void Player::songLoaded(int deck)
{
    m_host->AdjustSpeedPitch(deck);
    // A song mixed in shows in the speed and pitch window once its deck leads.
    if (deck == CurrentDeck)
        speedPitch->leadChanged();
}

void Player::panelShown(const QString &path)
{
    // The panel reads its file off this thread: when it is the song that
    // plays, the line takes what the panel now shows.
    const bool waited = !m_lineWaits.isEmpty() && path == m_lineWaits;
    if (waited)
        m_lineWaits.clear();
    // A song being mixed in has the length of its own deck (none while it
    // opens), not the one of the song it mixes from.
    if (waited || (G.flgPlaying && path == m_host->fullPath(m_host->playPosn())))
        showPanelLine(m_decks->DurationText(m_mixInto >= 0 ? m_mixInto : CurrentDeck));
}

void Player::btnPause_Click()
{
    if (!G.flgPlaying)
        return;
    if (flgPaused) {
        m_decks->ResumeSong(CurrentDeck);
        m_host->setPicture(PlayerHost::Pause, 50);
        flgPaused = 0;
    } else {
        m_host->setPicture(PlayerHost::Pause, 52);
        m_decks->PauseSong(CurrentDeck);
        flgPaused = 1;
    }
}

void Player::btnStopPlay_Click()
{
    releaseLine();
    m_lineWaits.clear();
    m_host->setPicture(PlayerHost::SpeedPitch, 47);
    m_queued.clear();
    m_mixInto = -1;
    m_passOver.clear();
    m_decks->StopSong(0);
    m_decks->StopSong(1);
    m_host->setPicture(PlayerHost::Pause, 50);
    flgPaused = 0;
    CurrentDeck = 0;
    speedPitch->leadChanged();
    // Deck 1's view is put away so that deck 0's is the one seen.
    m_host->showSpectrumHost(1, false);
    m_host->showSpectrumHost(0, true);
}

void Player::SetVolume()
{
    const int v = std::clamp<int>(G.Volume, 0, 100);
    m_host->setKnobLeft(PlayerHost::VolumeKnob, v * 15);
    m_decks->SetPlayerVolume(0, v);
    m_decks->SetPlayerVolume(1, v);
}

void Player::btnSliderPos_MouseDown()
{
    if (!G.flgPlaying)
        return;
    CursorPos = m_host->cursorPos();
    KnobGrabX = int(std::lround(CursorPos.x() - m_host->knobLeft(PlayerHost::PositionKnob) / 15.0));
    m_host->setPicture(PlayerHost::SliderPos, 36);
    flgKnobDrag = 1;
}

void Player::btnSliderPos_MouseMove()
{
    if (!flgKnobDrag || !G.flgPlaying)
        return;
    tmrDuration->stop();
    CursorPos = m_host->cursorPos();
    const int p = std::clamp(CursorPos.x() - KnobGrabX, 0, 200);
    m_host->setKnobLeft(PlayerHost::PositionKnob, p * 15);
}

void Player::btnSliderPos_MouseUp()
{
    flgKnobDrag = 0;
    if (!G.flgPlaying)
        return;
    // Percent of the bar, halves to the even number.
    const double percent = std::nearbyint(m_host->knobLeft(PlayerHost::PositionKnob) / 15.0 / 2.0);
    m_decks->setPositionUnit(4);
    m_decks->SeekSong(CurrentDeck, percent);
    m_decks->setPositionUnit(0);
    tmrDuration->start();
    m_host->setPicture(PlayerHost::SliderPos, 35);
}

void Player::btnVolume_MouseDown()
{
    CursorPos = m_host->cursorPos();
    KnobGrabX = int(std::lround(CursorPos.x() - m_host->knobLeft(PlayerHost::VolumeKnob) / 15.0));
    m_host->setPicture(PlayerHost::Volume, 56);
    flgKnobDrag = 1;
}

void Player::btnVolume_MouseMove()
{
    if (!flgKnobDrag)
        return;
    CursorPos = m_host->cursorPos();
    const int p = std::clamp(CursorPos.x() - KnobGrabX, 0, 100);
    m_host->setKnobLeft(PlayerHost::VolumeKnob, p * 15);
    m_decks->SetPlayerVolume(0, p);
    m_decks->SetPlayerVolume(1, p);
    G.Volume = int16_t(m_decks->PlayerVolume(0));
}

void Player::btnVolume_MouseUp()
{
    flgKnobDrag = 0;
    m_host->setPicture(PlayerHost::Volume, 55);
}

void Player::tmrDuration_Timer()
{
    const int pct = m_decks->PositionPercent(CurrentDeck);
    const int s = m_decks->PositionSeconds(CurrentDeck);
    const int m = m_decks->PositionMinutes(CurrentDeck);
    const QString duration = m_decks->DurationText(CurrentDeck);
    m_host->setTimeText(lengthPart(duration) + QStringLiteral(" / ") + twoDigits(m) + QLatin1Char(':') + twoDigits(s));
    lineLengthFollows(duration);
    m_host->setKnobLeft(PlayerHost::PositionKnob, pct * 2 * 15);
    if (pct < 50) {
        flgHalfPlayed = false;
        return;
    }
    if (flgHalfPlayed)
        return;
    // The history takes the song the leading deck plays, whatever row is
    // selected, and while a mix waits for its song to open, the one before.
    const QString played = m_decks->SongPath(CurrentDeck);
    if (!flgMixing && !played.isEmpty())
        m_host->Update100(played);
    if (G.flgAutoScroll != 1)
        return;
    m_host->scrollLyricsToEnd();
    flgHalfPlayed = true;
}

void Player::btnSelectNowPlaying_Click()
{
    if (!G.flgPlaying)
        return;
    m_host->selectRow(m_host->playPosn());
    m_host->UpdateID();
}

// --- continuous play and mixing -------------------------------------------------------------

int Player::rowAfter() const
{
    // Past a row whose mix did not open, as the mix would have gone on,
    // unless the queue changed since.
    if (!m_passOver.isEmpty() && m_host->fullPath(m_passOverRow) == m_passOver)
        return m_passOverRow + 1;
    return m_host->playPosn() + 1;
}

void Player::followInQueue()
{
    // During a conversion the queue's selection is the converter's.
    if (G.flgConverting)
        return;
    const int row = m_host->playPosn();
    m_host->setLstPosn(row);
    m_host->selectRow(row);
    m_host->UpdateID();
}

QString Player::crossFade(int from, int to, int row)
{
    // The song that plays ends with the fade, not in one it was told to go on
    // to: the fade may wait for its song to open past that song's end.
    cancelQueued();
    // Should the song not open, the line and the playing row go back to the
    // song that plays on: the one a mix still waiting for its song mixes from.
    if (m_mixInto < 0) {
        m_mixFromLine = m_lineHold->isActive() ? m_heldLine : m_host->playingInfo();
        m_mixFromRow = m_host->playPosn();
    }
    m_mixInto = to;
    m_passOver.clear();
    m_host->setPlayPosn(row);
    // The line is the new song's from now on: its own fields only (the panel's
    // once it shows the song), a song the player has no tag reader for named
    // by its file as Play names it.
    lineForNewSong();
    const QString path = m_host->fullPath(row);
    if (!hasTagReader(path))
        showNowPlaying(songName(path), QString(), QString(), QString());
    m_decks->LoadSong(to, path);
    const QString duration = m_decks->DurationText(to);
    songLoaded(to);
    // The deck player starts deck `to` and hands over with ActivePlayerChanged.
    m_decks->AutoFader->SetupFade(0, from, to);
    m_decks->AutoFader->StartFade();
    followInQueue();
    return duration;
}

void Player::queueNext()
{
    // Continuous play without Auto Mix: the deck that leads (deck 1 after a
    // mix into it) goes on to the next row by itself when its song ends, so an
    // album that runs across tracks has no gap.
    const int next = rowAfter();
    if (G.flgContinuous != 1 || G.flgAutoFade != 0 || next >= m_host->rowCount())
        return;
    const QString path = m_host->fullPath(next);
    const int k = G.SpeedPitchCount > 0 ? SpeedPitch::find(path) : 0;
    const float tempo = k > 0 ? SpeedPitch::speedOf(G.SpeedPitchSpeeds.value(k)) : 0;
    const int pitch = k > 0 ? SpeedPitch::pitchOf(G.SpeedPitchPitches.value(k)) : 0;
    m_decks->QueueSong(CurrentDeck, path, tempo, pitch);
    m_queued = path;
    m_queuedDeck = CurrentDeck;
}

void Player::cancelQueued()
{
    if (m_queued.isEmpty())
        return;
    m_queued.clear();
    m_decks->QueueSong(m_queuedDeck, QString(), 0, 0);
}

void Player::cmdContinuousPlay_Click()
{
    if (G.flgContinuous == 1) {
        m_host->setPicture(PlayerHost::ContinuousPlay, 32);
        G.flgContinuous = 0;
        cancelQueued();
    } else {
        m_host->setPicture(PlayerHost::ContinuousPlay, 34);
        G.flgContinuous = 1;
    }
}

void Player::cmdAutoFade_Click()
{
    if (G.flgAutoFade != 0) {
        G.flgAutoFade = 0;
        m_host->setPicture(PlayerHost::AutoFade, 32);
        return;
    }
    if (G.flgContinuous == 0) {
        const auto answer = platform::messageBox(m_host->dialogParent(), QMessageBox::Question,
                                                 QStringLiteral("Auto Fade"),
                                                 QStringLiteral("Continuous play is off, switch on?"),
                                                 QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
        if (answer != QMessageBox::Ok)
            return;
        cmdContinuousPlay_Click();
    }
    G.flgAutoFade = 1;
    cancelQueued();
    m_host->setPicture(PlayerHost::AutoFade, 34);
}

void Player::NextSong(int nFrom)
{
    const int selected = m_host->selectedRow();
    const int playing = m_host->playPosn();
    const int next = rowAfter();
    if (next >= m_host->rowCount())
        return;
    m_decks->AutoFader->StopFade();
    // With nothing selected the mix takes the next row, as with the playing one.
    const int target = selected == playing || selected < 0 ? next : selected;
    QString duration;
    if (nFrom == 1 && CurrentDeck == 0)
        duration = crossFade(0, 1, target);
    else if (nFrom == 2 && CurrentDeck == 1)
        duration = crossFade(1, 0, target);
    showPanelLine(duration);
}

void Player::btnFade_MouseUp()
{
    if (G.flgPlaying) {
        NextSong(CurrentDeck + 1);
        // The button stays pressed until the player reports the mix.
        m_host->setPicture(PlayerHost::Fade, 64);
    } else {
        Message(QStringLiteral("Mix"), QStringLiteral("Nothing playing to mix with"), 0);
        m_host->setPicture(PlayerHost::Fade, 63);
    }
}

void Player::stopDecks()
{
    const bool wasPlaying = G.flgPlaying != 0;
    btnStopPlay_Click();
    // The decks' stop events reach the window after the batch has begun, when
    // they change nothing: the display of playing ends here.
    if (wasPlaying)
        stoppedDisplay(0);
}

// --- the deck player's events --------------------------------------------------------------------

void Player::Amp3dj1_SongDone(int value)
{
    // The deck a mix waited for reports done: its song did not open. While a
    // mix still waits, the song before it ended: the open is waited for.
    const bool mixFailed = m_mixInto >= 0 && value == m_mixInto;
    const bool otherSounds = m_decks->PlayerStatus(value == 0 ? 1 : 0) != DeckPlayer::StatusIdle;
    if (mixFailed) {
        m_mixInto = -1;
        // The song mixed from stays the playing row (the history, favourites,
        // speed and pitch and Select Now Playing take it); the queue goes on
        // with the row after the one passed over.
        m_passOverRow = m_host->playPosn();
        m_passOver = m_host->fullPath(m_passOverRow);
        m_host->setPlayPosn(m_mixFromRow);
        if (otherSounds && m_host->selectedRow() == m_passOverRow)
            followInQueue();
    }
    // A song that did not open, or whose file stopped answering while it played.
    QString why = m_decks->LoadError(value);
    QString whose = m_decks->LoadPath(value);
    QString head = QStringLiteral("Not played");
    if (why.isEmpty() && !(why = m_decks->EndError(value)).isEmpty()) {
        whose = m_decks->EndPath(value);
        head = QStringLiteral("Not played to its end");
    }
    if (aDeckPlays()) {
        m_host->showFavourites(true);
        if (mixFailed)
            m_host->setPicture(PlayerHost::Fade, 63);
    } else {
        m_host->setPicture(PlayerHost::Fade, 63);
        m_decks->ShowSpectrum(0, false);
        m_host->showScopePanel(false);
        m_host->setPicture(PlayerHost::Play, 23);
        m_host->setPicture(PlayerHost::SpeedPitch, 47);
        m_host->setTimeText(QString());
        m_host->setPlayingInfo(QString());
        m_host->setKnobLeft(PlayerHost::PositionKnob, 0);
        tmrDuration->stop();
        G.flgPlaying = 0;
        releaseLine();
    }
    // A song that could not be played says why on the line; a few seconds
    // later the line of the song that plays on, or of the next one in
    // continuous play, takes its place.
    if (!why.isEmpty()) {
        const QString after = !otherSounds ? QString()
                              : mixFailed  ? m_mixFromLine
                              : m_lineHold->isActive() ? m_heldLine
                                                       : m_host->playingInfo();
        m_host->setPlayingInfo(QStringLiteral("%1 > %2  -  %3").arg(head, platform::displayName(whose), why));
        m_heldLine = after;
        m_lineHold->start();
    }
    // Continuous play goes on with the next row once nothing else sounds (the
    // deck went on to it by itself, its song ended, or a song did not open),
    // with or without Auto Mix, so the queue never stops in silence.
    if (G.flgContinuous == 1 && m_mixInto < 0 && !otherSounds && rowAfter() < m_host->rowCount()) {
        m_host->setPlayPosn(rowAfter());
        if (CurrentDeck != 0 && !wentOnByItself()) {
            // Deck 0 plays it: its view is the one seen.
            m_host->showSpectrumHost(CurrentDeck, false);
            m_host->showSpectrumHost(0, true);
        }
        followInQueue();
        Play();
    }
}

void Player::Amp3dj1_SongPlaying(int deck)
{
    G.flgPlaying = True;
    m_host->showFavourites(true);
    m_host->setPicture(PlayerHost::Play, 26);
    m_host->SetScope();
    tmrDuration->start();
    showPanelLine(m_decks->DurationText(deck));
}

void Player::stoppedDisplay(int deck)
{
    m_host->setPicture(PlayerHost::Play, 23);
    m_decks->ShowSpectrum(deck, false);
    m_host->showScopePanel(false);
    m_host->setKnobLeft(PlayerHost::PositionKnob, 0);
    m_host->setTimeText(QString());
    releaseLine();
    m_host->setPlayingInfo(QString());
    tmrDuration->stop();
    G.flgPlaying = 0;
    if (aDeckPlays()) {
        m_host->showFavourites(true);
    } else {
        m_host->showFavourites(false);
        m_host->setPicture(PlayerHost::Fade, 63);
    }
}

void Player::Amp3dj1_SongStopped(int deck)
{
    if (G.flgConverting)
        return;
    stoppedDisplay(deck);
}

void Player::Amp3dj1_ActivePlayerChanged(int deck)
{
    m_mixInto = -1;
    // The deck that takes the lead plays, and the song it took over from has
    // stopped (a mix asked for while paused): nothing is paused any more, so
    // the next Pause pauses instead of resuming a deck that plays.
    if (flgPaused) {
        flgPaused = 0;
        m_host->setPicture(PlayerHost::Pause, 50);
    }
    m_host->showFavourites(true);
    m_host->showSpectrumHost(CurrentDeck, false);
    CurrentDeck = deck;
    speedPitch->leadChanged();
    m_host->showSpectrumHost(CurrentDeck, true);
    m_host->setPicture(PlayerHost::Fade, 63);
    m_host->setPicture(PlayerHost::Play, 26);
    m_decks->ShowSpectrum(CurrentDeck, true);
    tmrDuration->start();
    G.flgPlaying = True;
    m_host->SetScope();
}

void Player::Amp3dj1_MixStarted(int)
{
    G.flgPlaying = True;
    flgMixing = 1;
    if (G.ScopeAutoChange == 1) {
        G.ScopePreset = int16_t(G.ScopePreset + 1);
        if (G.ScopePreset > G.ScopePresets)
            G.ScopePreset = 1;
        m_host->SelectPreset(G.ScopePreset);
    } else {
        m_host->SetScope();
    }
}

void Player::Amp3dj1_CrossFadeStarted(int) { flgMixing = 1; }

void Player::Amp3dj1_CrossFadeDone(int)
{
    G.flgPlaying = True;
    flgMixing = 0;
}

void Player::Amp3dj1_FadePointReached(int, int mark)
{
    // A mix still waiting for its song goes on waiting: stopping it here would
    // leave its song's failure unreported and the queue on that row. Should the
    // song not open, the deck player reports the fade point again.
    if (m_mixInto >= 0)
        return;
    const int next = rowAfter();
    if (next >= m_host->rowCount() || G.flgContinuous == 0)
        return;
    m_decks->AutoFader->StopFade();
    QString duration;
    if (G.flgAutoFade == 1 && mark == 1 && CurrentDeck == 0)
        duration = crossFade(0, 1, next);
    else if (G.flgAutoFade == 1 && mark == 2 && CurrentDeck == 1)
        duration = crossFade(1, 0, next);
    else if (mark == CurrentDeck + 1)
        queueNext();
    showPanelLine(duration);
}
