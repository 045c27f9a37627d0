#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// Small text files the program keeps (favourites lists), read whatever their age;
// they are written through putFileInPlace (platform/FileWrite.h).
namespace platform {

// The lines of at most maxBytes of the file, read as UTF-8, or as Latin-1 when the
// bytes are not UTF-8 (files of older versions). Lines end in CR LF, LF or CR; the
// end of the file closes the last one. False when the file cannot be read.
bool readTextLines(const QString &path, qint64 maxBytes, QStringList &lines);

} // namespace platform
