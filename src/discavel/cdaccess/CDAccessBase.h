#pragma once
#include "discavel/cdaccess/ICDAccess.h"
#include <QList>
#include <functional>

namespace discavel {

// What the drive-handle back ends share: the device list, its selection and the
// initialised flag, and the scan of the machine's drive list.
class CDAccessBase : public ICDAccess {
public:
    qint32 SelectDevice(qint32 index) override;
    QString DeviceChar(qint32 index) const override;
    QString DeviceName(qint32 index) const override;
    qint32 DeviceCount() const override { return qint32(m_devices.size()); }
    qint32 SelectedDevice() const override { return m_selected; }
    void ClearSelection() override { m_selected = -1; }

protected:
    struct DeviceEntry {
        QString Letter;
        QString Path;
        QString Vendor, Product, Revision;
    };
    bool hasSelection() const { return m_selected >= 0 && m_selected < m_devices.size(); }
    // The start of InitMe: runs open(drive) for each drive of the machine's list in
    // order (open fills in the names). Every drive stays listed, so that it has the
    // same index here as in the sound recorder's list: one that did not open is a
    // drive whose commands fail. 4 when none opens.
    qint32 InitDrives(const std::function<bool(DeviceEntry &, bool image)> &open);
    // The list and the selection of DeInitMe (the back end closes its handles).
    void ForgetDrives();

    QList<DeviceEntry> m_devices;
    QList<std::pair<qint32, bool>> m_unopened; // index, and whether it is an image file
    qint32 m_selected = -1;
    bool m_initialised = false;
};

} // namespace discavel
