#pragma once
// Inside the disc image reader: what the cue sheet and the cdrdao TOC readers share.
#include "platform/CdImage.h"
#include <QByteArray>

namespace platform::detail {

// The text of a sheet (a cue sheet or a TOC), refused when it is large or binary. It is
// given in the LF form: a UTF-8 byte-order mark goes, CR LF and a lone CR end lines as LF.
bool readImageSheet(const QString &path, QByteArray &text, QString *error);
// A data file named by a sheet, found beside the sheet when it is not absolute; a name
// written on Windows may carry its folders with backslashes.
QString resolveImageData(const QString &sheet, const QString &name);
// A cdrdao TOC (sheet: its text), each track read from the files it names.
std::unique_ptr<CdImage> openTocImage(const QString &path, const QByteArray &sheet, QString *error);

} // namespace platform::detail
