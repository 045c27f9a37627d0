#pragma once
// Ripping a CD from the main window: the CD button, the menu item "Extract Audio"
// and the guide lead to DoCD, which shows the CD window (where the tracks are
// ripped to WAV files in the program folder's Temp) and then converts the ripped
// files in one batch into the chosen format, named and tagged from the album in
// hand. The rip uses the queue as its work list: the rows the user built are kept
// aside in the queue (what an end of the program saves) and come back however the
// rip ends (converted, cancelled, no rip at all), and the ripped files are deleted.
#include <QString>
#include <QStringList>

class RipDriverHost;

class RipDriver {
public:
    explicit RipDriver(RipDriverHost &host) : m_host(host) {}

    void BtnCD_Click();
    void mnuExtractAudio_Click();
    void DoCD();

    // The folder the extraction window rips into: AppPath & "\Temp".
    static QString ripFolder();
    // The ripped tracks there, sorted by name (so in track order): WAV files whose
    // names begin with the two-digit track number. Links and other files are not
    // the rip's and stay out.
    static QStringList rippedFiles();
    // The list view's size text of a file ("03.50 MB").
    static QString sizeOf(const QString &path);

private:
    void deleteRipFolderWavs();

    RipDriverHost &m_host;
};
