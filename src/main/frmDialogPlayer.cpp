// The main window's side of the player: the host the player works through,
// its buttons and knobs, and the procedures of the player's other windows.
#include "main/frmDialog.h"

#include "core/Globals.h"
#include "deckplayer/DeckPlayer.h"
#include "player/Player.h"
#include "player/PlayerHost.h"
#include "player/frmLyricsFullScreen.h"
#include "queue/ConversionQueue.h"
#include "trackinfo/TrackInfo.h"
#include "widgets/PictureButton.h"

#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QTextEdit>
#include <QTimer>
#include <functional>

class frmDialogPlayerHost : public PlayerHost {
public:
    explicit frmDialogPlayerHost(frmDialog *w) : m_w(w) {}

    int rowCount() const override { return m_w->queue->count(); }
    QString fullPath(int row) const override { return m_w->queue->fullFileName(row); }
    QString displayName(int row) const override { return m_w->queue->displayName(row); }
    int selectedRow() const override { return m_w->queue->selectedRow(); }
    void selectRow(int row) override { m_w->queue->selectItem(row); }
    int playPosn() const override { return m_w->queue->PlayPosn; }
    void setPlayPosn(int row) override { m_w->queue->PlayPosn = row; }
    void setLstPosn(int row) override { m_w->queue->LstPosn = row; }

    void UpdateID() override { m_w->UpdateID(); }
    PlayTags panelTags() const override
    {
        return {m_w->lblCurrentTitle->text(), m_w->lblCurrentAlbum->text(), m_w->lblCurrentArtist->text()};
    }
    void setPlayRead(int flag) override { m_w->trackInfo->flgPlayRead = int16_t(flag); }
    void GetIDV2(const QString &path) override { m_w->trackInfo->GetIDV2(path); }
    void GetM4AID3(const QString &path) override { m_w->trackInfo->GetM4AID3(path); }
    PlayTags playTags() const override
    {
        const TrackInfo *t = m_w->trackInfo;
        return {t->PlayTitle, t->PlayAlbum, t->PlayArtist};
    }
    void setPlayTags(const PlayTags &tags) override
    {
        m_w->trackInfo->PlayTitle = tags.title;
        m_w->trackInfo->PlayAlbum = tags.album;
        m_w->trackInfo->PlayArtist = tags.artist;
    }

    void AdjustSpeedPitch(int deck) override { m_w->AdjustSpeedPitch(deck); }
    void SetScope() override { m_w->SetScope(); }
    void SelectPreset(int preset) override { m_w->SelectPreset(preset); }
    void Update100(const QString &path) override { m_w->Update100(path); }
    void scrollLyricsToEnd() override
    {
        QTextCursor end = m_w->txtLyrics->textCursor();
        end.movePosition(QTextCursor::End);
        m_w->txtLyrics->setTextCursor(end);
        m_w->txtLyrics->ensureCursorVisible();
        if (m_w->fullScreenLyrics && m_w->fullScreenLyrics->isVisible())
            m_w->fullScreenLyrics->Scrl();
    }

    void setPicture(Control control, int picture) override { m_w->setPicture(button(control), picture); }
    void setTimeText(const QString &text) override { m_w->lblTime->setText(text); }
    QString playingInfo() const override { return m_w->lblPlayingInfo->text(); }
    void setPlayingInfo(const QString &text) override { m_w->lblPlayingInfo->setText(text); }
    int knobLeft(Knob knob) const override { return knobButton(knob)->x() * 15; }
    void setKnobLeft(Knob knob, int twips) override
    {
        PictureButton *b = knobButton(knob);
        b->move(qRound(twips / 15.0), b->y());
    }
    QPoint cursorPos() const override { return QCursor::pos(); }
    void showFavourites(bool shown) override { m_w->cmdFavourites->setVisible(shown); }
    void showScopePanel(bool shown) override { m_w->PanelScope->setVisible(shown); }
    void showSpectrumHost(int deck, bool shown) override
    {
        if (deck == 0 || deck == 1)
            m_w->BtnSpectrum[size_t(deck)]->setVisible(shown);
    }
    QWidget *dialogParent() const override { return m_w; }

private:
    PictureButton *button(Control control) const
    {
        switch (control) {
        case Play: return m_w->btnPlay;
        case Pause: return m_w->btnPause;
        case SliderPos: return m_w->btnSliderPos;
        case Volume: return m_w->btnVolume;
        case SpeedPitch: return m_w->cmdSpeedPitch;
        case Fade: return m_w->btnFade;
        case ContinuousPlay: return m_w->cmdContinuousPlay;
        case AutoFade: return m_w->cmdAutoFade;
        }
        return nullptr;
    }
    PictureButton *knobButton(Knob knob) const { return knob == PositionKnob ? m_w->btnSliderPos : m_w->btnVolume; }

    frmDialog *m_w;
};

namespace {

// Hands a knob's mouse-down, mouse-move and mouse-up to the player; the knob
// itself still shows its pressed picture.
class KnobMouse : public QObject {
public:
    KnobMouse(QObject *parent, std::function<void()> down, std::function<void()> move, std::function<void()> up)
        : QObject(parent), m_down(std::move(down)), m_move(std::move(move)), m_up(std::move(up))
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton)
                m_down();
            break;
        case QEvent::MouseMove: m_move(); break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton)
                m_up();
            break;
        default: break;
        }
        return false;
    }

private:
    std::function<void()> m_down, m_move, m_up;
};

} // namespace

void frmDialog::createPlayer()
{
    auto *host = new frmDialogPlayerHost(this);
    player = new Player(host, Amp3dj1, this);
    connect(player, &QObject::destroyed, [host] { delete host; });
    tmrDuration = player->tmrDuration;

    connect(btnPause, &PictureButton::clicked, player, &Player::btnPause_Click);
    connect(btnStopPlay, &PictureButton::clicked, player, &Player::btnStopPlay_Click);
    connect(btnFade, &PictureButton::clicked, player, &Player::btnFade_MouseUp);
    connect(cmdAutoFade, &PictureButton::clicked, player, &Player::cmdAutoFade_Click);
    connect(btnSelectNowPlaying, &PictureButton::clicked, player, &Player::btnSelectNowPlaying_Click);
    btnSliderPos->installEventFilter(new KnobMouse(btnSliderPos, [this] { player->btnSliderPos_MouseDown(); },
                                                   [this] { player->btnSliderPos_MouseMove(); },
                                                   [this] { player->btnSliderPos_MouseUp(); }));
    btnVolume->installEventFilter(new KnobMouse(btnVolume, [this] { player->btnVolume_MouseDown(); },
                                                [this] { player->btnVolume_MouseMove(); },
                                                [this] { player->btnVolume_MouseUp(); }));
}

void frmDialog::btnPlay_Click() { player->btnPlay_Click(); }
void frmDialog::cmdContinuousPlay_Click() { player->cmdContinuousPlay_Click(); }
void frmDialog::SetVolume() { player->SetVolume(); }

// --- the player's other windows -----------------------------------------------------
// Until the speed and pitch, scope and history windows are in, a song plays
// as it is, nothing is drawn and nothing is remembered.

void frmDialog::AdjustSpeedPitch(int deck)
{
    Amp3dj1->SetTempo(deck, 0);
    Amp3dj1->SetPitch(deck, 0);
    setPicture(cmdSpeedPitch, 47);
}

void frmDialog::SetScope() {}
void frmDialog::SelectPreset(int) {}
void frmDialog::Update100(const QString &) {}
