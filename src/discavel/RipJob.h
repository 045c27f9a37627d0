#pragma once
#include <QString>
#include <vector>

namespace discavel {

struct ControlState;

// Where a rip's events go (the control raises them as its signals).
class RipEvents {
public:
    virtual ~RipEvents() = default;
    virtual void RaiseProgress(qint32 percent) = 0;
    virtual void RaiseDone() = 0;
    virtual void RaiseStoped() = 0;
    virtual void RaiseError(qint32 number, const QString &description) = 0;
};

// One rip of one track, taken one step per event-loop turn: the start (encoder,
// source, PCM preparation, output), then one block per step, then the end. The host
// sees zero or more Progress, then exactly one of Done, Stoped or Error; the job
// counts as ended before that last event. Whatever ends it, the job closes what it
// opened; an Error leaves no output file.
class RipJob {
public:
    // Rip errors of their own (beyond 1 to 5).
    enum : qint32 { ErrUnreadable = 20, ErrBlockRefused = 21, ErrNotFinished = 22, ErrEndedByDeInit = 23 };

    RipJob(ControlState &state, RipEvents &events);
    ~RipJob();
    RipJob(const RipJob &) = delete;
    RipJob &operator=(const RipJob &) = delete;

    void Step();
    bool Ended() const { return m_phase == Phase::Ended; }
    // A handler of one of its events is running (it takes no step then).
    bool InEvent() const { return m_inEvent; }
    // Ends a running job at once without an event, output dropped. Returns the text
    // of the Error the host is told (ErrEndedByDeInit).
    QString Kill();

    // "D:\Track03.cda" for drive letter D and track 3.
    static QString SourceName(const QString &letter, qint32 track);

private:
    enum class Phase { Armed, Running, Ended };
    void Start();
    void Block();
    void Finish();
    void Fail(qint32 number, const QString &description);
    // Closes what is open; the output is finished (true) or dropped.
    qint32 Close(bool finishOutput);
    bool ApplySettings();
    template <typename Raise> void Raise(Raise raise);

    ControlState &m_state;
    RipEvents &m_events;
    Phase m_phase = Phase::Armed;
    bool m_inEvent = false;
    bool m_killed = false;
    bool m_sourceOpen = false, m_pcmOpen = false, m_outputOpen = false;
    qint32 m_track = 0;
    std::vector<quint8> m_buffer;
};

} // namespace discavel
