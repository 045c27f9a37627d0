#pragma once
// What the player's transport needs of the window that hosts it. The main
// window implements PlayerHost; the player never includes the window's
// header. Tests put a recording stand-in in its place.
#include <QPoint>
#include <QString>
#include <functional>

class QWidget;

class PlayerHost {
public:
    // Buttons whose pictures the player sets (indices of the main window's picture list).
    enum Control { Play, Pause, SliderPos, Volume, SpeedPitch, Fade, ContinuousPlay, AutoFade };
    // The two drawn knobs; their left edges are in twips within their bars.
    enum Knob { PositionKnob, VolumeKnob };
    // Title, album and artist of the song Play starts (PlayTitle, PlayAlbum, PlayArtist).
    struct PlayTags {
        QString title, album, artist;
    };

    virtual ~PlayerHost() = default;

    // --- the queue (rows from 0) ---------------------------------------------
    virtual int rowCount() const = 0;
    virtual QString fullPath(int row) const = 0;      // lstFullFileName; empty outside
    virtual QString displayName(int row) const = 0;   // lstQueue; empty outside
    virtual int selectedRow() const = 0;              // lstQueue's selection, -1 when none
    // Selects the row in lstQueue and item row + 1 of lstvQueue and scrolls it
    // into view; no click handler runs.
    virtual void selectRow(int row) = 0;
    virtual int playPosn() const = 0;
    virtual void setPlayPosn(int row) = 0;
    virtual void setLstPosn(int row) = 0;

    // --- track information ------------------------------------------------------
    virtual void UpdateID() = 0;
    // The file the track panel shows now (empty when none).
    virtual QString panelFile() const = 0;
    // Appends a row to the end of the queue (lstQueue, lstFullFileName and
    // lstvQueue) whose title is the name as given.
    virtual void appendRow(const QString &path, const QString &name) = 0;
    // The selected-file panel's captions (lblCurrentTitle, lblCurrentAlbum, lblCurrentArtist).
    virtual PlayTags panelTags() const = 0;
    // The song's own title, album and artist, read by the tag readers in the
    // player's mode (GetIDV2 for MP3, GetM4AID3 for MP4 and M4A, the tag
    // holder for WMA) off the user-interface thread; done() gets them on this
    // thread, unless another read was asked for meanwhile. The panel is left
    // alone.
    virtual void readPlayTags(const QString &path, std::function<void(const PlayTags &)> done) = 0;
    virtual PlayTags playTags() const = 0;
    virtual void setPlayTags(const PlayTags &tags) = 0;

    // --- procedures of the player's other windows, one call site each -----------
    virtual void AdjustSpeedPitch(int deck) = 0;     // the song's memorised speed and pitch
    virtual void SetScope() = 0;                     // the scope settings onto both decks
    virtual void SelectPreset(int preset) = 0;       // a scope preset
    virtual void Update100(const QString &path) = 0; // the last-100 history
    // The lyrics box's caret to the end of the lyrics, and the full-screen
    // lyrics window's Scrl when it is visible.
    virtual void scrollLyricsToEnd() = 0;

    // --- what the player shows ------------------------------------------------------
    virtual void setPicture(Control control, int picture) = 0;
    virtual void setTimeText(const QString &text) = 0;           // lblTime
    virtual QString playingInfo() const = 0;                     // lblPlayingInfo
    virtual void setPlayingInfo(const QString &text) = 0;
    virtual int knobLeft(Knob knob) const = 0;
    virtual void setKnobLeft(Knob knob, int twips) = 0;
    virtual QPoint cursorPos() const = 0;                        // screen pixels (GetCursorPos)
    virtual void showFavourites(bool shown) = 0;                 // cmdFavourites
    virtual void showScopePanel(bool shown) = 0;                 // PanelScope
    virtual void showSpectrumHost(int deck, bool shown) = 0;     // BtnSpectrum(deck)
    virtual void setScopeShape(int shape) = 0;                   // ButtonShape of BtnSpectrum(0) and (1)
    // btnScope(button) takes the picture of imgScope(image).
    virtual void setScopeButtonFace(int button, int image) = 0;
    // The window message boxes belong to.
    virtual QWidget *dialogParent() const { return nullptr; }
};
