#pragma once
#include <QList>
#include <QObject>
#include <QString>

class QSocketNotifier;
struct _snd_mixer;
struct _snd_mixer_elem;

// The master volume of the default sound device, on ALSA's simple mixer: its
// "Master" control, else the first control with a playback volume. A machine
// without one (no sound card, a server without ALSA) gets a level the mixer keeps
// itself, so the callers work the same. WAVELORN_MIXER_DEVICE names another ALSA
// device; "none" keeps the level in the mixer (tests never touch the machine's).
//
// Levels are 0..100. A control is named by two identifiers that GetMasterVolume
// hands out and SetControlValue takes back: the control (1 the device's master,
// 0 the mixer's own level) and the channel (-1 all of them).
class MasterMixer : public QObject {
    Q_OBJECT
public:
    explicit MasterMixer(QObject *parent = nullptr);
    ~MasterMixer() override;

    // Opens the device's master control (again, when called twice).
    void InitMixer();
    // The master level; control and channel receive its identifiers.
    int GetMasterVolume(int &control, int &channel, int reserved);
    // Sets the control to the level in text ("0" to "100", clamped). False when the
    // text is no number or the identifiers name no control.
    bool SetControlValue(int control, int channel, int reserved, const QString &value);
    bool hasDevice() const { return m_elem != nullptr; }

signals:
    // A control changed (through this mixer or another program): its line, its index,
    // its name ("MasterVolume" for the master), its two identifiers, its kind (1 a
    // level) and its new level.
    void MixerChanged(int line, int control, const QString &name, int identifier0, int identifier1, int kind,
                      int value);

private:
    void close();
    int deviceLevel() const;
    void handleEvents();
    void announce();

    _snd_mixer *m_handle = nullptr;
    _snd_mixer_elem *m_elem = nullptr;
    long m_min = 0, m_max = 100;
    QList<QSocketNotifier *> m_notifiers;
    int m_ownLevel = 50;
    int m_lastLevel = -1;
};
