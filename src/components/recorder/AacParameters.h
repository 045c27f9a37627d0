#pragma once
// The AAC encoder's parameter line (as the conversion engine builds it for AAC, M4A
// and MP4 steps) parsed into options. The line is never handed to a shell or another
// program: tag values may hold any character.
//
// Recognised: -q <quality> -b <kbit/s> -c <bandwidth Hz> -w (MP4 wrapping; the
// destination's extension decides the container) --cover-art <path> --artist --title
// --album --track --year --comment --genre <value>; --track takes "number/total" too. Arguments split by the Windows
// command-line rules: blanks separate, double quotes group, a backslash escapes a
// quote, backslashes before a quote are halved.
#include <QString>
#include <QStringList>

struct AacParameters {
    int quality = 100;   // encoder quality (used when no bit rate is given)
    int bitrateKbps = 0; // average bit rate; 0 = not given
    int bandwidth = 0;   // cut-off in Hz; 0 = encoder's choice
    bool wrapMp4 = false;
    QString coverPath, artist, title, album, comment, genre;
    int track = 0, trackTotal = 0, year = 0;
    QStringList unknown; // arguments that were not understood (ignored)
};

QStringList splitWindowsArguments(const QString &line);
// One argument quoted so that splitWindowsArguments gives it back unchanged, whatever
// it holds (blanks, quotes, backslashes, "--cover-art").
QString quoteArgument(const QString &value);
AacParameters parseAacParameters(const QString &line);
