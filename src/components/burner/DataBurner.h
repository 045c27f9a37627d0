#pragma once
#include "burner/CdBurner.h"
#include <QStringList>
#include <vector>

// The data-CD burner of the main window (DataBurner1): writes files as they
// are onto a data disc (ISO 9660 with Joliet and Rock Ridge names, one session).
class DataBurner : public CdBurner {
    Q_OBJECT
public:
    using CdBurner::CdBurner;

    virtual void ClearFiles() { m_files.clear(); }
    // Adds one file into strDiscFolder ("" is the disc's root, "a/b" a folder
    // made for it). A name already taken in that folder, in any case, becomes
    // "name (2).ext", "name (3).ext" ...
    virtual void AddFile(const QString &strDiscFolder, const QString &strPath);

    // Starts the burn: (false, true, true) writes for real, closes the disc and
    // reads it back. Non-zero when the burn has started, 0 when refused, with
    // the reason in LastError(): no file, a file gone, more than the disc holds,
    // no blank disc, no drive.
    virtual int BurnDataCD(bool simulate, bool closeDisc, bool verify);

    struct Entry {
        QString folder, path, name;   // name: the file's name on the disc
    };
    const std::vector<Entry> &files() const { return m_files; }

private:
    std::vector<Entry> m_files;
};
