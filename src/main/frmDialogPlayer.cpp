// The main window's side of the player: the host the player works through,
// its buttons and knobs, and the procedures of the player's other windows.
#include "main/frmDialog.h"

#include "core/Globals.h"
#include "deckplayer/DeckPlayer.h"
#include "player/Player.h"
#include "platform/Twips.h"
#include "player/Equaliser.h"
#include "player/History.h"
#include "player/PlayerHost.h"
#include "player/Scope.h"
#include "player/SpeedPitch.h"
#include "player/frmEQ.h"
#include "player/frmLyricsFullScreen.h"
#include "queue/ConversionQueue.h"
#include "trackinfo/TrackInfo.h"
#include "widgets/PictureButton.h"
#include "widgets/ScopeSurface.h"

#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextEdit>
#include <QTimer>
#include <functional>

// Lets the player work on the queue, track panel and buttons without knowing the window. Rows and
// texts are read from the widgets at each call, so nothing here can go stale. The window is
// borrowed and must outlive this object.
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
    // Unlike PlayPosn, this is the position that ripping and converting also reset to 0.
    void setLstPosn(int row) override { m_w->queue->LstPosn = row; }

    void UpdateID() override { m_w->UpdateID(); }
    QString panelFile() const override { return m_w->trackInfo->panelFile(); }
    void appendRow(const QString &path, const QString &name) override { m_w->queue->AddOne(path, name, name); }
    // These are the texts the panel's labels show now, while playTags below returns the ones
    // stored in TrackInfo for the song being played. The two can differ.
    PlayTags panelTags() const override
    {
        return {m_w->lblCurrentTitle->text(), m_w->lblCurrentAlbum->text(), m_w->lblCurrentArtist->text()};
    }
    void readPlayTags(const QString &path, std::function<void(const PlayTags &)> done) override
    {
        // The callback is copied into the lambda, so it stays valid even if the tags arrive after
        // this method has returned. The three strings are packed in the order title, album,
        // artist.
        m_w->trackInfo->readPlayTags(path, [done](const QString &title, const QString &album, const QString &artist) {
            done({title, album, artist});
        });
    }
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
        // textCursor gives a copy. Moving it changes nothing in the widget until setTextCursor
        // puts it back, and only then can the view scroll to it.
        QTextCursor end = m_w->txtLyrics->textCursor();
        end.movePosition(QTextCursor::End);
        m_w->txtLyrics->setTextCursor(end);
        m_w->txtLyrics->ensureCursorVisible();
        // The full-screen window is made on demand, so it may be missing or hidden; it scrolls
        // along only while shown.
        if (m_w->fullScreenLyrics && m_w->fullScreenLyrics->isVisible())
            m_w->fullScreenLyrics->Scrl();
    }

    void setPicture(Control control, int picture) override { m_w->setPicture(button(control), picture); }
    void setTimeText(const QString &text) override { m_w->lblTime->setText(text); }
    QString playingInfo() const override { return m_w->lblPlayingInfo->text(); }
    void setPlayingInfo(const QString &text) override { m_w->lblPlayingInfo->setText(text); }
    // The player counts in twips and the widgets in pixels. A knob at pixel 100 reads as 1500;
    // setting 1507 rounds to pixel 100 and reads back as 1500, so positions between pixels are
    // lost.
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
        // There are two spectrum surfaces, one for each deck; other deck numbers are ignored.
        if (deck == 0 || deck == 1)
            m_w->BtnSpectrum[size_t(deck)]->setVisible(shown);
    }
    void setScopeShape(int shape) override
    {
        for (ScopeSurface *s : m_w->BtnSpectrum)
            s->setButtonShape(shape);
    }
    void setScopeButtonFace(int button, int image) override
    {
        // Both numbers run from 0 to 3 and anything else is ignored. The images are those of
        // buildScopeButtons: wave, bars, automatic change off, automatic change on.
        if (button >= 0 && button < 4 && image >= 0 && image < 4)
            m_w->btnScope[size_t(button)]->setPicture(m_w->imgScope[size_t(image)]);
    }
    QWidget *dialogParent() const override { return m_w; }

private:
    PictureButton *button(Control control) const
    {
        // Each control needs its case here. One without a case would fall through to the null
        // return, which setPicture would then be given.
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
    // Whatever is not the position knob is taken as the volume knob, so a third knob would need a
    // real choice here.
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
    // Returning false lets the event travel on to the button, which would otherwise never show its
    // pressed picture.
    bool eventFilter(QObject *, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton)
                m_down();
            break;
        // Moves are passed on without looking at the buttons. With Qt's default of no mouse
        // tracking they come only while a button is held, but that may be the right one, so
        // whether a drag is on is for the player to know.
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

// The buttons, the track panel and the scope buttons must exist before this call, because the
// connections below are made on their pointers.
void frmDialog::createPlayer()
{
    auto *host = new frmDialogPlayerHost(this);
    player = new Player(host, Amp3dj1, this);
    // The host is no QObject and has no parent, so it is deleted here. destroyed is sent from the
    // QObject base destructor, after the player's own destructor has run, so the player can use
    // its host to the last.
    connect(player, &QObject::destroyed, [host] { delete host; });
    // A second pointer to the player's timer, not a timer of the window's own.
    tmrDuration = player->tmrDuration;
    connect(trackInfo, &TrackInfo::panelShown, player, &Player::panelShown);

    connect(btnPause, &PictureButton::clicked, player, &Player::btnPause_Click);
    connect(btnStopPlay, &PictureButton::clicked, player, &Player::btnStopPlay_Click);
    connect(btnFade, &PictureButton::clicked, player, &Player::btnFade_MouseUp);
    connect(cmdAutoFade, &PictureButton::clicked, player, &Player::cmdAutoFade_Click);
    connect(btnSelectNowPlaying, &PictureButton::clicked, player, &Player::btnSelectNowPlaying_Click);
    connect(cmdEQ, &PictureButton::clicked, player->equaliser, &Equaliser::cmdEQ_Click);
    connect(cmdSpeedPitch, &PictureButton::clicked, player->speedPitch, &SpeedPitch::cmdSpeedPitch_Click);
    connect(cmdFavourites, &PictureButton::clicked, player->history, &History::cmdFavourites_Click);
    connect(btnLast40, &PictureButton::clicked, player->history, &History::btnLast40_Click);
    connect(btnFavs, &PictureButton::clicked, player->history, &History::btnFavs_Click);
    connect(mnuSpectrum, &QAction::triggered, player->scope, &Scope::mnuSpectrum_Click);
    // The index is captured by value, so each button keeps its own number. Naming the scope as
    // context drops the connection when the scope goes.
    for (int i = 0; i < 4; ++i)
        connect(btnScope[size_t(i)], &PictureButton::clicked, player->scope, [this, i] { player->scope->btnScope_Click(i); });
    // Each filter has its knob as parent and goes with it. The lambdas look up the player through
    // the window at each event.
    btnSliderPos->installEventFilter(new KnobMouse(btnSliderPos, [this] { player->btnSliderPos_MouseDown(); },
                                                   [this] { player->btnSliderPos_MouseMove(); },
                                                   [this] { player->btnSliderPos_MouseUp(); }));
    btnVolume->installEventFilter(new KnobMouse(btnVolume, [this] { player->btnVolume_MouseDown(); },
                                                [this] { player->btnVolume_MouseMove(); },
                                                [this] { player->btnVolume_MouseUp(); }));
}

// Like the other forwarding methods below, this uses the player without a test, so createPlayer
// must have run first.
void frmDialog::btnPlay_Click() { player->btnPlay_Click(); }

void frmDialog::playSelectedRow()
{
    if (queue->count() == 0)
        return;
    // The click is acted out first, so the queue has taken in the selected row before play starts.
    queue->rowClicked();
    // Play on a paused song resumes it; the row asked for starts instead.
    if (player->flgPaused)
        player->btnStopPlay_Click();
    btnPlay_Click();
}
void frmDialog::cmdContinuousPlay_Click() { player->cmdContinuousPlay_Click(); }
void frmDialog::SetVolume() { player->SetVolume(); }

// --- the player's other windows -----------------------------------------------------

void frmDialog::AdjustSpeedPitch(int deck) { player->speedPitch->AdjustSpeedPitch(deck); }
void frmDialog::SetScope() { player->scope->SetScope(); }
void frmDialog::SelectPreset(int preset) { player->scope->SelectPreset(preset); }
void frmDialog::Update100(const QString &path) { player->history->Update100(path); }

// The function is moved into the history, which keeps it; nothing of it stays in the window.
void frmDialog::listPairsSettled(std::function<bool()> f) { player->history->setPairsSettled(std::move(f)); }
void frmDialog::LoadLast100() { player->history->LoadLast100(); }
void frmDialog::LoadFavs() { player->history->LoadFavs(); }
void frmDialog::SaveLast100() { player->history->SaveLast100(); }
void frmDialog::SaveFavs() { player->history->SaveFavs(); }
void frmDialog::EQDefault() { player->equaliser->EQDefault(); }
void frmDialog::LoadEQ() { player->equaliser->LoadEQ(); }
void frmDialog::SaveEQ() { player->equaliser->SaveEQ(); }
void frmDialog::SetEQ() { player->equaliser->SetEQ(); }
void frmDialog::LoadScope() { player->scope->LoadScope(); }
void frmDialog::SaveScope() { player->scope->SaveScope(); }
void frmDialog::LoadSpeedPitch() { player->speedPitch->LoadSpeedPitch(); }
void frmDialog::SaveSpeedPitch() { player->speedPitch->SaveSpeedPitch(); }

namespace {

// The scope panel's small faces, drawn: a wave, bars, the automatic change
// (a circle of arrows, lit when on) and the two steps.
enum class ScopeFace { Wave, Bars, AutoOff, AutoOn, Previous, Next };

// Paints the shared frame first and the white sign over it. The pixmap starts transparent, so the
// corners outside the rounded frame let the panel show through.
QPixmap scopeFace(ScopeFace face, QSize size)
{
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel is taken off each side so that the one-pixel outline, drawn centred on the
    // path, stays whole inside the pixmap.
    const QRectF r = QRectF(pm.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient g(0, 0, 0, size.height());
    // Only the switched-on automatic change is green; the other faces share the blue gradient.
    const bool lit = face == ScopeFace::AutoOn;
    g.setColorAt(0, lit ? QColor(70, 150, 90) : QColor(74, 110, 168));
    g.setColorAt(1, lit ? QColor(20, 70, 40) : QColor(24, 48, 98));
    QPainterPath frame;
    frame.addRoundedRect(r, 4, 4);
    p.fillPath(frame, g);
    p.setPen(QPen(QColor(150, 180, 230, 160), 1));
    p.drawPath(frame);
    const QRectF in = r.adjusted(5, 4, -5, -4);
    p.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (face) {
    case ScopeFace::Wave: {
        QPainterPath w;
        for (int x = 0; x <= int(in.width()); ++x) {
            // The factor 4 * pi gives two full waves across the width. An eighth of the way along,
            // the sine is 1 and the point lies at the top; the minus sign is needed because y
            // grows downwards.
            const qreal y = in.center().y() - in.height() / 2 * std::sin(x / in.width() * 4 * M_PI);
            // The first point only places the pen. A lineTo there would draw a stray line from the
            // path's origin.
            x == 0 ? w.moveTo(in.left() + x, y) : w.lineTo(in.left() + x, y);
        }
        p.drawPath(w);
        break;
    }
    case ScopeFace::Bars:
        for (int i = 0; i < 5; ++i) {
            // Heights stay between 35 and 100 percent of the space. For i = 0 the sine of 0.6 is
            // about 0.56, which gives 72 percent; for i = 2 it is near zero and gives 39 percent.
            const qreal h = in.height() * (0.35 + 0.65 * std::abs(std::sin(i * 1.3 + 0.6)));
            // Bars stand on the bottom edge, so the top is found by taking the height off. The 1.5
            // pixels less in width keep neighbours apart.
            p.fillRect(QRectF(in.left() + i * in.width() / 5 + 0.5, in.bottom() - h, in.width() / 5 - 1.5, h), Qt::white);
        }
        break;
    case ScopeFace::AutoOff:
    case ScopeFace::AutoOn: {
        // A square as high as the space, centred across it, keeps the arc round on a wide button.
        const QRectF c(in.center().x() - in.height() / 2, in.top(), in.height(), in.height());
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // arc runs from 30 to 310 degrees and leaves a gap of 80.
        p.drawArc(c, 30 * 16, 280 * 16);
        // pi / 6 is the same 30 degrees, so the two short strokes of the arrowhead meet where the
        // arc begins. Changing one angle means changing the other.
        const QPointF tip(c.center().x() + c.width() / 2 * std::cos(M_PI / 6), c.center().y() - c.height() / 2 * std::sin(M_PI / 6));
        p.drawLine(tip, tip + QPointF(-3.5, -0.5));
        p.drawLine(tip, tip + QPointF(0.5, -3.5));
        break;
    }
    case ScopeFace::Previous:
    case ScopeFace::Next: {
        // The sign mirrors a single triangle: with 1 its point lies to the right of the middle,
        // with -1 to the left.
        const qreal dir = face == ScopeFace::Next ? 1 : -1;
        const QPointF m = in.center();
        const qreal h = in.height() / 2;
        QPainterPath a;
        a.moveTo(m + QPointF(-dir * h * 0.6, -h));
        a.lineTo(m + QPointF(dir * h * 0.6, 0));
        a.lineTo(m + QPointF(-dir * h * 0.6, h));
        a.closeSubpath();
        p.fillPath(a, Qt::white);
        break;
    }
    }
    return pm;
}

} // namespace

// Has to run before createPlayer, which connects the four buttons made here.
void frmDialog::buildScopeButtons()
{
    const QSize face(platform::twipsToPixels(420), platform::twipsToPixels(285));
    // The order is fixed by setScopeButtonFace, which picks these pictures by number. They must
    // also be filled before the table below copies two of them.
    imgScope = {scopeFace(ScopeFace::Wave, face), scopeFace(ScopeFace::Bars, face), scopeFace(ScopeFace::AutoOff, face),
                scopeFace(ScopeFace::AutoOn, face)};
    // The place in this table is the number btnScope_Click receives, not the order on screen. By
    // their left edges the buttons stand as 0, 2, 3, 1: setup, automatic change, previous, next.
    const struct {
        int left;
        QPixmap picture;
        const char *tip;
    } buttons[] = {{90, imgScope[1], " Scope Setup "},
                   {6015, scopeFace(ScopeFace::Next, face), " Change Scope "},
                   {4935, imgScope[3], " Auto Change "},
                   {5475, scopeFace(ScopeFace::Previous, face), " Change Scope "}};
    for (int i = 0; i < 4; ++i) {
        auto *b = new PictureButton(PanelScope);
        // The size is already in pixels, the same as the pictures were drawn in, so only the
        // position is converted.
        b->setGeometry(QRect(QPoint(platform::twipsToPixels(buttons[i].left), platform::twipsToPixels(1965)), face));
        b->setPicture(buttons[i].picture);
        b->setToolTip(tr(buttons[i].tip));
        btnScope[size_t(i)] = b;
    }
}
