#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// Small text files the program keeps (favourites lists): read whatever their age,
// written so that the old file is replaced only by a complete new one.
namespace platform {

// The lines of at most maxBytes of the file, read as UTF-8, or as Latin-1 when the
// bytes are not UTF-8 (files of older versions). Lines end in CR LF, LF or CR; the
// end of the file closes the last one. False when the file cannot be read.
bool readTextLines(const QString &path, qint64 maxBytes, QStringList &lines);

// Writes content to a new file that replaces path only when all of it is written.
// Unbuffered, so that a short write (a full disk) shows here: a buffered QSaveFile
// commits a cut file as if all were well. False, with the old file kept, on failure.
bool replaceFile(const QString &path, const QByteArray &content);

} // namespace platform
