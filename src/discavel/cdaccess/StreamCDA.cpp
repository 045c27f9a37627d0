/*
 * Opens a CD track from a drive-and-track name and leaves it selected in the manager, which does
 * the reading. OpenSource takes the track's start and length from the named drive's table of
 * contents, then Search looks through the drives for a track at that place. Both borrow the
 * manager's drive selection and put it back.
 */
#include "discavel/cdaccess/StreamCDA.h"
#include "discavel/modFunctions.h"
#include <QRegularExpression>

namespace discavel {

StreamCDA::StreamCDA() { m_ready = m_manager.InitManager(false); }

StreamCDA::~StreamCDA() { m_manager.CloseSource(); }

qint32 StreamCDA::OpenSource(const QString &name)
{
    m_openError.clear();
    if (!m_ready)
        return Sound_NotFound;
    if (CountBackslashes(name) >= 2)
        return Sound_BadName;
    // No track files here: the name stands for drive and track directly.
    static const QRegularExpression trackName(QStringLiteral("^([A-Z]):\\\\Track(\\d{2,3})\\.cda$"),
                                              QRegularExpression::CaseInsensitiveOption);
    const auto m = trackName.match(name);
    if (!m.hasMatch())
        return Sound_BadName;
    // The match ignores case, so "d:\track03.cda" gives "D" and 3.
    const QString letter = m.captured(1).toUpper();
    const qint32 track = m.captured(2).toInt();

    const qint32 hostSelection = m_manager.SelectedDevice();
    qint32 drive = -1;
    for (qint32 d = 0; d < m_manager.DeviceCount() && drive < 0; ++d)
        if (m_manager.DeviceChar(d) == letter)
            drive = d;
    std::optional<CDTOC> table;
    if (drive >= 0 && m_manager.SelectDevice(drive)) {
        table = m_manager.GetTOC();
        // Only the named drive's error is kept; Search skips unreadable discs silently.
        if (!table)
            m_openError = m_manager.TocError();
    }
    // Restored before the checks, so a refused name leaves the host's selection intact too.
    m_manager.RestoreSelection(hostSelection);
    // The drive shows a file only for each audio track of its disc.
    if (!table || track < 1 || track > table->TrackCount() - 1 || !table->track(track).IsAudio())
        return Sound_BadName;
    return Search(table->track(track).StartLBA(), table->SectorCount(track));
}

qint32 StreamCDA::Search(qint32 start, qint64 length)
{
    const qint32 hostSelection = m_manager.SelectedDevice();
    qint32 status = Sound_NotFound;
    for (qint32 d = 0; d < m_manager.DeviceCount() && status != Sound_OK; ++d) {
        if (!m_manager.SelectDevice(d))
            continue;
        const auto toc = m_manager.GetTOC();
        if (!toc)
            continue;
        for (int j = 1; j <= toc->TrackCount() - 1; ++j) {
            // SelectTrack comes last, so it runs only on a matching track; if it fails, the search
            // goes on.
            if (toc->track(j).StartLBA() == start && toc->SectorCount(j) == length && m_manager.SelectTrack(j) == CD_OK) {
                status = Sound_OK;
                break;
            }
        }
    }
    m_manager.RestoreSelection(hostSelection);
    return status;
}

} // namespace discavel
