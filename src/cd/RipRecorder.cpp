/*
 * Lets the CD windows reach a SoundRecorder through the RipRecorder interface. The factory at the
 * end wraps the recorder in an adapter, which passes calls straight on with the same arguments and
 * adds no state or timing of its own. The adapter does not own the recorder, so it tests its
 * pointer before each call and has a fixed answer ready for when the recorder is gone.
 */
#include "cd/RipRecorder.h"
#include "recorder/SoundRecorder.h"

#include <QPointer>

namespace {

class SoundRecorderPort : public RipRecorder {
public:
    explicit SoundRecorderPort(SoundRecorder *r) : m_r(r) {}
    int CDDriveCount() override { return m_r ? m_r->CDDriveCount() : 0; }
    QString CDDriveName(int d) override { return m_r ? m_r->CDDriveName(d) : QString(); }
    int CDDriveStatus(int d) override { return m_r ? m_r->CDDriveStatus(d) : 0; }
    int CDTrackCount(int d) override { return m_r ? m_r->CDTrackCount(d) : 0; }
    QString CDDriveError(int d) override { return m_r ? m_r->CDDriveError(d) : QString(); }
    int CDTrackLength(int d, int t) override { return m_r ? m_r->CDTrackLength(d, t) : 0; }
    QString FormatTime(qint64 ms, int a, int b) override { return m_r ? m_r->FormatTime(ms, a, b) : QString(); }
    void SetCDOption(int option) override
    {
        if (m_r)
            m_r->SetCDOption(option);
    }
    void CDDBConnect() override
    {
        if (m_r)
            m_r->CDDBConnect();
    }
    void CDDBQuery(int d, int option) override
    {
        if (m_r)
            m_r->CDDBQuery(d, option);
    }
    QString CDDBTrackTitle(int d, int t) override { return m_r ? m_r->CDDBTrackTitle(d, t) : QString(); }
    QString CDDBErrorText(int d) override { return m_r ? m_r->CDDBErrorText(d) : QString(); }
    QString CDDBDiscInfo(int d, int field) override { return m_r ? m_r->CDDBDiscInfo(d, field) : QString(); }
    QString CDAlbumPicture(int index, int type) override { return m_r ? m_r->CDAlbumPicture(index, type) : QString(); }
    // Without a recorder this answers 1, not the 0 the other numeric calls give, so the two cases
    // can be told apart by the return value.
    int RipTrackToWav(int d, int t, const QString &path) override { return m_r ? m_r->RipTrackToWav(d, t, path) : 1; }
    void CancelRip() override
    {
        if (m_r)
            m_r->CancelRip();
    }
    int RipResult() override { return m_r ? m_r->RipResult() : 0; }
    QString RipErrorText() override { return m_r ? m_r->RipErrorText() : QString(); }

private:
    // QPointer turns null by itself when the recorder is destroyed, which is what makes the tests
    // above work.
    QPointer<SoundRecorder> m_r;
};

} // namespace

std::unique_ptr<RipRecorder> soundRecorderPort(SoundRecorder *recorder)
{
    return std::make_unique<SoundRecorderPort>(recorder);
}
