#pragma once
// Outputs written beside their destination, safe in folders others may write:
// plain POSIX so that the converter server and the encoders use them without Qt.
namespace platform {

// Opens path for writing, empty, as a file of this process' own: created afresh
// (O_EXCL, so a link planted at the name is never followed), or, where a file of
// ours already stands there (a mkstemp name, an earlier run's part file), that
// file when it is a regular one owned by us with no other name. -1 with errno
// set otherwise.
int openOwnOutput(const char *path);

// Gives the file at part the rights and, where the process may, the owner and
// group of the regular file at destination, before part replaces it. True when
// nothing needed doing (no regular file at destination) or all was done.
bool keepModeOf(const char *part, const char *destination);

} // namespace platform
