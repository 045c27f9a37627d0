#pragma once
#include <QByteArray>
#include <QString>

// The text of a fetched web page as a reader sees it, without a browser: for HTML the
// body's words with markup, comments, scripts, styles and the head left out, runs of
// white space as one blank, block elements and <br> as line breaks and character
// references decoded; any other text type as it stands. Bytes are read as UTF-8 unless
// the type names another charset that Windows-1252 covers (ISO-8859-1, Windows-1252,
// US-ASCII). At most maxChars characters come back.
QString PageText(const QByteArray &body, const QByteArray &contentType, qsizetype maxChars = 1 << 20);
