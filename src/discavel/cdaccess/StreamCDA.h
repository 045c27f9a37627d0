#pragma once
#include "discavel/cdaccess/CDManager.h"

namespace discavel {

// A CD track as a stream of PCM bytes, opened by the name a file manager would show
// for it ("D:\Track03.cda": drive D, track 3), and the drive members the control
// passes on. Tracks are found by position on the disc: the first drive (in the
// drives' order) whose disc holds a track of the same start and length is read.
class StreamCDA final : public ISoundStream, public ISoundInfo {
public:
    StreamCDA();
    ~StreamCDA() override;

    // --- drives (the manager's members)
    qint32 DeviceCount() const { return m_manager.DeviceCount(); }
    QString DeviceName(qint32 index) const { return m_manager.DeviceName(index); }
    QString DeviceChar(qint32 index) const { return m_manager.DeviceChar(index); }
    bool SelectDevice(qint32 index) { return m_manager.SelectDevice(index); }
    bool OpenCD() { return m_manager.OpenCD(); }
    bool CloseCD() { return m_manager.CloseCD(); }
    std::optional<CDTOC> toc() { return m_manager.GetTOC(); }
    CDManager &Manager() { return m_manager; }
    bool Ready() const { return m_ready; }

    // --- the stream
    // 0 open; 1 not a track name of a drive's root, or the drive shows no such audio
    // track; 4 no back end, or no drive holds a track of that place. The host's
    // drive selection is the same afterwards.
    qint32 OpenSource(const QString &name) override;
    // Why the last OpenSource failed, where the drive can tell (an image it
    // cannot read); empty otherwise.
    QString OpenError() const { return m_openError; }
    ISoundInfo &Info() override { return *this; }
    bool EndOfStream() const override { return m_manager.EndOfStream(); }
    const WAVEFORMATEX &WFXPointer() const override { return m_manager.WFXPointer(); }
    qint32 CloseSource() override { return m_manager.CloseSource(); }
    qint32 Read(void *destination, qint32 wanted, qint32 &delivered) override
    {
        return m_manager.Read(destination, wanted, delivered);
    }
    bool Force16Bit() const override { return true; }
    qint32 position() const override { return m_manager.position(); }
    qint32 Duration() const override { return m_manager.Duration(); }

private:
    qint32 Search(qint32 start, qint64 length);

    CDManager m_manager;
    bool m_ready = false;
    QString m_openError;
};

} // namespace discavel
