#pragma once
#include <QByteArray>
#include <QList>

// The field names of a FLAC or Ogg file's Vorbis comment keep the letter case they
// were written with ("encoder" from ffmpeg). TagLib reads every name upper-cased and
// writes them so; these put the written case back after a save, in place: the file
// keeps its size and layout, an Ogg page its checksum.
namespace commentkeys {

// The names of the comment's fields, in order, as the file has them; empty when the
// bytes hold no comment this can follow.
QList<QByteArray> names(const char *file, qint64 size);

// Gives each field whose name differs from one of `names` only in letter case that
// name's case (the n-th field of a name takes the n-th spelling of it).
void restore(char *file, qint64 size, const QList<QByteArray> &names);

} // namespace commentkeys
