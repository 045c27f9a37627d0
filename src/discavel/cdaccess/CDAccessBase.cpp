/*
 * Keeps the list of CD drives and the selected index for the back ends, which supply the opening
 * of a drive as a callback. Indexes outside the list give an error code or an empty text.
 */
#include "discavel/cdaccess/CDAccessBase.h"
#include "discavel/modFunctions.h"
#include "platform/CdDrives.h"

namespace discavel {

qint32 CDAccessBase::SelectDevice(qint32 index)
{
    if (index < 0 || index > DeviceCount() - 1)
        return CD_OutOfRange;
    m_selected = index;
    return CD_OK;
}

QString CDAccessBase::DeviceChar(qint32 index) const
{
    return index >= 0 && index < DeviceCount() ? m_devices[index].Letter : QString();
}

QString CDAccessBase::DeviceName(qint32 index) const
{
    if (index < 0 || index >= DeviceCount())
        return {};
    const DeviceEntry &e = m_devices[index];
    return e.Vendor + ' ' + e.Product + ' ' + e.Revision;
}

qint32 CDAccessBase::InitDrives(const std::function<bool(DeviceEntry &, bool image)> &open)
{
    if (GetOSVersion().dwPlatformId != VER_PLATFORM_WIN32_NT)
        return CD_Failed;
    m_devices.clear();
    m_unopened.clear();
    bool any = false;
    for (const platform::CdDrive &drive : platform::cdDrives()) {
        DeviceEntry e;
        e.Letter = drive.letter;
        e.Path = drive.path;
        if (open(e, drive.image))
            any = true;
        else
            m_unopened.append({qint32(m_devices.size()), drive.image});
        // Appended whether or not it opened; the size read just before is therefore this drive's
        // index.
        m_devices.append(e);
    }
    // With no drive opened the list is emptied, but m_unopened keeps its entries, so a caller can
    // still see what was tried.
    if (!any) {
        m_devices.clear();
        return CD_Failed;
    }
    m_initialised = true;
    return CD_OK;
}

void CDAccessBase::ForgetDrives()
{
    m_devices.clear();
    m_selected = -1;
}

} // namespace discavel
