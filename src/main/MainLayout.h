#pragma once

// Where the main window's regions go for an outer window size W x H (twips).
// The state holds the values in place; layOut() computes the next ones from W, H
// and what is in place, the way the window has always been laid out: a width or
// height below zero is refused (the old value stays) and later steps use the
// values actually in place.
struct MainLayout {
    // The window's frame as the layout was designed around it: the outer size is
    // the client area plus these (borders, title bar and menu bar).
    static constexpr int FrameWidth = 120;
    static constexpr int FrameHeight = 755;
    static constexpr double WideAbove = 14580;
    // The smallest outer size at which every control shows whole: the width of
    // the top row of buttons, the designed height.
    static constexpr int MinWidth = 12000;
    static constexpr int MinHeight = 8220;

    bool wide = false;
    double titleColumn = 5200;
    double shapePlayingWidth = 7980, playingInfoWidth = 7575;
    bool logoVisible = true, counterVisible = true, timeVisible = true, favsVisible = true;
    double logoLeft = 12135;
    double controlsLeft = 330, controlsWidth = 11250;
    double playPosLeft = 7365;
    double counterLeft = 11640, timeLeft = 11790;
    double bottomTop = 4305, bottomWidth = 12075;
    double pathInfoWidth = 12165;
    double burnerTop = 4395, scopeTop = 4320;
    double mainInfoWidth = 13800, topWidth = 14880;
    double queueWidth = 11925, queueHeight = 3135;
    double lyricsLeft = 5550, lyricsWidth = 6360, lyricsHeight = 3090;
    double txtLyricsWidth = 6135, txtLyricsHeight = 2640;
    double coverLeft = 9585;
    double fieldWidth = 2880, fieldTextWidth = 1920;

    void layOut(double W, double H);
};

// The window's outer size at start: by the screen width in pixels.
struct StartSize {
    int width, height; // twips
};
StartSize startSizeForScreen(int screenWidthPixels);
